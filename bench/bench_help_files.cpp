// Help and About files of 10 KB, 1 MB and 20 MB on the test machine with
// real files behind its drive: the time to show the About box up to its
// wait for a key, and for the help file the start-up's one pass that
// builds the topic index and the time to show its first and its last
// topic (in topics of 2 KB and more, 100 at the most). What is shown is the same at every size (the box's rows, a
// topic's window of the screen's height); the goal is that showing costs
// the same whatever the file holds beyond it. The index pass reads the
// topics the file holds (up to 100) and grows with them.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/shell_word.h"
#include "menu/settings/blanking.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/help.h"
#include "toolkit/help_format.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lines of about 40 characters up to size bytes.
std::string lines_of(size_t size, const char* what) {
  std::string text;
  char line[64];
  for (int i = 1; text.size() < size; ++i) {
    std::snprintf(line, sizeof line, "%s line %d of the text, as it runs\n", what, i);
    text += line;
  }
  return text;
}

// A help text of size bytes in topics of at least 2 KB each, up to the
// 100 the index holds, so that every topic fills a window of the screen's
// height at every size.
int topics_for(size_t size) { return int(std::clamp<size_t>(size / 2048, 1, 100)); }

std::string help_text(size_t size) {
  std::string text;
  const int n = topics_for(size);
  for (int t = 0; t < n; ++t) {
    text += "{t" + std::to_string(t) + "}\n10\n3\n";
    text += lines_of(size / size_t(n), ("Topic " + std::to_string(t)).c_str());
  }
  return text + "{end}\n";
}

void start() {
  tav::toolkit_reset();
  tav::mouse_present = tav::MouseDriverPresent();
  tav::StartMouse();
}

// show_about up to its wait for a key.
double about_ms(const std::string& dir) {
  tav::sim::SimMachine sim;
  sim.config.drives.push_back({'C', dir});
  Clock::time_point t0;
  double ms = -1;
  sim.step([&] { ms = ms_since(t0); }).keys(" ");
  sim.run([&] {
    start();
    t0 = Clock::now();
    tav::show_about();
  });
  return ms;
}

struct HelpTimes {
  double load_ms, first_ms, last_ms;
};

HelpTimes help_ms(const std::string& dir, int topics) {
  const std::string last_key = "t" + std::to_string(topics - 1);
  tav::sim::SimMachine sim;
  sim.config.drives.push_back({'C', dir});
  Clock::time_point t0;
  HelpTimes h{-1, -1, -1};
  double* now = nullptr;
  sim.step([&] { *now = ms_since(t0); }).key(27);
  sim.step([&] { *now = ms_since(t0); }).key(27);
  sim.run([&] {
    start();
    t0 = Clock::now();
    tav::load_help_file("TAVELLO5.HLP");
    h.load_ms = ms_since(t0);
    for (auto [key, into] : {std::pair{"t0", &h.first_ms}, std::pair{last_key.c_str(), &h.last_ms}}) {
      tav::current_help_key = key;
      now = into;
      t0 = Clock::now();
      tav::show_help();
    }
  });
  return h;
}

double growth(double t1, double t2, double n1, double n2) { return std::log(t2 / t1) / std::log(n2 / n1); }

}  // namespace

int main() {
  const size_t sizes[] = {10 * 1024, 1024 * 1024, 20 * 1024 * 1024};
  const char* names[] = {"10 KB", "1 MB", "20 MB"};
  char tmpl[] = "/tmp/tavhelp-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  std::vector<double> about, load, first, last;
  for (size_t s = 0; s < std::size(sizes); ++s) {
    write_file(dir + "/TAVELLO5.ABT", tav::MakeAboutFile(lines_of(sizes[s], "About")));
    write_file(dir + "/TAVELLO5.HLP", tav::MakeHelpFile(help_text(sizes[s])));
    std::vector<double> a, l, f, z;
    for (int i = 0; i < kRuns; ++i) {
      a.push_back(about_ms(dir));
      const HelpTimes h = help_ms(dir, topics_for(sizes[s]));
      l.push_back(h.load_ms);
      f.push_back(h.first_ms);
      z.push_back(h.last_ms);
    }
    about.push_back(median(a));
    load.push_back(median(l));
    first.push_back(median(f));
    last.push_back(median(z));
  }
  std::system(("rm -rf " + shell_word(dir)).c_str());

  std::printf("help and About files by size, median of %d runs (ms); goal: showing the About box or a topic\n"
              "costs the same at every size (within 2x of the 10 KB figure)\n", kRuns);
  std::printf("  %-8s %12s %14s %14s %16s\n", "file", "About box", "first topic", "last topic",
              "index at start");
  for (size_t s = 0; s < std::size(sizes); ++s)
    std::printf("  %-8s %12.3f %14.3f %14.3f %16.2f\n", names[s], about[s], first[s], last[s], load[s]);
  auto verdict = [](const std::vector<double>& v) { return v.back() <= 2 * std::max(v.front(), 0.05) ? "met" : "NOT met"; };
  std::printf("  20 MB against 10 KB:  About %.2fx (%s)  first topic %.2fx (%s)  last topic %.2fx (%s)\n",
              about.back() / about.front(), verdict(about), first.back() / first.front(), verdict(first),
              last.back() / last.front(), verdict(last));
  const double n0 = double(sizes[1]), n1 = double(sizes[2]);
  std::printf("  growth exponent 1 MB -> 20 MB (time ~ size^k): About %.2f, first topic %.2f, last %.2f, "
              "index %.2f\n",
              growth(about[1], about[2], n0, n1), growth(first[1], first[2], n0, n1), growth(last[1], last[2], n0, n1),
              growth(load[1], load[2], n0, n1));
  std::printf("  the index pass reads every topic the file holds: %.0f MB/s at 20 MB\n",
              20.0 / (load.back() / 1000.0));
  return 0;
}
