// Power-on and the life of one program on the machine.
#include "platform/machine.h"

#include <cstring>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_memory.h"
#include "platform/ems.h"
#include "platform/exec.h"
#include "platform/far_heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/serial.h"
#include "platform/video.h"
#include "platform/xms.h"

namespace tav {

namespace {

Adapter* g_adapter = nullptr;
MachineConfig g_config;
uint8_t g_cga_status = 0;

// The standard equipment word: no floppy count, initial video in bits 4-5.
uint16_t equipment_word(bool mono) { return static_cast<uint16_t>(mono ? 0x0030 : 0x0020); }

}  // namespace

Adapter& machine_adapter() { return *g_adapter; }

void machine_at_work(bool blocks) {
  if (g_adapter) g_adapter->at_work(blocks);
}

const MachineConfig& machine_config() { return g_config; }

void machine_reset(Adapter& adapter, const MachineConfig& cfg) {
  g_adapter = &adapter;
  g_config = cfg;
  // The image starts out zero; clearing it the first time would only touch
  // every page of it.
  static bool untouched = true;
  if (!untouched) std::memset(memory_base(), 0, kMemorySize);
  untouched = false;
  poke8(kBiosRomSeg, kIretOffset, 0xCF);
  for (int v = 0; v < 256; ++v) dos_set_vector(static_cast<uint8_t>(v), {kBiosRomSeg, kIretOffset});
  // No driver has claimed the mouse interrupt until one is loaded.
  dos_set_vector(0x33, {0, 0});
  const bool mono = cfg.video == VideoHardware::Mda;
  poke16(kBiosDataSeg, bda::kEquipment, equipment_word(mono));
  keyboard_reset();
  bios_set_video_mode(mono ? 7 : 3);
  con_reset();
  mouse_power_on(cfg.mouse, cfg.mouse_pointer_drawn, cfg.mouse_pointer_fixed);
  g_cga_status = 0;
  dos_reset();
  dos_memory_reset();
  far_heap_reset();
  xms_reset();
  ems_reset();
  exec_reset();
  serial_reset();
}

RunResult machine_run(Adapter& adapter, const MachineConfig& cfg, ProgramEntry entry,
                      const std::vector<std::string>& args) {
  machine_reset(adapter, cfg);
  if (dos_start_program(args, cfg.program_paragraphs) != 0) {
    // Refused as the command interpreter refuses it: the program never
    // runs, and the result carries DOS's error.
    dos_print("Program too big to fit in memory\r\n");
    adapter.program_end();
    return {false, kErrNoMemory};
  }
  std::vector<std::string> storage = args;
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  RunResult result;
  try {
    result.exit_code = entry(static_cast<int>(storage.size()), argv.data());
    result.terminated = true;
  } catch (const MachineStop& stop) {
    result.terminated = stop.terminated;
    result.exit_code = stop.exit_code;
    result.type = stop.type;
  }
  serial_close_all();
  adapter.program_end();
  return result;
}

void dos_terminate(int code) { throw MachineStop{true, code & 0xFF}; }

uint8_t machine_port_in(uint16_t port) {
  // A program that polls a port is busy waiting on it.
  machine_at_work(false);
  if (port == 0x3DA && g_config.video == VideoHardware::Cga) {
    // The retrace bit flips on every read, so a wait for its edge ends.
    g_cga_status ^= 0x09;
    return g_cga_status;
  }
  if (uint8_t v = 0; serial_port_in(port, &v)) return v;
  return g_adapter->port_in(port);
}

void machine_port_out(uint16_t port, uint8_t value) { serial_port_out(port, value); }

}  // namespace tav
