// The swap engine's cost per method on the test machine: prepare_swap and
// spawn_swapped of a program that ends at once, beside a plain EXEC of the
// same program (what is left is the swap-out and the read-back). Beside
// that, the least the same bytes cost: a memcpy out and back for XMS and
// EMS, a write and a read-back of a host file on the same file system for
// the swap file. The four are taken in turn, one of each a round, and
// each figure is the median of its rounds: a round that met the host's
// writeback or another program's burst says nothing of the swap. Images
// from the menu program's own (about 75 KB, with 26 items and its largest
// dialogs open) up to one that fills conventional memory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "menu/shell/swap_engine.h"
#include "platform/dos_memory.h"
#include "platform/far_heap.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 1000;
constexpr char kProgram[] = "C:\\NOP.EXE";
constexpr char kSwapName[] = "C:\\TMP\\TAVELLO5.SWP";

double us_since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figures {
  uint32_t image_bytes = 0;
  double swapped_us = 0, plain_us = 0, memcpy_us = 0, file_us = 0;
  int failures = 0;
};

// The menu program's memory: the program block and far-heap blocks of a
// few sizes, as many rounds as make about image_kb.
void build_blocks(uint32_t image_kb) {
  uint32_t total = 0;
  while (total + 250000 <= image_kb * 1024u + 125000)
    for (size_t bytes : {4000u, 70000u, 30000u, 120000u, 2000u, 16000u, 800u, 7200u})
      if (void* p = tav::far_alloc(bytes)) {
        std::memset(p, 0x5C, bytes);
        total += uint32_t(bytes);
      }
  for (size_t bytes : {4000u, 30000u, 2000u, 16000u, 800u})
    if (total + bytes <= image_kb * 1024u)
      if (void* p = tav::far_alloc(bytes)) {
        std::memset(p, 0x5C, bytes);
        total += uint32_t(bytes);
      }
}

// The same bytes written to a new host file and read back; false when
// the host refused.
bool plain_file(const std::string& path, const std::vector<uint8_t>& image, std::vector<uint8_t>* back) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, image.data(), image.size()) == ssize_t(image.size());
  ok = pread(fd, back->data(), back->size(), 0) == ssize_t(back->size()) && ok;
  close(fd);
  unlink(path.c_str());
  return ok;
}

// What goes out: as prepare_swap measures it.
uint32_t image_bytes() {
  const uint16_t psp = tav::dos_get_psp();
  std::vector<tav::McbInfo> chain;
  tav::dos_walk_mcbs(&chain);
  uint32_t paras = 0;
  for (const tav::McbInfo& m : chain)
    if (m.owner == psp && m.seg != tav::dos_env_segment() - 1)
      paras += m.seg == psp - 1 ? m.size - tav::kStubParagraphs : m.size + 2u;
  return paras * 16;
}

Figures measure(uint32_t xms_kb, uint32_t ems_kb, int want_method, uint32_t image_kb) {
  tav::sim::SimMachine sim;
  sim.config.xms_kb = xms_kb;
  sim.config.ems_kb = ems_kb;
  sim.program(kProgram, [](const tav::sim::SimChild&) { return 0; });
  Figures f;
  sim.run([&] {
    tav::dos_mkdir("C:\\TMP");
    build_blocks(image_kb);
    // A user's drive has stood still for a while; one made a moment ago
    // is read afresh at every call until it has.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // What the swap takes out: the blocks as they are between the rounds.
    f.image_bytes = image_bytes();
    std::vector<uint8_t> image(f.image_bytes, 0x5C), out(f.image_bytes), back(f.image_bytes);
    // Beside the drive, not on it: a file made and removed on C: each
    // round would change the directory the swap's DOS calls look through.
    const std::string plain_path = sim.drive_dir('C') + "/../plain.swp";
    std::vector<double> plain, swapped, copied, written;
    for (int i = 0; i < kRuns; ++i) {
      // A plain EXEC of the same program, with its parameter block.
      uint16_t work = 0, largest = 0;
      if (tav::dos_alloc(0x10, &work, &largest) != 0) return;
      uint8_t* tail = tav::far_ptr(work, 0x20);
      tail[0] = 0;
      tail[1] = '\r';
      tav::exec_block_set(reinterpret_cast<tav::ExecBlock*>(tav::far_ptr(work, 0)), 0, {work, 0x20}, {0, 0}, {0, 0});
      auto t0 = Clock::now();
      if (tav::dos_exec(kProgram, {work, 0}) != 0) ++f.failures;
      plain.push_back(us_since(t0));
      tav::dos_free(work);

      t0 = Clock::now();
      if (tav::prepare_swap(kSwapName, false) != want_method || tav::spawn_swapped(kProgram, "", 0, nullptr) != 0)
        ++f.failures;
      swapped.push_back(us_since(t0));

      t0 = Clock::now();
      std::memcpy(out.data(), image.data(), image.size());
      std::memcpy(image.data(), out.data(), out.size());
      copied.push_back(us_since(t0));

      t0 = Clock::now();
      if (!plain_file(plain_path, image, &back)) ++f.failures;
      written.push_back(us_since(t0));
    }
    f.plain_us = median(plain);
    f.swapped_us = median(swapped);
    f.memcpy_us = median(copied);
    f.file_us = median(written);
  });
  return f;
}

}  // namespace

int main() {
  struct Method {
    const char* name;
    uint32_t xms_kb, ems_kb;
    int method;
  };
  const Method methods[] = {
      {"XMS", 16384, 0, tav::kSwapXms}, {"EMS", 0, 4096, tav::kSwapEms}, {"file", 0, 0, tav::kSwapFile}};
  std::printf("swap of the menu program's image, out and back around a program that ends at once, median of %d "
              "rounds (us);\ngoal: at most 2x memcpy (XMS, EMS) or 2x a plain write + read of the bytes (file)\n",
              kRuns);
  std::printf("  %-5s %9s %12s %11s %12s %12s %8s\n", "kind", "image KB", "swapped run", "plain EXEC",
              "swap cost", "baseline", "ratio");
  for (const uint32_t kb : {20u, 64u, 300u, 560u})
    for (const Method& m : methods) {
      const Figures f = measure(m.xms_kb, m.ems_kb, m.method, kb);
      const double swap = f.swapped_us - f.plain_us;
      const double base = m.method == tav::kSwapFile ? f.file_us : f.memcpy_us;
      std::printf("  %-5s %9u %12.1f %11.1f %12.1f %12.1f %7.2fx  %s%s\n", m.name, f.image_bytes / 1024,
                  f.swapped_us, f.plain_us, swap, base, swap / base, swap <= 2 * base ? "met" : "NOT met",
                  f.failures ? " - SOME RUNS FAILED" : "");
    }
  return 0;
}
