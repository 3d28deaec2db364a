// A host file read whole, for tests that look at what a program wrote.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace tav {

// The file's bytes; "" when it cannot be read.
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace tav
