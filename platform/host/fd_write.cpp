// Writing a whole buffer to a descriptor.
#include "platform/host/fd_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tav::host {

bool write_fully(int fd, const char* p, size_t n, int wait_ms) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      // A write may take only part of the buffer; the loop goes on with the rest.
      p += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd, POLLOUT, 0};
      // Only a timeout gives up here: a poll cut short by a signal returns -1, and the write is
      // tried again.
      if (::poll(&pfd, 1, wait_ms) == 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace tav::host
