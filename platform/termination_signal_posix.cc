// SIGTERM, SIGINT and SIGHUP through a self-pipe: the handler only writes one byte,
// which is all a signal handler may safely do.
#include "platform/termination_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace orn::platform {
namespace {

// Shared by the handler and the object. Both slots are -1 whenever no pipe is set up, which the
// destructor, fd() and Raised() check before touching anything.
int pipe_fds[2] = {-1, -1};
// The handling each signal had before construction, saved here so the destructor can put it back.
struct sigaction previous_term {};
struct sigaction previous_int {};
struct sigaction previous_hup {};

// Saves and restores errno so the interrupted code sees the value it had. Because the pipe is
// nonblocking, a full pipe makes the write fail instead of blocking the handler, and the pipe is
// still readable anyway.
extern "C" void OnTermination(int) {
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(pipe_fds[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

TerminationSignal::TerminationSignal() {
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_fds[0] = pipe_fds[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupts where the system allows, rather than
  // failing them with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &previous_term);
  sigaction(SIGINT, &action, &previous_int);
  sigaction(SIGHUP, &action, &previous_hup);
}

TerminationSignal::~TerminationSignal() {
  if (pipe_fds[0] < 0) return;
  sigaction(SIGTERM, &previous_term, nullptr);
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGHUP, &previous_hup, nullptr);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  pipe_fds[0] = pipe_fds[1] = -1;
}

int TerminationSignal::fd() const { return pipe_fds[0]; }

bool TerminationSignal::Raised() const {
  if (pipe_fds[0] < 0) return false;
  pollfd waiting{pipe_fds[0], POLLIN, 0};
  // A zero timeout checks without waiting. The byte is never read, so once a request has arrived
  // Raised() keeps answering true.
  return poll(&waiting, 1, 0) > 0;
}

}  // namespace orn::platform
