// DOS file services: handles and the job file table, reading and writing,
// names and directories, the DOS view of attributes and times, find
// first/next, and critical errors with the handler's answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/host_file.h"
#include "platform/dos_memory.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

void put_file(const std::string& path, const std::string& content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  chmod(path.c_str(), mode);
}

bool host_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

mode_t host_mode(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

mode_t current_umask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}

uint8_t jft_byte(int handle) { return peek8(dos_get_psp(), static_cast<uint16_t>(0x18 + handle)); }

// Every name find first/next gives, in order; *first gets find first's result.
std::vector<std::string> find_all(const char* pattern, uint16_t mask, int* first = nullptr) {
  Dta dta{};
  std::vector<std::string> names;
  int r = dos_find_first(pattern, mask, &dta);
  if (first) *first = r;
  while (r == 0) {
    names.emplace_back(dta.name);
    r = dos_find_next(&dta);
  }
  if (!names.empty()) {
    EXPECT_EQ(r, kErrNoMoreFiles) << pattern;
  }
  return names;
}

// The entry find first gives for a name.
Dta find_one(const char* pattern, uint16_t mask = 0x16) {
  Dta dta{};
  EXPECT_EQ(dos_find_first(pattern, mask, &dta), 0) << pattern;
  return dta;
}

std::string read_all(int h) {
  std::string out;
  char buf[64];
  uint16_t got = 0;
  while (dos_read(h, buf, sizeof buf, &got) == 0 && got > 0) out.append(buf, got);
  return out;
}

// A critical error handler for the tests: records what it is shown and
// gives the scripted answers, the last one again when they run out.
struct HandlerScript {
  std::vector<int> answers{kCritFail};
  std::vector<CriticalError> seen;
  std::function<void()> on_call;
};
HandlerScript g_script;

int script_handler(const CriticalError& e) {
  g_script.seen.push_back(e);
  if (g_script.on_call) g_script.on_call();
  const size_t i = std::min(g_script.seen.size(), g_script.answers.size()) - 1;
  return g_script.answers[i];
}

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = HandlerScript{};
    c = sim.drive_dir('C');
    d = sim.drive_dir('D');
    a = sim.drive_dir('A') + "/disk";   // a floppy drive with no disk in it
    sim.config.drives.push_back({'D', d});
    sim.config.drives.push_back({'A', a});
    sim.power_on();
  }
  // Creates a DOS file with content and closes it.
  void make(const char* path, const std::string& content, uint16_t attrs = 0) {
    int h = -1;
    ASSERT_EQ(dos_create(path, attrs, &h), 0) << path;
    uint16_t n = 0;
    ASSERT_EQ(dos_write(h, content.data(), static_cast<uint16_t>(content.size()), &n), 0);
    ASSERT_EQ(n, content.size());
    ASSERT_EQ(dos_close(h), 0);
  }
  sim::SimMachine sim;
  std::string c, d, a;
};

TEST_F(DosFileTest, CreateWriteSeekReadRoundTrip) {
  int h = -1;
  ASSERT_EQ(dos_create("c:\\data.bin", 0, &h), 0);
  const std::string bytes("\x00\x1A\xFF\r\nTAVELLO\x00", 13);
  uint16_t n = 0;
  ASSERT_EQ(dos_write(h, bytes.data(), static_cast<uint16_t>(bytes.size()), &n), 0);
  EXPECT_EQ(n, bytes.size());
  uint32_t pos = 99;
  ASSERT_EQ(dos_seek(h, 0, kSeekSet, &pos), 0);
  EXPECT_EQ(pos, 0u);
  char buf[32] = {};
  ASSERT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), bytes);
  EXPECT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0);   // at the end: no error, no bytes

  ASSERT_EQ(dos_seek(h, -3, kSeekEnd, &pos), 0);
  EXPECT_EQ(pos, 10u);
  ASSERT_EQ(dos_read(h, buf, 2, &n), 0);
  EXPECT_EQ(std::string(buf, n), "LO");
  ASSERT_EQ(dos_seek(h, 4, kSeekCur, &pos), 0);   // beyond the end: the gap is zeros
  EXPECT_EQ(pos, 16u);
  ASSERT_EQ(dos_write(h, "!", 1, &n), 0);
  EXPECT_EQ(file_bytes(c + "/DATA.BIN"), bytes + std::string(3, '\0') + "!");

  ASSERT_EQ(dos_seek(h, 5, kSeekSet, &pos), 0);
  ASSERT_EQ(dos_write(h, nullptr, 0, &n), 0);   // count 0 sets the end here
  EXPECT_EQ(file_bytes(c + "/DATA.BIN"), bytes.substr(0, 5));
  EXPECT_EQ(dos_seek(h, 0, 3, &pos), kErrInvalidFunction);

  ASSERT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_close(h), kErrInvalidHandle);
  EXPECT_EQ(dos_read(h, buf, 1, &n), kErrInvalidHandle);

  // Creating again empties it.
  make("C:\\DATA.BIN", "xy");
  EXPECT_EQ(file_bytes(c + "/DATA.BIN"), "xy");
}

// Small reads are served from what a handle read ahead; whatever changes
// the file must show in the next read all the same.
TEST_F(DosFileTest, SmallReadsSeeEveryChangeToTheFile) {
  // A file longer than any read-ahead, read in odd pieces, comes out whole.
  std::string big;
  for (int i = 0; big.size() < 70000; ++i) big += std::to_string(i) + ",";
  put_file(c + "/BIG.TXT", big);
  int h = -1;
  ASSERT_EQ(dos_open("C:\\BIG.TXT", kOpenRead, &h), 0);
  std::string back;
  char buf[7000];
  uint16_t n = 0;
  for (uint16_t piece = 1; dos_read(h, buf, piece, &n) == 0 && n > 0; piece = static_cast<uint16_t>(piece * 3 % 6997 + 1))
    back.append(buf, n);
  EXPECT_EQ(back, big);
  uint32_t pos = 0;
  ASSERT_EQ(dos_seek(h, 100, kSeekSet, &pos), 0);
  ASSERT_EQ(dos_read(h, buf, 5, &n), 0);
  EXPECT_EQ(std::string(buf, n), big.substr(100, 5));
  dos_close(h);

  struct Case {
    const char* what;
    std::function<void(int reader)> change;
    std::string expect;   // the reader's next four bytes from position 2
  };
  const std::vector<Case> cases = {
      {"a write through another handle",
       [](int) {
         int w = -1;
         uint16_t k = 0;
         uint32_t p = 0;
         ASSERT_EQ(dos_open("C:\\F.TXT", kOpenWrite, &w), 0);
         dos_seek(w, 3, kSeekSet, &p);
         dos_write(w, "XY", 2, &k);
         dos_close(w);
       },
       "cXYf"},
      {"a write through the same handle",
       [](int r) {
         uint16_t k = 0;
         uint32_t p = 0;
         dos_seek(r, 4, kSeekSet, &p);
         dos_write(r, "!", 1, &k);
         dos_seek(r, 2, kSeekSet, &p);
       },
       "cd!f"},
      {"the end set through another handle",
       [](int) {
         int w = -1;
         uint16_t k = 0;
         uint32_t p = 0;
         ASSERT_EQ(dos_open("C:\\F.TXT", kOpenReadWrite, &w), 0);
         dos_seek(w, 4, kSeekSet, &p);
         dos_write(w, nullptr, 0, &k);
         dos_close(w);
       },
       "cd"},
      {"the file made again",
       [](int) {
         int w = -1;
         uint16_t k = 0;
         ASSERT_EQ(dos_create("C:\\F.TXT", 0, &w), 0);
         dos_write(w, "0123456", 7, &k);
         dos_close(w);
       },
       "2345"},
      {"the host changing it, then a seek",
       [this](int r) {
         std::fstream(c + "/F.TXT", std::ios::in | std::ios::out | std::ios::binary).write("ABCDEF", 6);
         uint32_t p = 0;
         dos_seek(r, 0, kSeekSet, &p);
         dos_seek(r, 2, kSeekSet, &p);
       },
       "CDEF"},
  };
  for (const Case& k : cases) {
    put_file(c + "/F.TXT", "abcdefgh");
    int r = -1;
    ASSERT_EQ(dos_open("C:\\F.TXT", kOpenReadWrite, &r), 0);
    ASSERT_EQ(dos_read(r, buf, 2, &n), 0);
    EXPECT_EQ(std::string(buf, n), "ab");
    k.change(r);
    ASSERT_EQ(dos_read(r, buf, 4, &n), 0) << k.what;
    EXPECT_EQ(std::string(buf, n), k.expect) << k.what;
    dos_close(r);
  }
}

TEST_F(DosFileTest, OpenModesAndReadOnlyFiles) {
  put_file(c + "/plain.txt", "abc");
  put_file(c + "/locked.txt", "abc", 0444);
  mkdir((c + "/dir").c_str(), 0755);
  const struct {
    const char* path;
    uint8_t mode;
    int open, read, write;
  } cases[] = {
      {"PLAIN.TXT", kOpenRead, 0, 0, kErrAccessDenied},
      {"PLAIN.TXT", kOpenWrite, 0, kErrAccessDenied, 0},
      {"PLAIN.TXT", kOpenReadWrite | 0x40 /* sharing: deny none */, 0, 0, 0},
      {"LOCKED.TXT", kOpenRead, 0, 0, kErrAccessDenied},
      {"LOCKED.TXT", kOpenWrite, kErrAccessDenied, 0, 0},
      {"LOCKED.TXT", kOpenReadWrite, kErrAccessDenied, 0, 0},
      {"PLAIN.TXT", 3, kErrInvalidAccess, 0, 0},
      {"MISSING.TXT", kOpenRead, kErrFileNotFound, 0, 0},
      {"NODIR\\PLAIN.TXT", kOpenRead, kErrPathNotFound, 0, 0},
      {"DIR", kOpenRead, kErrAccessDenied, 0, 0},
      {"Q:\\PLAIN.TXT", kOpenRead, kErrPathNotFound, 0, 0},
  };
  for (const auto& t : cases) {
    int h = -1;
    ASSERT_EQ(dos_open(t.path, t.mode, &h), t.open) << t.path << " mode " << int(t.mode);
    if (t.open) continue;
    char buf[4];
    uint16_t n = 0;
    EXPECT_EQ(dos_read(h, buf, 3, &n), t.read) << t.path << " mode " << int(t.mode);
    EXPECT_EQ(dos_write(h, "x", 1, &n), t.write) << t.path << " mode " << int(t.mode);
    dos_close(h);
  }
  int h = -1;
  EXPECT_EQ(dos_create("LOCKED.TXT", 0, &h), kErrAccessDenied);
  EXPECT_EQ(dos_create("DIR", 0, &h), kErrAccessDenied);
  EXPECT_EQ(dos_create("NEW.TXT", kAttrDirectory, &h), kErrAccessDenied);
  EXPECT_EQ(dos_create("NO?.TXT", 0, &h), kErrPathNotFound);
  EXPECT_EQ(file_bytes(c + "/locked.txt"), "abc");

  // Created read-only: this handle still writes, as on DOS; the next open
  // for writing is refused.
  make("RONEW.TXT", "data", kAttrReadOnly);
  EXPECT_EQ(file_bytes(c + "/RONEW.TXT"), "data");
  EXPECT_EQ(dos_open("RONEW.TXT", kOpenWrite, &h), kErrAccessDenied);
}

TEST_F(DosFileTest, HandlesComeFromThePspJobFileTable) {
  // The standard handles: CON three times, AUX, PRN.
  const uint8_t standard[5] = {1, 1, 1, 0, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(jft_byte(i), standard[i]);
  EXPECT_EQ(jft_byte(5), 0xFF);

  int h = -1, h2 = -1, dup = -1;
  ASSERT_EQ(dos_create("ONE.TXT", 0, &h), 0);
  EXPECT_EQ(h, 5);
  ASSERT_EQ(dos_create("TWO.TXT", 0, &h2), 0);
  EXPECT_EQ(h2, 6);
  EXPECT_NE(jft_byte(5), 0xFF);
  EXPECT_NE(jft_byte(6), jft_byte(5));
  ASSERT_EQ(dos_dup(h, &dup), 0);
  EXPECT_EQ(jft_byte(dup), jft_byte(h));

  // A duplicate shares the position and keeps the file open.
  uint16_t n = 0;
  uint32_t pos = 0;
  ASSERT_EQ(dos_write(h, "abc", 3, &n), 0);
  ASSERT_EQ(dos_seek(dup, 0, kSeekCur, &pos), 0);
  EXPECT_EQ(pos, 3u);
  ASSERT_EQ(dos_close(h), 0);
  EXPECT_EQ(jft_byte(5), 0xFF);
  ASSERT_EQ(dos_seek(dup, 0, kSeekSet, &pos), 0);
  EXPECT_EQ(read_all(dup), "abc");
  ASSERT_EQ(dos_close(dup), 0);

  // Fill the table: error 4 when all 20 are taken, a free one after a close.
  std::vector<int> open;
  int r = 0;
  for (;;) {
    r = dos_open("TWO.TXT", kOpenRead, &h);
    if (r) break;
    open.push_back(h);
  }
  EXPECT_EQ(r, kErrTooManyOpen);
  for (int i = 0; i < 20; ++i) EXPECT_NE(jft_byte(i), 0xFF) << i;
  EXPECT_EQ(dos_dup(h2, &dup), kErrTooManyOpen);
  ASSERT_EQ(dos_close(open.back()), 0);
  EXPECT_EQ(dos_open("NUL", kOpenWrite, &h), 0);
  EXPECT_EQ(h, open.back());

  // A closed standard handle is the first to be given again.
  ASSERT_EQ(dos_close(h), 0);
  ASSERT_EQ(dos_close(0), 0);
  ASSERT_EQ(dos_open("TWO.TXT", kOpenRead, &h), 0);
  EXPECT_EQ(h, 0);
}

TEST_F(DosFileTest, StandardHandlesAreTheConsole) {
  uint16_t n = 0;
  ASSERT_EQ(dos_write(kStdOut, "out ", 4, &n), 0);
  ASSERT_EQ(dos_write(kStdErr, "err", 3, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(sim.console_output(), "out err");
  ASSERT_EQ(dos_write(kStdPrn, "lost", 4, &n), 0);
  EXPECT_EQ(n, 4);

  sim.keys("ab\bc\r");
  char buf[8];
  ASSERT_EQ(dos_read(kStdIn, buf, 2, &n), 0);   // the line comes in parts as asked
  EXPECT_EQ(std::string(buf, n), "ac");
  ASSERT_EQ(dos_read(kStdIn, buf, 8, &n), 0);
  EXPECT_EQ(std::string(buf, n), "\r\n");
  EXPECT_EQ(sim.console_output(), "out errab\b \bc\r\n");
}

TEST_F(DosFileTest, DeleteAndRename) {
  mkdir((c + "/sub").c_str(), 0755);
  mkdir((c + "/sub/inner").c_str(), 0755);
  put_file(c + "/a.txt", "A");
  put_file(c + "/b.txt", "B");
  put_file(c + "/ro.txt", "R", 0444);
  put_file(d + "/x.txt", "X");
  const struct {
    const char* from;
    const char* to;
    int result;
  } renames[] = {
      {"C:\\A.TXT", "C:\\A2.TXT", 0},
      {"C:\\A2.TXT", "c:\\SUB\\moved.txt", 0},   // moves within the drive
      {"C:\\SUB\\MOVED.TXT", "D:\\MOVED.TXT", kErrNotSameDevice},
      {"C:\\B.TXT", "C:\\RO.TXT", kErrAccessDenied},   // onto an existing name
      {"C:\\B.TXT", "C:\\b.txt", kErrAccessDenied},    // onto itself
      {"C:\\MISSING.TXT", "C:\\NEW.TXT", kErrFileNotFound},
      {"C:\\B.TXT", "C:\\NODIR\\B.TXT", kErrPathNotFound},
      {"C:\\B?.TXT", "C:\\C.TXT", kErrFileNotFound},
      {"C:\\RO.TXT", "C:\\RO2.TXT", 0},                // read-only files may be renamed
      {"C:\\SUB\\INNER", "C:\\SUB\\OUTER", 0},         // a directory, in place
      {"C:\\SUB\\OUTER", "C:\\OUTER", kErrAccessDenied},   // but not moved
      {"C:\\B.TXT", "C:\\AUX.TXT", kErrAccessDenied},   // a device's name is no file's
  };
  for (const auto& t : renames) EXPECT_EQ(dos_rename(t.from, t.to), t.result) << t.from << " -> " << t.to;
  EXPECT_EQ(file_bytes(c + "/sub/MOVED.TXT"), "A");
  EXPECT_FALSE(host_exists(c + "/a.txt"));
  EXPECT_EQ(file_bytes(c + "/RO2.TXT"), "R");
  EXPECT_TRUE(host_exists(c + "/sub/OUTER"));

  EXPECT_EQ(dos_delete("C:\\B.TXT"), 0);
  EXPECT_FALSE(host_exists(c + "/b.txt"));
  EXPECT_EQ(dos_delete("C:\\B.TXT"), kErrFileNotFound);
  EXPECT_EQ(dos_delete("C:\\NODIR\\B.TXT"), kErrPathNotFound);
  EXPECT_EQ(dos_delete("C:\\RO2.TXT"), kErrAccessDenied);
  EXPECT_EQ(dos_delete("C:\\SUB"), kErrAccessDenied);
  EXPECT_EQ(dos_delete("D:\\*.TXT"), kErrFileNotFound);
  EXPECT_TRUE(host_exists(d + "/x.txt"));
}

TEST_F(DosFileTest, BackupRotationKeepsTheNames) {
  // The configuration came from elsewhere with a lower-case host name.
  put_file(c + "/tavello5.cnf", "old");
  const auto save = [this](const std::string& content) {
    dos_delete("TAVELLO5.BAK");
    ASSERT_EQ(dos_rename("TAVELLO5.CNF", "TAVELLO5.BAK"), 0);
    make("TAVELLO5.CNF", content, kCreatePrivate);
  };
  save("new");
  save("newer");
  EXPECT_EQ(find_all("TAVELLO5.*", 0), (std::vector<std::string>{"TAVELLO5.BAK", "TAVELLO5.CNF"}));
  int h = -1;
  ASSERT_EQ(dos_open("TAVELLO5.CNF", kOpenRead, &h), 0);
  EXPECT_EQ(read_all(h), "newer");
  dos_close(h);
  ASSERT_EQ(dos_open("TAVELLO5.BAK", kOpenRead, &h), 0);
  EXPECT_EQ(read_all(h), "new");
  dos_close(h);
}

TEST_F(DosFileTest, AttributesShowTheHostFile) {
  mkdir((c + "/sub").c_str(), 0755);
  mkdir((c + "/locked").c_str(), 0555);
  mkdir((c + "/.config").c_str(), 0755);
  put_file(c + "/plain.txt", "x");
  put_file(c + "/ro.txt", "x", 0444);
  put_file(c + "/.profile", "x");
  mkfifo((c + "/pipe").c_str(), 0644);
  const struct {
    const char* name;
    uint16_t attr;
  } cases[] = {
      {"SUB", kAttrDirectory},
      {"LOCKED", kAttrDirectory},   // never read-only
      {"COB6E0~1", kAttrDirectory | kAttrHidden},
      {"PLAIN.TXT", kAttrArchive},
      {"RO.TXT", kAttrArchive | kAttrReadOnly},
      {"PR6839~1", kAttrArchive | kAttrHidden},
      {"PIPE", kAttrSystem},
  };
  for (const auto& t : cases) {
    uint16_t attr = 0xFFFF;
    ASSERT_EQ(dos_get_attr(t.name, &attr), 0) << t.name;
    EXPECT_EQ(attr, t.attr) << t.name;
    EXPECT_EQ(find_one(t.name).attr, t.attr) << t.name;
  }
  uint16_t attr = 0;
  EXPECT_EQ(dos_get_attr("C:\\", &attr), 0);
  EXPECT_EQ(attr, kAttrDirectory);
  EXPECT_EQ(dos_get_attr("GONE.TXT", &attr), kErrFileNotFound);
  EXPECT_EQ(dos_get_attr("GONE\\X.TXT", &attr), kErrPathNotFound);

  // Read-only set takes the write bits away on the host; cleared gives
  // them back as the umask lets.
  ASSERT_EQ(dos_set_attr("PLAIN.TXT", kAttrReadOnly | kAttrArchive), 0);
  EXPECT_EQ(host_mode(c + "/plain.txt"), 0444u);
  int h = -1;
  EXPECT_EQ(dos_open("PLAIN.TXT", kOpenWrite, &h), kErrAccessDenied);
  ASSERT_EQ(dos_set_attr("PLAIN.TXT", kAttrArchive), 0);
  EXPECT_EQ(host_mode(c + "/plain.txt"), 0444u | (0222 & ~current_umask()));
  EXPECT_EQ(dos_set_attr("PLAIN.TXT", kAttrDirectory), kErrAccessDenied);
  EXPECT_EQ(dos_set_attr("PLAIN.TXT", kAttrVolume), kErrAccessDenied);
  EXPECT_EQ(dos_set_attr("SUB", kAttrReadOnly), 0);
  EXPECT_EQ(host_mode(c + "/sub"), 0755u);
}

TEST_F(DosFileTest, FindMasksAndTheDotEntries) {
  const std::string dir = c + "/work";
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/SUBDIR").c_str(), 0755);
  put_file(dir + "/file.txt", "x");
  put_file(dir + "/RO.TXT", "x", 0444);
  put_file(dir + "/.hidden", "x");
  mkfifo((dir + "/pipe").c_str(), 0644);
  using Names = std::vector<std::string>;
  // Host byte order after "." and "..": .hidden, RO.TXT, SUBDIR, file.txt, pipe.
  const struct {
    uint16_t mask;
    Names names;
  } cases[] = {
      {0x00, {"RO.TXT", "FILE.TXT"}},
      {kAttrReadOnly | kAttrArchive, {"RO.TXT", "FILE.TXT"}},   // not a filter
      {kAttrHidden, {"HIB6C2~1", "RO.TXT", "FILE.TXT"}},
      {kAttrSystem, {"RO.TXT", "FILE.TXT", "PIPE"}},
      {kAttrDirectory, {".", "..", "RO.TXT", "SUBDIR", "FILE.TXT"}},
      {0x16, {".", "..", "HIB6C2~1", "RO.TXT", "SUBDIR", "FILE.TXT", "PIPE"}},
      {0x37, {".", "..", "HIB6C2~1", "RO.TXT", "SUBDIR", "FILE.TXT", "PIPE"}},
      {kAttrVolume, {}},   // no labels on the host
  };
  for (const auto& t : cases) {
    int first = -1;
    EXPECT_EQ(find_all("C:\\WORK\\*.*", t.mask, &first), t.names) << "mask " << t.mask;
    EXPECT_EQ(first, t.names.empty() ? kErrFileNotFound : 0) << "mask " << t.mask;
  }
  // A root has no "." or "..".
  EXPECT_EQ(find_all("C:\\*.*", kAttrDirectory), (Names{"WORK"}));
  EXPECT_EQ(find_all("D:\\*.*", 0x16), Names{});

  Dta dta = find_one("C:\\WORK\\*.TXT", 0);
  EXPECT_STREQ(dta.name, "RO.TXT");
  EXPECT_EQ(dta.attr, kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(dta_size(dta), 1u);
  ASSERT_EQ(dos_find_next(&dta), 0);
  EXPECT_STREQ(dta.name, "FILE.TXT");
  EXPECT_EQ(dos_find_next(&dta), kErrNoMoreFiles);
  EXPECT_EQ(dos_find_next(&dta), kErrNoMoreFiles);

  int first = 0;
  find_all("C:\\WORK\\NONE.*", 0x16, &first);
  EXPECT_EQ(first, kErrFileNotFound);
  find_all("C:\\NODIR\\*.*", 0x16, &first);
  EXPECT_EQ(first, kErrPathNotFound);
  find_all("C:\\WORK\\FILE.TXT\\*.*", 0x16, &first);
  EXPECT_EQ(first, kErrPathNotFound);
}

TEST_F(DosFileTest, FindUsesTheCurrentDtaAndItsDirectory) {
  put_file(c + "/one.txt", "1");
  put_file(c + "/two.txt", "22");
  // The default DTA is at PSP:80h.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(dos_get_dta()), far_ptr(dos_get_psp(), 0x80));
  Dta mine{};
  dos_set_dta(&mine);
  EXPECT_EQ(dos_get_dta(), &mine);
  ASSERT_EQ(dos_find_first("*.TXT", 0), 0);
  EXPECT_STREQ(mine.name, "ONE.TXT");
  // A second search does not disturb the first.
  Dta other{};
  ASSERT_EQ(dos_find_first("TWO.TXT", 0, &other), 0);
  ASSERT_EQ(dos_find_next(), 0);
  EXPECT_STREQ(mine.name, "TWO.TXT");
  EXPECT_EQ(dta_size(mine), 2u);
  EXPECT_EQ(dos_find_next(&other), kErrNoMoreFiles);
}

TEST_F(DosFileTest, WildcardsMatchAsDosMatches83Names) {
  for (const char* n : {"TAVELLO5.OPT", "TAVELLO5.CNF", "TA.OPT", "TABC.OPT", "README", "READ.ME", "SETUP.EXE", "X"})
    put_file(c + "/" + n, "x");
  put_file(c + "/tool", "#!/bin/sh\n", 0755);   // a host program shows as .EXE
  using Names = std::vector<std::string>;
  const struct {
    const char* pattern;
    Names names;
  } cases[] = {
      {"*.*", {"FOO", "READ.ME", "README", "SETUP.EXE", "TA.OPT", "TABC.OPT", "TAVELLO5.CNF", "TAVELLO5.OPT", "TOOL.EXE", "X"}},
      {"*", {"FOO", "README", "X"}},
      {"*.", {"FOO", "README", "X"}},
      {"*.EXE", {"SETUP.EXE", "TOOL.EXE"}},
      {"TA????.OPT", {"TA.OPT", "TABC.OPT"}},
      {"TA*.OPT", {"TA.OPT", "TABC.OPT", "TAVELLO5.OPT"}},
      {"TA*X.OPT", {"TA.OPT", "TABC.OPT", "TAVELLO5.OPT"}},   // after '*' nothing counts
      {"?", {"X"}},
      {"READ*", {"README"}},
      {"READ*.*", {"READ.ME", "README"}},
      {"*.?", {"FOO", "README", "X"}},
      {"*.O*", {"TA.OPT", "TABC.OPT", "TAVELLO5.OPT"}},
      {"tavello5.*", {"TAVELLO5.CNF", "TAVELLO5.OPT"}},
      {"TAVELLO5LONGER.OPTIONS", {"TAVELLO5.OPT"}},   // parts cut to 8.3
      {"NOPE.*", {}},
      // A name without wildcards is the one entry that shows as it.
      {"TOOL.EXE", {"TOOL.EXE"}},
      {"tool.exe", {"TOOL.EXE"}},
      {"TOOL", {}},   // the host's "tool" shows only as TOOL.EXE
      {"README", {"README"}},
      {"X.", {"X"}},
      {"NOPE.TXT", {}},
      // An alias leads to its file, but the file shows under its own name.
      {"FO1A09~1", {}},
      {"FOO", {"FOO"}},
  };
  put_file(c + "/Foo", "x");
  for (const auto& t : cases) {
    Names found = find_all(t.pattern, 0);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, t.names) << t.pattern;
  }
  int h = -1;
  ASSERT_EQ(dos_open("TOOL.EXE", kOpenRead, &h), 0);
  EXPECT_EQ(read_all(h), "#!/bin/sh\n");
  EXPECT_EQ(dos_close(h), 0);
  ASSERT_EQ(dos_open("FO1A09~1", kOpenRead, &h), 0);   // the alias still names Foo
  EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosFileTest, FileTimesAreDosWordsOfTheLocalMtime) {
  const uint16_t date = (2024 - 1980) << 9 | 2 << 5 | 29;
  const uint16_t time = 13 << 11 | 45 << 5 | 58 / 2;
  int h = -1;
  ASSERT_EQ(dos_create("STAMP.TXT", 0, &h), 0);
  uint16_t n = 0;
  ASSERT_EQ(dos_write(h, "x", 1, &n), 0);
  ASSERT_EQ(dos_set_ftime(h, time, date), 0);
  ASSERT_EQ(dos_close(h), 0);

  ASSERT_EQ(dos_open("STAMP.TXT", kOpenRead, &h), 0);
  uint16_t t = 0, dt = 0;
  ASSERT_EQ(dos_get_ftime(h, &t, &dt), 0);
  EXPECT_EQ(t, time);
  EXPECT_EQ(dt, date);
  dos_close(h);
  const Dta dta = find_one("STAMP.TXT");
  EXPECT_EQ(dta_time(dta), time);
  EXPECT_EQ(dta_date(dta), date);

  struct tm tm {};
  tm.tm_year = 124;
  tm.tm_mon = 1;
  tm.tm_mday = 29;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 58;
  tm.tm_isdst = -1;
  struct stat st;
  stat((c + "/STAMP.TXT").c_str(), &st);
  EXPECT_EQ(st.st_mtime, mktime(&tm));

  // A host time before 1980 shows as the first day DOS knows.
  put_file(c + "/old.txt", "x");
  const struct timeval tv[2] = {{0, 0}, {86400 * 365, 0}};
  utimes((c + "/old.txt").c_str(), tv);
  const Dta old = find_one("OLD.TXT");
  EXPECT_EQ(dta_date(old), 1 << 5 | 1);
  EXPECT_EQ(dta_time(old), 0);
  EXPECT_EQ(dos_get_ftime(99, &t, &dt), kErrInvalidHandle);
}

// A device's time stamp is the clock's, in the words DOS dates have: up to
// 2107, and the last moment they hold after it, never a year wrapped round.
TEST_F(DosFileTest, ADevicesTimeIsTheClocksAsFarAsDosDatesGo) {
  struct Case {
    int year, month, day, hour, minute, second;
    uint16_t time, date;
  };
  const uint16_t last_time = 23 << 11 | 59 << 5 | 29, last_date = 127 << 9 | 12 << 5 | 31;
  const Case cases[] = {
      {2038, 1, 19, 3, 14, 8, 3 << 11 | 14 << 5 | 4, 58 << 9 | 1 << 5 | 19},
      {2107, 12, 31, 23, 59, 59, last_time, last_date},
      {2108, 1, 1, 0, 0, 0, last_time, last_date},
      {2200, 6, 15, 12, 0, 0, last_time, last_date},
      {9999, 12, 31, 23, 59, 59, last_time, last_date},
      {1979, 12, 31, 23, 59, 59, 0, 1 << 5 | 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.year);
    sim.set_time(k.year, k.month, k.day, k.hour, k.minute, k.second);
    uint16_t t = 0, dt = 0;
    ASSERT_EQ(dos_get_ftime(0, &t, &dt), 0);   // standard input, the console
    EXPECT_EQ(t, k.time);
    EXPECT_EQ(dt, k.date);
  }
}

TEST_F(DosFileTest, MakeAndRemoveDirectories) {
  EXPECT_EQ(dos_mkdir("C:\\NEWDIR"), 0);
  struct stat st;
  ASSERT_EQ(stat((c + "/NEWDIR").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  const struct {
    const char* path;
    int result;
  } mkdirs[] = {
      {"C:\\newdir", kErrAccessDenied},   // exists
      {"C:\\NODIR\\SUB", kErrPathNotFound},
      {"C:\\A+B", kErrPathNotFound},     // not a DOS name
      {"C:\\LONGDIRNAME.EXTRA", 0},     // cut to LONGDIRN.EXT
      {"C:\\NEWDIR\\INNER", 0},
      {"C:\\", kErrAccessDenied},
      {"C:\\CON", kErrAccessDenied},      // a device's name is no directory's
      {"C:\\NUL.DIR", kErrAccessDenied},
  };
  for (const auto& t : mkdirs) EXPECT_EQ(dos_mkdir(t.path), t.result) << t.path;
  EXPECT_TRUE(host_exists(c + "/LONGDIRN.EXT"));
  EXPECT_FALSE(host_exists(c + "/CON"));

  EXPECT_EQ(dos_rmdir("C:\\NEWDIR"), kErrAccessDenied);   // not empty
  ASSERT_EQ(dos_chdir("C:\\NEWDIR\\INNER"), 0);
  EXPECT_EQ(dos_rmdir("C:\\NEWDIR\\INNER"), kErrCurrentDirectory);
  EXPECT_EQ(dos_rmdir("."), kErrCurrentDirectory);
  EXPECT_EQ(dos_rmdir("C:\\"), kErrAccessDenied);
  ASSERT_EQ(dos_chdir("\\"), 0);
  EXPECT_EQ(dos_rmdir("\\"), kErrCurrentDirectory);
  EXPECT_EQ(dos_rmdir("C:\\NEWDIR\\INNER"), 0);
  EXPECT_EQ(dos_rmdir("C:\\NEWDIR"), 0);
  EXPECT_FALSE(host_exists(c + "/NEWDIR"));
  EXPECT_EQ(dos_rmdir("C:\\NEWDIR"), kErrPathNotFound);
  put_file(c + "/file", "x");
  EXPECT_EQ(dos_rmdir("C:\\FILE"), kErrPathNotFound);
  EXPECT_EQ(dos_rmdir("D:\\"), kErrCurrentDirectory);   // its root is D:'s current directory
}

TEST_F(DosFileTest, FilesHoldingPasswordsAreTheUsersAlone) {
  make("TAVELLO5.CNF", "secret", kCreatePrivate);
  EXPECT_EQ(host_mode(c + "/TAVELLO5.CNF"), 0600u);
  make("MAIN.OPT", "menu");
  EXPECT_EQ(host_mode(c + "/MAIN.OPT"), 0666u & ~current_umask());
  // An existing menu file written again privately loses the others' bits.
  chmod((c + "/MAIN.OPT").c_str(), 0644);
  make("MAIN.OPT", "menu with password", kCreatePrivate);
  EXPECT_EQ(host_mode(c + "/MAIN.OPT"), 0600u);
  // An open file tells whether it is kept from other users, so that a
  // copy can be made so too.
  for (const auto& [mode, alone] : {std::pair{0600u, true}, {0640u, true}, {0604u, false}, {0400u, true}}) {
    SCOPED_TRACE(mode);
    chmod((c + "/MAIN.OPT").c_str(), mode);
    int h = -1;
    ASSERT_EQ(dos_open("C:\\MAIN.OPT", kOpenRead, &h), 0);
    EXPECT_EQ(dos_file_private(h), alone);
    dos_close(h);
  }
  EXPECT_FALSE(dos_file_private(99));
}

TEST_F(DosFileTest, FreeSpaceAndDrives) {
  DiskFree f;
  ASSERT_EQ(dos_get_free_space(3, &f), 0);
  EXPECT_EQ(f.bytes_per_sector, 512);
  EXPECT_TRUE(f.sectors_per_cluster >= 1 && f.sectors_per_cluster <= 64 &&
              (f.sectors_per_cluster & (f.sectors_per_cluster - 1)) == 0);
  EXPECT_GT(f.total_clusters, 0);
  EXPECT_LE(f.free_clusters, f.total_clusters);
  EXPECT_EQ(dos_get_free_space(0, &f), 0);   // the current drive
  EXPECT_EQ(dos_get_free_space(5, &f), kErrInvalidDrive);
  EXPECT_EQ(dos_get_free_space(1, &f), kErrNotReady);

  EXPECT_TRUE(dos_drive_exists(0));   // A: is there, though not ready
  EXPECT_TRUE(dos_drive_exists(2));
  EXPECT_FALSE(dos_drive_exists(1));
}

TEST_F(DosFileTest, ChildGetsTheInheritableHandles) {
  put_file(c + "/shared.txt", "shared");
  int shared = -1, own = -1;
  ASSERT_EQ(dos_open("SHARED.TXT", kOpenRead, &shared), 0);
  ASSERT_EQ(dos_open("SHARED.TXT", kOpenRead | kOpenNoInherit, &own), 0);
  const uint16_t parent = dos_get_psp();
  uint16_t child = 0, largest = 0;
  ASSERT_EQ(dos_alloc(kPspParagraphs, &child, &largest), 0);
  dos_build_psp(child, static_cast<uint16_t>(child + kPspParagraphs), parent, 0, "");
  dos_files_inherit(parent, child);
  EXPECT_EQ(peek8(child, static_cast<uint16_t>(0x18 + shared)), jft_byte(shared));
  EXPECT_EQ(peek8(child, static_cast<uint16_t>(0x18 + own)), 0xFF);
  EXPECT_EQ(peek8(child, 0x18 + kStdOut), 1);

  // The parent's close leaves the child's handle open, and the child's
  // end closes it.
  ASSERT_EQ(dos_close(shared), 0);
  dos_set_psp(child);
  EXPECT_EQ(read_all(shared), "shared");
  dos_files_close_all(child);
  EXPECT_EQ(peek8(child, static_cast<uint16_t>(0x18 + shared)), 0xFF);
  uint16_t n = 0;
  char buf[4];
  EXPECT_EQ(dos_read(shared, buf, 4, &n), kErrInvalidHandle);
  dos_set_psp(parent);
}

// A full disk takes what it has room for and reports the shorter count,
// without an error; the other drives write on.
TEST_F(DosFileTest, AFullDiskWritesShort) {
  sim.disk_full_after('C', 10);
  int h = -1, hd = -1;
  ASSERT_EQ(dos_create("C:\\FULL.BIN", 0, &h), 0);
  ASSERT_EQ(dos_create("D:\\ROOM.BIN", 0, &hd), 0);
  uint16_t n = 0;
  EXPECT_EQ(dos_write(h, "123456", 6, &n), 0);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(dos_write(h, "abcdefgh", 8, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(dos_write(h, "x", 1, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dos_write(hd, "abcdefgh", 8, &n), 0);
  EXPECT_EQ(n, 8);
  dos_close(h);
  dos_close(hd);
  EXPECT_EQ(file_bytes(c + "/FULL.BIN"), "123456abcd");
  sim.disk_full_after('C', -1);
}

TEST_F(DosFileTest, MissingDiskIsNotReadyAndRetryFindsItInserted) {
  dos_set_critical_handler(script_handler);
  const FarAddr v = dos_get_vector(0x24);
  EXPECT_NE(peek8(v.seg, v.off), 0xCF);   // the program's handler, not the bare return
  EXPECT_EQ(dos_get_critical_handler(), &script_handler);

  g_script.answers = {kCritRetry};
  g_script.on_call = [this] {
    mkdir(a.c_str(), 0755);
    put_file(a + "/setup.dat", "disk 1");
  };
  int h = -1;
  ASSERT_EQ(dos_open("A:\\SETUP.DAT", kOpenRead, &h), 0);
  EXPECT_EQ(read_all(h), "disk 1");
  ASSERT_EQ(g_script.seen.size(), 1u);
  const CriticalError& e = g_script.seen[0];
  EXPECT_EQ(e.drive, 0);
  EXPECT_EQ(e.kind, CriticalKind::NotReady);
  EXPECT_FALSE(e.write);
  EXPECT_EQ(e.allowed, kCritAllowRetry | kCritAllowFail);
  EXPECT_EQ(critical_ah(e), kCritAllowRetry | kCritAllowFail | kCritAreaDirectory << 1);

  // Without a handler the call gives the error; no prompt anywhere.
  dos_set_critical_handler(nullptr);
  EXPECT_EQ(dos_get_critical_handler(), nullptr);
  unlink((a + "/setup.dat").c_str());
  rmdir(a.c_str());
  EXPECT_EQ(dos_find_first("A:\\*.*", 0x16), kErrNotReady);
  EXPECT_EQ(dos_mkdir("A:\\DIR"), kErrNotReady);
  EXPECT_EQ(g_script.seen.size(), 1u);
  EXPECT_EQ(sim.console_output(), "");
}

TEST_F(DosFileTest, AnswersToCriticalErrors) {
  put_file(c + "/data.txt", "0123456789");
  struct Case {
    const char* what;
    CriticalKind kind;
    int answer;   // kCritNoHandler: none installed
    std::function<int()> call;
    int result;
  };
  int h = -1;
  uint16_t n = 0;
  char buf[16];
  const auto open_read = [&] { return dos_open("DATA.TXT", kOpenRead, &h); };
  const auto create = [&] { return dos_create("NEW.TXT", 0, &h); };
  const auto write2 = [&] { return dos_write(h, "AB", 2, &n); };
  const auto read16 = [&] { return dos_read(h, buf, sizeof buf, &n); };
  const auto find = [&] { return dos_find_first("*.*", 0); };
  const Case cases[] = {
      {"open, nobody", CriticalKind::NotReady, kCritNoHandler, open_read, kErrNotReady},
      {"open, fail", CriticalKind::NotReady, kCritFail, open_read, kErrFailOnInt24},
      {"open, ignore is not allowed", CriticalKind::NotReady, kCritIgnore, open_read, kErrFailOnInt24},
      {"open, no such answer", CriticalKind::NotReady, 7, open_read, kErrFailOnInt24},
      {"create, nobody", CriticalKind::WriteProtected, kCritNoHandler, create, kErrWriteProtect},
      {"create, fail", CriticalKind::WriteProtected, kCritFail, create, kErrFailOnInt24},
      {"write, nobody", CriticalKind::WriteFault, kCritNoHandler, write2, kErrWriteFault},
      {"write, fail", CriticalKind::WriteFault, kCritFail, write2, kErrFailOnInt24},
      {"read, nobody", CriticalKind::ReadFault, kCritNoHandler, read16, kErrReadFault},
      {"find, nobody", CriticalKind::GeneralFailure, kCritNoHandler, find, kErrGeneralFailure},
      {"find, sector", CriticalKind::SectorNotFound, kCritNoHandler, find, kErrSectorNotFound},
  };
  for (const Case& t : cases) {
    ASSERT_EQ(dos_open("DATA.TXT", kOpenReadWrite, &h), 0);
    g_script = HandlerScript{};
    g_script.answers = {t.answer};
    dos_set_critical_handler(t.answer == kCritNoHandler ? nullptr : script_handler);
    sim.fail_drive('C', t.kind, 1);
    EXPECT_EQ(t.call(), t.result) << t.what;
    EXPECT_EQ(g_script.seen.size(), t.answer == kCritNoHandler ? 0u : 1u) << t.what;
    sim.clear_drive('C');
    dos_close(h);
  }
  EXPECT_FALSE(host_exists(c + "/NEW.TXT"));
}

TEST_F(DosFileTest, IgnoreAndRetryOnFileData) {
  put_file(c + "/data.txt", "0123456789");
  dos_set_critical_handler(script_handler);
  int h = -1;
  uint16_t n = 0;
  uint32_t pos = 0;
  ASSERT_EQ(dos_open("DATA.TXT", kOpenReadWrite, &h), 0);

  // Ignore on a write: reported as written, the bytes skipped.
  g_script.answers = {kCritIgnore};
  ASSERT_EQ(dos_seek(h, 2, kSeekSet, &pos), 0);
  sim.fail_drive('C', CriticalKind::WriteFault, 1);
  ASSERT_EQ(dos_write(h, "AB", 2, &n), 0);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(dos_write(h, "CD", 2, &n), 0);
  EXPECT_EQ(file_bytes(c + "/data.txt"), "0123CD6789");
  ASSERT_EQ(g_script.seen.size(), 1u);
  EXPECT_TRUE(g_script.seen[0].write);
  EXPECT_EQ(g_script.seen[0].area, kCritAreaData);
  EXPECT_EQ(g_script.seen[0].allowed, kCritAllowRetry | kCritAllowFail | kCritAllowIgnore);

  // Ignore on a read: what was asked for up to the end, as zeros.
  char buf[16];
  std::memset(buf, '?', sizeof buf);
  sim.fail_drive('C', CriticalKind::ReadFault, 1);
  ASSERT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), std::string(4, '\0'));
  EXPECT_EQ(dos_seek(h, 0, kSeekCur, &pos), 0);
  EXPECT_EQ(pos, 10u);

  // Retry goes on for as long as the handler says so.
  g_script = HandlerScript{};
  g_script.answers = {kCritRetry};
  ASSERT_EQ(dos_seek(h, 0, kSeekSet, &pos), 0);
  sim.fail_drive('C', CriticalKind::ReadFault, 3);
  ASSERT_EQ(dos_read(h, buf, 4, &n), 0);
  EXPECT_EQ(std::string(buf, n), "0123");
  EXPECT_EQ(g_script.seen.size(), 3u);

  // A write-protected disk still reads.
  sim.fail_drive('C', CriticalKind::WriteProtected);
  ASSERT_EQ(dos_read(h, buf, 2, &n), 0);
  EXPECT_EQ(std::string(buf, n), "CD");
  g_script.answers = {kCritFail};
  EXPECT_EQ(dos_write(h, "x", 1, &n), kErrFailOnInt24);
  EXPECT_EQ(dos_delete("DATA.TXT"), kErrFailOnInt24);
  sim.clear_drive('C');
  EXPECT_EQ(dos_write(h, "x", 1, &n), 0);
  dos_close(h);
}

TEST_F(DosFileTest, TheHandlerGoesWithTheVector) {
  dos_set_critical_handler(script_handler);
  const FarAddr mine = dos_get_vector(0x24);
  // The program puts the old vector back for a while, then its own again.
  dos_set_vector(0x24, {kBiosRomSeg, kIretOffset});
  EXPECT_EQ(dos_get_critical_handler(), nullptr);
  int h = -1;
  EXPECT_EQ(dos_open("A:\\X", kOpenRead, &h), kErrNotReady);
  dos_set_vector(0x24, mine);
  EXPECT_EQ(dos_open("A:\\X", kOpenRead, &h), kErrFailOnInt24);
  EXPECT_EQ(g_script.seen.size(), 1u);
  // Removing it gives back the vector the program started with.
  dos_set_critical_handler(nullptr);
  const uint16_t psp = dos_get_psp();
  EXPECT_EQ(dos_get_vector(0x24), (FarAddr{peek16(psp, 0x14), peek16(psp, 0x12)}));
}

// Abort ends the program there and then, its files closed.
uint16_t g_abort_psp = 0;
int g_abort_handle = -1;
int abort_body(int, char**) {
  g_abort_psp = dos_get_psp();
  dos_create("C:\\KEEP.TXT", 0, &g_abort_handle);
  dos_set_critical_handler([](const CriticalError&) { return kCritAbort; });
  int h = -1;
  dos_open("A:\\SETUP.DAT", kOpenRead, &h);
  return 99;
}

TEST_F(DosFileTest, AbortEndsTheProgramAndClosesItsFiles) {
  const RunResult r = sim.run(abort_body);
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(dos_critical_aborted());
  ASSERT_EQ(g_abort_handle, 5);
  EXPECT_EQ(peek8(g_abort_psp, static_cast<uint16_t>(0x18 + g_abort_handle)), 0xFF);
  EXPECT_TRUE(host_exists(c + "/KEEP.TXT"));
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

TEST(DosCreateNew, MakesOnlyWhatIsNotThere) {
  sim::SimMachine sim;
  const std::string c = sim.drive_dir('C');
  std::ofstream(c + "/TARGET.TXT") << "keep";
  ASSERT_EQ(symlink((c + "/TARGET.TXT").c_str(), (c + "/LINK.SWP").c_str()), 0);
  ASSERT_EQ(symlink((c + "/NOWHERE").c_str(), (c + "/DANGLE.SWP").c_str()), 0);
  sim.power_on();
  const struct {
    const char* name;
    int result;
  } cases[] = {{"C:\\NEW.SWP", 0}, {"C:\\TARGET.TXT", kErrFileExists}, {"C:\\LINK.SWP", kErrFileExists},
               {"C:\\DANGLE.SWP", kErrFileExists}};
  for (const auto& k : cases) {
    int h = -1;
    EXPECT_EQ(dos_create_new(k.name, kCreatePrivate, &h), k.result) << k.name;
    if (h >= 0) dos_close(h);
  }
  struct stat st;
  ASSERT_EQ(stat((c + "/NEW.SWP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(c + "/TARGET.TXT");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
  EXPECT_NE(lstat((c + "/NOWHERE").c_str(), &st), 0);   // nothing made through the dangling link
}

TEST(DosCreateTemp, EachCallMakesANewPrivateFileOfItsOwnName) {
  sim::SimMachine sim;
  const std::string c = sim.drive_dir('C');
  std::filesystem::create_directory(c + "/WORK");
  sim.power_on();
  ASSERT_EQ(dos_chdir("C:\\WORK"), 0);
  const struct {
    const char* dir;
    const char* host_dir;
  } cases[] = {{"C:\\WORK\\", "/WORK/"}, {"C:\\", "/"}, {"C:", "/WORK/"}, {"", "/WORK/"}, {"C:/WORK/", "/WORK/"}};
  std::set<std::string> made;
  for (const auto& k : cases) {
    for (int i = 0; i < 2; ++i) {
      char path[80];
      std::snprintf(path, sizeof path, "%s", k.dir);
      int h = -1;
      ASSERT_EQ(dos_create_temp(path, sizeof path, kCreatePrivate, &h), 0) << k.dir;
      const std::string name = path + std::strlen(k.dir);
      EXPECT_EQ(name.size(), 8u) << path;
      EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos) << path;
      EXPECT_TRUE(made.insert(name).second) << "made twice: " << path;
      uint16_t n = 0;
      EXPECT_EQ(dos_write(h, "x", 1, &n), 0);
      EXPECT_EQ(dos_close(h), 0);
      struct stat st;
      ASSERT_EQ(stat((c + k.host_dir + name).c_str(), &st), 0) << path;
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(st.st_size, 1);
    }
  }
  // A directory that is not there, and a buffer without room for the name:
  // 3, and the path as it was.
  const struct {
    const char* dir;
    size_t size;
  } refused[] = {{"C:\\NOSUCH\\", 80}, {"C:\\WORK\\", 20}, {"C:\\WORK", 80}};
  for (const auto& k : refused) {
    char path[80];
    std::snprintf(path, sizeof path, "%s", k.dir);
    int h = -1;
    EXPECT_EQ(dos_create_temp(path, k.size, 0, &h), kErrPathNotFound) << k.dir;
    EXPECT_STREQ(path, k.dir);
  }
}

TEST(DosReplace, TheNewFileTakesThePlaceOfWhatIsThereInOneStep) {
  sim::SimMachine sim;
  const std::string c = sim.drive_dir('C');
  sim.config.drives.push_back({'D', sim.drive_dir('D')});
  const mode_t mask = umask(022);
  sim.power_on();
  struct Case {
    const char* to;
    std::function<void()> before;   // what is there first
    uint16_t attrs;
    int result;
    const char* host;               // the host file with the new bytes, or what stays
    mode_t mode;
  };
  const Case cases[] = {
      {"C:\\NEW.TXT", [] {}, 0, 0, "NEW.TXT", 0644},
      // A program stays one, under the host name a program has.
      {"C:\\PROG.EXE", [] {}, 0, 0, "prog", 0755},
      {"C:\\PROG.EXE", [&] { put_file(c + "/prog", "old", 0700); }, 0, 0, "prog", 0755},
      // Never more open than asked.
      {"C:\\README.TXT", [&] { put_file(c + "/README.TXT", "old", 0644); }, kCreatePrivate, 0, "README.TXT", 0600},
      // A link is replaced, not written through.
      {"C:\\LINK.TXT", [&] {
         put_file(c + "/victim", "old");
         ASSERT_EQ(symlink("victim", (c + "/LINK.TXT").c_str()), 0);
       }, 0, 0, "LINK.TXT", 0644},
      {"C:\\SUBDIR", [&] { std::filesystem::create_directory(c + "/SUBDIR"); }, 0, kErrAccessDenied, "SUBDIR", 0},
      {"C:\\RO.TXT", [&] { put_file(c + "/RO.TXT", "old", 0444); }, 0, kErrAccessDenied, "RO.TXT", 0444},
      {"C:\\NUL", [] {}, 0, kErrAccessDenied, nullptr, 0},
      {"D:\\NEW.TXT", [] {}, 0, kErrNotSameDevice, nullptr, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.to);
    for (const auto& e : std::filesystem::directory_iterator(c)) std::filesystem::remove_all(e.path());
    k.before();
    char temp[80] = "C:\\";
    int h = -1;
    ASSERT_EQ(dos_create_temp(temp, sizeof temp, kCreatePrivate, &h), 0);
    uint16_t n = 0;
    ASSERT_EQ(dos_write(h, "new", 3, &n), 0);
    ASSERT_EQ(dos_close(h), 0);

    EXPECT_EQ(dos_replace(temp, k.to, k.attrs), k.result);
    const std::string temp_host = c + "/" + (temp + 3);
    if (k.result == 0) {
      EXPECT_EQ(file_bytes(c + "/" + k.host), "new");
      EXPECT_EQ(host_mode(c + "/" + k.host), k.mode);
      EXPECT_FALSE(host_exists(temp_host));
      EXPECT_FALSE(host_exists(c + "/PROG.EXE"));
      if (host_exists(c + "/victim")) {
        EXPECT_EQ(file_bytes(c + "/victim"), "old");
      }
    } else {
      EXPECT_EQ(file_bytes(temp_host), "new") << "the temporary stays where it was";
      if (k.mode) {
        EXPECT_EQ(file_bytes(c + "/" + k.host), "old");
      }
      if (k.host && !k.mode) {
        EXPECT_TRUE(std::filesystem::is_directory(c + "/" + k.host));
      }
    }
  }
  umask(mask);
}

// The release directory behind a per-user own directory: a file opened
// for reading by its bare name comes from there when the current
// directory lacks it and the name is one of the release's, and only then;
// nothing else reaches it.
TEST(DosAppend, ABareNameReadsFromTheAppendDirectoryWhenMissingHere) {
  sim::SimMachine sim;
  const std::string c = sim.drive_dir('C');
  const std::string release = sim.drive_dir('D') + "/release";
  std::filesystem::create_directories(release);
  put_file(release + "/TAVELLO5.HLP", "release help");
  put_file(release + "/tavello5.abt", "release about");
  put_file(release + "/TAAPPS.OPT", "a menu of the release directory's");
  sim.config.append_dirs.push_back(release);
  sim.config.append_names = {"TAVELLO5.HLP", "TAVELLO5.ABT"};
  sim.power_on();
  auto read_all = [](const char* name, std::string* out) {
    int h = -1;
    if (const int err = dos_open(name, kOpenRead, &h)) return err;
    char buf[64];
    uint16_t n = 0;
    dos_read(h, buf, sizeof buf, &n);
    dos_close(h);
    *out = std::string(buf, n);
    return 0;
  };
  std::string got;
  ASSERT_EQ(read_all("TAVELLO5.HLP", &got), 0);
  EXPECT_EQ(got, "release help");
  ASSERT_EQ(read_all("tavello5.abt", &got), 0);   // by its DOS name, any case
  EXPECT_EQ(got, "release about");
  std::string host;
  EXPECT_EQ(dos_append_find("TAVELLO5.ABT", &host), 0);
  EXPECT_EQ(host, release + "/tavello5.abt");

  const struct {
    const char* what;
    const char* name;
    uint8_t mode;
  } refused[] = {
      {"opened for writing", "TAVELLO5.HLP", kOpenReadWrite},
      {"named with a directory", "\\TAVELLO5.HLP", kOpenRead},
      {"named with a drive", "C:TAVELLO5.HLP", kOpenRead},
      {"not in the release either", "TAVELLO5.CNF", kOpenRead},
      {"there, but not a name the release gives", "TAAPPS.OPT", kOpenRead},
  };
  for (const auto& r : refused) {
    int h = -1;
    EXPECT_EQ(dos_open(r.name, r.mode, &h), kErrFileNotFound) << r.what;
  }
  // One of the own directory's comes first.
  put_file(c + "/TAVELLO5.HLP", "own help");
  ASSERT_EQ(read_all("TAVELLO5.HLP", &got), 0);
  EXPECT_EQ(got, "own help");
}

}  // namespace
}  // namespace tav
