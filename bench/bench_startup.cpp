// Start-up of the menu program: the time from exec to its complete first
// frame in a pseudo-terminal of 80 x 25, beside `dialog --menu` showing
// its first frame in the same terminal size, run alternately in the same
// run (median of each). Then the host system calls of each from exec to
// that frame, counted by strace when it is installed.
//
// A frame is complete when the program has written it and waits for a
// key: the time of the last output before the terminal stays quiet.
#include <dirent.h>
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
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/pty_start.h"
#include "bench/shell_word.h"

extern char** environ;

namespace {

constexpr int kRuns = 21;
constexpr int kQuietMs = 150;   // silence that ends a frame
const std::string kBuild = TAV_BIN_DIR;

int64_t mono_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double median_ms(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double ns = n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
  return ns / 1e6;
}

// Our environment for the child, with the terminal it is in.
std::vector<std::string> child_env() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("TERM=", 0) == 0 || s.rfind("TMUX", 0) == 0 || s.rfind("COLUMNS=", 0) == 0 ||
        s.rfind("LINES=", 0) == 0)
      continue;
    env.push_back(s);
  }
  env.push_back("TERM=xterm-256color");
  return env;
}

struct Started {
  int fd = -1;
  pid_t pid = -1;
  int64_t t0 = 0;
};

// argv in a new pty of 80 x 25, in dir; t0 is taken just before the fork.
bool start(const std::vector<std::string>& argv, const std::string& dir, Started* s) {
  return start_in_pty(argv, dir, child_env(), &s->fd, &s->pid, &s->t0);
}

// Reads the terminal until it has been quiet for kQuietMs after some
// output; the time from t0 to the last output, or -1.
int64_t first_frame(const Started& s, std::string* out = nullptr) {
  int64_t last = -1;
  const int64_t cap = mono_ns() + 5'000'000'000;
  for (;;) {
    pollfd p{s.fd, POLLIN, 0};
    const int r = poll(&p, 1, last < 0 ? 1000 : kQuietMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (last >= 0 || mono_ns() > cap) return last;
      continue;
    }
    char buf[65536];
    const ssize_t n = read(s.fd, buf, sizeof buf);
    if (n <= 0) return last;
    last = mono_ns() - s.t0;
    if (out) out->append(buf, size_t(n));
  }
}

void stop(Started& s, pid_t target = -1) {
  kill(target > 0 ? target : s.pid, SIGKILL);
  kill(-s.pid, SIGKILL);
  // Drain so nothing blocks on a full terminal.
  char buf[4096];
  int status;
  for (;;) {
    if (waitpid(s.pid, &status, WNOHANG) == s.pid) break;
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(s.fd, buf, sizeof buf) <= 0) {
      waitpid(s.pid, &status, 0);
      break;
    }
  }
  close(s.fd);
}

std::string which(const std::string& prog) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + prog).c_str(), X_OK) == 0) return dir + "/" + prog;
  return "";
}

// The program strace started: the process whose parent it is.
pid_t child_of(pid_t parent) {
  for (int tries = 0; tries < 200; ++tries) {
    if (DIR* d = opendir("/proc")) {
      pid_t found = -1;
      while (dirent* e = readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid ...: comm may hold blanks, so read after the last ')'.
        const size_t close = all.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(all.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) found = pid;
      }
      closedir(d);
      if (found > 0) return found;
    }
    usleep(5000);
  }
  return -1;
}

// System calls from exec to the first frame: strace -c on argv, the
// traced program killed once its frame is out. -1 when it cannot be done.
long count_calls(const std::string& strace, const std::vector<std::string>& argv, const std::string& dir) {
  // The report is made beforehand and elsewhere: a new file in the menu's
  // directory would make it look just changed, and so read again.
  char report_name[] = "/tmp/tavstrace-XXXXXX";
  const int report_fd = mkstemp(report_name);
  if (report_fd < 0) return -1;
  close(report_fd);
  const std::string report = report_name;
  usleep(100000);
  std::vector<std::string> a = {strace, "-f", "-c", "-o", report, "--"};
  a.insert(a.end(), argv.begin(), argv.end());
  Started s;
  if (!start(a, dir, &s)) return -1;
  const int64_t t = first_frame(s);
  const pid_t traced = child_of(s.pid);
  if (t < 0 || traced < 0) {
    stop(s);
    return -1;
  }
  kill(traced, SIGKILL);
  int status;
  // strace writes its table when the traced program has gone.
  for (int i = 0; i < 300 && waitpid(s.pid, &status, WNOHANG) != s.pid; ++i) {
    char buf[4096];
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(s.fd, buf, sizeof buf) < 0) break;
  }
  stop(s);
  std::ifstream in(report);
  std::string line;
  long calls = -1;
  while (std::getline(in, line)) {
    std::stringstream ls(line);
    std::vector<std::string> tok;
    for (std::string w; ls >> w;) tok.push_back(w);
    if (tok.size() >= 5 && tok.back() == "total") calls = std::strtol(tok[3].c_str(), nullptr, 10);
  }
  unlink(report.c_str());
  return calls;
}

}  // namespace

int main() {
  const std::string dialog = which("dialog");
  if (dialog.empty()) {
    std::fprintf(stderr, "bench_startup: dialog is not installed (Debian package dialog)\n");
    return 1;
  }
  // A directory of the user's own, as the menu program is meant to be
  // started in: under HOME, which is drive C:.
  const char* home = std::getenv("HOME");
  std::string where = std::string(home && *home ? home : "/tmp") + "/tavstart-XXXXXX";
  char* tmpl = where.data();
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  char real[PATH_MAX];
  const std::string dir = realpath(tmpl, real) ? real : tmpl;
  const std::string dist = kBuild + "/dist";
  const std::string setup = "cp " + shell_word(dist + "/tavello5") + " " + shell_word(dist + "/TAVELLO5.HLP") + " " +
                            shell_word(dist + "/TAVELLO5.ABT") + " " + dir + " && " + shell_word(kBuild + "/tools/mkdemo") +
                            " " + dir + " >/dev/null";
  if (std::system(setup.c_str()) != 0) {
    std::fprintf(stderr, "bench_startup: setup failed: %s\n", setup.c_str());
    return 1;
  }
  auto cleanup = [&] { std::system(("rm -rf " + dir).c_str()); };
  // The directory is left still for a moment, as a user's would be.
  usleep(200000);

  const std::vector<std::string> menu = {dir + "/tavello5"};
  const std::vector<std::string> dlg = {dialog, "--menu", "Choose a program", "20", "60", "12", "A", "Shell",
                                        "B", "Process viewer", "C", "Editor", "D", "Files", "E", "Disk space",
                                        "F", "Memory", "G", "Who is on", "H", "Date and time"};
  std::vector<int64_t> t_menu, t_dialog;
  int failures = 0;
  for (int i = 0; i < kRuns; ++i) {
    for (int which_one = 0; which_one < 2; ++which_one) {
      const bool is_menu = (i + which_one) % 2 == 0;   // alternate who goes first
      Started s;
      std::string out;
      if (!start(is_menu ? menu : dlg, dir, &s)) {
        ++failures;
        continue;
      }
      const int64_t t = first_frame(s, &out);
      stop(s);
      if (t < 0 || (is_menu && out.find("APPLICATIONS") == std::string::npos)) {
        ++failures;
        continue;
      }
      (is_menu ? t_menu : t_dialog).push_back(t);
    }
  }
  const double m = median_ms(t_menu), d = median_ms(t_dialog);
  std::printf("start-up to the complete first frame, pty 80 x 25, median of %d runs each, alternating:\n", kRuns);
  std::printf("  tavello5        %8.2f ms\n", m);
  std::printf("  dialog --menu   %8.2f ms   (baseline)\n", d);
  std::printf("  ratio           %8.2f   (target below 1.0)\n", d > 0 ? m / d : 0.0);
  if (failures) std::printf("  %d runs failed\n", failures);

  const std::string strace = which("strace");
  if (strace.empty()) {
    std::printf("system calls: strace is not installed (Debian package strace)\n");
  } else {
    const long cm = count_calls(strace, menu, dir), cd = count_calls(strace, dlg, dir);
    std::printf("host system calls from exec to the first frame (strace -c):\n");
    std::printf("  tavello5        %8ld   (target at most 200)\n", cm);
    std::printf("  dialog --menu   %8ld   (baseline)\n", cd);
  }
  cleanup();
  return failures == 2 * kRuns ? 1 : 0;
}
