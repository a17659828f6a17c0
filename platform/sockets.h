// Network sockets for the code that speaks to servers through a library of
// its own (the HTTP client): opened close-on-exec, so that a program this
// process starts never inherits a connection.
#pragma once

namespace orn::platform {

// A new socket of the family, type and protocol that socket(2) takes; -1 with
// errno set when it cannot be made.
int OpenSocket(int family, int type, int protocol);

}  // namespace orn::platform
