// Writing a whole buffer to a descriptor: one way for every part of the
// host side that writes, the frames, the bell, the strings a signal
// handler sends back to the terminal, a modem's hang-up and the first
// start's copy of the system menus.
#pragma once
#include <cstddef>

namespace tav::host {

// write() until every byte is out. On a non-blocking descriptor that is
// full it waits in poll(), up to wait_ms each time (-1: as long as it
// takes). False on an error or when a wait ran out. Async-signal-safe.
bool write_fully(int fd, const char* p, size_t n, int wait_ms);

}  // namespace tav::host
