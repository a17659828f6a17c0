// Test helper: prints every descriptor it was started with beyond standard
// input, output and error, one line each: the number and what it refers to
// (a socket also with its family). Prints nothing when there are none.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return 2;
  const int listing = dirfd(folder);
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == listing) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) < 0) continue;
    int family = -1;
    socklen_t size = sizeof family;
    const bool socket = getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &size) == 0;
    std::printf("%d %s%s\n", fd, target,
                !socket ? "" : family == AF_UNIX ? " unix" : family == AF_INET || family == AF_INET6 ? " inet" : " other");
  }
  closedir(folder);
  return 0;
}
