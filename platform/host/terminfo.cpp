// The compiled terminfo format: a header of six little-endian shorts, the
// names, the booleans, the numbers (16 or 32 bits by the magic number),
// string offsets and their table; then, in entries of the extended format,
// the user-defined capabilities, found by name. Every count and offset is
// checked against the bytes there are.
#include "platform/host/terminfo.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tav::host {

namespace {

constexpr unsigned kMagic16 = 0432;   // numbers of 16 bits
constexpr unsigned kMagic32 = 01036;  // numbers of 32 bits

// Places of the capabilities we want among the predefined ones.
constexpr int kGenericType = 6, kHardCopy = 7;
constexpr int kMaxColors = 13;
constexpr int kCursorAddress = 10, kKeypadLocal = 88;
constexpr int kCursorInvisible = 13, kCursorNormal = 16, kEnterCaMode = 28, kExitCaMode = 40;
constexpr int kEnterAltCharset = 25, kExitAltCharset = 38, kAcsChars = 146, kEnableAcs = 155;

// Directories of the system's own database, searched last.
constexpr const char* kSystemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

int short_at(const unsigned char* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

int32_t long_at(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

enum class Parse { Done, Truncated, Malformed };

// Walks the entry's sections front to back.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  // The next n bytes, or nullptr when the entry ends before them.
  const unsigned char* take(size_t n) {
    if (pos_ > bytes_.size() || n > bytes_.size() - pos_) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + pos_;
    pos_ += n;
    return p;
  }
  // Shorts start at even offsets: a pad byte after an odd-sized section.
  void align() { pos_ += pos_ & 1; }
  bool at_end() const { return pos_ >= bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// n counts that must not be negative.
bool read_counts(const unsigned char* p, int n, int* out) {
  for (int i = 0; i < n; ++i) {
    out[i] = short_at(p + 2 * i);
    if (out[i] < 0) return false;
  }
  return true;
}

// A stored number; -1 when absent or cancelled (stored as -1 and -2).
int number_at(const unsigned char* nums, int i, int width) {
  const int32_t v = width == 4 ? long_at(nums + 4 * i) : short_at(nums + 2 * i);
  return v >= 0 ? v : -1;
}

// The string at offset off of a table of size bytes: false when it lies
// outside the table or has no end there. A negative offset is no string.
bool string_at(const unsigned char* table, int size, int off, std::string* out) {
  out->clear();
  if (off < 0) return true;
  if (off >= size) return false;
  const void* end = std::memchr(table + off, 0, static_cast<size_t>(size - off));
  if (end == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(table + off), static_cast<const unsigned char*>(end) - (table + off));
  return true;
}

// The user-defined capabilities after the predefined part.
Parse parse_extended(Cursor& c, int width, TermInfo* t) {
  c.align();
  const unsigned char* head = c.take(10);
  if (head == nullptr) return Parse::Truncated;
  int n[5];  // booleans, numbers, strings, strings in the table, table size
  if (!read_counts(head, 5, n)) return Parse::Malformed;
  const int bools = n[0], nums = n[1], strs = n[2], items = n[3], table_size = n[4];
  // An offset for each string's value, then one for every capability's
  // name; the table holds the values that are there and all the names.
  const int names = bools + nums + strs;
  const unsigned char* flags = c.take(static_cast<size_t>(bools));
  if (flags == nullptr) return Parse::Truncated;
  c.align();
  if (c.take(static_cast<size_t>(nums) * width) == nullptr) return Parse::Truncated;
  const unsigned char* offs = c.take(static_cast<size_t>(strs + names) * 2);
  if (offs == nullptr) return Parse::Truncated;
  const unsigned char* table = c.take(static_cast<size_t>(table_size));
  if (table == nullptr) return Parse::Truncated;

  // The names follow the last of the values in the table.
  std::vector<std::string> values(static_cast<size_t>(strs));
  int names_base = 0, present = 0;
  for (int i = 0; i < strs; ++i) {
    const int off = short_at(offs + 2 * i);
    if (!string_at(table, table_size, off, &values[i])) return Parse::Malformed;
    if (off < 0) continue;
    ++present;
    names_base = std::max(names_base, off + static_cast<int>(values[i].size()) + 1);
  }
  if (items != present + names) return Parse::Malformed;
  std::string name;
  for (int k = 0; k < names; ++k) {
    const int off = short_at(offs + 2 * (strs + k));
    if (off < 0 || !string_at(table + names_base, table_size - names_base, off, &name)) return Parse::Malformed;
    if (k < bools) {
      const bool on = flags[k] == 1;
      if (name == "Tc") t->tc = on;
      else if (name == "RGB") t->rgb = on;
    } else if (k >= bools + nums && name == "Ss") {
      t->ss = values[k - bools - nums];
    }
  }
  return Parse::Done;
}

Parse parse_entry(std::string_view bytes, TermInfo* t) {
  *t = TermInfo{};
  if (bytes.size() > kMaxTermInfoSize) return Parse::Malformed;
  Cursor c(bytes);
  const unsigned char* head = c.take(12);
  if (head == nullptr) return Parse::Truncated;
  const unsigned magic = head[0] | head[1] << 8;
  if (magic != kMagic16 && magic != kMagic32) return Parse::Malformed;
  const int width = magic == kMagic32 ? 4 : 2;
  int n[5];  // names' size, booleans, numbers, strings, table size
  if (!read_counts(head + 2, 5, n)) return Parse::Malformed;
  const int bools = n[1], nums = n[2], strs = n[3], table_size = n[4];
  if (c.take(static_cast<size_t>(n[0])) == nullptr) return Parse::Truncated;
  const unsigned char* flags = c.take(static_cast<size_t>(bools));
  if (flags == nullptr) return Parse::Truncated;
  c.align();
  const unsigned char* numbers = c.take(static_cast<size_t>(nums) * width);
  if (numbers == nullptr) return Parse::Truncated;
  const unsigned char* offs = c.take(static_cast<size_t>(strs) * 2);
  if (offs == nullptr) return Parse::Truncated;
  const unsigned char* table = c.take(static_cast<size_t>(table_size));
  if (table == nullptr) return Parse::Truncated;

  t->generic = bools > kGenericType && flags[kGenericType] == 1;
  t->hardcopy = bools > kHardCopy && flags[kHardCopy] == 1;
  t->colors = nums > kMaxColors ? number_at(numbers, kMaxColors, width) : -1;
  std::string s;
  for (int i = 0; i < strs; ++i) {
    if (!string_at(table, table_size, short_at(offs + 2 * i), &s)) return Parse::Malformed;
    if (i == kCursorAddress) t->cup = s;
    else if (i == kKeypadLocal) t->rmkx = s;
    else if (i == kCursorInvisible) t->civis = s;
    else if (i == kCursorNormal) t->cnorm = s;
    else if (i == kEnterCaMode) t->smcup = s;
    else if (i == kExitCaMode) t->rmcup = s;
    else if (i == kEnterAltCharset) t->smacs = s;
    else if (i == kExitAltCharset) t->rmacs = s;
    else if (i == kAcsChars) t->acsc = s;
    else if (i == kEnableAcs) t->enacs = s;
  }
  if (!c.at_end()) {
    const Parse ext = parse_extended(c, width, t);
    if (ext != Parse::Done) return ext;
  }
  t->found = true;
  return Parse::Done;
}

// The entry in the file at path; found false when it cannot be read or is
// no well-formed entry. One read takes a whole entry: a second one comes
// only when the first fell short of the sizes the headers declare.
TermInfo read_entry(const std::string& path) {
  TermInfo t;
  // Non-blocking: a FIFO put in the entry's place must not hang us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return t;
  unsigned char buf[kMaxTermInfoSize + 1];
  size_t got = 0;
  Parse result = Parse::Truncated;
  while (result == Parse::Truncated && got < sizeof buf) {
    const ssize_t r = ::read(fd, buf + got, sizeof buf - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
    result = parse_entry(std::string_view(reinterpret_cast<const char*>(buf), got), &t);
  }
  ::close(fd);
  if (result != Parse::Done) t = TermInfo{};
  return t;
}

}  // namespace

TermInfo parse_terminfo(std::string_view bytes) {
  TermInfo t;
  if (parse_entry(bytes, &t) != Parse::Done) t = TermInfo{};
  return t;
}

TermInfoEnv TermInfoEnv::from_process() {
  TermInfoEnv env;
  // Read from the auxiliary vector: no system call.
  env.secure = getauxval(AT_SECURE) != 0;
  if (!env.secure) {
    env.terminfo = std::getenv("TERMINFO");
    env.terminfo_dirs = std::getenv("TERMINFO_DIRS");
    env.home = std::getenv("HOME");
  }
  return env;
}

std::vector<std::string> terminfo_search_dirs(const TermInfoEnv& env) {
  std::vector<std::string> dirs;
  auto add = [&dirs](const std::string& d) {
    if (!d.empty() && std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
  };
  auto add_system = [&add] {
    for (const char* d : kSystemDirs) add(d);
  };
  if (!env.secure && env.terminfo && *env.terminfo) return {env.terminfo};
  if (!env.secure && env.home && *env.home) add(std::string(env.home) + "/.terminfo");
  if (!env.secure && env.terminfo_dirs) {
    // An empty entry stands for the system's directories.
    std::string_view rest = env.terminfo_dirs;
    while (true) {
      const size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (dir.empty()) add_system();
      else add(std::string(dir));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  add_system();
  return dirs;
}

bool terminfo_name_ok(const char* term) {
  return term && *term && std::strcmp(term, ".") != 0 && std::strcmp(term, "..") != 0 &&
         std::strchr(term, '/') == nullptr;
}

TermInfo load_terminfo(const char* term, const TermInfoEnv& env) {
  if (!terminfo_name_ok(term)) return {};
  // Each directory costs one open() where the entry is not: no status
  // calls on the directories first.
  for (const std::string& dir : terminfo_search_dirs(env)) {
    std::string path = dir + '/' + term[0] + '/' + term;
    if (path.size() >= PATH_MAX) continue;
    TermInfo t = read_entry(path);
    if (t.found) return t;
  }
  return {};
}

}  // namespace tav::host
