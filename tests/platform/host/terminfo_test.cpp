// The terminfo reader: it must give the curses library's answers for every
// entry installed here and for hand-built ones, search the directories in
// the library's order, and turn every malformed or cut-short entry into
// "not found" without reading outside it.
#include "platform/host/terminfo.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The curses library, as the reference. Declared here rather than through
// <term.h>, whose capability macros would rewrite ordinary names.
extern "C" {
int setupterm(const char* term, int fd, int* err);
int tigetflag(const char* name);
int tigetnum(const char* name);
// The result has two special forms, a null pointer for a string that is absent or cancelled and
// (char*)-1 for a name that is no string capability. curses_answer must sort out both before it
// makes a std::string.
char* tigetstr(const char* name);
void* set_curterm(void* term);  // TERMINAL*, opaque here
int del_curterm(void* term);
}

namespace tav::host {
namespace {

// Order matters here. The search tests expect these three in this sequence wherever the system's
// directories come in, and installed_dir returns the first that has the entry.
const std::vector<std::string> kSystemDirs = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// Indices among the predefined capabilities.
constexpr int kGn = 6, kHc = 7, kColors = 13, kCup = 10, kCivis = 13, kCnorm = 16, kSmcup = 28, kRmcup = 40;
constexpr int kRmkx = 88;

// A compiled entry built field by field, so that a fixture shows what it tests.
struct Entry {
  // Decides both the magic number and the width of each number, in the predefined and the extended
  // part alike. Offsets and counts stay 16 bits either way.
  bool wide = false;  // 32-bit numbers
  std::string names = "tavtest|hand-built entry";
  // Each table has its own numbering, so 13 is kColors in nums and kCivis in strs. A -1 in nums or
  // strs means absent and a -2 cancelled.
  std::vector<int> bools, nums, strs;  // strs: offsets into table
  std::string table;
  std::vector<std::pair<std::string, int>> ext_bools, ext_nums;
  std::vector<std::pair<std::string, std::optional<std::string>>> ext_strs;  // nullopt: absent

  // Grows the table only as far as needed and fills the gap with "absent": flag(6) on an empty
  // entry writes seven booleans, the first six 0. Indices beyond the last one set are not in the
  // entry at all.
  void flag(int i, int v = 1) {
    if (int(bools.size()) <= i) bools.resize(i + 1, 0);
    bools[i] = v;
  }
  void number(int i, int v) {
    if (int(nums.size()) <= i) nums.resize(i + 1, -1);
    nums[i] = v;
  }
  void str(int i, const std::string& v) {
    if (int(strs.size()) <= i) strs.resize(i + 1, -1);
    // The offset must be taken before the append, while table.size() is still the place where v
    // will start. Setting an index twice leaves the first string in the table with nothing
    // pointing to it.
    strs[i] = int(table.size());
    table += v + '\0';
  }

  // Where the extended part's header and offsets start, for fixtures that
  // spoil one.
  struct Layout {
    // Byte positions in the output of bytes(). legacy_end comes before any padding, and the other
    // two stay 0 when the entry has no extended part.
    size_t legacy_end = 0, ext_header = 0, ext_offsets = 0;
  };
  // Writes the tables as they stand and checks nothing, so a test can spoil a field first and get
  // an entry that is wrong in just that place. The counts come from the containers' sizes and so
  // agree with what is written.
  std::string bytes(Layout* layout = nullptr) const {
    std::string out;
    // Low byte first, whatever the host's byte order. Negative marks come out in two's complement:
    // -1 as ff ff, -2 as fe ff.
    auto put16 = [&out](int v) {
      out += char(v & 0xff);
      out += char((v >> 8) & 0xff);
    };
    // Low half first, so 1 << 24 becomes 00 00 00 01. The shift keeps the sign, which makes a wide
    // -1 four ff bytes.
    auto put_num = [&](int v) {
      put16(v);
      if (wide) put16(v >> 16);
    };
    // Numbers must start at an even offset from the start of the entry. With the default names the
    // header and names take 12 + 25 = 37 bytes, so an entry without booleans gets one byte of
    // padding and one with a single boolean gets none.
    auto align = [&out] {
      if (out.size() % 2) out += '\0';
    };
    put16(wide ? 01036 : 0432);
    put16(int(names.size()) + 1);
    put16(int(bools.size()));
    put16(int(nums.size()));
    put16(int(strs.size()));
    put16(int(table.size()));
    out += names + '\0';
    for (int b : bools) out += char(b);
    align();
    for (int n : nums) put_num(n);
    for (int s : strs) put16(s);
    out += table;
    if (layout) layout->legacy_end = out.size();
    // An entry without extended capabilities ends right after its string table, with no padding
    // and no empty extended header.
    if (ext_bools.empty() && ext_nums.empty() && ext_strs.empty()) return out;

    std::string values, ext_names;
    std::vector<int> value_offs, name_offs;
    int present = 0;
    for (const auto& [name, v] : ext_strs) {
      // An absent string keeps its slot, with offset -1, and its name is still written below. Only
      // its value takes no room and is left out of present.
      value_offs.push_back(v ? int(values.size()) : -1);
      if (v) values += *v + '\0', ++present;
    }
    // Name offsets count from the first name, not from the start of the shared table where the
    // values come first. The names must go in as booleans, numbers, strings, since only their
    // position ties them to their values.
    auto add_name = [&](const std::string& name) {
      name_offs.push_back(int(ext_names.size()));
      ext_names += name + '\0';
    };
    for (const auto& b : ext_bools) add_name(b.first);
    for (const auto& n : ext_nums) add_name(n.first);
    for (const auto& s : ext_strs) add_name(s.first);
    align();
    if (layout) layout->ext_header = out.size();
    put16(int(ext_bools.size()));
    put16(int(ext_nums.size()));
    put16(int(ext_strs.size()));
    // Counts the strings in the table: the values present plus one name for each capability. For
    // full_entry that is 3 + 8 = 11.
    put16(present + int(name_offs.size()));
    put16(int(values.size() + ext_names.size()));
    for (const auto& b : ext_bools) out += char(b.second);
    align();
    for (const auto& n : ext_nums) put_num(n.second);
    if (layout) layout->ext_offsets = out.size();
    // Value offsets come before name offsets. With three extended strings the first name offset is
    // therefore 2 * 3 bytes after ext_offsets, which the malformed cases rely on.
    for (int o : value_offs) put16(o);
    for (int o : name_offs) put16(o);
    out += values + ext_names;
    return out;
  }
};

// An entry with everything the reader looks for; wide gives it a colour
// count that needs 32 bits.
Entry full_entry(bool wide) {
  Entry e;
  e.wide = wide;
  e.flag(0);
  e.number(0, 80);
  e.number(kColors, wide ? 1 << 24 : 256);
  e.number(kColors + 1, 0x7fff);  // pairs
  e.str(kCup, "\x1b[%i%p1%d;%p2%dH");
  e.str(kCivis, "\x1b[?25l");
  e.str(kCnorm, "\x1b[?12l\x1b[?25h");
  // The $<5> is a delay in terminfo notation. The reader is expected to hand it on unchanged, as
  // tigetstr does.
  e.str(kSmcup, "\x1b[?1049h$<5>");
  e.str(kRmcup, "\x1b[?1049l");
  e.str(kRmkx, "\x1b[?1l\x1b>");
  // Must remain the last string added: it ends the table, so it is the one that loses its
  // terminator when the malformed test drops the table's last byte.
  e.str(60, "x");
  e.ext_bools = {{"AX", 1}, {"Tc", 1}, {"XT", 1}};
  // 70000 does not fit in 16 bits, so the narrow entry gets 0 there instead.
  e.ext_nums = {{"U8", 1}, {"Xn", 70000 * wide}};
  e.ext_strs = {{"Se", "\x1b[2 q"}, {"Ss", "\x1b[%p1%d q"}, {"kDC3", "\x1b[3;3~"}};
  return e;
}

// Owns its directory and deletes it with everything in it on destruction, so it must outlive every
// read from it and must not be copied. path stays empty if the directory could not be made, which
// tests check before they use it.
struct TempDir {
  TempDir() {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char tmpl[] = "/tmp/tavterminfo-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  // Writes bytes as the entry name in DIR/<first letter>/name; returns DIR.
  std::string put(const std::string& dir, const std::string& name, const std::string& bytes) const {
    // mkdir makes one level only, so a nested dir such as home/.terminfo needs its parent made
    // beforehand. A directory that exists already is fine: the failure is ignored, and several
    // entries can share one dir.
    const std::string d = path + "/" + dir;
    mkdir(d.c_str(), 0755);
    mkdir((d + "/" + name[0]).c_str(), 0755);
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the caller gets the directory back.
    std::ofstream(d + "/" + name[0] + "/" + name, std::ios::binary) << bytes;
    return d;
  }
  std::string path;
};

// The string capabilities the terminal session uses, by their terminfo
// names, and where TermInfo keeps each.
constexpr std::pair<const char*, std::string TermInfo::*> kStrings[] = {
    {"smcup", &TermInfo::smcup}, {"rmcup", &TermInfo::rmcup}, {"civis", &TermInfo::civis},
    {"cnorm", &TermInfo::cnorm}, {"Ss", &TermInfo::ss},       {"smacs", &TermInfo::smacs},
    {"rmacs", &TermInfo::rmacs}, {"acsc", &TermInfo::acsc},   {"enacs", &TermInfo::enacs},
    {"cup", &TermInfo::cup},     {"rmkx", &TermInfo::rmkx},
};

// What the curses library reads from name's entry in dir (and only there).
struct Answer {
  bool known = false;  // setupterm accepted it
  TermInfo info;       // its values, in our reader's form
};

// Changes TERMINFO for the whole process and the library's current terminal while it runs, so two
// calls must not overlap.
Answer curses_answer(const std::string& name, const std::string& dir) {
  const char* old = std::getenv("TERMINFO");
  // Copied, because the setenv below may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TERMINFO", dir.c_str(), 1);
  Answer a;
  int err = 0;
  // With a non-null err, setupterm reports failure through its result. With a null one it would
  // print a message and end the test program.
  a.known = setupterm(name.c_str(), -1, &err) == 0;
  if (a.known) {
    a.info.colors = tigetnum("colors");
    // tigetflag gives 0 for an absent flag but -1 for a name it does not know as a boolean, which
    // is the case for Tc or RGB when no entry defines them. Only a positive result counts as set.
    a.info.tc = tigetflag("Tc") > 0;
    a.info.rgb = tigetflag("RGB") > 0;
    for (const auto& [cap, member] : kStrings) {
      const char* v = tigetstr(cap);
      // Copied into a string of our own, since the library's text goes away with del_curterm
      // below.
      a.info.*member = v == nullptr || v == reinterpret_cast<const char*>(-1) ? std::string() : std::string(v);
    }
  }
  // A refused entry (a printing terminal) is set up all the same.
  if (void* term = set_curterm(nullptr)) del_curterm(term);
  if (saved) setenv("TERMINFO", saved->c_str(), 1);
  else unsetenv("TERMINFO");
  return a;
}

// Ours, read as the terminal session reads it, against the library's.
void expect_same(const std::string& name, const std::string& dir) {
  SCOPED_TRACE(dir + "/" + name);
  TermInfoEnv env;
  env.terminfo = dir.c_str();
  const TermInfo ours = load_terminfo(name.c_str(), env);
  const Answer ref = curses_answer(name, dir);
  // The library refuses generic and hardcopy terminals, while the reader finds them and sets a
  // mark. Both marks must be taken into account to compare the two.
  EXPECT_EQ(ours.found && !ours.generic && !ours.hardcopy, ref.known);
  if (!ref.known) return;
  EXPECT_EQ(ours.colors, ref.info.colors);
  EXPECT_EQ(ours.tc, ref.info.tc);
  EXPECT_EQ(ours.rgb, ref.info.rgb);
  for (const auto& [cap, member] : kStrings) EXPECT_EQ(ours.*member, ref.info.*member) << cap;
}

// The first system directory that holds name, or "".
std::string installed_dir(const std::string& name) {
  for (const std::string& d : kSystemDirs)
    if (access((d + "/" + name[0] + "/" + name).c_str(), R_OK) == 0) return d;
  return "";
}

TEST(TermInfo, AgreesWithTheCursesLibraryOnTheCommonTerminals) {
  const char* names[] = {"xterm",        "xterm-256color",        "vt100",         "linux",
                         "screen",       "screen-256color",       "tmux-256color", "rxvt-unicode",
                         "rxvt-unicode-256color", "xterm-direct", "xterm-direct256", "kitty",
                         "alacritty",    "foot",                  "dumb",          "unknown",
                         "lpr"};
  // Counts the entries compared, so that a system with none reports a skip instead of a pass that
  // checked nothing.
  int tried = 0;
  for (const char* name : names) {
    const std::string dir = installed_dir(name);
    if (dir.empty()) continue;
    ++tried;
    expect_same(name, dir);
  }
  if (tried == 0) GTEST_SKIP() << "no terminfo entries installed";
}

// Every entry the system has, in every format tic wrote them.
TEST(TermInfo, AgreesWithTheCursesLibraryOnEveryInstalledEntry) {
  int tried = 0;
  for (const std::string& base : kSystemDirs) {
    DIR* top = opendir(base.c_str());
    if (!top) continue;
    while (const dirent* letter = readdir(top)) {
      // Keeps only the one-character directories, without "." and anything hidden.
      if (letter->d_name[0] == '.' || letter->d_name[1] != '\0') continue;
      DIR* sub = opendir((base + "/" + letter->d_name).c_str());
      if (!sub) continue;
      while (const dirent* f = readdir(sub)) {
        // Also drops "." and "..", since the directory's own letter is not a dot here.
        if (f->d_name[0] != letter->d_name[0]) continue;
        ++tried;
        expect_same(f->d_name, base);
      }
      closedir(sub);
    }
    closedir(top);
  }
  if (tried == 0) GTEST_SKIP() << "no terminfo entries installed";
}

TEST(TermInfo, AgreesWithTheCursesLibraryOnHandBuiltEntries) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  // Both ways of saying "not there": -2 for a predefined number and string, -1 for extended
  // strings. Tc is listed with value 0, so it is present by name but must read as false.
  Entry cancelled = full_entry(false);
  cancelled.number(kColors, -2);
  cancelled.strs[kSmcup] = -2;
  cancelled.ext_bools = {{"RGB", 1}, {"Tc", 0}};
  cancelled.ext_strs = {{"Se", std::nullopt}, {"Ss", std::nullopt}, {"kDC3", "\x1b[3;3~"}};
  Entry legacy;  // nothing beyond the predefined capabilities
  legacy.number(kColors, 8);
  legacy.str(kCnorm, "\x1b[?25h");
  Entry generic = legacy;
  generic.flag(kGn);
  Entry printing = legacy;
  printing.flag(kHc);
  const std::pair<const char*, Entry> cases[] = {
      {"narrow", full_entry(false)}, {"wide", full_entry(true)}, {"cancelled", cancelled},
      {"legacy", legacy},            {"generic", generic},       {"printing", printing},
  };
  // Each entry gets a directory of its own, so a lookup cannot be met by another case's file.
  for (const auto& [name, entry] : cases) expect_same(name, tmp.put(name, name, entry.bytes()));
}

TEST(TermInfo, ReadsEveryFieldItUses) {
  for (bool wide : {false, true}) {
    const TermInfo t = parse_terminfo(full_entry(wide).bytes());
    ASSERT_TRUE(t.found) << wide;
    EXPECT_EQ(t.colors, wide ? 1 << 24 : 256);
    EXPECT_EQ(t.civis, "\x1b[?25l");
    EXPECT_EQ(t.cnorm, "\x1b[?12l\x1b[?25h");
    EXPECT_EQ(t.smcup, "\x1b[?1049h$<5>");
    EXPECT_EQ(t.rmcup, "\x1b[?1049l");
    EXPECT_EQ(t.cup, "\x1b[%i%p1%d;%p2%dH");
    EXPECT_EQ(t.rmkx, "\x1b[?1l\x1b>");
    EXPECT_EQ(t.ss, "\x1b[%p1%d q");
    EXPECT_TRUE(t.tc);
    EXPECT_FALSE(t.rgb);
    // full_entry has a single boolean, so the indices of gn and hc lie past the end of its table.
    // Such a flag must read as unset, not as an error.
    EXPECT_FALSE(t.generic);
    EXPECT_FALSE(t.hardcopy);
  }
}

TEST(TermInfo, AMalformedOrCutShortEntryIsNotFound) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    Entry::Layout at;
    const std::string good = full_entry(wide).bytes(&at);
    const size_t ext = at.ext_offsets;
    // Without this, a reader that refused everything would pass nearly all the checks below.
    ASSERT_TRUE(parse_terminfo(good).found);
    // Cut anywhere but where the predefined part ends, which is an entry
    // of the older format.
    for (size_t n = 0; n < good.size(); ++n)
      EXPECT_EQ(parse_terminfo(good.substr(0, n)).found, n == at.legacy_end) << n;

    // Overwrites one 16-bit field in a copy of the good entry. The header's fields are the magic
    // at 0, then the sizes of names, booleans, numbers, strings and table at 2, 4, 6, 8 and 10.
    auto patched = [&good](size_t at, int v) {
      std::string b = good;
      b[at] = char(v & 0xff);
      b[at + 1] = char((v >> 8) & 0xff);
      return b;
    };
    // The extended part is removed so that the table ends the file. The header's table size
    // shrinks along with it, which leaves the missing terminator as the only thing wrong.
    Entry unterminated = full_entry(wide);
    unterminated.ext_bools.clear();
    unterminated.ext_nums.clear();
    unterminated.ext_strs.clear();
    unterminated.table.pop_back();
    Entry far = full_entry(wide);
    // Ten bytes past the table is still inside the file, in the extended part. Only a check
    // against the table's own size catches it, not one against the file's.
    far.strs[kCnorm] = int(far.table.size()) + 10;
    const struct {
      const char* what;
      std::string bytes;
    } cases[] = {
        {"bad magic", patched(0, 0x1a02)},
        {"screen dump magic", patched(0, 0433)},
        {"negative count", patched(4, -1)},
        {"names past the end", patched(2, 0x7000)},
        {"table larger than the file", patched(10, 0x7fff)},
        {"string past its table", far.bytes()},
        {"string without its end", unterminated.bytes()},
        {"extended value past its table", patched(ext, 0x7fff)},
        {"extended name past its table", patched(ext + 2 * 3, 0x7000)},
        {"extended name offset negative", patched(ext + 2 * 3, -1)},
        {"extended table count wrong", patched(at.ext_header + 6, 7)},
        {"larger than any entry", good + std::string(kMaxTermInfoSize, '\0')},
        {"empty", ""},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse_terminfo(c.bytes).found) << c.what;
  }
}

TEST(TermInfo, SearchesTheDirectoriesInTheLibrarysOrder) {
  const std::vector<std::string> sys = kSystemDirs;
  auto then_system = [&sys](std::vector<std::string> v) {
    v.insert(v.end(), sys.begin(), sys.end());
    return v;
  };
  const struct {
    const char* what;
    // Filled by position: TERMINFO, TERMINFO_DIRS, HOME, then the set-user-id mark. An empty
    // element in the list stands for the system's directories at that place, and they are then not
    // added again at the end. A repeated directory keeps its first place.
    TermInfoEnv env;
    std::vector<std::string> dirs;
  } cases[] = {
      {"nothing set", {}, sys},
      {"TERMINFO alone", {"/t", "/a", "/h", false}, {"/t"}},
      {"home, the list, the system", {nullptr, "/a:/b", "/h", false}, then_system({"/h/.terminfo", "/a", "/b"})},
      {"empty entry within", {nullptr, "/a::/b", nullptr, false}, {"/a", sys[0], sys[1], sys[2], "/b"}},
      {"empty entry first", {nullptr, ":/b", nullptr, false}, {sys[0], sys[1], sys[2], "/b"}},
      {"empty entry last", {nullptr, "/a:", nullptr, false}, then_system({"/a"})},
      {"empty list", {nullptr, "", nullptr, false}, sys},
      {"repeats once", {nullptr, "/usr/share/terminfo:/a:/a", nullptr, false},
       {"/usr/share/terminfo", "/a", "/etc/terminfo", "/lib/terminfo"}},
      {"empty TERMINFO and HOME", {"", nullptr, "", false}, sys},
      {"set-user-id: the user's variables are not trusted", {"/t", "/a", "/h", true}, sys},
  };
  for (const auto& c : cases) EXPECT_EQ(terminfo_search_dirs(c.env), c.dirs) << c.what;
}

TEST(TermInfo, LoadsFromTheFirstDirectoryWithAGoodEntry) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  Entry mine = full_entry(false);
  // A colour count that tells this entry from an installed one, so the number loaded shows which
  // directory it came from.
  mine.number(kColors, 123);
  const std::string good = tmp.put("good", "tavtest", mine.bytes());
  tmp.put("good", "xterm", mine.bytes());

  TermInfoEnv only;
  only.terminfo = good.c_str();
  EXPECT_EQ(load_terminfo("tavtest", only).colors, 123);
  // TERMINFO is the only place looked in.
  EXPECT_FALSE(load_terminfo("vt100", only).found);

  TermInfoEnv list;
  const std::string before = good + ":";
  // The environment struct holds plain pointers, so the string must stay alive until the load is
  // done.
  list.terminfo_dirs = before.c_str();
  EXPECT_EQ(load_terminfo("xterm", list).colors, 123);
  // The empty entry puts the system's directories first.
  const std::string after = ":" + good;
  list.terminfo_dirs = after.c_str();
  EXPECT_EQ(load_terminfo("tavtest", list).colors, 123);
  // The system's xterm has 8 colours, so 8 instead of 123 shows that its directory was searched
  // before good.
  if (!installed_dir("xterm").empty()) {
    EXPECT_EQ(load_terminfo("xterm", list).colors, 8);
  }

  TermInfoEnv home;
  const std::string home_dir = tmp.path + "/home";
  mkdir(home_dir.c_str(), 0755);
  tmp.put("home/.terminfo", "tavtest", mine.bytes());
  home.home = home_dir.c_str();
  EXPECT_EQ(load_terminfo("tavtest", home).colors, 123);

  // Whatever stands in the first directory's place that is no entry, the
  // search goes on to the next.
  const std::string bad = tmp.path + "/bad";
  mkdir(bad.c_str(), 0755);
  // Only the "t" directory is made, so every name in the cases must begin with t.
  mkdir((bad + "/t").c_str(), 0755);
  const std::string spoiled = mine.bytes();
  const struct {
    const char* what;
    std::string name;
    // Puts the unusable thing at path, and gets the intact bytes to spoil. The FIFO is there
    // because a plain open for reading would wait for a writer for ever, so the load must return
    // at all.
    void (*make)(const std::string& path, const std::string& spoiled);
  } cases[] = {
      {"cut short", "tavcut", [](const std::string& p, const std::string& s) {
         std::ofstream(p, std::ios::binary) << s.substr(0, s.size() / 2);
       }},
      {"bad magic", "tavmagic", [](const std::string& p, const std::string& s) {
         std::ofstream(p, std::ios::binary) << "\x1a\x02" << s.substr(2);
       }},
      {"empty", "tavempty", [](const std::string& p, const std::string&) { std::ofstream(p, std::ios::binary); }},
      {"a directory", "tavdir", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0755); }},
      {"a FIFO without writer", "tavfifo", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0644); }},
  };
  for (const auto& c : cases) {
    c.make(bad + "/t/" + c.name, spoiled);
    tmp.put("good", c.name, mine.bytes());
    const std::string dirs = bad + ":" + good;
    TermInfoEnv env;
    env.terminfo_dirs = dirs.c_str();
    EXPECT_EQ(load_terminfo(c.name.c_str(), env).colors, 123) << c.what;
    env.terminfo_dirs = bad.c_str();
    // Now bad is the only directory named, and the same name must not be found. This shows that
    // the 123 above came from moving on to good.
    env.terminfo = bad.c_str();
    EXPECT_FALSE(load_terminfo(c.name.c_str(), env).found) << c.what;
  }
}

TEST(TermInfo, ANameThatCouldLeaveTheDatabaseIsRefused) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  // An entry where TERM=a/b would find it, in DIR/a/a/b.
  const std::string dir = tmp.path + "/db";
  // Parents come first, as mkdir makes one level at a time.
  for (const std::string& d : {dir, dir + "/a", dir + "/a/a"}) mkdir(d.c_str(), 0755);
  std::ofstream(dir + "/a/a/b", std::ios::binary) << full_entry(false).bytes();
  TermInfoEnv env;
  env.terminfo = dir.c_str();
  for (const char* name : {"", ".", "..", "a/b", "../../a/a/b", "x/"}) {
    EXPECT_FALSE(terminfo_name_ok(name)) << name;
    // For "a/b" a good entry does exist at the path the name leads to, so not finding it can only
    // mean that the name itself was refused.
    EXPECT_FALSE(load_terminfo(name, env).found) << name;
  }
  EXPECT_FALSE(load_terminfo(nullptr, env).found);
  EXPECT_TRUE(terminfo_name_ok("xterm-256color"));
}

}  // namespace
}  // namespace tav::host
