// A user upgrading, in a real terminal: an old TAVELLO4.CNF beside the menu
// program and no TAVELLO5.CNF. The menu program says the file is not a
// current one, runs the real CNFLIFT through the user's shell, and after a
// key comes up with the old menus, title and colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/term/demo_dir.h"
#include "tests/term/old_config.h"
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

TEST(ConverterInATerminal, AnOldConfigurationIsConvertedAtTheFirstStart) {
  DemoDir demo;
  ASSERT_TRUE(demo.ok());
  const std::string dir = demo.path();
  std::filesystem::remove(dir + "/TAVELLO5.CNF");
  std::filesystem::copy_file(std::string(TAV_BIN_DIR) + "/cnflift", dir + "/cnflift");
  const std::string old = old_config();
  std::ofstream(dir + "/TAVELLO4.CNF", std::ios::binary) << old;

  PtyTerm t;
  ASSERT_TRUE(t.start({dir + "/tavello5"}, {"HOME=" + dir, "SHELL=/bin/sh"}, 80, 25, dir));
  ASSERT_TRUE(t.wait_for_text(" Not a valid or current config file. ")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("Converted ok", 8000)) << t.dump();
  EXPECT_TRUE(t.screen_contains(" Convert old.CNF to 5.0 CNF ")) << t.dump();
  EXPECT_TRUE(t.screen_contains("Converting version 4.53 or earlier CNF file.")) << t.dump();
  EXPECT_EQ(t.text(17, 14, 13), "Press any key");
  EXPECT_EQ(t.attr(17, 14), 0x70);
  t.send("q");
  ASSERT_TRUE(t.wait_for_text("Upgraded menus")) << t.dump();
  ASSERT_TRUE(t.wait_for_text("APPLICATIONS")) << t.dump();
  const auto title = t.find_text("Upgraded menus");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->row, 0);
  EXPECT_EQ(t.attr(title->col, 0), 0x1F);
  const auto box = t.find_text("APPLICATIONS");
  ASSERT_TRUE(box);
  EXPECT_EQ(t.attr(box->col, box->row), 0x4E) << "the program box in the old colours";
  EXPECT_FALSE(t.screen_contains("was not found")) << "no notice of defaults";

  t.send("\x1bx");   // Alt-X, then "E~xit - NO SAVE"
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/TAVELLO5.CNF"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/TAVELLO4.CNF"));
  std::ifstream in(dir + "/TAVELLO4.BAK", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
}

}  // namespace
}  // namespace tav::term
