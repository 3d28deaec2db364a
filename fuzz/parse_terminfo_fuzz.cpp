// Fuzz target: any bytes as a compiled terminfo entry. An entry read holds
// only strings that stood in it; one not read gives nothing at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tav::host::TermInfo t = tav::host::parse_terminfo(bytes);
  for (const std::string* s : {&t.smcup, &t.rmcup, &t.civis, &t.cnorm, &t.ss}) {
    if (!t.found && !s->empty()) __builtin_trap();
    if (s->find('\0') != std::string::npos || (!s->empty() && bytes.find(*s) == std::string_view::npos))
      __builtin_trap();
  }
  if (!t.found && (t.colors != -1 || t.tc || t.rgb || t.generic || t.hardcopy)) __builtin_trap();
  return 0;
}
