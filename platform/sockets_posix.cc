/*
 * Creates sockets with SOCK_CLOEXEC added to the type, so an exec drops them.
 */
#include "platform/sockets.h"

#include <sys/socket.h>

namespace orn::platform {

int OpenSocket(int family, int type, int protocol) { return socket(family, type | SOCK_CLOEXEC, protocol); }

}  // namespace orn::platform
