// Running a menu item on the host: the menu program in a real
// pseudo-terminal, Enter on an item whose program stamps its start and end,
// beside a plain fork/exec/wait of the same program from here.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/pty_start.h"
#include "bench/shell_word.h"

namespace {

constexpr int kRuns = 30;
const std::string kBin = TAV_BIN_DIR;   // the build this benchmark belongs to

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t mono_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::vector<int64_t> read_stamps(const std::string& file) {
  std::vector<int64_t> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(std::strtoll(line.c_str(), nullptr, 10));
  return out;
}

double median_us(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double ns = n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
  return ns / 1000.0;
}

// The master side of the menu's terminal and everything it has written.
struct Pty {
  int fd = -1;
  pid_t pid = -1;
  std::string out;
  bool eof = false;

  // One read of what is there within timeout_ms; false on nothing or the end.
  bool pump(int timeout_ms) {
    if (eof) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) return true;
      eof = true;
      return false;
    }
    out.append(buf, size_t(n));
    return true;
  }
  // Reads until quiet_ms pass with nothing new, or cap_ms in all.
  void settle(int quiet_ms, int cap_ms = 3000) {
    const int64_t end = mono_ms() + cap_ms;
    while (mono_ms() < end && pump(quiet_ms)) {
    }
  }
  bool wait_for(const std::string& text, int cap_ms) {
    const int64_t end = mono_ms() + cap_ms;
    while (out.find(text) == std::string::npos) {
      const int64_t left = end - mono_ms();
      if (left <= 0) return false;
      pump(int(left));
      if (eof) return out.find(text) != std::string::npos;
    }
    return true;
  }
  void send(const char* s) {
    const ssize_t n = write(fd, s, std::strlen(s));
    (void)n;
  }
};

bool start_menu(Pty& t, const std::string& dir, const std::vector<std::string>& env) {
  return start_in_pty({dir + "/tavello5"}, dir, env, &t.fd, &t.pid);
}

// Ends the menu the way a person would; our own child killed if it lingers.
int leave_menu(Pty& t) {
  t.send("\x1bx");
  t.wait_for("NO SAVE", 2000);
  t.settle(100, 1000);
  t.send("x");
  const int64_t end = mono_ms() + 3000;
  int status = 0;
  while (mono_ms() < end) {
    t.pump(50);
    if (waitpid(t.pid, &status, WNOHANG) == t.pid) {
      close(t.fd);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  kill(t.pid, SIGKILL);
  waitpid(t.pid, &status, 0);
  close(t.fd);
  return -1;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/tavbench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  char real[PATH_MAX];
  const std::string dir = realpath(tmpl, real) ? real : tmpl;
  const std::string times = dir + "/times";
  const std::string stamp = dir + "/stamp";
  const std::string setup = "cp " + shell_word(kBin + "/tavello5") + " " + shell_word(kBin + "/dist/TAVELLO5.HLP") +
                            " " + dir + " && " + shell_word(kBin + "/tools/mkdemo") + " " + dir + " >/dev/null";
  if (std::system(setup.c_str()) != 0) {
    std::fprintf(stderr, "setup failed: %s\n", setup.c_str());
    return 1;
  }
  // The stamp program: its start and end, and nothing on the screen.
  std::ofstream(stamp) << "#!/bin/sh\ndate +%s%N >> " << times << "\ndate +%s%N >> " << times << "\n";
  chmod(stamp.c_str(), 0755);
  std::ofstream(dir + "/TAAPPS.OPT", std::ios::binary) << "TA40OPT" << "Stamp\nC:\\STAMP.EXE\n\n\n";

  const std::vector<std::string> env = {"TERM=xterm-256color", "HOME=" + dir, "PATH=/usr/bin:/bin",
                                        "SHELL=/bin/sh", "LANG=C.UTF-8"};
  auto cleanup = [&] { std::system(("rm -rf " + dir).c_str()); };

  // The menu: Enter on item A, each time.
  std::vector<int64_t> m_start, m_end;
  Pty t;
  if (!start_menu(t, dir, env) || !t.wait_for("APPLICATIONS", 5000)) {
    std::fprintf(stderr, "the menu did not come up\n");
    if (t.pid > 0) {
      kill(t.pid, SIGKILL);
      waitpid(t.pid, nullptr, 0);
    }
    cleanup();
    return 1;
  }
  t.settle(300);
  int failures = 0;
  for (int i = 0; i < kRuns; ++i) {
    t.out.clear();
    const int64_t t0 = now_ns();
    t.send("\r");
    int64_t t2 = 0;
    size_t from = 0;
    const int64_t cap = mono_ms() + 5000;
    while (!t2 && mono_ms() < cap && !t.eof) {
      if (!t.pump(int(std::max<int64_t>(1, cap - mono_ms())))) continue;
      const int64_t got = now_ns();
      // The child's end is written before it exits, so before the repaint.
      if (t.out.find("\x1b[?1049h", from) != std::string::npos) t2 = got;
      from = t.out.size() > 8 ? t.out.size() - 8 : 0;
    }
    t.settle(200);
    const auto s = read_stamps(times);
    if (!t2 || s.size() < size_t(2 * (i + 1)) || t.out.find("return code") != std::string::npos) {
      ++failures;
      break;
    }
    m_start.push_back(s[2 * i] - t0);
    m_end.push_back(t2 - s[2 * i + 1]);
  }
  const int menu_exit = t.eof && failures ? -1 : leave_menu(t);

  // The baseline: the same program by fork/execve/waitpid from here.
  unlink(times.c_str());
  std::vector<int64_t> b_start, b_end;
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(stamp.c_str()), nullptr};
  for (int i = 0; i < kRuns; ++i) {
    const int64_t t0 = now_ns();
    const pid_t pid = fork();
    if (pid == 0) {
      execve(stamp.c_str(), argv, envp.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int64_t t2 = now_ns();
    const auto s = read_stamps(times);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || s.size() < size_t(2 * (i + 1))) {
      ++failures;
      break;
    }
    b_start.push_back(s[2 * i] - t0);
    b_end.push_back(t2 - s[2 * i + 1]);
  }
  cleanup();

  if (failures || m_start.size() != size_t(kRuns) || b_start.size() != size_t(kRuns)) {
    std::fprintf(stderr, "runs failed: menu %zu of %d, baseline %zu of %d\n", m_start.size(), kRuns, b_start.size(),
                 kRuns);
    return 1;
  }
  const double ms = median_us(m_start), bs = median_us(b_start);
  const double me = median_us(m_end), be = median_us(b_end);
  std::printf("running a menu item, medians of %d runs (microseconds)\n", kRuns);
  std::printf("%-34s %10s %10s %10s\n", "", "menu", "fork/exec", "overhead");
  std::printf("%-34s %10.0f %10.0f %10.0f\n", "Enter to child start", ms, bs, ms - bs);
  std::printf("%-34s %10.0f %10.0f %10.0f\n", "child end to repaint / wait", me, be, me - be);
  std::printf("%-34s %10.0f %10.0f %10.0f\n", "both ends", ms + me, bs + be, (ms + me) - (bs + be));
  std::printf("target: under 2000 us overhead per run -> %s\n", (ms + me) - (bs + be) < 2000 ? "met" : "NOT met");
  std::printf("menu exit status %d\n", menu_exit);
  return 0;
}
