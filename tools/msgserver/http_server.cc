#include "tools/msgserver/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <list>
#include <mutex>
#include <thread>

namespace orn::msgserver {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Connections accepted past the limit only to be answered 503; beyond these
// the server closes new connections at once.
constexpr size_t kRejectingAllowance = 256;
// How long an answer of 503 waits for the request it answers.
constexpr auto kRejectReadTime = std::chrono::seconds(2);
// How long a TLS connection's closing exchange may take.
constexpr auto kTlsShutdownTime = std::chrono::seconds(2);
// At the connection limit a kept-alive connection idle this long makes room
// for a new one; one idle for less may be about to send its next request.
constexpr auto kReclaimableIdle = std::chrono::seconds(1);
// A failed accept (out of descriptors, for one) is tried again after this.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);

const beast::error_category& ParserErrors() { return http::make_error_code(http::error::bad_method).category(); }

// A connection as its event loop's idle list sees it.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void Close() = 0;
};

// An entry of the idle list: the connection and since when it waits.
struct IdleConnection {
  Connection* connection;
  Clock::time_point since;
};

// What the workers and every connection share.
struct ServerState {
  ServerLimits limits;
  RequestHandler handler;
  std::unique_ptr<ssl::context> tls;
  std::atomic<size_t> open{0};
  std::atomic<size_t> idle{0};  // of the open ones, kept alive and waiting for their next request
  std::atomic<bool> stopping{false};

  // Past this many open connections answers close their connections.
  size_t high_water() const { return limits.max_connections - limits.max_connections / 10; }
};

// One event loop on one thread, with the list of its idle connections
// (those waiting for the first byte of a request), longest idle first.
class Worker {
 public:
  using IdleEntry = std::list<IdleConnection>::iterator;

  explicit Worker(ServerState& state) : state_(state), guard_(net::make_work_guard(context_)) {}

  net::io_context& context() { return context_; }
  IdleEntry AddIdle(Connection* connection) {
    ++state_.idle;
    ++idle_count_;
    return idle_.insert(idle_.end(), {connection, Clock::now()});
  }
  void RemoveIdle(IdleEntry entry) {
    --state_.idle;
    --idle_count_;
    idle_.erase(entry);
  }
  // How many idle connections this loop has (read from any thread).
  size_t idle_count() const { return idle_count_; }

  // Closes up to count of the connections idle since before the time, the
  // longest idle first; answers how many.
  size_t CloseIdle(size_t count, Clock::time_point idle_before = Clock::time_point::max()) {
    std::vector<Connection*> chosen;
    for (const IdleConnection& idle : idle_) {
      if (chosen.size() >= count || idle.since >= idle_before) break;
      chosen.push_back(idle.connection);
    }
    for (Connection* connection : chosen) connection->Close();
    return chosen.size();
  }

  // Lets the loop end once its connections have.
  void Release() { guard_.reset(); }

  // Listens on the endpoint beside the other workers' acceptors: the kernel
  // spreads new connections across them, so each loop takes its own.
  void Listen(const tcp::endpoint& endpoint, beast::error_code& ec) {
    acceptor_.emplace(context_);
    acceptor_->open(endpoint.protocol(), ec);
    if (!ec) acceptor_->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_->set_option(net::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), ec);
    if (!ec) acceptor_->bind(endpoint, ec);
    if (!ec) acceptor_->listen(net::socket_base::max_listen_connections, ec);
    if (ec) acceptor_.reset();
  }
  uint16_t port() const { return acceptor_ ? acceptor_->local_endpoint().port() : 0; }

  // Accepts connections on this loop and hands each to admit, on it.
  void Accept(std::function<void(tcp::socket)> admit) {
    if (!acceptor_) return;
    admit_ = std::move(admit);
    AcceptNext();
  }
  void StopAccepting() {
    beast::error_code ignored;
    if (acceptor_) acceptor_->close(ignored);
    retry_.cancel();
  }

 private:
  void AcceptNext() {
    acceptor_->async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted || !acceptor_->is_open()) return;
      if (ec) {  // out of descriptors, for one: try again shortly
        retry_.expires_after(kAcceptRetryDelay);
        retry_.async_wait([this](beast::error_code wait_error) {
          if (!wait_error) AcceptNext();
        });
        return;
      }
      admit_(std::move(socket));
      AcceptNext();
    });
  }

  ServerState& state_;
  std::atomic<size_t> idle_count_{0};
  // Declared before the loop, so it outlives it: connections still queued on
  // the loop when it is destroyed leave the list as they go.
  std::list<IdleConnection> idle_;
  net::io_context context_{1};
  net::executor_work_guard<net::io_context::executor_type> guard_;
  std::optional<tcp::acceptor> acceptor_;
  net::steady_timer retry_{context_};
  std::function<void(tcp::socket)> admit_;
};

template <class Stream>
Stream MakeStream(tcp::socket socket, ServerState& state);

template <>
PlainStream MakeStream<PlainStream>(tcp::socket socket, ServerState&) {
  return PlainStream(std::move(socket));
}

template <>
TlsStream MakeStream<TlsStream>(tcp::socket socket, ServerState& state) {
  return TlsStream(beast::tcp_stream(std::move(socket)), *state.tls);
}

// An answer on its way out: the message and the serializer that writes it
// piece by piece, made once the message is complete (it reads the body's
// size when it is made).
template <class Body>
struct Outgoing {
  http::response<Body> message;
  std::optional<http::response_serializer<Body>> serializer;
};

// One connection: handshake (TLS), then requests one after the other, each
// read whole under a deadline, answered, and written under a deadline that
// every piece written renews.
template <class Stream>
class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  Session(Worker& worker, ServerState& state, tcp::socket socket, bool rejecting)
      : worker_(worker),
        state_(state),
        stream_(MakeStream<Stream>(std::move(socket), state)),
        rejecting_(rejecting),
        deadline_(Clock::now() + (rejecting ? std::chrono::duration_cast<std::chrono::milliseconds>(kRejectReadTime)
                                             : state.limits.read_timeout)) {}

  ~Session() override {
    LeaveIdle();
    --state_.open;
  }

  void Start() {
    if constexpr (kTls) {
      Lowest().expires_at(deadline_);
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->Close();
        self->WaitForRequest();
      });
    } else {
      WaitForRequest();
    }
  }

  void Close() override {
    LeaveIdle();
    idle_timer_.cancel();
    beast::error_code ignored;
    Lowest().socket().close(ignored);
  }

 private:
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  void LeaveIdle() {
    if (idle_entry_) worker_.RemoveIdle(*idle_entry_);
    idle_entry_.reset();
  }

  // Waits for the next request. A new connection's request is usually on
  // its way and is read at once. Between requests a connection is idle (the
  // first to be closed when connections run short) until its next request's
  // header has come whole, and waits without a buffer: a plain one until its
  // socket is readable, a TLS one by reading the first byte alone (decrypted
  // bytes may wait in the TLS layer, where the socket does not show them).
  // Bytes of a pipelined request already read start it at once.
  void WaitForRequest() {
    if (buffer_.size() > 0) return ReadRequest();
    if (requests_ == 0) return ReadRequest();
    if (state_.stopping) return Close();
    idle_entry_ = worker_.AddIdle(this);
    buffer_.shrink_to_fit();
    const Clock::time_point until = Clock::now() + state_.limits.idle_timeout;
    if constexpr (kTls) {
      Lowest().expires_at(until);
      stream_.async_read_some(net::buffer(&first_byte_, 1),
                              [self = this->shared_from_this()](beast::error_code ec, size_t read) {
                                if (ec || read != 1) return self->Close();
                                self->buffer_.commit(net::buffer_copy(self->buffer_.prepare(1),
                                                                      net::buffer(&self->first_byte_, 1)));
                                self->OnRequestStarted();
                              });
    } else {
      idle_timer_.expires_at(until);
      idle_timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
        if (!ec) self->Close();  // waited too long
      });
      Lowest().socket().async_wait(tcp::socket::wait_read, [self = this->shared_from_this()](beast::error_code ec) {
        self->idle_timer_.cancel();
        if (ec) return self->Close();
        self->OnRequestStarted();
      });
    }
  }

  // The next request has begun: it must arrive whole within the read
  // deadline (a new connection's first one: from the connection).
  void OnRequestStarted() {
    deadline_ = Clock::now() + state_.limits.read_timeout;
    ReadRequest();
  }

  // Reads until the header is whole, then the rest.
  void ReadRequest() {
    parser_ = std::make_unique<http::request_parser<http::string_body>>();
    parser_->header_limit(static_cast<std::uint32_t>(state_.limits.max_header_bytes));
    parser_->body_limit(state_.limits.max_body_bytes);
    Lowest().expires_at(deadline_);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code ec, size_t) {
                              self->LeaveIdle();
                              if (ec || self->parser_->is_done()) return self->OnRequest(ec);
                              http::async_read(self->stream_, self->buffer_, *self->parser_,
                                               [self](beast::error_code read_error, size_t) {
                                                 self->OnRequest(read_error);
                                               });
                            });
  }

  void OnRequest(beast::error_code ec) {
    if (ec == http::error::header_limit) return SendRefusal(431, "The request's header is too large.\n");
    if (ec == http::error::body_limit) return SendRefusal(413, "The request's body is too large.\n");
    if (ec && ec.category() == ParserErrors() && ec != http::error::end_of_stream &&
        ec != http::error::partial_message) {
      return SendRefusal(400, "The request cannot be read.\n");
    }
    if (ec) return Close();  // the client left, or was too slow
    ++requests_;
    const auto& request = parser_->get();
    version_ = request.version();
    keep_alive_ = request.keep_alive() && !rejecting_ && !state_.stopping &&
                  requests_ < state_.limits.max_requests_per_connection && state_.open <= state_.high_water();
    is_head_ = request.method() == http::verb::head;
    if (rejecting_) return Send(Overloaded());
    HttpRequest view{std::string_view(request.method_string().data(), request.method_string().size()),
                     std::string_view(request.target().data(), request.target().size()), request.body()};
    HttpReply reply;
    try {
      reply = state_.handler(view);
    } catch (const std::exception&) {
      reply = HttpReply::Text(500, "The server failed to answer.\n");
    }
    parser_.reset();
    Send(std::move(reply));
  }

  HttpReply Overloaded() const {
    HttpReply reply = HttpReply::Text(503, "The server is busy; try again later.\n");
    reply.headers.emplace_back("Retry-After", std::to_string(state_.limits.retry_after.count()));
    return reply;
  }

  // Answers a request that is not read whole, and closes the connection.
  void SendRefusal(int status, std::string text) {
    version_ = 11;
    keep_alive_ = false;
    is_head_ = false;
    parser_.reset();
    Send(HttpReply::Text(status, std::move(text)));
  }

  template <class Body>
  void Prepare(http::response<Body>& message, HttpReply& reply) {
    message.result(static_cast<unsigned>(reply.status));
    message.version(version_);
    if (!reply.content_type.empty()) message.set(http::field::content_type, reply.content_type);
    for (const auto& [name, value] : reply.headers) message.set(name, value);
    message.keep_alive(keep_alive_);
  }

  void Send(HttpReply reply) {
    if (reply.file.IsOpen() && !is_head_) {
      auto out = std::make_unique<Outgoing<http::file_body>>();
      Prepare(out->message, reply);
      beast::file file;
      beast::error_code ec;
      file.native_handle(reply.file.Release());
      out->message.body().reset(std::move(file), ec);
      if (ec) return Send(HttpReply::Text(500, "The file cannot be read.\n"));
      out->message.prepare_payload();
      out->serializer.emplace(out->message);
      file_out_ = std::move(out);
      return WriteSome(*file_out_);
    }
    auto out = std::make_unique<Outgoing<http::string_body>>();
    Prepare(out->message, reply);
    if (reply.file.IsOpen()) {
      out->message.content_length(reply.file.size());  // HEAD: the size, no body
    } else if (is_head_) {
      out->message.content_length(reply.body.size());
    } else {
      out->message.body() = std::move(reply.body);
      out->message.prepare_payload();
    }
    out->serializer.emplace(out->message);
    text_out_ = std::move(out);
    WriteSome(*text_out_);
  }

  template <class Body>
  void WriteSome(Outgoing<Body>& out) {
    Lowest().expires_after(state_.limits.write_timeout);
    http::async_write_some(stream_, *out.serializer,
                           [self = this->shared_from_this(), &out](beast::error_code ec, size_t) {
                             if (ec) return self->Close();
                             if (!out.serializer->is_done()) return self->WriteSome(out);
                             self->AfterAnswer();
                           });
  }

  void AfterAnswer() {
    text_out_.reset();
    file_out_.reset();
    if (keep_alive_) return WaitForRequest();
    Shutdown();
  }

  // Ends the connection after its last answer: TLS says so first; TCP sends
  // its end so the answer is not cut by a reset.
  void Shutdown() {
    if constexpr (kTls) {
      Lowest().expires_after(kTlsShutdownTime);
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Close(); });
    } else {
      beast::error_code ignored;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
  }

  Worker& worker_;
  ServerState& state_;
  Stream stream_;
  net::steady_timer idle_timer_{stream_.get_executor()};
  const bool rejecting_;
  Clock::time_point deadline_;  // of the request being read
  beast::flat_buffer buffer_;
  char first_byte_ = 0;
  std::unique_ptr<http::request_parser<http::string_body>> parser_;  // while a request is read
  std::unique_ptr<Outgoing<http::string_body>> text_out_;
  std::unique_ptr<Outgoing<http::file_body>> file_out_;
  std::optional<Worker::IdleEntry> idle_entry_;
  size_t requests_ = 0;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool is_head_ = false;
};

}  // namespace

HttpReply HttpReply::Text(int status, std::string body, std::string content_type) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

struct HttpServer::Impl {
  ServerState state;
  std::vector<std::unique_ptr<Worker>> workers;
  std::optional<net::signal_set> signals;

  std::mutex mutex;
  std::condition_variable changed;
  bool stop_requested = false;
  size_t running = 0;

  // Starts the connection on its worker's loop (this thread). At the
  // limit, the longest-idle kept-alive connection is closed to make room;
  // with none idle long enough, the connection is answered 503.
  void Admit(Worker& worker, tcp::socket socket) {
    const ServerLimits& limits = state.limits;
    size_t open = ++state.open;
    if (open > limits.max_connections + kRejectingAllowance) {
      --state.open;
      return;  // the socket closes as it goes
    }
    bool rejecting = open > limits.max_connections && !MakeRoom(worker);
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (state.tls) {
      std::make_shared<Session<TlsStream>>(worker, state, std::move(socket), rejecting)->Start();
    } else {
      std::make_shared<Session<PlainStream>>(worker, state, std::move(socket), rejecting)->Start();
    }
  }

  // Closes one connection idle long enough: this loop's longest idle, else
  // one on the loop with the most idle. False when there is none.
  bool MakeRoom(Worker& worker) {
    const Clock::time_point idle_before = Clock::now() - kReclaimableIdle;
    if (worker.CloseIdle(1, idle_before) == 1) return true;
    Worker* most = nullptr;
    for (auto& each : workers) {
      if (each.get() != &worker && each->idle_count() > 0 && (!most || each->idle_count() > most->idle_count())) {
        most = each.get();
      }
    }
    if (!most) return false;
    net::post(most->context(), [most, idle_before] { most->CloseIdle(1, idle_before); });
    return true;
  }

  void RequestStop() {
    std::lock_guard lock(mutex);
    stop_requested = true;
    changed.notify_all();
  }

  // Stops accepting; every loop closes its idle connections and ends when
  // its last connection has.
  void BeginShutdown() {
    state.stopping = true;
    net::post(workers.front()->context(), [this] {
      beast::error_code ignored;
      if (signals) signals->cancel(ignored);
    });
    for (auto& worker : workers) {
      net::post(worker->context(), [w = worker.get()] {
        w->StopAccepting();
        w->CloseIdle(SIZE_MAX);
        w->Release();
      });
    }
  }
};

HttpServer::HttpServer(ServerLimits limits, RequestHandler handler) : impl_(std::make_unique<Impl>()) {
  if (limits.threads == 0) limits.threads = std::max(1u, std::thread::hardware_concurrency());
  limits.max_connections = std::max<size_t>(limits.max_connections, 1);
  impl_->state.limits = limits;
  impl_->state.handler = std::move(handler);
  for (unsigned i = 0; i < limits.threads; ++i) impl_->workers.push_back(std::make_unique<Worker>(impl_->state));
}

HttpServer::~HttpServer() = default;

const ServerLimits& HttpServer::limits() const { return impl_->state.limits; }

bool HttpServer::UseTls(const std::string& certificate_file, const std::string& key_file, std::string* error) {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  beast::error_code ec;
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                           ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                       ec);
  if (!ec) context->use_certificate_chain_file(certificate_file, ec);
  if (!ec) context->use_private_key_file(key_file, ssl::context::pem, ec);
  if (ec) {
    *error = "the certificate or key cannot be used: " + ec.message();
    return false;
  }
  // An idle TLS connection keeps no read or write buffers.
  SSL_CTX_set_mode(context->native_handle(), SSL_MODE_RELEASE_BUFFERS);
  impl_->state.tls = std::move(context);
  return true;
}

uint16_t HttpServer::Listen(const std::string& address, uint16_t port, std::string* error) {
  beast::error_code ec;
  net::ip::address ip = net::ip::make_address(address, ec);
  if (ec) {
    *error = "bad address " + address;
    return 0;
  }
  // The first acceptor picks the port when none is given; the others share it.
  tcp::endpoint endpoint(ip, port);
  for (auto& worker : impl_->workers) {
    worker->Listen(endpoint, ec);
    if (ec) {
      *error = "cannot listen on " + address + ":" + std::to_string(endpoint.port()) + ": " + ec.message();
      return 0;
    }
    endpoint.port(worker->port());
  }
  return endpoint.port();
}

void HttpServer::Stop() { impl_->RequestStop(); }

void HttpServer::Run(std::chrono::milliseconds grace) {
  Impl& impl = *impl_;
  impl.signals.emplace(impl.workers.front()->context(), SIGINT, SIGTERM);
  impl.signals->async_wait([&impl](beast::error_code ec, int) {
    if (!ec) impl.RequestStop();
  });
  for (auto& worker : impl.workers) {
    worker->Accept([&impl, w = worker.get()](tcp::socket socket) { impl.Admit(*w, std::move(socket)); });
  }

  std::vector<std::thread> threads;
  impl.running = impl.workers.size();
  for (auto& worker : impl.workers) {
    threads.emplace_back([&impl, w = worker.get()] {
      w->context().run();
      std::lock_guard lock(impl.mutex);
      --impl.running;
      impl.changed.notify_all();
    });
  }
  std::unique_lock lock(impl.mutex);
  impl.changed.wait(lock, [&impl] { return impl.stop_requested; });
  lock.unlock();
  impl.BeginShutdown();
  lock.lock();
  if (!impl.changed.wait_for(lock, grace, [&impl] { return impl.running == 0; })) {
    for (auto& worker : impl.workers) worker->context().stop();
  }
  lock.unlock();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace orn::msgserver
