// A host file read whole, for tests that look at what a program wrote,
// and the names that a save's temporary files have.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tav {

// The file's bytes; "" when it cannot be read.
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The files in dir named as a save names its temporary (eight hex digits):
// what a save that went wrong would leave behind.
inline std::vector<std::string> save_temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.size() == 8 && name.find_first_not_of("0123456789ABCDEF") == std::string::npos) found.push_back(name);
  }
  return found;
}

}  // namespace tav
