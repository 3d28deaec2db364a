// A path as one word for sh -c: a checkout may live in a directory whose
// name has blanks or quotes in it.
#pragma once
#include <string>

inline std::string shell_word(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
