// The test machine: the PC with scripted devices. A test lays out a script
// of keys and steps, runs a program's entry function on it and reads the
// screen, the files and the result afterwards.
//
// Keys are delivered one at a time, only when the program has looked for
// input, found none and idled - the way a person types after looking at the
// screen. A step runs when the program idles and everything scripted before
// it has been taken. When the program idles with nothing left the run ends.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/critical_error.h"
#include "platform/exec.h"
#include "platform/machine.h"
#include "platform/sim/sim_modem.h"

namespace tav::sim {

// What a program started through EXEC on the test machine is given. Its
// handles, current directory and memory are the DOS services' as usual,
// with its own PSP current.
struct SimChild {
  std::string path;               // full DOS path it was started as
  std::string tail;               // command tail text
  std::vector<std::string> env;   // the strings of its environment block
  uint16_t psp = 0;
  uint16_t env_seg = 0;
  std::vector<std::string> env_left_out;   // what DOS had no room for
};
// Returns its return code, or ends through dos_terminate,
// dos_terminate_ctrl_c or dos_keep_resident.
using SimProgram = std::function<int(const SimChild&)>;

// The running program takes every free paragraph there is (its own block
// after the PSP included) and fills it with pattern; what it took stays
// its own until it ends. Returns the paragraphs filled.
uint32_t scribble_free_memory(uint8_t pattern);

// The BIOS word a US keyboard gives for a key code as the toolkit counts
// them: a character code (below 256) or 256 + scan code.
uint16_t key_word(int code);

class SimMachine : public Adapter, public DriveFaults {
 public:
  SimMachine();
  ~SimMachine() override;
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  MachineConfig config;   // video, mouse, DOS version, environment, drives

  // The host directory behind a drive, made on first use (C: exists from the start).
  std::string drive_dir(char letter);

  // Critical errors on a drive: its next `times` DOS operations (every one
  // while times is -1) fail with kind, each retry counting as one.
  // Write-protected and write fault hit only operations that write, read
  // fault only those that read. Holds across runs until cleared.
  SimMachine& fail_drive(char letter, CriticalKind kind, int times = -1);
  void clear_drive(char letter);
  // The drive takes bytes more of file data and is full after that (-1:
  // no limit, as at the start). Holds across runs until set again.
  SimMachine& disk_full_after(char letter, int64_t bytes);

  // Programs for EXEC, by DOS name: a full path ("C:\\UTIL\\CLEAN.EXE",
  // whose file is made on the drive) or a bare name ("CLEAN.EXE", for a
  // file of that name in any directory). image_paragraphs is what the
  // program needs after its PSP; EXEC gives 8 when the largest free
  // block is smaller. A file with no program registered is not a program
  // (error 11).
  SimMachine& program(const std::string& dos_name, SimProgram fn, uint16_t image_paragraphs = 0x40);

  // A modem on COM1-COM3 (port 0-2), attached on first use; ports
  // without one are not in the BIOS table.
  SimModem& modem(int port);

  // Script.
  SimMachine& keys(std::string_view text);   // every character as typed
  SimMachine& key(int code);                 // one key code (Home = 327 ...)
  SimMachine& step(std::function<void()> fn);
  // Mouse, by screen cell (column 0-79, row 0-24). buttons: bit 0 left,
  // bit 1 right, bit 2 middle, held after the event.
  SimMachine& mouse(int col, int row, uint8_t buttons);
  SimMachine& move(int col, int row);           // the pointer there, no button
  SimMachine& click(int col, int row);         // move there, left press and release
  SimMachine& right_click(int col, int row);
  SimMachine& press(int col, int row);          // left press, held
  SimMachine& release();                        // every button up where the pointer is
  bool script_done() const { return script_.empty(); }

  RunResult run(ProgramEntry entry, std::vector<std::string> args = {});
  // Runs a piece of test code as the program: for toolkit tests that wait
  // for scripted input without a whole program around them.
  RunResult run(const std::function<void()>& body);
  // Power-on without a program, for tests of single services.
  void power_on();

  // Virtual clocks. Two run side by side, as on a real machine:
  //  - the time of day, what the program shows and stamps on files;
  //    it starts at 2026-12-22 10:00:00 (a Tuesday);
  //  - the steady timer (monotonic_ms), what the program measures idle
  //    time and waits by; it starts at 0 when the machine is made and is
  //    never set.
  // Every idle call moves both by one BIOS tick. Setting or stepping the
  // time of day leaves the steady timer where it is, as a user setting
  // the clock does, so a test can put the clock back an hour or forward a
  // day under a waiting program. pass_time moves both, as that long an
  // idle would, without the idle calls in between. Each may be called
  // before a run or from a step; the time of day may be taken to any
  // moment from 1970 to 9999.
  static constexpr int64_t kTickMs = 55;
  static constexpr int64_t kMinuteMs = 60 * 1000;
  static constexpr int64_t kHourMs = 60 * kMinuteMs;
  static constexpr int64_t kDayMs = 24 * kHourMs;
  // The time of day to a date-time (hundredths 0).
  void set_time(int year, int month, int day, int hour, int minute, int second);
  // The time of day forward by ms (back when ms is negative): step_time(kTickMs),
  // step_time(kMinuteMs), step_time(-kHourMs) ...
  void step_time(int64_t ms);
  // Time passes: both clocks forward by ms (not negative).
  void pass_time(int64_t ms);
  DosDateTime time() const;
  long idle_calls() const { return idle_calls_; }

  // Screen, read from video memory: columns and rows from 0.
  std::string row_text(int row) const;                // 80 characters
  std::string text(int col, int row, int len) const;
  uint8_t ch(int col, int row) const;
  uint8_t attr(int col, int row) const;
  // True when every cell of the run has the attribute.
  bool attr_run(int col, int row, int len, uint8_t a) const;
  std::string screen() const;   // 25 lines, for failure messages

  // What the last run wrote to the console and played on the speaker.
  const std::string& console_output() const { return console_; }
  const std::vector<unsigned>& speaker_log() const { return speaker_; }
  // Forgets the console output and the tones so far: a long run keeps
  // only what it has not looked at yet.
  void clear_logs() {
    console_.clear();
    speaker_.clear();
  }

  // Adapter.
  void pump(bool idle) override;
  void now(DosDateTime* t) override;
  int64_t monotonic_ms() override { return steady_ms_; }
  void speaker(unsigned freq) override;
  bool console_write(const char* s, size_t n) override;
  int exec_probe(const ExecChild& child, uint16_t* image_paragraphs) override;
  int exec_run(const ExecChild& child, ExecEnd* end) override;
  SerialLine* serial_line(int port) override;
  // DriveFaults.
  bool drive_fault(int drive, bool write, CriticalKind* kind) override;
  size_t take_room(int drive, size_t want) override;

 private:
  struct Item {
    int key = -1;
    std::function<void()> fn;
    bool is_mouse = false;
    int col = 0, row = 0;
    uint8_t buttons = 0;
  };
  struct Registered {
    std::string name;   // upper case
    SimProgram fn;
    uint16_t image = 0;
  };
  const Registered* registered(const std::string& dos_path) const;
  std::vector<Registered> programs_;
  struct DriveFault {
    CriticalKind kind = CriticalKind::NotReady;
    int times = 0;   // -1: until cleared
  };
  DriveFault faults_[26];
  int64_t room_[26];   // bytes a drive still takes; -1 no limit
  int mouse_col_ = 40, mouse_row_ = 12;
  bool moved_ = false;   // the script has placed the pointer
  std::string root_;
  std::deque<Item> script_;
  int64_t clock_ms_ = 0;    // the time of day, local, ms since 1970
  int64_t steady_ms_ = 0;   // the steady timer
  long idle_calls_ = 0;
  std::string console_;
  std::vector<unsigned> speaker_;
  std::unique_ptr<SimModem> modems_[kSerialPorts];
};

}  // namespace tav::sim
