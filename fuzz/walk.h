// What the random walks of the programs share: the script read from the
// fuzzer's bytes, the clock steps, the host files of a drive kept as the
// walk left them, and the checks every step makes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/sim/sim_machine.h"

namespace tav::walk {

// The fuzzer's bytes, taken from the front; zero when used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t next() { return p_ == end_ ? 0 : *p_++; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Every key the screens read: letters, digits, the Alt letters, the
// function keys, the cursor block, Tab and Shift-Tab, Enter, ESC,
// Backspace, Ctrl-O and the characters of paths.
int key_of(uint8_t b);

// Moves the virtual clock by seconds (negative: back). The one place a
// walk touches the clock.
void clock_step(sim::SimMachine& sim, int64_t seconds);
// A clock step chosen by b: a minute, an hour, to just before midnight,
// a day, an hour back.
void clock_step_by(sim::SimMachine& sim, uint8_t b);

// Host files as the walk last put them, by host path.
using Files = std::map<std::string, std::string>;

std::string read_host(const std::string& path);
bool host_exists(const std::string& path);
void write_host(Files& mine, const std::string& path, const std::string& bytes);
void remove_host(Files& mine, const std::string& path);
// Size and modification time of a host file, "" when there is none: a
// write shows in it without reading the file.
std::string stamp(const std::string& path);
// Every regular file under dir, by host path.
Files snapshot(const std::string& dir);

// Ends the run with a report libFuzzer shows.
[[noreturn]] void fail(const sim::SimMachine& sim, const char* what, const std::string& detail = "");

// The DOS memory chain walks to its 'Z' block.
void check_memory_chain(const sim::SimMachine& sim);
// Paragraphs the running program holds, its environment left out.
uint32_t program_paragraphs();
// The frame around the console's text window, when it has one, is whole.
void check_frame(const sim::SimMachine& sim);

}  // namespace tav::walk
