// Random walk through the dialer: the bytes choose the number, what
// TADIAL.CNF holds, a disk that fills at a chosen byte, the modems on the
// ports and when one stops answering, and the keys of the setup form and
// the dialling screen. After every step the memory chain and the frame in
// front are whole; at the end the dialer has ended with a known code (2:
// a number too long), a
// modem it used was given back and hung up, and a TADIAL.CNF it wrote
// loads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dial/dialer.h"
#include "fuzz/walk.h"
#include "platform/platform.h"

namespace {

using namespace tav;
using walk::Bytes;

int dialer_key(uint8_t b) {
  static const int keys[] = {'T', 'P', 't', 'p', '1', '2', '3', '4', 'x', ' ', 13, 27, 8, 9, 328, 336, 331, 333, 315};
  return keys[b % (sizeof keys / sizeof keys[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  sim::SimMachine sim;
  const std::string c = sim.drive_dir('C');
  const uint8_t setup = in.next();
  walk::Files mine;
  switch (setup % 4) {
    case 0: break;   // no TADIAL.CNF: the setup form
    case 1: walk::write_host(mine, c + "/TADIAL.CNF", std::string("TADIAL10T\x01\x00", 11)); break;
    case 2: walk::write_host(mine, c + "/TADIAL.CNF", "TADIA"); break;
    default: walk::write_host(mine, c + "/TADIAL.CNF", std::string("TADIAL10P\x02\x00", 11)); break;
  }
  if (setup & 4) sim.disk_full_after('C', in.next() % 16);
  for (int port = 0; port < 3; ++port)
    if (setup & (8 << port)) {
      sim::SimModem& m = sim.modem(port);
      if (setup & 0x40) m.stop_answering(in.next() % 12);
    }
  std::string number;
  for (uint8_t n = in.next() % 70; n > 0; --n) number += static_cast<char>("0123456789-,() W*#"[in.next() % 18]);

  const auto check = [&] {
    walk::check_memory_chain(sim);
    walk::check_frame(sim);
  };
  sim.step(check);
  while (!in.empty()) {
    sim.key(dialer_key(in.next()));
    sim.step(check);
  }
  const RunResult r = sim.run(tadial_main, {"C:\\TADIAL.EXE", number});
  if (r.terminated && r.exit_code > 2) walk::fail(sim, "the dialer ended with an unknown code", std::to_string(r.exit_code));
  if (r.terminated)
    for (int port = 0; port < 3; ++port)
      if (setup & (8 << port) && sim.modem(port).opened) walk::fail(sim, "the dialer kept a port", std::to_string(port));
  const std::string cnf = walk::read_host(c + "/TADIAL.CNF");
  const auto it = mine.find(c + "/TADIAL.CNF");
  if (walk::host_exists(c + "/TADIAL.CNF") && (it == mine.end() || it->second != cnf)) {
    bool loads = false;
    sim.run([&] { loads = dial_file_loads("TADIAL.CNF"); });
    if (!loads) walk::fail(sim, "the TADIAL.CNF the dialer wrote does not load");
  }
  return 0;
}
