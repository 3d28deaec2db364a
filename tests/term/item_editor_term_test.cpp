// Building a menu inside the program in a real terminal: a new user makes
// the first item of an empty directory and runs it, and a user picks a
// program in the " Select a File " dialog with the keys and the mouse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host_file.h"
#include "tests/term/demo_dir.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

// A click as a person makes one: the program sees it before the next.
void click(PtyTerm& t, int col, int row) {
  t.click(col, row);
  t.settle();
}

TEST(ItemEditorOnTheHost, ANewUserMakesTheFirstItemAndRunsIt) {
  const DemoDir bare(DemoDir::kProgramOnly);
  ASSERT_TRUE(bare.ok());
  const std::string& dir = bare.path();
  std::ofstream(dir + "/marker.txt") << "x";
  PtyTerm t;
  ASSERT_TRUE(start_to_first_item_offer(t, bare));
  t.send("y");
  ASSERT_TRUE(t.wait_for_text(" ADD a new menu item ")) << t.dump();
  // A description, the program by its name alone (found along PATH), and
  // as its parameter the directory to list.
  t.type("Directory list");
  t.send("\r");
  t.type("ls");
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text("Z:\\USR\\BIN\\LS.EXE")) << t.dump();
  t.type(dir);
  t.send("\r");
  t.fkey(10);
  ASSERT_TRUE(t.wait_for_text("[A] Directory list")) << t.dump();
  ASSERT_TRUE(t.wait_until([&] { return std::filesystem::exists(dir + "/TAAPPS.OPT"); }));
  EXPECT_EQ(file_bytes(dir + "/TAAPPS.OPT"), "TA40OPTDirectory list\nZ:\\USR\\BIN\\LS.EXE\n" + dir + "\n\n");
  // It runs: ls shows this directory's files on the normal screen.
  t.clear_raw_output();
  t.send("\r");
  ASSERT_TRUE(t.wait_until([&] { return t.raw_output().find("marker.txt") != std::string::npos; })) << t.dump();
  ASSERT_TRUE(t.wait_for_text("[A] Directory list")) << t.dump();
  t.send("\x1bx");
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_TRUE(t.termios_restored()) << t.termios_diff();
}

TEST(ItemEditorOnTheHost, AProgramPickedInTheDialogWithKeysAndMouse) {
  DemoDir demo;
  ASSERT_TRUE(demo.ok());
  const std::string dir = demo.path();
  // 25 programs: with ".\" and "..\" two pages, 20 and 7.
  std::filesystem::create_directory(dir + "/tools");
  for (int i = 0; i < 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/tools/t%02d", i);
    const std::string p = dir + name;
    std::ofstream(p) << "#!/bin/sh\ntouch \"$HOME/ran" << i << "\"\n";
    chmod(p.c_str(), 0755);
  }
  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir, "SHELL=/bin/sh"}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  t.send("\x1b" "e");   // Alt-E
  ASSERT_TRUE(t.wait_for_text("Alphabetize")) << t.dump();
  t.send("a");
  ASSERT_TRUE(t.wait_for_text(" ADD a new menu item ")) << t.dump();
  t.type("Picked tool");
  t.send("\r");
  // A directory that is not there: the dialog opens on the home directory.
  t.type("C:\\NOSUCH");
  t.send("\r");
  ASSERT_TRUE(t.wait_for_text(" Select a File ")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("TOOLS\\")) << t.dump();
  const auto tools = t.find_text("TOOLS\\");
  ASSERT_TRUE(tools);
  // The first entry holds the highlight, so one click on it chooses it.
  click(t, tools->col, tools->row);
  ASSERT_TRUE(t.wait_for_text("C:\\TOOLS\\")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("T17.EXE")) << t.dump();
  t.key(VTERM_KEY_PAGEDOWN);
  ASSERT_TRUE(t.wait_for_text("T24.EXE")) << t.dump();
  EXPECT_FALSE(t.screen_contains("T17.EXE"));
  click(t, 48, 9);    // the up arrow: page 1
  ASSERT_TRUE(t.wait_for_text("T17.EXE")) << t.dump();
  click(t, 48, 18);   // the down arrow: page 2
  ASSERT_TRUE(t.wait_for_text("T24.EXE")) << t.dump();
  const auto pick = t.find_text("T21.EXE");
  ASSERT_TRUE(pick);
  click(t, pick->col, pick->row);
  click(t, 55 + 3, 10);   // OK
  ASSERT_TRUE(t.wait_for_text_gone(" Select a File ")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("C:\\TOOLS\\T21.EXE")) << t.dump();
  t.fkey(10);
  // The editor's description field shows the same words until the window
  // closes: only the list's line, after its letter, may be clicked.
  ASSERT_TRUE(t.wait_for_text_gone(" ADD a new menu item ")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("] Picked tool")) << t.dump();
  EXPECT_TRUE(t.wait_until(
      [&] { return file_bytes(dir + "/TAAPPS.OPT").find("Picked tool\nC:\\TOOLS\\T21.EXE\n") != std::string::npos; }))
      << file_bytes(dir + "/TAAPPS.OPT");
  // And it runs.
  auto line = t.find_text("] Picked tool");
  ASSERT_TRUE(line);
  line->col += 2;
  click(t, line->col, line->row);
  click(t, line->col, line->row);
  ASSERT_TRUE(t.wait_until([&] { return std::filesystem::exists(dir + "/ran21"); })) << t.dump();
  ASSERT_TRUE(t.wait_for_text("Picked tool")) << t.dump();
  t.send("\x1bx");
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace
}  // namespace tav::term
