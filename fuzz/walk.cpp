// The shared parts of the random walks: the key table, the clock steps,
// the host file bookkeeping and the checks that hold at every step.
#include "fuzz/walk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dos_memory.h"
#include "toolkit/screen.h"

namespace tav::walk {

namespace {

constexpr int kAlt[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                          0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

const std::vector<int>& key_table() {
  static const std::vector<int> table = [] {
    std::vector<int> t;
    for (int c = 'a'; c <= 'z'; ++c) t.push_back(c);
    for (int c = '0'; c <= '9'; ++c) t.push_back(c);
    for (int c = 'A'; c <= 'Z'; ++c) t.push_back(c);
    for (int s : kAlt) t.push_back(256 + s);
    for (int f = 0x3B; f <= 0x44; ++f) t.push_back(256 + f);       // F1-F10
    for (int k : {327, 328, 329, 331, 333, 335, 336, 337, 338, 339, 374, 388}) t.push_back(k);
    for (int k : {9, 256 + 0x0F, 13, 27, 8, 15}) t.push_back(k);   // Tab, Shift-Tab, Enter, ESC, BS, Ctrl-O
    for (char c : std::string_view(" :\\.*-~[]")) t.push_back(c);
    // The keys that move and close most often, twice as likely.
    for (int k : {13, 27, 328, 336, 9, 13, 27}) t.push_back(k);
    return t;
  }();
  return table;
}

using Clock = std::chrono::system_clock;

}  // namespace

int key_of(uint8_t b) {
  const auto& t = key_table();
  return t[b % t.size()];
}

void clock_step(sim::SimMachine& sim, int64_t seconds) {
  using namespace std::chrono;
  const DosDateTime t = sim.time();
  const sys_days day = year_month_day{year{t.year}, month{t.month}, std::chrono::day{t.day}};
  const sys_seconds now = day + hours{t.hour} + minutes{t.minute} + std::chrono::seconds{t.second};
  const sys_seconds then = now + std::chrono::seconds{seconds};
  const sys_days then_day = floor<days>(then);
  const year_month_day ymd{then_day};
  const hh_mm_ss<std::chrono::seconds> hms{then - then_day};
  sim.set_time(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
               static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
               static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
}

void clock_step_by(sim::SimMachine& sim, uint8_t b) {
  const DosDateTime t = sim.time();
  switch (b % 6) {
    case 0: clock_step(sim, 60); break;
    case 1: clock_step(sim, 3600); break;
    case 2: clock_step(sim, 86399 - (t.hour * 3600 + t.minute * 60 + t.second)); break;
    case 3: clock_step(sim, 86400); break;
    case 4: clock_step(sim, -3600); break;
    default: clock_step(sim, 1); break;
  }
}

std::string read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool host_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

void write_host(Files& mine, const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  mine[path] = bytes;
}

void remove_host(Files& mine, const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  mine.erase(path);
}

std::string stamp(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return "";
  const auto time = std::filesystem::last_write_time(path, ec);
  return std::to_string(size) + "@" + std::to_string(time.time_since_epoch().count());
}

Files snapshot(const std::string& dir) {
  Files out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) out[it->path().string()] = read_host(it->path().string());
  return out;
}

void fail(const sim::SimMachine& sim, const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n== walk invariant broken: %s\n%s\n== screen:\n%s\n", what, detail.c_str(),
               sim.screen().c_str());
  std::abort();
}

void check_memory_chain(const sim::SimMachine& sim) {
  std::vector<McbInfo> chain;
  if (dos_walk_mcbs(&chain) != 0) fail(sim, "memory chain broken");
  const McbInfo& last = chain.back();
  if (last.seg + 1u + last.size != dos_memory_top()) fail(sim, "memory chain ends short of the top");
}

uint32_t program_paragraphs() {
  std::vector<McbInfo> chain;
  dos_walk_mcbs(&chain);
  const uint16_t psp = dos_get_psp(), env = dos_env_segment();
  uint32_t held = 0;
  for (const McbInfo& m : chain)
    if (m.owner == psp && m.seg + 1 != env) held += m.size;
  return held;
}

void check_frame(const sim::SimMachine& sim) {
  const ConsoleState c = con_state();
  const int l = c.win_left - 2, t = c.win_top - 2, r = c.win_right, b = c.win_bottom;   // cells from 0
  if (l < 0 || t < 0 || r > 79 || b > 24) return;
  for (const auto& f : kFrameChars) {
    if (sim.ch(l, t) != f[0]) continue;
    std::string detail = "window " + std::to_string(l) + "," + std::to_string(t) + "-" + std::to_string(r) +
                         "," + std::to_string(b);
    if (sim.ch(r, t) != f[1] || sim.ch(r, b) != f[2] || sim.ch(l, b) != f[3])
      fail(sim, "a window's frame lacks a corner", detail);
    for (int y = t + 1; y < b; ++y)
      if (sim.ch(l, y) != f[4] || sim.ch(r, y) != f[4]) fail(sim, "a window's frame lacks a side", detail);
    return;
  }
}

}  // namespace tav::walk
