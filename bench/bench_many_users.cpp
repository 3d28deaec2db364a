// Many users on one machine: N copies of the menu program, each on its own
// pseudo-terminal and in its own directory, all started from one release
// directory (the program hard-linked where the file system allows, so the
// copies share its pages as installed copies do). They sit idle on the main
// screen; then each runs an item that returns at once, ten times, while the
// others stay idle. The same N copies of `dialog --menu` idle beside them in
// the same run, one group after the other.
//
// Per copy and in total: proportional set size (smaps_rollup), CPU time
// while idle, wake-ups (voluntary context switches) per second, bytes
// written to the terminal per second, and the time from Enter to the
// menu's return beside the same run with a single copy.
//
//   MANY_USERS=50,200,500   the numbers of copies (default 10)
//   MANY_USERS_IDLE=5       seconds of idling (default 60)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/pty_start.h"
#include "bench/shell_word.h"

namespace {

const std::string kBin = TAV_BIN_DIR;
constexpr int kItemRuns = 10;
constexpr double kGoalPssKb = 1024;     // each further idle copy
constexpr double kGoalCpuMsPerS = 1;
constexpr double kGoalWakePerS = 1;
constexpr double kGoalBytesPerS = 16;
constexpr double kGoalItemRatio = 2;

int64_t mono_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The number after "key:" in a /proc file of such lines; -1 when missing.
double proc_field(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key);
  const size_t from = at == std::string::npos ? (text.rfind(key, 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (from == std::string::npos) return -1;
  const size_t colon = text.find(':', from);
  if (colon == std::string::npos) return -1;
  return std::strtod(text.c_str() + colon + 1, nullptr);
}

struct Sample {
  double pss_kb = 0;
  double cpu_ms = 0;   // user + system since its start
  double wakeups = 0;  // voluntary context switches since its start
};

// CPU time in ms: schedstat's run time where the kernel keeps it, else
// the scheduler's debug figure, else the tick counts of stat.
double cpu_ms(pid_t pid) {
  const std::string p = "/proc/" + std::to_string(pid);
  const std::string sched = slurp(p + "/sched");
  const double sum = proc_field(sched, "se.sum_exec_runtime");
  if (sum >= 0) return sum;
  std::istringstream ss(slurp(p + "/schedstat"));
  double ns = 0;
  if (ss >> ns && ns > 0) return ns / 1e6;
  const std::string st = slurp(p + "/stat");
  const size_t close = st.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream f(st.substr(close + 2));
  std::string tok;
  double ut = 0, stt = 0;
  for (int i = 3; f >> tok; ++i) {
    if (i == 14) ut = std::strtod(tok.c_str(), nullptr);
    if (i == 15) {
      stt = std::strtod(tok.c_str(), nullptr);
      break;
    }
  }
  return (ut + stt) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

Sample sample(pid_t pid) {
  const std::string p = "/proc/" + std::to_string(pid);
  Sample s;
  s.pss_kb = proc_field(slurp(p + "/smaps_rollup"), "Pss");
  s.cpu_ms = cpu_ms(pid);
  s.wakeups = proc_field(slurp(p + "/status"), "voluntary_ctxt_switches");
  return s;
}

struct Copy {
  int fd = -1;
  pid_t pid = -1;
  std::string dir;
  std::string out;   // what it wrote since the last clear
  long bytes = 0;    // all it wrote
  bool eof = false;
};

// One read of whatever the copy has written.
void drain(Copy& c) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(c.fd, buf, sizeof buf);
    if (n > 0) {
      c.out.append(buf, size_t(n));
      c.bytes += n;
      if (c.out.size() > (1u << 20)) c.out.erase(0, c.out.size() - 4096);
      continue;
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) c.eof = true;
    return;
  }
}

// Reads every copy for ms; returns early when done() holds.
template <class Done>
void pump_all(std::vector<Copy>& copies, int64_t ms, Done&& done) {
  const int64_t end = mono_ns() + ms * 1000000;
  std::vector<pollfd> p(copies.size());
  for (;;) {
    if (done()) return;
    const int64_t left = (end - mono_ns()) / 1000000;
    if (left <= 0) return;
    for (size_t i = 0; i < copies.size(); ++i) p[i] = {copies[i].eof ? -1 : copies[i].fd, POLLIN, 0};
    const int r = poll(p.data(), p.size(), int(std::min<int64_t>(left, 200)));
    if (r <= 0) continue;
    for (size_t i = 0; i < copies.size(); ++i)
      if (p[i].revents) drain(copies[i]);
  }
}

bool start_copy(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
                Copy* c) {
  c->dir = dir;
  if (!start_in_pty(argv, dir, env, &c->fd, &c->pid)) return false;
  fcntl(c->fd, F_SETFL, fcntl(c->fd, F_GETFL) | O_NONBLOCK);
  return true;
}

void stop_all(std::vector<Copy>& copies) {
  for (Copy& c : copies)
    if (c.pid > 0) kill(c.pid, SIGTERM);
  const int64_t end = mono_ns() + 5'000'000'000;
  for (Copy& c : copies) {
    if (c.pid <= 0) continue;
    int status;
    while (waitpid(c.pid, &status, WNOHANG) != c.pid) {
      if (mono_ns() > end) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, &status, 0);
        break;
      }
      drain(c);
      usleep(2000);
    }
    c.pid = -1;
    close(c.fd);
  }
  copies.clear();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Enter on the highlighted item (A, which runs /bin/true) until the menu
// has repainted its screen; ms per run, empty on a failure.
std::vector<double> run_item(Copy& c, int runs) {
  std::vector<double> ms;
  std::vector<Copy*> one = {&c};
  for (int i = 0; i < runs; ++i) {
    c.out.clear();
    const int64_t t0 = mono_ns();
    if (write(c.fd, "\r", 1) != 1) return {};
    // Back on the alternate screen: the menu's repaint after the child.
    const int64_t cap = t0 + 10'000'000'000;
    pollfd p{c.fd, POLLIN, 0};
    while (c.out.find("\x1b[?1049h") == std::string::npos && !c.eof && mono_ns() < cap) {
      poll(&p, 1, 100);
      drain(c);
    }
    if (c.out.find("\x1b[?1049h") == std::string::npos) return {};
    ms.push_back(double(mono_ns() - t0) / 1e6);
    // Let the repaint finish before the next Enter: 5 ms without output.
    while (poll(&p, 1, 5) > 0 && !c.eof) drain(c);
  }
  return ms;
}

struct Figures {
  int copies = 0;
  double pss_total_kb = 0, pss_mean_kb = 0, pss_max_kb = 0;
  double cpu_ms_per_s = 0, cpu_max_ms_per_s = 0;       // per copy: mean, worst
  double wake_per_s = 0, wake_max_per_s = 0;
  double bytes_per_s = 0, bytes_max_per_s = 0;
  double item_ms = 0, item_max_ms = 0;                 // median, worst, over all copies' runs
  int failed = 0;
};

// Starts n copies, waits for each first screen (ready text), idles, measures.
bool idle_group(const std::vector<std::vector<std::string>>& argvs, const std::vector<std::string>& dirs,
                const std::vector<std::vector<std::string>>& envs, const std::string& ready, int idle_s, bool items,
                Figures* f) {
  std::vector<Copy> copies(argvs.size());
  f->copies = int(argvs.size());
  for (size_t i = 0; i < copies.size(); ++i)
    if (!start_copy(argvs[i], dirs[i], envs[i], &copies[i])) {
      std::fprintf(stderr, "bench_many_users: cannot start copy %zu: %s\n", i + 1, std::strerror(errno));
      copies.resize(i);
      stop_all(copies);
      return false;
    }
  auto all_ready = [&] {
    for (const Copy& c : copies)
      if (c.out.find(ready) == std::string::npos && !c.eof) return false;
    return true;
  };
  pump_all(copies, 120000, all_ready);
  // Settled: the start-up's last frames are out.
  pump_all(copies, 1500, [] { return false; });
  for (const Copy& c : copies)
    if (c.out.find(ready) == std::string::npos) ++f->failed;

  std::vector<Sample> before(copies.size()), after(copies.size());
  std::vector<long> bytes0(copies.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    before[i] = sample(copies[i].pid);
    bytes0[i] = copies[i].bytes;
  }
  const int64_t t0 = mono_ns();
  pump_all(copies, int64_t(idle_s) * 1000, [] { return false; });
  const double secs = double(mono_ns() - t0) / 1e9;
  for (size_t i = 0; i < copies.size(); ++i) after[i] = sample(copies[i].pid);
  for (size_t i = 0; i < copies.size(); ++i) {
    const double cpu = (after[i].cpu_ms - before[i].cpu_ms) / secs;
    const double wake = (after[i].wakeups - before[i].wakeups) / secs;
    const double bytes = double(copies[i].bytes - bytes0[i]) / secs;
    f->pss_total_kb += after[i].pss_kb;
    f->pss_max_kb = std::max(f->pss_max_kb, after[i].pss_kb);
    f->cpu_ms_per_s += cpu;
    f->cpu_max_ms_per_s = std::max(f->cpu_max_ms_per_s, cpu);
    f->wake_per_s += wake;
    f->wake_max_per_s = std::max(f->wake_max_per_s, wake);
    f->bytes_per_s += bytes;
    f->bytes_max_per_s = std::max(f->bytes_max_per_s, bytes);
  }
  const double n = double(copies.size());
  f->pss_mean_kb = f->pss_total_kb / n;
  f->cpu_ms_per_s /= n;
  f->wake_per_s /= n;
  f->bytes_per_s /= n;
  if (items) {
    std::vector<double> all;
    for (Copy& c : copies) {
      const std::vector<double> ms = run_item(c, kItemRuns);
      if (ms.empty()) ++f->failed;
      all.insert(all.end(), ms.begin(), ms.end());
      for (double m : ms) f->item_max_ms = std::max(f->item_max_ms, m);
    }
    f->item_ms = median(all);
  }
  stop_all(copies);
  return true;
}

std::string which(const std::string& prog) {
  std::stringstream ss(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string d; std::getline(ss, d, ':');)
    if (!d.empty() && access((d + "/" + prog).c_str(), X_OK) == 0) return d + "/" + prog;
  return "";
}

long read_long(const std::string& path) {
  std::ifstream in(path);
  long v = -1;
  in >> v;
  return v;
}

// How many copies this machine lets us start: ptys left, open files (a
// master each, and some to spare), processes.
int copies_allowed(std::string* why) {
  int allowed = INT_MAX;
  const long pty_max = read_long("/proc/sys/kernel/pty/max"), pty_nr = read_long("/proc/sys/kernel/pty/nr");
  if (pty_max > 0 && pty_nr >= 0 && pty_max - pty_nr - 8 < allowed) {
    allowed = int(pty_max - pty_nr - 8);
    *why = "pseudo-terminals left (/proc/sys/kernel/pty/max)";
  }
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY && long(r.rlim_cur) - 32 < allowed) {
    allowed = int(r.rlim_cur) - 32;
    *why = "open files (ulimit -n)";
  }
  if (getrlimit(RLIMIT_NPROC, &r) == 0 && r.rlim_cur != RLIM_INFINITY && long(r.rlim_cur) / 2 < allowed) {
    allowed = int(r.rlim_cur / 2);
    *why = "processes (ulimit -u)";
  }
  return allowed;
}

std::vector<int> copy_counts() {
  std::vector<int> counts;
  const char* env = std::getenv("MANY_USERS");
  std::stringstream ss(env && *env ? env : "10");
  for (std::string w; std::getline(ss, w, ',');)
    if (std::atoi(w.c_str()) > 0) counts.push_back(std::atoi(w.c_str()));
  if (counts.empty()) counts.push_back(10);
  return counts;
}

void row(const char* what, double mine, double dialog, const char* goal) {
  if (dialog >= 0)
    std::printf("  %-34s %12.2f %12.2f   %s\n", what, mine, dialog, goal);
  else
    std::printf("  %-34s %12.2f %12s   %s\n", what, mine, "-", goal);
}

}  // namespace

int main() {
  const char* idle_env = std::getenv("MANY_USERS_IDLE");
  const int idle_s = idle_env && std::atoi(idle_env) > 0 ? std::atoi(idle_env) : 60;
  std::vector<int> counts = copy_counts();
  std::string why;
  const int allowed = copies_allowed(&why);
  for (int& n : counts)
    if (n > allowed) {
      std::printf("many users: %d copies asked, %d allowed by %s: running %d\n", n, allowed, why.c_str(), allowed);
      n = allowed;
    }
  const std::string dialog = which("dialog");

  char tmpl[] = "/tmp/tavmany-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  char real[PATH_MAX];
  const std::string root = realpath(tmpl, real) ? real : tmpl;
  auto cleanup = [&] { std::system(("rm -rf " + shell_word(root)).c_str()); };
  // One user's files: the default menus, with item A running /bin/true.
  const std::string proto = root + "/proto";
  const std::string dist = kBin + "/dist";
  if (std::system(("mkdir " + shell_word(proto) + " && " + shell_word(kBin + "/tools/mkdemo") + " " +
                   shell_word(proto) + " >/dev/null")
                      .c_str()) != 0) {
    std::fprintf(stderr, "bench_many_users: setup failed\n");
    cleanup();
    return 1;
  }
  std::ofstream(proto + "/TAAPPS.OPT", std::ios::binary) << "TA40OPT" << "True\nZ:\\BIN\\TRUE.EXE\n\n\n";
  const int most = *std::max_element(counts.begin(), counts.end());
  bool linked = true;
  std::vector<std::string> dirs;
  for (int i = 0; i < most; ++i) {
    const std::string d = root + "/user" + std::to_string(i);
    if (mkdir(d.c_str(), 0700) != 0) {
      std::perror("mkdir");
      cleanup();
      return 1;
    }
    for (const char* f : {"tavello5", "TAVELLO5.HLP", "TAVELLO5.ABT"})
      if (link((dist + "/" + f).c_str(), (d + "/" + f).c_str()) != 0) {
        linked = false;
        std::system(("cp " + shell_word(dist + "/" + f) + " " + shell_word(d)).c_str());
      }
    std::system(("cp -p " + shell_word(proto) + "/*.OPT " + shell_word(proto) + "/*.CNF " + shell_word(d)).c_str());
    dirs.push_back(d);
  }
  // Every user's own HOME (drive C:), the rest alike.
  auto env_for = [](const std::string& home) {
    return std::vector<std::string>{"TERM=xterm-256color", "PATH=/usr/bin:/bin", "SHELL=/bin/sh", "LANG=C.UTF-8",
                                    "HOME=" + home};
  };

  std::printf("many users on one machine: copies on their own pseudo-terminals, idle %d s on the main screen,\n"
              "then %d runs each of an item that returns at once (/bin/true) while the others idle.\n"
              "The program is %s from one release directory.\n",
              idle_s, kItemRuns, linked ? "hard-linked" : "copied");
  if (dialog.empty()) std::printf("  dialog is not installed (Debian package dialog): its column stays empty\n");

  // A single copy first: the baseline of the marginal figures and of the item run.
  int failures = 0;
  auto group = [&](int n, bool menu, Figures* f) {
    std::vector<std::vector<std::string>> argvs, envs;
    std::vector<std::string> ds(dirs.begin(), dirs.begin() + n);
    for (const std::string& d : ds) {
      if (menu)
        argvs.push_back({d + "/tavello5"});
      else
        argvs.push_back({dialog, "--menu", "Choose a program", "20", "60", "12", "A", "Shell", "B",
                         "Process viewer", "C", "Editor", "D", "Files", "E", "Disk space", "F", "Memory"});
      envs.push_back(env_for(d));
    }
    return idle_group(argvs, ds, envs, menu ? "APPLICATIONS" : "Choose a program", idle_s, menu, f);
  };
  Figures one{}, one_dialog{};
  if (!group(1, true, &one)) ++failures;
  if (!dialog.empty() && !group(1, false, &one_dialog)) ++failures;
  for (const int n : counts) {
    Figures m{}, d{};
    d.pss_total_kb = -1;
    if (!group(n, true, &m)) ++failures;
    if (!dialog.empty() && !group(n, false, &d)) ++failures;
    const bool have_d = !dialog.empty() && d.copies > 0;
    auto dv = [&](double v) { return have_d ? v : -1.0; };
    const double marginal = n > 1 ? (m.pss_total_kb - one.pss_total_kb) / (n - 1) : m.pss_total_kb;
    const double marginal_d = n > 1 ? (d.pss_total_kb - one_dialog.pss_total_kb) / (n - 1) : d.pss_total_kb;
    char g[96];
    std::printf("\n%d copies, idle %d s                          tavello5       dialog   goal\n", n, idle_s);
    std::snprintf(g, sizeof g, "(at most %.0f kB for each further copy: %s)", kGoalPssKb,
                  marginal <= kGoalPssKb ? "met" : "NOT met");
    row("PSS total (kB)", m.pss_total_kb, dv(d.pss_total_kb), "");
    row("PSS per copy, mean (kB)", m.pss_mean_kb, dv(d.pss_mean_kb), "");
    row("PSS per copy, largest (kB)", m.pss_max_kb, dv(d.pss_max_kb), "");
    row("PSS of each further copy (kB)", marginal, dv(marginal_d), g);
    std::snprintf(g, sizeof g, "(at most %.0f: %s)", kGoalCpuMsPerS,
                  m.cpu_max_ms_per_s <= kGoalCpuMsPerS ? "met" : "NOT met");
    row("CPU idle, per copy (ms/s)", m.cpu_ms_per_s, dv(d.cpu_ms_per_s), "");
    row("CPU idle, busiest copy (ms/s)", m.cpu_max_ms_per_s, dv(d.cpu_max_ms_per_s), g);
    row("CPU idle, all copies (ms/s)", m.cpu_ms_per_s * n, dv(d.cpu_ms_per_s * n), "");
    std::snprintf(g, sizeof g, "(at most %.0f: %s)", kGoalWakePerS,
                  m.wake_max_per_s <= kGoalWakePerS * 1.05 ? "met" : "NOT met");
    row("wake-ups per copy (1/s)", m.wake_per_s, dv(d.wake_per_s), "");
    row("wake-ups, busiest copy (1/s)", m.wake_max_per_s, dv(d.wake_max_per_s), g);
    row("wake-ups, all copies (1/s)", m.wake_per_s * n, dv(d.wake_per_s * n), "");
    std::snprintf(g, sizeof g, "(at most %.0f: %s)", kGoalBytesPerS,
                  m.bytes_max_per_s <= kGoalBytesPerS ? "met" : "NOT met");
    row("terminal bytes per copy (B/s)", m.bytes_per_s, dv(d.bytes_per_s), "");
    row("terminal bytes, busiest (B/s)", m.bytes_max_per_s, dv(d.bytes_max_per_s), g);
    row("terminal bytes per copy (B/min)", m.bytes_per_s * 60, dv(d.bytes_per_s * 60), "");
    std::snprintf(g, sizeof g, "(single copy %.2f ms; at most %.0fx: %.2fx %s)", one.item_ms, kGoalItemRatio,
                  one.item_ms > 0 ? m.item_ms / one.item_ms : 0.0,
                  one.item_ms > 0 && m.item_ms <= kGoalItemRatio * one.item_ms ? "met" : "NOT met");
    row("Enter to the menu's return (ms)", m.item_ms, -1, g);
    row("  slowest of all runs (ms)", m.item_max_ms, -1, "");
    if (m.failed || d.failed) std::printf("  copies that failed: tavello5 %d, dialog %d\n", m.failed, d.failed);
    failures += m.failed > 0;
  }
  cleanup();
  return failures ? 1 : 0;
}
