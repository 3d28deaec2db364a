// A TAVELLO4.CNF of release 4.53 as its layout table gives it, for the
// tests of a first start that converts it: the demo's menus under a title
// of the user's own ("Upgraded menus"), the title line in white on blue,
// the program box in yellow on red.
#pragma once
#include <string>

namespace tav::term {

inline std::string old_config() {
  auto slot = [](const std::string& t, size_t n) { return t + std::string(n - t.size(), '\0'); };
  auto entry = [&slot](const std::string& name, const std::string& title, const std::string& file, char hot) {
    return slot(name, 17) + slot(title, 26) + slot(file, 13) + slot("", 11) + slot("cmenus", 9) + hot;
  };
  auto word = [](int w) { return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; };
  const std::string apps = entry("~Applications", "[      APPLICATIONS     ]", "TAAPPS", 'a');
  const std::string games = entry("~Games", "[  GAMES  GAMES  GAMES  ]", "TAGAME", 'g');
  std::string f = "TA45CNF" + apps + '\x01' + '\x03' + "Upgraded menus" + '\0' + "NONE" + '\0' + '\x1F' + '\x6E';
  const int sets[6][5] = {{0x09, 0x07, 0x07, 0x07, 0x07}, {0x31, 0x30, 0x34, 0x1E, 0x31},
                          {0x70, 0x71, 0x71, 0x20, 0x74}, {0x4E, 0x4E, 0x4E, 0x5E, 0x4F},
                          {0x30, 0x3B, 0x3F, 0x31, 0x1B}, {0x4E, 0x47, 0x4E, 0x47, 0x47}};
  for (const auto& set : sets)
    for (int w : set) f += word(w);
  return f + apps + games;
}

}  // namespace tav::term
