// Running menu items as a person does it, on the test machine: the menu
// program started whole, an item picked by its letter, the program it
// starts looked at from inside, and the menu afterwards. Also the DOS
// prompt and the refusal of a second start from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "menu/shell/config.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "menu/shell/startup.h"
#include "platform/dos_memory.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/msgbox.h"

namespace tav {
namespace {

constexpr char kProgram[] = "C:\\TAVELLO\\TAVELLO5.EXE";
constexpr char kPrompt[] = "PROMPT=Type EXIT to return to TAVELLO!$_$P$_----$G";

struct Item {
  const char* description;
  const char* path;
  const char* parameters = "";
  const char* password = "";
};

// What a started program saw.
struct Seen {
  int runs = 0;
  std::string tail, cwd;
  std::vector<std::string> env, env_left_out;
};

class RunItem : public ::testing::Test {
 protected:
  void SetUp() override {
    host_dir("TAVELLO");
    host_dir("UTIL");
    std::ifstream hlp(std::string(TAV_DIST_DIR) + "/TAVELLO5.HLP", std::ios::binary);
    std::ofstream(sim.drive_dir('C') + "/TAVELLO/TAVELLO5.HLP", std::ios::binary)
        << std::string((std::istreambuf_iterator<char>(hlp)), std::istreambuf_iterator<char>());
    std::ofstream(sim.drive_dir('C') + "/UTIL/CLEAN.BAT") << "@echo off\r\n";
    sim.config.environment = {"COMSPEC=C:\\DOS\\COMMAND.COM", "PATH=C:\\DOS"};
    recorder("C:\\DOS\\COMMAND.COM", &shell);
  }
  void host_dir(const std::string& name) { std::filesystem::create_directories(sim.drive_dir('C') + "/" + name); }
  void recorder(const std::string& name, Seen* seen, int code = 0) {
    sim.program(name, [seen, code](const sim::SimChild& c) {
      ++seen->runs;
      seen->tail = c.tail;
      seen->env = c.env;
      seen->env_left_out = c.env_left_out;
      std::string cwd;
      dos_getcwd(0, &cwd);
      seen->cwd = std::string(1, static_cast<char>('A' + dos_current_drive())) + ":\\" + cwd;
      return code;
    });
  }
  // The default configuration and a first menu of these items, written
  // by the program's own code.
  void menu(const std::vector<Item>& items) {
    sim::SimMachine setup;
    setup.config.drives = sim.config.drives;
    setup.run([&] {
      settings_reset();
      menu_state_reset();
      dos_chdir("C:\\TAVELLO");
      set_default_config();
      save_config();
      clear_items();
      int n = 0;
      for (const Item& it : items) {
        MenuItem& m = item_table[n++];
        std::snprintf(m.description, sizeof m.description, "%s", it.description);
        pad_description(m.description);
        std::snprintf(m.path, sizeof m.path, "%s", it.path);
        std::snprintf(m.parameters, sizeof m.parameters, "%s", it.parameters);
        std::snprintf(m.password, sizeof m.password, "%s", it.password);
        if (m.password[0]) scramble_password(m.password);
      }
      last_item = static_cast<int16_t>(n - 1);
      save_menu(menu_table[0].data_file);
    });
  }
  // The error box's title row and its message row as the step sees them.
  void note_box(std::string* title_row, std::string* message_row) {
    sim.step([this, title_row, message_row] {
      *title_row = sim.row_text(13);
      *message_row = sim.row_text(14);
    });
  }
  // Our own directory current on our own drive.
  void note_home(std::string* where) {
    sim.step([where] {
      std::string cwd;
      dos_getcwd(0, &cwd);
      *where = std::string(1, static_cast<char>('A' + dos_current_drive())) + ":\\" + cwd;
    });
  }
  RunResult run() { return sim.run(tavello5_main, {kProgram}); }
  void leave() { sim.key(301).keys("x"); }
  sim::SimMachine sim;
  Seen shell;
};

TEST_F(RunItem, AReturnCodeShowsInItsBox) {
  Seen tools[2];
  recorder("C:\\UTIL\\THREE.EXE", &tools[0], 3);
  recorder("C:\\UTIL\\MAX.EXE", &tools[1], 255);
  for (int k = 0; k < 2; ++k) {
    const int code = k == 0 ? 3 : 255;
    SCOPED_TRACE(code);
    Seen& tool = tools[k];
    menu({{"Tool", k == 0 ? "C:\\UTIL\\THREE.EXE" : "C:\\UTIL\\MAX.EXE"}});
    std::string title_row, message_row;
    sim.keys("a");
    note_box(&title_row, &message_row);
    sim.keys(" ");
    leave();
    const RunResult r = run();
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(tool.runs, 1);
    EXPECT_NE(title_row.find(" For your information... "), std::string::npos) << title_row;
    const std::string framed = " Terminated program's return code = " + std::to_string(code) + " \xB3";
    EXPECT_EQ(message_row.substr(25, framed.size()), framed);
  }
}

TEST_F(RunItem, BatchFilesRunThroughTheInterpreterInTheirDirectory) {
  struct Case {
    const char* path;
    const char* parameters;
    const char* tail;
  };
  const Case cases[] = {
      {"C:\\UTIL\\CLEAN.BAT", "ALL", "/c C:\\UTIL\\CLEAN.BAT ALL"},
      {"C:\\UTIL\\CLEAN.BAT", "", "/c C:\\UTIL\\CLEAN.BAT"},
      // Not ".BAT" to the letter: handed over as a program name, and the
      // program search knows it for a batch file.
      {"C:\\UTIL\\clean.bat", "ALL", "/c C:\\UTIL\\CLEAN.BAT ALL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    shell = Seen{};
    menu({{"Clean up", c.path, c.parameters}});
    std::string home;
    sim.keys("a");
    note_home(&home);
    leave();
    run();
    EXPECT_EQ(shell.runs, 1);
    EXPECT_EQ(shell.tail, c.tail);
    EXPECT_EQ(shell.cwd, "C:\\UTIL");
    EXPECT_EQ(home, "C:\\TAVELLO");
  }
}

TEST_F(RunItem, AProgramKeptAsDriveAndNameRunsFromTheRootWhenItIsNotHere) {
  // The item editor stores C:\\HELLO.EXE as C:HELLO.EXE; our own directory
  // is C:'s current one. A program of that name beside us still wins.
  Seen root_hello, our_hello;
  recorder("C:\\HELLO.EXE", &root_hello);
  menu({{"Hello", "C:HELLO.EXE"}});
  std::string home;
  sim.keys("a");
  note_home(&home);
  leave();
  run();
  EXPECT_EQ(root_hello.runs, 1);
  EXPECT_EQ(root_hello.cwd, "C:\\");
  EXPECT_EQ(home, "C:\\TAVELLO");

  recorder("C:\\TAVELLO\\HELLO.EXE", &our_hello);
  sim.keys("a");
  leave();
  run();
  EXPECT_EQ(our_hello.runs, 1);
  EXPECT_EQ(our_hello.cwd, "C:\\TAVELLO");
  EXPECT_EQ(root_hello.runs, 1);
}

TEST_F(RunItem, AnItemThatCannotStartSaysWhyAndStaysHome) {
  sim.config.drives.push_back({'D', sim.drive_dir('D')});
  Seen tool;
  recorder("TOOL.EXE", &tool);
  struct Case {
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"C:\\NOPE\\TOOL.EXE", "No such file or directory"},
      {"Q:\\TOOL.EXE", " Invalid drive specified. "},
      {"C:\\UTIL\\GONE.BAT", " Error in path or file name."},
      {"C:\\UTIL\\NOPE\\CLEAN.BAT", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    menu({{"Broken", c.path}});
    std::string title_row, message_row, home;
    sim.keys("a");
    note_box(&title_row, &message_row);
    sim.keys(" ");
    note_home(&home);
    leave();
    run();
    EXPECT_EQ(tool.runs + shell.runs, 0);
    const std::string framed = std::string(c.message) + " \xB3";
    EXPECT_EQ(message_row.substr(25, framed.size()), framed);
    EXPECT_EQ(home, "C:\\TAVELLO");
  }
}

// An item that says where its program is names that file alone: when it
// is gone, a program of the same name along PATH never runs in its place,
// and the interpreter gets the line (and says the file is not there). A
// bare name is looked for along PATH.
TEST_F(RunItem, AnItemsProgramIsLookedForWhereItSaysAndABareNameAlongPath) {
  Seen on_path;
  recorder("C:\\DOS\\TOOL.EXE", &on_path);
  struct Case {
    const char* path;
    const char* shell_tail;   // "" when the program on PATH runs
  };
  const Case cases[] = {
      {"C:\\UTIL\\TOOL.EXE", "/c C:\\UTIL\\TOOL.EXE -v"},
      {"C:\\UTIL\\TOOL", "/c C:\\UTIL\\TOOL -v"},
      {"\\UTIL\\TOOL.EXE", "/c \\UTIL\\TOOL.EXE -v"},
      {"C:TOOL.EXE", "/c C:TOOL.EXE -v"},
      {"TOOL.EXE", ""},
      {"TOOL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    shell = Seen{};
    on_path = Seen{};
    menu({{"Tool", c.path, "-v"}});
    sim.keys("a");
    if (*c.shell_tail) sim.keys(" ");   // "Press any key..."
    leave();
    run();
    EXPECT_EQ(on_path.runs, *c.shell_tail ? 0 : 1);
    if (!*c.shell_tail) {
      EXPECT_EQ(on_path.tail, "-v");
    }
    EXPECT_EQ(shell.runs, *c.shell_tail ? 1 : 0);
    EXPECT_EQ(shell.tail, c.shell_tail);
  }
}

TEST_F(RunItem, ALineThatNamesNoProgramFileGoesToTheInterpreterWhole) {
  menu({{"Version", "VER", "/R"}});
  std::string console;
  sim.keys("a");
  sim.step([&] { console = sim.console_output(); });   // waiting for the key
  sim.keys(" ");
  leave();
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(shell.runs, 1);
  EXPECT_EQ(shell.tail, "/c VER /R");
  EXPECT_NE(console.find("\n\rPress any key..."), std::string::npos) << console;
}

TEST_F(RunItem, KeysTypedWhileTheProgramRunsDoNotReachTheMenu) {
  Seen other;
  menu({{"Typist", "C:\\UTIL\\TYPIST.EXE"}, {"Other", "C:\\UTIL\\OTHER.EXE"}});
  recorder("C:\\UTIL\\OTHER.EXE", &other);
  int buffered = 0;
  sim.program("C:\\UTIL\\TYPIST.EXE", [&](const sim::SimChild&) {
    dos_idle();   // the "b" typed now stays in the buffer
    buffered = bios_keys_buffered();
    return 0;
  });
  sim.keys("a").keys("b");
  leave();
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(buffered, 1);
  EXPECT_EQ(other.runs, 0);
}

TEST_F(RunItem, TheProgramGetsAClearedScreenAndTheMenuComesBackAsItWas) {
  menu({{"Look", "C:\\UTIL\\LOOK.EXE"}});
  bool cleared = false;
  sim.program("C:\\UTIL\\LOOK.EXE", [&](const sim::SimChild&) {
    cleared = true;
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col)
        if (sim.ch(col, row) != ' ' || sim.attr(col, row) != 0x07) cleared = false;
    return 0;
  });
  std::vector<std::string> before, after;
  auto rows = [this](std::vector<std::string>* out) {
    return [this, out] {
      for (int row = 0; row < 24; ++row) out->push_back(sim.row_text(row));   // not the clock's line
    };
  };
  sim.step(rows(&before)).keys("a").step(rows(&after));
  leave();
  run();
  EXPECT_TRUE(cleared);
  EXPECT_EQ(before, after);
}

TEST_F(RunItem, TheProgramHasOnlyTheFiveStandardHandles) {
  menu({{"Handles", "C:\\UTIL\\HANDLES.EXE"}});
  std::vector<int> jft;
  int first = -1;
  sim.program("C:\\UTIL\\HANDLES.EXE", [&](const sim::SimChild& c) {
    const uint8_t* p = far_ptr(peek16(c.psp, offsetof(Psp, jft_ptr) + 2), peek16(c.psp, offsetof(Psp, jft_ptr)));
    for (int i = 0; i < 20; ++i) jft.push_back(p[i]);
    dos_open("C:\\UTIL\\CLEAN.BAT", kOpenRead, &first);
    return 0;
  });
  int menu_open = 0;
  sim.keys("a").step([&] {
    // The menu program's own files are still its own: the help file.
    const uint16_t psp = dos_get_psp();
    const uint8_t* p = far_ptr(peek16(psp, offsetof(Psp, jft_ptr) + 2), peek16(psp, offsetof(Psp, jft_ptr)));
    for (int i = 5; i < 20; ++i) menu_open += p[i] != 0xFF;
  });
  leave();
  run();
  ASSERT_EQ(jft.size(), 20u);
  for (int i = 0; i < 5; ++i) EXPECT_NE(jft[i], 0xFF) << i;
  for (int i = 5; i < 20; ++i) EXPECT_EQ(jft[i], 0xFF) << i;
  EXPECT_EQ(first, 5);
  EXPECT_GE(menu_open, 1);
}

TEST_F(RunItem, APasswordGuardsTheItem) {
  Seen tool;
  recorder("C:\\UTIL\\TOOL.EXE", &tool);
  struct Case {
    const char* typed;
    int runs;
  };
  for (const Case& c : {Case{"SECRET\r", 1}, Case{"GUESS\r", 0}}) {
    SCOPED_TRACE(c.typed);
    tool = Seen{};
    menu({{"Guarded", "C:\\UTIL\\TOOL.EXE", "", "SECRET"}});
    std::string title_row, message_row;
    sim.keys("a").keys(c.typed);
    if (c.runs == 0) {
      note_box(&title_row, &message_row);
      sim.keys(" ");
    }
    leave();
    const RunResult r = run();
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(tool.runs, c.runs);
    if (c.runs == 0) {
      EXPECT_EQ(message_row.substr(25, 18), " Invalid password ");
    }
  }
}

// An environment that fills DOS's 32 KB: what the menu program adds for
// its prompt has its room in the block first, a variable of the rest is
// left out instead, and handed on beside the block.
TEST_F(RunItem, TheDosPromptsMarkerFitsAnEnvironmentThatFillsDosSpace) {
  const std::string big = "BIG=" + std::string(32645, 'x');
  sim.config.environment.push_back(big);
  menu({{"Tool", "C:\\UTIL\\TOOL.EXE"}});
  sim.key(301).keys("d");
  leave();
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  ASSERT_EQ(shell.runs, 1);
  EXPECT_NE(std::find(shell.env.begin(), shell.env.end(), "TAVELLO5=ACTIVE"), shell.env.end());
  EXPECT_NE(std::find(shell.env.begin(), shell.env.end(), kPrompt), shell.env.end());
  EXPECT_NE(std::find(shell.env.begin(), shell.env.end(), "PATH=C:\\DOS"), shell.env.end());
  EXPECT_EQ(std::find(shell.env.begin(), shell.env.end(), big), shell.env.end());
  EXPECT_EQ(shell.env_left_out, std::vector<std::string>{big});
}

TEST_F(RunItem, TheDosPromptMarksItselfAndASecondStartFromItIsRefused) {
  menu({{"Tool", "C:\\UTIL\\TOOL.EXE"}});
  std::string title;
  sim.key(301).keys("d").step([&] { title = sim.text(30, 0, 20); });
  leave();
  const RunResult r = run();
  EXPECT_TRUE(r.terminated);
  ASSERT_EQ(shell.runs, 1);
  EXPECT_EQ(shell.tail, "");
  EXPECT_EQ(shell.cwd, "C:\\TAVELLO");
  EXPECT_NE(std::find(shell.env.begin(), shell.env.end(), "TAVELLO5=ACTIVE"), shell.env.end());
  EXPECT_NE(std::find(shell.env.begin(), shell.env.end(), kPrompt), shell.env.end());
  EXPECT_EQ(title, "T A V E L L O   5.01");   // the menu is back after EXIT

  // The menu program typed at that prompt: it has that environment.
  sim::SimMachine second;
  second.config.environment = shell.env;
  const RunResult again = second.run(tavello5_main, {kProgram});
  EXPECT_TRUE(again.terminated);
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(second.console_output().find("TAVELLO! Already loaded - type EXIT to return."), std::string::npos)
      << second.console_output();
}

}  // namespace
}  // namespace tav
