// A program started in a new pseudo-terminal of 80 x 25, as the session
// leader with that terminal as its controlling one, the way a terminal
// emulator starts a shell.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// argv (argv[0] a path) in dir with env; the master side goes to *fd and
// the child's pid to *pid. *forked_at, when given, is the monotonic time in
// ns just before the fork, so a timing leaves out opening the terminal.
inline bool start_in_pty(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& env, int* fd, pid_t* pid,
                         int64_t* forked_at = nullptr) {
  *fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (*fd < 0 || grantpt(*fd) != 0 || unlockpt(*fd) != 0) return false;
  const char* name = ptsname(*fd);
  if (!name) return false;
  const std::string slave = name;
  std::vector<char*> envp, args;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (forked_at) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *forked_at = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  *pid = fork();
  if (*pid < 0) return false;
  if (*pid == 0) {
    setsid();
    const int t = open(slave.c_str(), O_RDWR);
    if (t < 0) _exit(126);
    ioctl(t, TIOCSCTTY, 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(t, TIOCSWINSZ, &ws);
    dup2(t, 0);
    dup2(t, 1);
    dup2(t, 2);
    if (t > 2) close(t);
    close(*fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  return true;
}
