// The few terminfo capabilities the terminal session uses, read from the
// compiled database directly: the curses library's set-up costs a score of
// system calls at start-up where an open and a read do.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tav::host {

struct TermInfo {
  bool found = false;     // a well-formed entry was read
  bool generic = false;   // gn: a generic type ("unknown", "network"), not a real terminal
  bool hardcopy = false;  // hc: a printing terminal
  int colors = -1;        // max_colors; -1 absent or cancelled
  // Values as stored, padding marks included; empty when absent or cancelled.
  std::string smcup, rmcup, civis, cnorm;
  std::string cup;          // cursor addressing: without it no screen can be drawn
  std::string rmkx;         // the keypad's local mode, the one a shell leaves it in
  // The line-drawing set: in and out of it, its characters, and what makes
  // it the set that smacs selects (enacs, sent once).
  std::string smacs, rmacs, acsc, enacs;
  std::string ss;          // Ss extension: set the cursor's shape
  bool tc = false, rgb = false;  // Tc and RGB extensions: direct colour
};

// The largest compiled entry the curses library accepts.
constexpr size_t kMaxTermInfoSize = 32768;

// One compiled entry (16- or 32-bit numbers, with or without the extended
// part). Anything malformed or cut short gives found == false.
TermInfo parse_terminfo(std::string_view bytes);

// What decides where the database is looked for.
struct TermInfoEnv {
  const char* terminfo = nullptr;       // $TERMINFO: the only directory when set
  const char* terminfo_dirs = nullptr;  // $TERMINFO_DIRS: a colon list, empty for the system's
  const char* home = nullptr;           // $HOME, for ~/.terminfo
  bool secure = false;  // set-user-id or set-group-id: the variables above are the user's, not trusted
  static TermInfoEnv from_process();
};

// The directories searched, in order, without repeats.
std::vector<std::string> terminfo_search_dirs(const TermInfoEnv& env);

// False for a name that could step outside the database ("", ".", "..", a '/').
bool terminfo_name_ok(const char* term);

// term's entry from the first directory that holds a well-formed one.
TermInfo load_terminfo(const char* term, const TermInfoEnv& env);
inline TermInfo load_terminfo(const char* term) { return load_terminfo(term, TermInfoEnv::from_process()); }

}  // namespace tav::host
