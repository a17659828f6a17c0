// A private two-way channel between a program and a helper program that it
// starts: a connected pair of local sockets that keep message boundaries.
// The helper's end is handed over at start (LaunchOptions::
// channel_descriptor), so no other process can reach the channel. Each
// message is one short text (at most kMaxChannelMessage bytes).
//
// Typical use:
//   ChannelPair pair = MessageChannel::CreatePair();
//   options.channel_descriptor = pair.child.fd();
//   StartProgram(helper, {}, options);
//   pair.child = {};                      // the parent keeps only its end
//   pair.parent.Send("load file:///...");  // poll pair.parent.fd(), Receive()
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orn::platform {

inline constexpr size_t kMaxChannelMessage = 64 * 1024;

class MessageChannel {
 public:
  MessageChannel() = default;
  // Takes over the descriptor of a channel end (a helper's kChannelDescriptor).
  explicit MessageChannel(int fd);
  ~MessageChannel();
  MessageChannel(MessageChannel&& other) noexcept;
  MessageChannel& operator=(MessageChannel&& other) noexcept;
  MessageChannel(const MessageChannel&) = delete;
  MessageChannel& operator=(const MessageChannel&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Readable when messages wait or the peer has gone; -1 when closed.
  int fd() const { return fd_; }

  // Sends one message without waiting. False when it is too long, the peer
  // has gone, or the peer has not read enough of what was sent before.
  [[nodiscard]] bool Send(std::string_view message);
  // The messages that wait, without blocking. Once the peer has gone (or
  // the channel fails), the channel closes itself: peer_gone() turns true.
  std::vector<std::string> Receive();
  bool peer_gone() const { return peer_gone_; }
  void Close();

 private:
  int fd_ = -1;
  bool peer_gone_ = false;
};

struct ChannelPair {
  MessageChannel parent;
  MessageChannel child;
};

// Both ends, close-on-exec; both closed when the system refuses.
ChannelPair CreateChannelPair();

}  // namespace orn::platform
