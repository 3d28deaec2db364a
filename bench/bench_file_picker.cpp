// The " Select a File " dialog opened on Z:\USR\BIN\ up to its first page
// on the screen, with the real file system behind the DOS view: the time
// and the host calls it takes, first in a run (the DOS names of the
// directory not known yet) and again, beside the least a listing costs on
// the host: one reading of the directory, one status call per entry and a
// sort of the names.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
constexpr int kRuns = 15;
constexpr char kDir[] = "/usr/bin";

struct Calls {
  long stats, dir_reads, entries;
};
Calls calls_now() { return {g_stats, g_dir_reads, g_dir_entries}; }
Calls since(const Calls& a) { return {g_stats - a.stats, g_dir_reads - a.dir_reads, g_dir_entries - a.entries}; }

struct Opening {
  double ms;
  Calls calls;
};

// Opens the dialog twice in one run; each figure is up to its first page.
void open_twice(Opening* first, Opening* again, std::string* first_row) {
  tav::sim::SimMachine sim;
  sim.config.drives.push_back({'Z', "/"});
  Clock::time_point t0;
  Calls c0{};
  auto shown = [&](Opening* o) {
    return [&, o] {
      o->ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      o->calls = since(c0);
      *first_row = sim.text(20, 9, 12);
    };
  };
  sim.step(shown(first)).key(27);
  sim.step(shown(again)).key(27);
  sim.run([&] {
    tav::toolkit_reset();
    tav::file_picker_reset();
    for (int i = 0; i < 2; ++i) {
      char path[81] = "Z:\\USR\\BIN\\";
      t0 = Clock::now();
      c0 = calls_now();
      tav::pick_file(path, 60);
    }
  });
}

// The host's least: read the directory, stat every entry, sort the names.
Opening plain_listing(size_t* entries) {
  const Calls c0 = calls_now();
  const auto t0 = Clock::now();
  std::vector<std::string> names;
  DIR* d = opendir(kDir);
  while (dirent* e = d ? readdir(d) : nullptr) {
    struct stat st;
    const std::string p = std::string(kDir) + "/" + e->d_name;
    if (stat(p.c_str(), &st) == 0) names.emplace_back(e->d_name);
  }
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  *entries = names.size();
  return {std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), since(c0)};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::vector<double> first_ms, again_ms, plain_ms;
  Opening first{}, again{}, plain{};
  std::string row;
  size_t entries = 0;
  for (int i = 0; i < kRuns; ++i) {
    open_twice(&first, &again, &row);
    plain = plain_listing(&entries);
    first_ms.push_back(first.ms);
    again_ms.push_back(again.ms);
    plain_ms.push_back(plain.ms);
  }
  std::printf("Select a File on Z:\\USR\\BIN\\ (%zu host entries), up to the first page, median of %d runs\n", entries,
              kRuns);
  std::printf("  the first entry shown: \"%s\"\n", row.c_str());
  std::printf("  %-34s %8.2f ms  stat %5ld  opendir %ld  readdir %ld\n", "first opening in a run",
              median(first_ms), first.calls.stats, first.calls.dir_reads, first.calls.entries);
  std::printf("  %-34s %8.2f ms  stat %5ld  opendir %ld  readdir %ld\n", "opened again", median(again_ms),
              again.calls.stats, again.calls.dir_reads, again.calls.entries);
  std::printf("  %-34s %8.2f ms  stat %5ld  opendir %ld  readdir %ld\n", "baseline: readdir + stat + sort",
              median(plain_ms), plain.calls.stats, plain.calls.dir_reads, plain.calls.entries);
  std::printf("  target: under 10 ms; ratio to the baseline %.1fx (first) %.1fx (again)\n",
              median(first_ms) / median(plain_ms), median(again_ms) / median(plain_ms));
  return 0;
}
