// The " Select a File " dialog up to its first page on the screen, with the
// real file system behind the DOS view, on directories of 1,000, 10,000
// and 100,000 batch files (some with names that need aliases, some of
// mixed case, a few subdirectories), and on Z:\USR\BIN\. Beside each, the
// least a listing costs on the host: one reading of the directory, one
// status call per entry and a sort of the names. How each grows with the
// directory is measured from the table, as the exponent of the time
// against the entry count between neighbouring sizes.
//
// What does not fit in DOS memory is left out with its message; the
// message's own three seconds are not counted (the sim clock runs them).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/shell_word.h"
#include "menu/settings/file_picker.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"

// The host calls, counted where the platform makes them.
namespace {
long g_stats = 0, g_dir_reads = 0, g_dir_entries = 0;
template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
int stat(const char* path, struct stat* st) {
  static auto real = next<int (*)(const char*, struct stat*)>("stat");
  ++g_stats;
  return real(path, st);
}
int lstat(const char* path, struct stat* st) {
  static auto real = next<int (*)(const char*, struct stat*)>("lstat");
  ++g_stats;
  return real(path, st);
}
int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  static auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  ++g_stats;
  return real(dirfd, path, st, flags);
}
DIR* opendir(const char* path) {
  static auto real = next<DIR* (*)(const char*)>("opendir");
  ++g_dir_reads;
  return real(path);
}
struct dirent* readdir(DIR* d) {
  static auto real = next<struct dirent* (*)(DIR*)>("readdir");
  struct dirent* e = real(d);
  if (e) ++g_dir_entries;
  return e;
}
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kMessage[] = "Not enough memory";

struct Calls {
  long stats, dir_reads, entries;
};
Calls calls_now() { return {g_stats, g_dir_reads, g_dir_entries}; }
Calls since(const Calls& a) { return {g_stats - a.stats, g_dir_reads - a.dir_reads, g_dir_entries - a.entries}; }

struct Opening {
  double ms = 0;
  Calls calls{};
  bool cut_short = false;   // the memory message was shown
  std::string first_row;
};

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Opens the dialog on dos_dir twice in one run (the second time the DOS
// names are known); each figure is up to the first page on the screen.
void open_twice(const std::string& drive_root, const char* dos_dir, Opening* first, Opening* again) {
  tav::sim::SimMachine sim;
  sim.config.drives.push_back({'Z', "/"});
  if (!drive_root.empty()) sim.config.drives.push_back({'D', drive_root});
  Clock::time_point t0;
  Calls c0{};
  Opening* now = first;
  bool done = false;
  auto check = [&] {
    if (done) return;
    const std::string screen = sim.screen();
    if (screen.find(kMessage) != std::string::npos) {
      // The message's wait is the sim clock's, not counted: start again after it.
      now->cut_short = true;
      return;
    }
    const std::string row = sim.text(20, 9, 12);
    if (row == std::string(12, ' ')) return;
    now->ms = ms_since(t0);
    now->calls = since(c0);
    now->first_row = row;
    done = true;
  };
  // Every idle call of the dialog runs a check until the page is seen;
  // the error box's wait has some sixty of them.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 200; ++i) sim.step(check);
    sim.key(27);
  }
  sim.run([&] {
    tav::toolkit_reset();
    tav::file_picker_reset();
    for (Opening* o : {first, again}) {
      char path[81];
      std::snprintf(path, sizeof path, "%s", dos_dir);
      now = o;
      done = false;
      t0 = Clock::now();
      c0 = calls_now();
      tav::pick_file(path, 60);
    }
  });
}

// The host's least: read the directory, stat every entry, sort the names.
Opening plain_listing(const std::string& dir, size_t* entries) {
  const Calls c0 = calls_now();
  const auto t0 = Clock::now();
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    struct stat st;
    const std::string p = dir + "/" + e->d_name;
    if (stat(p.c_str(), &st) == 0) names.emplace_back(e->d_name);
  }
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  *entries = names.size();
  Opening o;
  o.ms = ms_since(t0);
  o.calls = since(c0);
  return o;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// n batch files the way a shared machine gathers them: most with plain
// 8.3 names, one in ten too long for DOS, one in ten of mixed case, and a
// few subdirectories.
bool fill_dir(const std::string& dir, int n) {
  for (int i = 0; i < 8; ++i)
    if (mkdir((dir + "/dir" + std::to_string(i)).c_str(), 0755) != 0) return false;
  char name[64];
  for (int i = 0; i < n; ++i) {
    if (i % 10 == 0)
      std::snprintf(name, sizeof name, "nightly-report-%d.bat", i);
    else if (i % 10 == 1)
      std::snprintf(name, sizeof name, "Run%05d.Bat", i % 100000);
    else
      std::snprintf(name, sizeof name, "b%07d.bat", i);
    const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}

struct Row {
  std::string what;
  size_t entries;
  Opening first, again, plain;
};

Row measure(const std::string& what, const std::string& host_dir, const std::string& drive_root, const char* dos_dir,
            int runs) {
  std::vector<double> f, a, p;
  Row row{what, 0, {}, {}, {}};
  for (int i = 0; i < runs; ++i) {
    open_twice(drive_root, dos_dir, &row.first, &row.again);
    row.plain = plain_listing(host_dir, &row.entries);
    f.push_back(row.first.ms);
    a.push_back(row.again.ms);
    p.push_back(row.plain.ms);
  }
  row.first.ms = median(f);
  row.again.ms = median(a);
  row.plain.ms = median(p);
  return row;
}

// The exponent k of t ~ n^k between two sizes.
double growth(double t1, double t2, double n1, double n2) { return std::log(t2 / t1) / std::log(n2 / n1); }

}  // namespace

int main() {
  const int sizes[] = {1000, 10000, 100000};
  const int runs_of[] = {9, 5, 3};
  std::vector<Row> rows;
  std::vector<std::string> made;
  bool ok = true;
  for (size_t s = 0; s < std::size(sizes); ++s) {
    char tmpl[] = "/tmp/tavpick-XXXXXX";
    if (!mkdtemp(tmpl) || !fill_dir(tmpl, sizes[s])) {
      std::fprintf(stderr, "bench_file_picker: cannot make a directory of %d files in /tmp\n", sizes[s]);
      ok = false;
      break;
    }
    made.push_back(tmpl);
    rows.push_back(measure(std::to_string(sizes[s]) + " files", tmpl, tmpl, "D:\\", runs_of[s]));
  }
  for (const std::string& d : made) std::system(("rm -rf " + shell_word(d)).c_str());
  if (!ok) return 1;
  rows.push_back(measure("Z:\\USR\\BIN\\", "/usr/bin", "", "Z:\\USR\\BIN\\", 9));

  std::printf("Select a File up to its first page, median of 3-9 runs (goal: at most 3x the baseline,\n"
              "growing no faster than it); baseline = readdir + stat + sort of the same directory\n");
  std::printf("  %-12s %8s %10s %10s %10s %7s %7s  %s\n", "directory", "entries", "first ms", "again ms",
              "base ms", "first/b", "again/b", "stat calls first/again/base, goal");
  for (const Row& r : rows) {
    std::printf("  %-12s %8zu %10.2f %10.2f %10.2f %6.2fx %6.2fx  %ld/%ld/%ld  %s%s\n", r.what.c_str(), r.entries,
                r.first.ms, r.again.ms, r.plain.ms, r.first.ms / r.plain.ms, r.again.ms / r.plain.ms,
                r.first.calls.stats, r.again.calls.stats, r.plain.calls.stats,
                r.first.ms <= 3 * r.plain.ms ? "met" : "NOT met",
                r.first.cut_short ? "  (memory message: rest left out)" : "");
  }
  std::printf("  first entry shown on Z:\\USR\\BIN\\: \"%s\"\n", rows.back().first.first_row.c_str());
  std::printf("  growth exponent (time ~ entries^k)   %14s %10s %10s\n", "first", "again", "baseline");
  for (size_t s = 1; s < std::size(sizes); ++s) {
    const Row &a = rows[s - 1], &b = rows[s];
    const double n1 = double(a.entries), n2 = double(b.entries);
    const double k = growth(a.first.ms, b.first.ms, n1, n2), kb = growth(a.plain.ms, b.plain.ms, n1, n2);
    std::printf("  %6zu -> %-6zu entries %25.2f %10.2f %10.2f   (goal: first at most baseline + 0.15: %s)\n",
                a.entries, b.entries, k, growth(a.again.ms, b.again.ms, n1, n2), kb,
                k <= kb + 0.15 ? "met" : "NOT met");
  }
  return 0;
}
