// Start-up of the menu program: the time from exec to its complete first
// frame in a pseudo-terminal of 80 x 25, with the demo configuration and
// with a large one (16 menus, 26 items in the first, a PATH of 50
// directories), beside `dialog --menu` showing its first frame in the same
// terminal size and beside the limit: a process that only writes the
// menu's first frame (this benchmark itself, started again to do just
// that). All run alternately in the same run (median of each). Then the
// host system calls of each from exec to that frame, counted by strace
// when it is installed.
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
#include "menu/shell/config.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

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

// Our environment for the child, with the terminal it is in, and PATH
// replaced when path is given.
std::vector<std::string> child_env(const std::string& path = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("TERM=", 0) == 0 || s.rfind("TMUX", 0) == 0 || s.rfind("COLUMNS=", 0) == 0 ||
        s.rfind("LINES=", 0) == 0 || (!path.empty() && s.rfind("PATH=", 0) == 0))
      continue;
    env.push_back(s);
  }
  env.push_back("TERM=xterm-256color");
  if (!path.empty()) env.push_back("PATH=" + path);
  return env;
}

struct Started {
  int fd = -1;
  pid_t pid = -1;
  int64_t t0 = 0;
};

// argv in a new pty of 80 x 25, in dir; t0 is taken just before the fork.
bool start(const std::vector<std::string>& argv, const std::string& dir, Started* s, const std::string& path = "") {
  return start_in_pty(argv, dir, child_env(path), &s->fd, &s->pid, &s->t0);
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
long count_calls(const std::string& strace, const std::vector<std::string>& argv, const std::string& dir,
                 const std::string& path = "") {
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
  if (!start(a, dir, &s, path)) return -1;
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

// The large configuration in dir: 16 menus, the first with 26 items, each
// menu's data file written by the menu program's own writers.
bool write_large_config(const std::string& dir) {
  tav::sim::SimMachine sim;
  sim.config.drives = {{'C', dir}, {'Z', "/"}};
  sim.config.start_dir = "C:\\";
  bool ok = false;
  sim.run([&] {
    tav::settings_reset();
    tav::menu_state_reset();
    tav::set_default_config();
    tav::auto_save = 1;
    std::snprintf(tav::title_text, sizeof tav::title_text, "T A V E L L O   5.01");
    for (int m = 0; m < 16; ++m) {
      tav::MenuEntry& e = tav::menu_table[m];
      if (m >= 3) {
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.name, sizeof e.name, "~%c Menu %d", 'a' + m, m + 1);
        std::snprintf(e.title, sizeof e.title, "[       MENU %2d         ]", m + 1);
        std::snprintf(e.data_file, sizeof e.data_file, "TAMEN%02d", m + 1);
        std::snprintf(e.help_key, sizeof e.help_key, "amenus");
        e.hot_letter = char('a' + m);
        std::memcpy(tav::menu_names[m], e.name, sizeof tav::menu_names[m]);
      }
      tav::clear_items();
      const int items = m == 0 ? 26 : 8;
      for (int i = 0; i < items; ++i) {
        tav::MenuItem& it = tav::item_table[i];
        std::snprintf(it.description, sizeof it.description, "Program %c of menu %d", 'A' + i, m + 1);
        tav::pad_description(it.description);
        std::snprintf(it.path, sizeof it.path, "Z:\\BIN\\TRUE.EXE");
      }
      tav::last_item = int16_t(items - 1);
      if (tav::save_menu(e.data_file) != 1) return;
    }
    ok = tav::save_config() == 1;
  });
  return ok;
}

// A PATH of 50 directories: the usual six and 44 packages' own, each with
// a few programs in it.
std::string large_path(const std::string& dir) {
  std::string path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  for (int i = 0; i < 44; ++i) {
    const std::string bin = dir + "/opt/package-" + std::to_string(i) + "/bin";
    std::system(("mkdir -p " + shell_word(bin)).c_str());
    for (const char* prog : {"tool", "tool-helper", "t"}) {
      const std::string f = bin + "/" + prog;
      std::ofstream(f) << "#!/bin/sh\n";
      chmod(f.c_str(), 0755);
    }
    path += ":" + bin;
  }
  return path;
}

// The limit: a process that only writes a frame and waits, as this program
// does when started with --write-frame FILE.
int write_frame(const char* file) {
  std::ifstream in(file, std::ios::binary);
  const std::string frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (write(1, frame.data(), frame.size()) != ssize_t(frame.size())) return 1;
  pause();
  return 0;
}

std::string self_path() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-frame") == 0) return write_frame(argv[2]);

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
  // The large configuration in a directory of its own beside it.
  const std::string big = dir + "/large";
  const std::string big_setup = "mkdir " + shell_word(big) + " && cp " + shell_word(dist + "/tavello5") + " " +
                                shell_word(dist + "/TAVELLO5.HLP") + " " + shell_word(dist + "/TAVELLO5.ABT") + " " +
                                shell_word(big);
  auto cleanup = [&] { std::system(("rm -rf " + shell_word(dir)).c_str()); };
  if (std::system(big_setup.c_str()) != 0 || !write_large_config(big)) {
    std::fprintf(stderr, "bench_startup: the large configuration could not be written\n");
    cleanup();
    return 1;
  }
  const std::string path50 = large_path(dir);
  // The directory is left still for a moment, as a user's would be.
  usleep(200000);

  const std::vector<std::string> menu = {dir + "/tavello5"}, menu_big = {big + "/tavello5"};
  const std::vector<std::string> dlg = {dialog, "--menu", "Choose a program", "20", "60", "12", "A", "Shell",
                                        "B", "Process viewer", "C", "Editor", "D", "Files", "E", "Disk space",
                                        "F", "Memory", "G", "Who is on", "H", "Date and time"};
  // The menu's first frame, for the process that only writes it.
  const std::string frame_file = dir + "/../" + std::string(std::strrchr(dir.c_str(), '/') + 1) + ".frame";
  {
    Started s;
    std::string out;
    if (!start(menu, dir, &s) || first_frame(s, &out) < 0) {
      std::fprintf(stderr, "bench_startup: the menu showed no frame\n");
      cleanup();
      return 1;
    }
    stop(s);
    std::ofstream(frame_file, std::ios::binary) << out;
  }
  const std::vector<std::string> frame_only = {self_path(), "--write-frame", frame_file};

  struct Subject {
    const char* name;
    const std::vector<std::string>* argv;
    std::string dir, path;
    const char* ready;
    std::vector<int64_t> times;
    long calls = -1;
  };
  std::vector<Subject> subjects = {
      {"tavello5, demo menus", &menu, dir, "", "APPLICATIONS", {}},
      {"tavello5, 16 menus + PATH of 50", &menu_big, big, path50, "APPLICATIONS", {}},
      {"frame only (the limit)", &frame_only, dir, "", "APPLICATIONS", {}},
      {"dialog --menu", &dlg, dir, "", "", {}},
  };
  int failures = 0;
  for (int i = 0; i < kRuns; ++i) {
    for (size_t k = 0; k < subjects.size(); ++k) {
      Subject& sub = subjects[(i + k) % subjects.size()];   // each goes first in turn
      Started s;
      std::string out;
      if (!start(*sub.argv, sub.dir, &s, sub.path)) {
        ++failures;
        continue;
      }
      const int64_t t = first_frame(s, &out);
      stop(s);
      if (t < 0 || out.find(sub.ready) == std::string::npos) {
        ++failures;
        continue;
      }
      sub.times.push_back(t);
    }
  }
  const std::string strace = which("strace");
  if (!strace.empty())
    for (Subject& sub : subjects) sub.calls = count_calls(strace, *sub.argv, sub.dir, sub.path);
  const double limit = median_ms(subjects[2].times), d = median_ms(subjects[3].times);
  std::printf("start-up to the complete first frame, pty 80 x 25, median of %d runs each, alternating;\n"
              "system calls from exec to the first frame (strace -c -f)\n", kRuns);
  std::printf("  %-34s %10s %9s %9s %8s\n", "", "ms", "/ limit", "/ dialog", "calls");
  for (const Subject& sub : subjects) {
    const double m = median_ms(sub.times);
    std::printf("  %-34s %10.2f %8.2fx %8.2fx %8ld\n", sub.name, m, limit > 0 ? m / limit : 0.0, d > 0 ? m / d : 0.0,
                sub.calls);
  }
  const double m0 = median_ms(subjects[0].times), m1 = median_ms(subjects[1].times);
  std::printf("  goals: time below dialog's (demo %s, large %s); at most 200 calls (demo %s, large %s)\n",
              m0 < d ? "met" : "NOT met", m1 < d ? "met" : "NOT met",
              subjects[0].calls >= 0 && subjects[0].calls <= 200 ? "met" : "NOT met",
              subjects[1].calls >= 0 && subjects[1].calls <= 200 ? "met" : "NOT met");
  if (strace.empty()) std::printf("  system calls: strace is not installed (Debian package strace)\n");
  if (failures) std::printf("  %d runs failed\n", failures);
  unlink(frame_file.c_str());
  cleanup();
  return failures == int(subjects.size()) * kRuns ? 1 : 0;
}
