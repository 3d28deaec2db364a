// EXEC on the test machine: what a started program sees (tail,
// environment, directory, handles), the memory it gets and gives back,
// DOS's errors, the ways it ends and function 4Dh's word; parsing a file
// name into an FCB; the command tail split into arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/as_nobody.h"
#include "platform/dos_memory.h"
#include "platform/dosfs.h"
#include "platform/host/host_run.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

// The parent's work area: the parameter block at 0, the tail at 20h.
struct Exec {
  uint16_t seg = 0;
  Exec() {
    uint16_t largest = 0;
    EXPECT_EQ(dos_alloc(0x10, &seg, &largest), 0);
  }
  int operator()(const char* path, const std::string& tail = "", uint16_t env = 0) const {
    uint8_t* t = far_ptr(seg, 0x20);
    t[0] = static_cast<uint8_t>(tail.size());
    std::memcpy(t + 1, tail.data(), tail.size());
    t[1 + tail.size()] = '\r';
    exec_block_set(reinterpret_cast<ExecBlock*>(far_ptr(seg, 0)), env, {seg, 0x20}, {0, 0}, {0, 0});
    return dos_exec(path, {seg, 0});
  }
};

std::vector<McbInfo> chain() {
  std::vector<McbInfo> c;
  EXPECT_EQ(dos_walk_mcbs(&c), 0);
  return c;
}

// The chain as DOS will see it once it has joined neighbouring free
// blocks (a freed block keeps its old name, which nothing reads).
std::vector<McbInfo> joined_chain() {
  std::vector<McbInfo> out;
  for (McbInfo m : chain()) {
    if (m.owner == 0) std::memset(m.name, 0, sizeof m.name);
    if (!out.empty() && out.back().owner == 0 && m.owner == 0) {
      out.back().size = static_cast<uint16_t>(out.back().size + 1 + m.size);
      out.back().type = m.type;
      continue;
    }
    out.push_back(m);
  }
  return out;
}

uint16_t largest_free() {
  uint16_t seg = 0, largest = 0;
  EXPECT_NE(dos_alloc(0xFFFF, &seg, &largest), 0);
  return largest;
}

bool owns_blocks(uint16_t psp) {
  for (const McbInfo& m : chain())
    if (m.owner == psp) return true;
  return false;
}

bool handle_open(int h) {
  int dup = -1;
  if (dos_dup(h, &dup) != 0) return false;
  dos_close(dup);
  return true;
}

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.config.environment = {"PATH=C:\\UTIL;C:\\", "COMSPEC=C:\\COMMAND.COM", "Lower=kept"};
  }
  RunResult run(const std::function<void()>& body) { return sim.run(body); }
  sim::SimMachine sim;
};

TEST_F(ExecTest, TheChildSeesItsTailEnvironmentDirectoryAndOwnPsp) {
  sim::SimChild seen;
  std::string cwd, program;
  uint16_t parent = 0, seen_parent = 0, seen_current = 0;
  sim.program("C:\\UTIL\\SHOW.EXE", [&](const sim::SimChild& c) {
    seen = c;
    dos_getcwd(0, &cwd);
    program = dos_env_block_program(c.env_seg);
    seen_current = dos_get_psp();
    seen_parent = peek16(c.psp, offsetof(Psp, parent));
    return 7;
  });
  run([&] {
    Exec exec;
    parent = dos_get_psp();
    ASSERT_EQ(dos_chdir("C:\\UTIL"), 0);
    ASSERT_EQ(exec("SHOW.EXE", " /x \"a b\""), 0);
    EXPECT_EQ(dos_get_return_code(), 0x0007);
    EXPECT_EQ(dos_get_return_code(), 0x0000) << "given once";
    EXPECT_EQ(dos_get_psp(), parent);
    EXPECT_EQ(seen.tail, " /x \"a b\"");
    EXPECT_EQ(seen.path, "C:\\UTIL\\SHOW.EXE");
    EXPECT_EQ(program, "C:\\UTIL\\SHOW.EXE");
    EXPECT_EQ(seen.env, dos_env_block_strings(dos_env_segment())) << "segment 0: the parent's copy";
    EXPECT_NE(seen.env_seg, dos_env_segment());
    EXPECT_EQ(cwd, "UTIL");
    EXPECT_EQ(seen_current, seen.psp);
    EXPECT_EQ(seen_parent, parent);
    EXPECT_EQ(peek8(seen.psp, 0x80), 9) << "the tail in the child's PSP";
    // An environment of the parent's making.
    uint16_t env = 0;
    ASSERT_EQ(dos_make_env_block({"PROMPT=$P$G", "TAVELLO5=ACTIVE"}, nullptr, &env), 0);
    ASSERT_EQ(exec("C:\\UTIL\\SHOW.EXE", "", env), 0);
    EXPECT_EQ(seen.env, (std::vector<std::string>{"PROMPT=$P$G", "TAVELLO5=ACTIVE"}));
    EXPECT_EQ(seen.tail, "");
  });
}

// What a started program changes is seen afterwards: the bytes of a file
// the parent holds open, and a mode that makes a file a program (a mode
// change leaves the directory's time alone).
TEST_F(ExecTest, AfterAChildTheParentSeesWhatItChanged) {
  const std::string c = sim.drive_dir('C');
  sim.program("C:\\KID.EXE", [&](const sim::SimChild&) {
    std::fstream f(c + "/DATA.TXT", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(3);
    f << "NEW";
    chmod((c + "/tool").c_str(), 0755);
    return 0;
  });
  std::ofstream(c + "/DATA.TXT") << "old and more";
  std::ofstream(c + "/tool") << "#!/bin/sh\n";
  chmod((c + "/tool").c_str(), 0644);
  usleep(60000);   // the directory still for a while: its listing is kept
  run([&] {
    int h = -1;
    ASSERT_EQ(dos_open("C:\\DATA.TXT", kOpenRead, &h), 0);
    char buf[16] = {};
    uint16_t got = 0;
    ASSERT_EQ(dos_read(h, buf, 3, &got), 0);
    EXPECT_EQ(std::string(buf, got), "old");
    EXPECT_EQ(dosfs_host_to_dos(c + "/tool"), "C:\\TOOL");
    Exec exec;
    ASSERT_EQ(exec("C:\\KID.EXE"), 0);
    ASSERT_EQ(dos_read(h, buf, 3, &got), 0);
    EXPECT_EQ(std::string(buf, got), "NEW");   // read on without a seek
    dos_close(h);
    EXPECT_EQ(dosfs_host_to_dos(c + "/tool"), "C:\\TOOL.EXE");
  });
}

TEST_F(ExecTest, TheChildGetsTheStandardAndInheritableHandlesOnly) {
  std::vector<bool> open_in_child;
  int first_free = -1;
  sim.program("C:\\KID.EXE", [&](const sim::SimChild&) {
    for (int h = 0; h < 8; ++h) open_in_child.push_back(handle_open(h));
    int nh = -1;
    EXPECT_EQ(dos_create("C:\\KIDFILE.TXT", 0, &nh), 0);
    first_free = nh;
    uint16_t wrote = 0;
    EXPECT_EQ(dos_write(5, "kid", 3, &wrote), 0);
    return 0;   // its handles close as it ends, the parent's stay open
  });
  run([&] {
    Exec exec;
    int inherit = -1, private_one = -1;
    ASSERT_EQ(dos_create("C:\\SHARED.TXT", 0, &inherit), 0);
    ASSERT_EQ(dos_open("C:\\SHARED.TXT", kOpenRead | kOpenNoInherit, &private_one), 0);
    ASSERT_EQ(inherit, 5);
    ASSERT_EQ(private_one, 6);
    ASSERT_EQ(exec("C:\\KID.EXE"), 0);
    EXPECT_EQ(open_in_child, (std::vector<bool>{true, true, true, true, true, true, false, false}));
    EXPECT_EQ(first_free, 6);
    EXPECT_TRUE(handle_open(inherit));
    EXPECT_TRUE(handle_open(private_one));
    EXPECT_FALSE(handle_open(7));
    uint16_t wrote = 0;
    EXPECT_EQ(dos_write(inherit, "!", 1, &wrote), 0);
    EXPECT_EQ(wrote, 1);
    uint32_t pos = 0;
    EXPECT_EQ(dos_seek(inherit, 0, kSeekCur, &pos), 0);
    EXPECT_EQ(pos, 4u) << "one file position shared with the child";
  });
}

TEST_F(ExecTest, MemoryComesFromTheLargestBlockAndGoesBack) {
  uint16_t child_block = 0, child_psp = 0;
  uint32_t scribbled = 0;
  sim.program("C:\\HOG.EXE", [&](const sim::SimChild& c) {
    child_psp = c.psp;
    child_block = peek16(static_cast<uint16_t>(c.psp - 1), offsetof(Mcb, size));
    scribbled = sim::scribble_free_memory(0xE5);
    EXPECT_EQ(largest_free(), 0);
    return 0;
  }, 0x100);
  run([&] {
    Exec exec;
    // A block of the parent's between two free ones, and a pattern in it.
    uint16_t small = 0, mine = 0, largest = 0;
    ASSERT_EQ(dos_alloc(0x80, &small, &largest), 0);
    ASSERT_EQ(dos_alloc(0x40, &mine, &largest), 0);
    ASSERT_EQ(dos_free(small), 0);
    std::memset(far_ptr(mine, 0), 0x3C, 0x400);
    const std::vector<McbInfo> before = joined_chain();
    const uint16_t biggest = largest_free();
    ASSERT_EQ(exec("C:\\HOG.EXE"), 0);
    // The environment copy went into the first block that fits (the hole
    // of 80h paragraphs), the program into the largest.
    EXPECT_EQ(child_block, biggest);
    EXPECT_GE(scribbled, static_cast<uint32_t>(biggest - kPspParagraphs));
    EXPECT_FALSE(owns_blocks(child_psp));
    EXPECT_EQ(largest_free(), biggest);
    for (int i = 0; i < 0x400; ++i) ASSERT_EQ(peek8(mine, static_cast<uint16_t>(i)), 0x3C) << i;
    EXPECT_EQ(joined_chain(), before);
    // Shrunk below what the program needs: 8, and nothing is left behind.
    uint16_t most = 0;
    ASSERT_EQ(dos_alloc(static_cast<uint16_t>(largest_free() - 0x100), &most, &largest), 0);
    const std::vector<McbInfo> tight = joined_chain();
    EXPECT_EQ(exec("C:\\HOG.EXE"), kErrNoMemory);
    EXPECT_EQ(joined_chain(), tight);
    ASSERT_EQ(dos_resize(most, static_cast<uint16_t>(peek16(static_cast<uint16_t>(most - 1), 3) - 0x20), &largest), 0);
    EXPECT_EQ(exec("C:\\HOG.EXE"), 0) << "room for the PSP and 100h paragraphs again";
  });
}

TEST_F(ExecTest, DosErrorsForWhatCannotBeStarted) {
  sim.program("GOOD.EXE", [](const sim::SimChild&) { return 0; });
  ASSERT_EQ(std::system(("mkdir -p " + sim.drive_dir('C') + "/DIR.EXE && touch " + sim.drive_dir('C') +
                         "/NOTAPROG.EXE " + sim.drive_dir('C') + "/GOOD.EXE").c_str()),
            0);
  run([&] {
    Exec exec;
    uint16_t bad_env = 0, largest = 0;
    ASSERT_EQ(dos_alloc(0x801, &bad_env, &largest), 0);
    std::memset(far_ptr(bad_env, 0), 'x', 0x8010);
    uint16_t empty_env = 0;
    ASSERT_EQ(dos_alloc(1, &empty_env, &largest), 0);
    std::memset(far_ptr(empty_env, 0), 0, 16);
    struct Case {
      const char* path;
      uint16_t env;
      int err;
    };
    const Case cases[] = {
        {"C:\\MISSING.EXE", 0, kErrFileNotFound},
        {"C:\\NODIR\\GOOD.EXE", 0, kErrPathNotFound},
        {"C:\\DIR.EXE", 0, kErrAccessDenied},
        {"C:\\NOTAPROG.EXE", 0, kErrBadFormat},
        {"C:\\GOOD.EXE", bad_env, kErrBadEnvironment},
        {"C:\\GOOD.EXE", empty_env, 0},
        {"GOOD.EXE", 0, 0},
    };
    const std::vector<McbInfo> before = joined_chain();
    for (const Case& c : cases) {
      EXPECT_EQ(exec(c.path, "", c.env), c.err) << c.path;
      EXPECT_EQ(joined_chain(), before) << c.path;
    }
  });
}

TEST_F(ExecTest, TheChildsWordForEachWayOfEnding) {
  uint16_t kept_psp = 0, kept_env = 0;
  CriticalHandler parent_handler = [](const CriticalError&) { return kCritFail; };
  sim.program("C:\\NORMAL.EXE", [](const sim::SimChild&) { return 0x1FE; });
  sim.program("C:\\QUIT.EXE", [](const sim::SimChild&) -> int { dos_terminate(42); });
  sim.program("C:\\BREAK.EXE", [](const sim::SimChild&) -> int { dos_terminate_ctrl_c(); });
  sim.program("C:\\ABORT.EXE", [](const sim::SimChild&) {
    dos_set_critical_handler([](const CriticalError&) { return kCritAbort; });
    dos_set_vector(0x23, {0x1234, 0x5678});
    CriticalError e;
    dos_raise_critical(e);
    return 9;
  });
  sim.program("C:\\TSR.EXE", [&](const sim::SimChild& c) -> int {
    kept_psp = c.psp;
    kept_env = c.env_seg;
    dos_keep_resident(5, 0x30);
  });
  run([&] {
    Exec exec;
    dos_set_critical_handler(parent_handler);
    const FarAddr v23 = dos_get_vector(0x23), v24 = dos_get_vector(0x24);
    struct Case {
      const char* path;
      uint16_t word;
    };
    const Case cases[] = {
        {"C:\\NORMAL.EXE", 0x00FE}, {"C:\\QUIT.EXE", 0x002A},  {"C:\\BREAK.EXE", 0x0100},
        {"C:\\ABORT.EXE", 0x0200},  {"C:\\NORMAL.EXE", 0x00FE}, {"C:\\TSR.EXE", 0x0305},
    };
    for (const Case& c : cases) {
      ASSERT_EQ(exec(c.path), 0) << c.path;
      EXPECT_EQ(dos_get_return_code(), c.word) << c.path;
      EXPECT_EQ(dos_get_vector(0x23), v23) << c.path;
      EXPECT_EQ(dos_get_vector(0x24), v24) << c.path;
      EXPECT_EQ(dos_get_critical_handler(), parent_handler) << c.path;
    }
    // Resident: its blocks stay, the program block cut to what it asked.
    bool psp_kept = false, env_kept = false;
    for (const McbInfo& m : chain()) {
      if (m.seg + 1 == kept_psp) psp_kept = m.owner == kept_psp && m.size == 0x30;
      if (m.seg + 1 == kept_env) env_kept = m.owner == kept_psp;
    }
    EXPECT_TRUE(psp_kept);
    EXPECT_TRUE(env_kept);
  });
}

TEST_F(ExecTest, DivideErrorAndCriticalErrorVectorsArePlainVectors) {
  sim.power_on();
  const FarAddr was0 = dos_get_vector(0);
  EXPECT_EQ(peek8(was0.seg, was0.off), 0xCF);
  dos_set_vector(0, {0x2000, 0x0123});
  dos_set_vector(0x24, {0x2000, 0x0456});
  EXPECT_EQ(dos_get_vector(0), (FarAddr{0x2000, 0x0123}));
  EXPECT_EQ(dos_get_vector(0x24), (FarAddr{0x2000, 0x0456}));
  EXPECT_EQ(peek16(0, 0), 0x0123);
  EXPECT_EQ(peek16(0, 2), 0x2000);
  EXPECT_EQ(peek16(0, 0x90), 0x0456);
  dos_set_vector(0, was0);
  EXPECT_EQ(dos_get_vector(0), was0);
}

TEST_F(ExecTest, ParseFileNameIntoAnFcb) {
  sim.power_on();
  struct Case {
    const char* text;
    uint8_t flags;
    uint8_t al;
    int drive;
    const char* name;   // 11 characters
    const char* rest;   // where parsing stopped
  };
  const Case cases[] = {
      {"readme.txt", 0, 0, 0, "README  TXT", ""},
      {"  c:autoexec.bat rest", 1, 0, 3, "AUTOEXECBAT", " rest"},
      {" ;,=+ x.y", 1, 0, 0, "X       Y  ", ""},
      {" ;x", 0, 0, 0, "           ", ";x"},
      {"longfilename.text", 0, 0, 0, "LONGFILETEX", ""},
      {"*.c", 0, 1, 0, "????????C  ", ""},
      {"a?c.*", 0, 1, 0, "A?C     ???", ""},
      {"q:file", 0, 0xFF, 17, "FILE       ", ""},
      {"c:", 0, 0, 3, "           ", ""},
      {"c:", 4 | 8, 0, 3, "KEEPNAMEEXT", ""},
      {"", 2 | 4 | 8, 0, 5, "KEEPNAMEEXT", ""},
      {".bak", 4, 0, 0, "KEEPNAMEBAK", ""},
      {"name/x", 8, 0, 0, "NAME    EXT", "/x"},
      {"a.b.c", 0, 0, 0, "A       B  ", ".c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t fcb[37];
    std::memset(fcb, 0, sizeof fcb);
    fcb[0] = 5;
    std::memcpy(fcb + 1, "KEEPNAMEEXT", 11);
    const char* next = nullptr;
    EXPECT_EQ(dos_parse_filename(c.text, c.flags, fcb, &next), c.al);
    EXPECT_EQ(fcb[0], c.drive);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fcb + 1), 11), c.name);
    EXPECT_STREQ(next, c.rest);
  }
}

TEST(SplitTail, AsADosCStartUpSplitsIt) {
  struct Case {
    const char* tail;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {" one two\tthree", {"one", "two", "three"}},
      {" \"a b\" c", {"a b", "c"}},
      {" x\"y z\"w", {"xy zw"}},
      {" \"\"", {""}},
      {" \"open to the end", {"open to the end"}},
      {" C:\\DIR\\FILE.TXT", {"C:\\DIR\\FILE.TXT"}},
      {" a\\\"b", {"a\"b"}},
      {" a\\\\\"b c\"", {"a\\b c"}},
      {" /c exit 3\r junk", {"/c", "exit", "3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_split_tail(c.tail), c.argv) << c.tail;
}

}  // namespace
}  // namespace tav

// The host's side of EXEC, without a terminal: the command line and the
// environment a Linux child is given.
namespace tav::host {
namespace {

TEST(HostExec, CommandInterpreterRules) {
  sim::SimMachine sim;
  const std::string c = sim.drive_dir('C');
  ASSERT_EQ(std::system(("mkdir -p " + c + "/UTIL && touch " + c + "/UTIL/CLEAN.BAT " + c + "/UTIL/RUN.BAT " + c +
                          "/UTIL/NOTES && chmod +x " + c + "/UTIL/RUN.BAT")
                             .c_str()),
            0);
  sim.power_on();
  ASSERT_EQ(dos_chdir("C:\\UTIL"), 0);
  // A batch file is a plain file: the interpreter reads it itself. One
  // with execute bits runs as the program it is.
  const std::string clean = "'/bin/sh' '" + c + "/UTIL/CLEAN.BAT'";
  struct Case {
    const char* tail;
    bool interpreter;
    std::vector<std::string> args;   // after the program
  };
  const Case cases[] = {
      {" /C exit 3", true, {"-c", "exit 3"}},
      {"/c exit 3", true, {"-c", "exit 3"}},
      {" /Cecho hi", true, {"-c", "echo hi"}},
      {" /c C:\\UTIL\\CLEAN.BAT ALL", true, {"-c", clean + " ALL"}},
      {" /C clean.bat", true, {"-c", clean}},
      {" /c C:\\UTIL\\RUN.BAT x", true, {"-c", "'" + c + "/UTIL/RUN.BAT' x"}},
      // A file that is neither a program nor a batch file is not read as one.
      {" /c C:\\UTIL\\NOTES", true, {"-c", "'" + c + "/UTIL/NOTES'"}},
      // A DOS path is put in host form whether the file is there or not.
      {" /c C:\\UTIL\\NOPE.EXE a", true, {"-c", "'" + c + "/UTIL/NOPE.EXE' a"}},
      {" /c nope.exe", true, {"-c", "nope.exe"}},
      {" /c C:\\NODIR\\X.EXE", true, {"-c", "C:\\NODIR\\X.EXE"}},
      {" /C ls -l \"x y\"", true, {"-c", "ls -l \"x y\""}},
      {" /C /bin/ls", true, {"-c", "/bin/ls"}},
      // A command, not the shell's options, though it starts with a dash.
      {" /c -i", true, {"-c", " -i"}},
      {" /c  -x echo hi", true, {"-c", " -x echo hi"}},
      {"", true, {}},
      {"   ", true, {}},
      {" /E:512 x", true, {"/E:512", "x"}},
      {" /C exit 3", false, {"/C", "exit", "3"}},
      {" a \"b c\"", false, {"a", "b c"}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> want{"/bin/sh"};
    want.insert(want.end(), k.args.begin(), k.args.end());
    EXPECT_EQ(host_command_line("/bin/sh", k.tail, k.interpreter), want) << k.tail;
  }
}

// A command line is the PC's text (an item typed as "vim caf\x82.txt"
// shows café.txt): a Linux program gets it in the terminal's encoding.
TEST(HostExec, TheCommandLineGoesToLinuxInTheTerminalsEncoding) {
  EXPECT_EQ(host_text("vim caf\x82.txt \"\xC9t\xC9\"", nullptr), "vim caf\xC3\xA9.txt \"\xE2\x95\x94t\xE2\x95\x94\"");
  EXPECT_EQ(host_text("plain -x", nullptr), "plain -x");
  // An 8-bit locale: its byte for the character, or ? where it has none.
  char32_t latin1[128];
  for (int i = 0; i < 128; ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  EXPECT_EQ(host_text("caf\x82 \xC9", latin1), "caf\xE9 ?");
  // As the shell gets it after /C.
  EXPECT_EQ(host_command_line("/bin/sh", host_text(" /c echo \x82", nullptr), true),
            (std::vector<std::string>{"/bin/sh", "-c", "echo \xC3\xA9"}));
}

// DOS starts a program in its own directory; a Linux program whose
// directory is one of the host PATH's starts in the user's home instead.
TEST(HostExec, AProgramFromAPathDirectoryStartsInTheHome) {
  sim::SimMachine sim;
  const std::string c = sim.drive_dir('C');
  const std::string bin = c + "/bin", work = c + "/work", home = c + "/home", link = c + "/linked";
  for (const std::string& d : {bin, work, home}) mkdir(d.c_str(), 0755);
  ASSERT_EQ(symlink(bin.c_str(), link.c_str()), 0);
  const std::string path = "/nonexistent:" + link + ":/usr/bin";
  const struct {
    std::string dir;
    const char* host_path;
    const char* home;
    std::string want;
  } cases[] = {
      {bin, path.c_str(), home.c_str(), home},    // the same directory as a PATH entry's
      {work, path.c_str(), home.c_str(), work},   // a directory of one's own stays
      {bin, path.c_str(), nullptr, bin},          // no home to go to
      {bin, path.c_str(), "/nonexistent", bin},
      {bin, nullptr, home.c_str(), bin},
  };
  for (const auto& k : cases) EXPECT_EQ(child_working_dir(k.dir, k.host_path, k.home), k.want) << k.dir;
}

TEST(HostExec, TheEnvironmentGoesBackInHostForm) {
  sim::SimMachine sim;
  sim.config.drives.push_back({'Z', "/"});
  sim.power_on();
  std::vector<HostForm> forms;
  const std::vector<std::string> dos =
      dos_environment_from({"PATH=/usr/bin:/bin", "HOME=/home/u", "TMP=/var/tmp", "lower=x"}, &forms);
  std::vector<std::string> names;
  for (const HostForm& f : forms) names.push_back(f.name + (f.host_had ? "+" : "-"));
  EXPECT_EQ(names, (std::vector<std::string>{"PATH+", "TMP+", "TEMP-", "COMSPEC-"}));
  EXPECT_EQ(host_environment_from(dos, forms),
            (std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=/home/u", "lower=x", "TMP=/var/tmp"}));
  // What the program changed is passed as it is.
  std::vector<std::string> changed = dos;
  for (std::string& e : changed)
    if (e.rfind("PATH=", 0) == 0) e = "PATH=C:\\MINE";
  changed.push_back("TAVELLO5=ACTIVE");
  const std::vector<std::string> env = host_environment_from(changed, forms);
  EXPECT_NE(std::find(env.begin(), env.end(), "PATH=C:\\MINE"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "TAVELLO5=ACTIVE"), env.end());
}

// A PATH too long for DOS's 32 KB environment stays out of the DOS view,
// and a Linux child still gets the host's.
TEST(HostExec, APathTooLongForDosGoesToLinuxChildrenAsItWas) {
  sim::SimMachine sim;
  sim.config.drives.push_back({'Z', "/"});
  sim.power_on();
  std::string long_path = "/usr/bin";
  while (long_path.size() < 40000) long_path += ":/usr/bin";
  std::vector<HostForm> forms;
  const std::vector<std::string> dos = dos_environment_from({"PATH=" + long_path, "HOME=/home/u"}, &forms);
  EXPECT_TRUE(std::none_of(dos.begin(), dos.end(), [](const std::string& e) { return e.rfind("PATH=", 0) == 0; }));
  const std::vector<std::string> env = host_environment_from(dos, forms);
  EXPECT_NE(std::find(env.begin(), env.end(), "PATH=" + long_path), env.end());
  // A PATH the program set itself is passed as it is, and only it.
  std::vector<std::string> changed = dos;
  changed.push_back("PATH=Z:\\BIN");
  const std::vector<std::string> mine = host_environment_from(changed, forms);
  EXPECT_EQ(std::count_if(mine.begin(), mine.end(), [](const std::string& e) { return e.rfind("PATH=", 0) == 0; }), 1);
  EXPECT_NE(std::find(mine.begin(), mine.end(), "PATH=Z:\\BIN"), mine.end());
  // One that fits is in the DOS view.
  forms.clear();
  const std::vector<std::string> short_env = dos_environment_from({"PATH=/usr/bin:/bin"}, &forms);
  EXPECT_NE(std::find(short_env.begin(), short_env.end(), "PATH=Z:\\USR\\BIN;Z:\\BIN"), short_env.end());
}

// What the host can start, found out before the screen is given away.
// A program that may be run but not read (mode 0111) is the kernel's to
// start; the superuser reads everything, so the probes run as nobody.
TEST(HostExec, TheProbeKnowsProgramsFromOtherFiles) {
  char tmpl[] = "/tmp/tavprobe-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  chmod(dir.c_str(), 0755);
  const std::string elf("\x7f" "ELF\2\1\1\0", 8), dos("MZ\x90\0\3\0\0\0", 8);
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    int err;
    bool sh;
  };
  const Case cases[] = {
      {"elf", elf, 0755, 0, false},        {"script", "#!/bin/sh\necho\n", 0755, 0, false},
      {"plain", "echo hi\n", 0755, 0, true}, {"empty", "", 0755, 0, true},
      {"dosprog", dos, 0755, kErrBadFormat, false}, {"data", "echo hi\n", 0644, kErrAccessDenied, false},
      {"runonly", elf, 0111, 0, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.content;
    chmod(path.c_str(), c.mode);
  }
  const std::string failed = failures_as_nobody([&] {
    std::string failed;
    for (const Case& c : cases) {
      bool sh = !c.sh;
      if (probe_program(dir + "/" + c.name, &sh) != c.err || (c.err == 0 && sh != c.sh)) failed += c.name + std::string(" ");
    }
    return failed;
  });
  std::system(("rm -rf " + dir).c_str());
  EXPECT_EQ(failed, "");
}

// Any variable that would not leave the DOS environment within its 32 KB
// is left out of it, not the ones the platform makes, and Linux children
// get it as the host had it.
TEST(HostExec, AVariableTooLongForDosStillReachesLinuxChildren) {
  sim::SimMachine sim;
  sim.config.drives.push_back({'Z', "/"});
  sim.power_on();
  const std::string big(40000, 'x'), half(20000, 'y');
  std::vector<HostForm> forms;
  const std::vector<std::string> dos =
      dos_environment_from({"BIG=" + big, "HOME=/home/u", "A=" + half, "B=" + half, "PATH=/usr/bin"}, &forms);
  auto has = [](const std::vector<std::string>& env, const std::string& e) {
    return std::find(env.begin(), env.end(), e) != env.end();
  };
  size_t bytes = 0;
  for (const std::string& e : dos) bytes += e.size() + 1;
  EXPECT_LE(bytes + kEnvTrailerMax, kEnvMaxBytes);
  EXPECT_FALSE(has(dos, "BIG=" + big));
  EXPECT_TRUE(has(dos, "A=" + half));
  EXPECT_FALSE(has(dos, "B=" + half));
  for (const char* e : {"HOME=/home/u", "PATH=Z:\\USR\\BIN"}) EXPECT_TRUE(has(dos, e)) << e;
  EXPECT_TRUE(std::any_of(dos.begin(), dos.end(), [](const std::string& e) { return e.rfind("TMP=", 0) == 0; }));
  EXPECT_TRUE(std::any_of(dos.begin(), dos.end(), [](const std::string& e) { return e.rfind("COMSPEC=", 0) == 0; }));
  const std::vector<std::string> env = host_environment_from(dos, forms);
  for (const std::string& e : {"BIG=" + big, "A=" + half, "B=" + half, std::string("HOME=/home/u")})
    EXPECT_TRUE(has(env, e)) << e.substr(0, 8);
  // One the program set itself is passed as it set it, and only that.
  std::vector<std::string> changed = dos;
  changed.push_back("BIG=mine");
  const std::vector<std::string> mine = host_environment_from(changed, forms);
  EXPECT_TRUE(has(mine, "BIG=mine"));
  EXPECT_FALSE(has(mine, "BIG=" + big));
}

// A variable that could fill DOS's space by itself, beside the marker of
// the menu program's own shell: the long one stays out, so a menu program
// started in that shell still knows it.
TEST(HostExec, TheLongestVariablesStayOutOfTheDosEnvironment) {
  sim::SimMachine sim;
  sim.config.drives.push_back({'Z', "/"});
  sim.power_on();
  size_t base = 0;   // what the platform puts in of its own
  for (const std::string& e : dos_environment_from({})) base += e.size() + 1;
  const std::string big = "BIG=" + std::string(kEnvMaxBytes - kEnvTrailerMax - base - 4 - 9, 'x');
  const std::vector<std::string> dos = dos_environment_from({big, "TAVELLO5=ACTIVE", "HOME=/home/u"});
  EXPECT_EQ(std::find(dos.begin(), dos.end(), big), dos.end());
  EXPECT_NE(std::find(dos.begin(), dos.end(), "TAVELLO5=ACTIVE"), dos.end());
  EXPECT_NE(std::find(dos.begin(), dos.end(), "HOME=/home/u"), dos.end());
}

TEST(HostExec, PromptOfferedAsPs1) {
  const std::pair<const char*, const char*> cases[] = {
      {"$P$G", "${PWD}> "},
      {"Type EXIT to return to TAVELLO$_$p$g", "Type EXIT to return to TAVELLO\n${PWD}> "},
      {"$$ $L$B$Q $T$D", "\\$ <|=  "},
      {"plain", "plain "},
  };
  for (const auto& [prompt, ps1] : cases) EXPECT_EQ(ps1_from_prompt(prompt), ps1) << prompt;
  // zsh expands no parameters in its prompt unless told to: it gets its
  // own escapes, and a percent sign of the text stays one.
  const std::pair<const char*, const char*> zsh[] = {
      {"$P$G", "%/> "},
      {"$$ 100% $L", "$ 100%% < "},
  };
  for (const auto& [prompt, ps1] : zsh) EXPECT_EQ(ps1_from_prompt(prompt, PromptStyle::Zsh), ps1) << prompt;
  const std::pair<const char*, PromptStyle> shells[] = {
      {"/usr/bin/zsh", PromptStyle::Zsh},   {"/bin/zsh5", PromptStyle::Zsh},  {"/usr/bin/bash", PromptStyle::Posix},
      {"/bin/sh", PromptStyle::Posix},      {"/opt/zsh/bin/dash", PromptStyle::Posix},
  };
  for (const auto& [shell, style] : shells) EXPECT_EQ(prompt_style(shell), style) << shell;
}

// The first line is shown once as the shell starts; PS1 gets the rest.
TEST(HostExec, PromptFirstLineIsShownAtTheStart) {
  struct Case {
    const char *prompt, *banner, *ps1;
  };
  for (const Case& c : {Case{"Type EXIT to return to TAVELLO!$_$P$_----$G", "Type EXIT to return to TAVELLO!\r\n",
                             "${PWD}\n----> "},
                        Case{"In $P$_", "In /home/ada\r\n", ""},
                        Case{"$P$G", "", "${PWD}> "}}) {
    const PromptParts parts = split_prompt(c.prompt, "/home/ada");
    EXPECT_EQ(parts.banner, c.banner) << c.prompt;
    EXPECT_EQ(parts.ps1, c.ps1) << c.prompt;
  }
  const PromptParts zsh = split_prompt("Type EXIT to return to TAVELLO!$_$P$_----$G", "/home/ada", PromptStyle::Zsh);
  EXPECT_EQ(zsh.banner, "Type EXIT to return to TAVELLO!\r\n");
  EXPECT_EQ(zsh.ps1, "%/\n----> ");
}

}  // namespace
}  // namespace tav::host
