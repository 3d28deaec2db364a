// helpbuild: makes the release's help and About files from their plain-text
// sources in data/, and turns either file back into text.
//
//   helpbuild help  SRC.txt OUT.HLP
//   helpbuild about SRC.txt OUT.ABT [YYYY-MM-DD]
//   helpbuild decode IN OUT.txt          (OUT "-" is standard output)
//
// Sources are UTF-8; lines beginning with "#" are comments. A help source
// gets its "{end}" line appended when it has none. The About source's
// @BUILD_DATE@ becomes the date given, else SOURCE_DATE_EPOCH's, else
// today's. A source that the menu program would refuse, cut or show off the
// screen is refused with "file:line: message" and exit code 1. An output
// that would not change is left alone.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/cp437.h"
#include "toolkit/help_format.h"

namespace {

using tav::HelpProblem;

int usage() {
  std::cerr << "usage: helpbuild help SRC.txt OUT.HLP\n"
               "       helpbuild about SRC.txt OUT.ABT [YYYY-MM-DD]\n"
               "       helpbuild decode IN OUT.txt\n";
  return 2;
}

bool read_file(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return !in.bad();
}

// Writes through a temporary beside the target; leaves an equal file alone.
bool write_file(const std::string& path, const std::string& data) {
  if (path == "-") {
    std::cout << data;
    return static_cast<bool>(std::cout.flush());
  }
  std::string old;
  if (read_file(path, &old) && old == data) return true;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

int report(const std::string& file, const std::vector<HelpProblem>& problems) {
  for (const HelpProblem& p : problems) std::cerr << file << ":" << p.line << ": " << p.message << "\n";
  return problems.empty() ? 0 : 1;
}

int cannot(const char* what, const std::string& path) {
  std::cerr << "helpbuild: cannot " << what << " " << path << "\n";
  return 1;
}

// "YYYY-MM-DD" from the command line, else SOURCE_DATE_EPOCH, else today.
std::string build_date(const char* given) {
  int y = 0, m = 0, d = 0;
  if (given) {
    char rest = 0;
    if (std::sscanf(given, "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3) return {};
    return tav::FormatBuildDate(y, m, d);
  }
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    const long long v = std::strtoll(epoch, &end, 10);
    if (*end || v < 0) return {};
    t = static_cast<std::time_t>(v);
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  return tav::FormatBuildDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int build_help(const std::string& src_path, const std::string& out_path) {
  std::string src;
  if (!read_file(src_path, &src)) return cannot("read", src_path);
  tav::HelpSource hs;
  std::vector<HelpProblem> problems;
  if (tav::PrepareHelpSource(src, tav::host::unicode_to_cp437, {}, &hs, &problems)) return report(src_path, problems);
  tav::EndHelpText(&hs);
  std::vector<tav::HelpTopicInfo> topics;
  if (tav::CheckHelpText(hs.text, &topics, &problems)) {
    for (HelpProblem& p : problems) p.line = tav::SourceLine(hs, p.line);
    return report(src_path, problems);
  }
  if (!write_file(out_path, tav::MakeHelpFile(hs.text))) return cannot("write", out_path);
  return 0;
}

int build_about(const std::string& src_path, const std::string& out_path, const char* date_arg) {
  const std::string date = build_date(date_arg);
  if (date.empty()) {
    std::cerr << "helpbuild: bad build date (YYYY-MM-DD, or SOURCE_DATE_EPOCH in seconds)\n";
    return 1;
  }
  std::string src;
  if (!read_file(src_path, &src)) return cannot("read", src_path);
  tav::HelpSource hs;
  std::vector<HelpProblem> problems;
  if (tav::PrepareHelpSource(src, tav::host::unicode_to_cp437, date, &hs, &problems)) return report(src_path, problems);
  if (tav::CheckAboutText(hs.text, &problems)) {
    for (HelpProblem& p : problems) p.line = tav::SourceLine(hs, p.line);
    return report(src_path, problems);
  }
  if (!write_file(out_path, tav::MakeAboutFile(hs.text))) return cannot("write", out_path);
  return 0;
}

// A help file is known by its signature; anything else is taken as an
// About file. The text comes out as UTF-8 with the PC's glyphs.
int decode(const std::string& in_path, const std::string& out_path) {
  std::string file, text;
  if (!read_file(in_path, &file)) return cannot("read", in_path);
  if (!tav::HelpFileText(file, &text)) text = tav::ScrambleText(file);
  std::string utf8;
  int line = 1;
  bool line_start = true;
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (line_start && b == '#')
      std::cerr << in_path << ":" << line << ": begins with \"#\", which the builder takes for a comment\n";
    line_start = b == '\n';
    if (b == '\n') {
      utf8 += '\n';
      ++line;
    } else {
      tav::host::append_utf8(utf8, tav::host::kCp437ToUnicode[b]);
    }
  }
  if (!write_file(out_path, utf8)) return cannot("write", out_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string cmd = argv[1];
  if (cmd == "help" && argc == 4) return build_help(argv[2], argv[3]);
  if (cmd == "about" && (argc == 4 || argc == 5)) return build_about(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  if (cmd == "decode" && argc == 4) return decode(argv[2], argv[3]);
  return usage();
}
