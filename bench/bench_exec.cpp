// EXEC's cost on the host beside a plain fork/exec/wait of the same
// program in the same run, and the drivers' transfers beside memcpy of
// the same bytes.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_memory.h"
#include "platform/dosfs.h"
#include "platform/host/host_run.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 200;
const char* const kProgram = "/bin/true";
double g_exec_us = 0;
double g_lookup_us = 0;
int g_exec_failures = 0;

double us_since(Clock::time_point t0, int n) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

int exec_loop(int, char**) {
  uint16_t work = 0, largest = 0;
  if (tav::dos_alloc(0x10, &work, &largest) != 0) return 1;
  const std::string path = tav::dosfs_host_to_dos(kProgram);
  uint8_t* tail = tav::far_ptr(work, 0x20);
  tail[0] = 0;
  tail[1] = '\r';
  tav::exec_block_set(reinterpret_cast<tav::ExecBlock*>(tav::far_ptr(work, 0)), 0, {work, 0x20}, {0, 0}, {0, 0});
  auto t0 = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    std::string host;
    tav::dos_host_path(path.c_str(), &host);
  }
  g_lookup_us = us_since(t0, kRuns);
  t0 = Clock::now();
  for (int i = 0; i < kRuns; ++i)
    if (tav::dos_exec(path.c_str(), {work, 0}) != 0 || tav::dos_get_return_code() != 0) ++g_exec_failures;
  g_exec_us = us_since(t0, kRuns);
  return 0;
}

double plain_fork_exec_us() {
  char* const argv[] = {const_cast<char*>(kProgram), nullptr};
  const auto t0 = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      execve(kProgram, argv, environ);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return us_since(t0, kRuns);
}

void transfers() {
  tav::sim::SimMachine sim;
  sim.config.xms_kb = 1024;
  sim.config.ems_kb = 1024;
  sim.power_on();
  constexpr uint16_t kParas = 0x8000;   // 512 KB
  uint16_t seg = 0, largest = 0, mseg = 0;
  if (tav::dos_alloc(kParas, &seg, &largest) != 0 || tav::dos_alloc(1, &mseg, &largest) != 0) return;
  std::vector<uint8_t> host(kParas * 16u);
  uint16_t xh = 0, eh = 0;
  tav::xms_alloc(512, &xh);
  tav::ems_alloc(32, &eh);
  constexpr int kRounds = 50;
  auto* m = reinterpret_cast<tav::XmsMove*>(tav::far_ptr(mseg, 0));
  auto t0 = Clock::now();
  for (int r = 0; r < kRounds; ++r)
    for (uint32_t off = 0; off < kParas * 16u; off += 0x10000) {
      tav::xms_move_set(m, 0x10000, 0, tav::xms_real_address(static_cast<uint16_t>(seg + off / 16), 0), xh, off);
      tav::xms_move({mseg, 0});
    }
  const double xms = us_since(t0, kRounds);
  t0 = Clock::now();
  for (int r = 0; r < kRounds; ++r)
    for (uint16_t page = 0; page < 32; ++page) {
      tav::ems_map(0, page, eh);
      std::memcpy(tav::far_ptr(tav::kEmsFrameSeg, 0), tav::far_ptr(static_cast<uint16_t>(seg + page * 0x400), 0),
                  tav::kEmsPageBytes);
    }
  tav::ems_map(0, tav::kEmsUnmap, eh);
  const double ems = us_since(t0, kRounds);
  t0 = Clock::now();
  for (int r = 0; r < kRounds; ++r) std::memcpy(host.data(), tav::far_ptr(seg, 0), host.size());
  const double copy = us_since(t0, kRounds);
  std::printf("512 KB out: XMS moves %.1f us, EMS map+copy %.1f us, memcpy %.1f us (x%.1f, x%.1f)\n", xms, ems, copy,
              xms / copy, ems / copy);
}

}  // namespace

int main(int argc, char** argv) {
  const double before = plain_fork_exec_us();
  tav::host::run_program(exec_loop, argc, argv);
  // Again after the machine has run, with the process as large as EXEC saw it.
  const double plain = (before + plain_fork_exec_us()) / 2;
  std::printf("host EXEC of %s: %.1f us per run, plain fork/exec/wait %.1f us, overhead %.1f us (x%.2f)%s\n",
              kProgram, g_exec_us, plain, g_exec_us - plain, g_exec_us / plain,
              g_exec_failures ? " - SOME RUNS FAILED" : "");
  std::printf("  of which the DOS name lookup of the program file: %.1f us\n", g_lookup_us);
  transfers();
  return 0;
}
