// The request to end the program that the system or the user at a terminal
// sends (SIGTERM and SIGINT on POSIX, and SIGHUP when the terminal or the
// session goes away), turned into something an event loop can wait for
// instead of an asynchronous interruption.
#pragma once

namespace orn::platform {

// While an object lives, the termination requests are caught: the process
// is no longer ended by them, and fd() becomes readable instead. One object
// per process at a time; the previous handling returns on destruction.
class TerminationSignal {
 public:
  TerminationSignal();
  ~TerminationSignal();
  TerminationSignal(const TerminationSignal&) = delete;
  TerminationSignal& operator=(const TerminationSignal&) = delete;

  // Readable once a request has arrived; -1 when catching could not be set up.
  int fd() const;
  // Whether a request has arrived (does not block).
  bool Raised() const;
};

}  // namespace orn::platform
