// The emulated PC as a whole: its configuration, the adapter that gives it
// real devices (a Linux terminal, or a test script), power-on, and running
// one program from its entry function to its termination.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

enum class VideoHardware : uint8_t { Vga, Ega, Cga, Mda };

struct DosDateTime {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1;
  uint8_t day_of_week = 2;   // 0 = Sunday
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

// A host directory that a drive letter stands for.
struct DriveMapping {
  char letter = 'C';
  std::string host_dir;
};

struct MachineConfig {
  VideoHardware video = VideoHardware::Vga;
  bool mouse = true;
  bool mouse_pointer_drawn = false;   // the driver inverts the pointer's cell
  // The pointer is the terminal's: a program cannot move it, so a set
  // position leaves it where the last report put it.
  bool mouse_pointer_fixed = false;
  uint8_t dos_major = 6;
  uint8_t dos_minor = 22;
  std::vector<DriveMapping> drives;   // C: and Z: by default on the host
  std::string start_dir;              // DOS path made current before the program runs ("C:\\")
  std::vector<std::string> environment;  // "NAME=value" in DOS form
  // Host directories that stand behind the current one for a file opened
  // for reading by its bare name, as DOS's APPEND gives them: the release
  // directory behind a per-user own directory. Only the DOS names listed
  // in append_names come from there (none listed: every name), so the
  // files a user keeps are never read from another directory.
  std::vector<std::string> append_dirs;
  std::vector<std::string> append_names;
  uint16_t conventional_kb = 640;
  uint16_t program_paragraphs = 0x1000;  // the running program's code and data after its PSP
  uint32_t xms_kb = 16384;            // extended memory behind the XMS driver; 0 = no driver
  uint32_t ems_kb = 4096;             // expanded memory behind the EMS driver; 0 = no driver
};

struct ExecChild;
struct ExecEnd;
class SerialLine;

// What a device adapter supplies. The machine calls it; it never calls
// the programs.
class Adapter {
 public:
  virtual ~Adapter() = default;
  // Moves input that has arrived into the keyboard buffer and the mouse
  // driver, and shows video memory if it changed. With idle set the
  // program has nothing to do: block until input or the next wake-up.
  virtual void pump(bool idle) = 0;
  // The program is at work in a service (a file, a directory search, video
  // output, a port, a serial line) and not waiting: what it has put into
  // video memory may be shown now rather than at its next wait, as a PC's
  // screen shows a write at once. Called often, so it must be cheap.
  // blocks: the service may now wait on a device, so it is due at once.
  virtual void at_work(bool blocks) { (void)blocks; }
  virtual void now(DosDateTime* t) = 0;
  // The steady timer: milliseconds since power-on, never set, never back.
  virtual int64_t monotonic_ms() = 0;
  virtual void speaker(unsigned freq) = 0;   // 0 = off
  // DOS console output. Returns true when the adapter has shown it;
  // false sends it through the BIOS teletype into video memory.
  virtual bool console_write(const char* s, size_t n) = 0;
  virtual uint8_t port_in(uint16_t port) { (void)port; return 0xFF; }
  // The program is ending: give the real devices back.
  virtual void program_end() {}
  // DOS's keyboard flush: whatever the adapter holds of keys not yet in the
  // BIOS buffer is thrown away too.
  virtual void flush_input() {}
  // DOS EXEC on these devices (platform/exec.h). exec_probe: whether the
  // file can be started and the paragraphs its image needs after the PSP;
  // 0 or the DOS error (5, 11). exec_run: runs the child, which DOS has
  // loaded and made the current PSP; 0 with *end filled, or the DOS error
  // of a start that failed after all.
  virtual int exec_probe(const ExecChild& child, uint16_t* image_paragraphs);
  virtual int exec_run(const ExecChild& child, ExecEnd* end);
  // The device behind COM1-COM3 (port 0-2), or none (platform/serial.h).
  virtual SerialLine* serial_line(int port) { (void)port; return nullptr; }
};

// Thrown by the machine to unwind a program: by DOS terminate, or by a
// test adapter whose script has run out. Programs never catch it.
struct MachineStop {
  bool terminated = true;
  int exit_code = 0;
  uint8_t type = 0;   // as function 4Dh gives it: 0 normal, 1 Ctrl-C, 2 critical error, 3 resident
};

struct RunResult {
  bool terminated = false;  // false: stopped by its adapter while still running
  int exit_code = 0;
  uint8_t type = 0;
};

using ProgramEntry = int (*)(int argc, char** argv);

// Powers the machine on with cfg, runs entry with args (args[0] is the
// program's DOS path) and returns how it ended. A return from entry counts
// as termination with that code.
RunResult machine_run(Adapter& adapter, const MachineConfig& cfg, ProgramEntry entry,
                      const std::vector<std::string>& args);

// Power-on only (memory, vectors, BIOS data, video, DOS state), for tests
// of single services.
void machine_reset(Adapter& adapter, const MachineConfig& cfg);

Adapter& machine_adapter();
const MachineConfig& machine_config();
// The services' call of Adapter::at_work; nothing before power-on.
void machine_at_work(bool blocks);

// DOS function 4Ch: ends the running program with its return code.
[[noreturn]] void dos_terminate(int code);

uint8_t machine_port_in(uint16_t port);
void machine_port_out(uint16_t port, uint8_t value);

}  // namespace tav
