// Fuzz target: any bytes as a compiled terminfo entry. An entry read holds
// only strings that stood in it; one not read gives nothing at all.
//
// An input that starts with a NUL is a lookup instead: $TERM, $TERMINFO,
// $TERMINFO_DIRS and $HOME, one a line, every directory inside a scratch
// tree that holds one entry. The search lists no directory twice, a name
// that could step outside the database is never looked up, and the entry
// is found exactly where the search says.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminfo.h"

namespace {

// A minimal well-formed entry: legacy magic, the name "x", no capabilities.
const std::string kEntry = std::string("\x1a\x01\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12) + std::string("x\0", 2);

const std::string& scratch() {
  static const std::string root = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavti-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    std::filesystem::create_directories(tmpl + "/db/x");
    std::ofstream(tmpl + "/db/x/xterm", std::ios::binary) << kEntry;
    return tmpl;
  }();
  return root;
}

void lookup(std::string_view text) {
  std::vector<std::string> parts(4);
  for (size_t i = 0, at = 0; i < 4; ++i) {
    const size_t nl = text.find('\n', at);
    parts[i] = std::string(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  // Every directory of the lookup lies inside the scratch tree.
  std::string dirs;
  for (size_t at = 0; at <= parts[2].size();) {
    const size_t colon = parts[2].find(':', at);
    const std::string one = parts[2].substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (!dirs.empty() || at > 0) dirs += ':';
    if (!one.empty()) dirs += scratch() + "/" + one;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  const std::string terminfo = scratch() + "/" + parts[1], home = scratch() + "/" + parts[3];
  tav::host::TermInfoEnv env;
  env.terminfo = parts[1].empty() ? nullptr : terminfo.c_str();
  env.terminfo_dirs = parts[2].empty() ? nullptr : dirs.c_str();
  env.home = home.c_str();
  const std::vector<std::string> search = tav::host::terminfo_search_dirs(env);
  if (std::set<std::string>(search.begin(), search.end()).size() != search.size()) __builtin_trap();
  // The name as the C string the lookup sees.
  const std::string term = parts[0].c_str();
  const bool ok = tav::host::terminfo_name_ok(term.c_str());
  if (ok && (term.empty() || term == "." || term == ".." || term.find('/') != std::string::npos)) __builtin_trap();
  const tav::host::TermInfo t = tav::host::load_terminfo(term.c_str(), env);
  if (t.found && !ok) __builtin_trap();
  bool there = false;
  for (const std::string& d : search) there = there || (ok && std::ifstream(d + "/" + term[0] + "/" + term).good());
  if (t.found && !there) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == 0) {
    lookup(bytes.substr(1));
    return 0;
  }
  const tav::host::TermInfo t = tav::host::parse_terminfo(bytes);
  for (const std::string* s : {&t.smcup, &t.rmcup, &t.civis, &t.cnorm, &t.ss}) {
    if (!t.found && !s->empty()) __builtin_trap();
    if (s->find('\0') != std::string::npos || (!s->empty() && bytes.find(*s) == std::string_view::npos))
      __builtin_trap();
  }
  if (!t.found && (t.colors != -1 || t.tc || t.rgb || t.generic || t.hardcopy)) __builtin_trap();
  return 0;
}
