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
#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

std::string slot(const std::string& t, size_t n) { return t + std::string(n - t.size(), '\0'); }
std::string entry(const std::string& name, const std::string& title, const std::string& file, char hot) {
  return slot(name, 17) + slot(title, 26) + slot(file, 13) + slot("", 11) + slot("cmenus", 9) + hot;
}
std::string word(int w) { return {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }

// A 4.53 file as its layout table gives it: the demo's menus under a title
// of the user's own, the title line in white on blue, the program box in
// yellow on red.
std::string old_config() {
  const std::string apps = entry("~Applications", "[      APPLICATIONS     ]", "TAAPPS", 'a');
  const std::string games = entry("~Games", "[  GAMES  GAMES  GAMES  ]", "TAGAME", 'g');
  std::string f = "TA45CNF" + apps + '\x01' + '\x03' + "Upgraded menus" + '\0' + "NONE" + '\0' + '\x1F' + '\x6E';
  const int sets[6][5] = {{0x09, 0x07, 0x07, 0x07, 0x07}, {0x31, 0x30, 0x34, 0x1E, 0x31},
                          {0x70, 0x71, 0x71, 0x20, 0x74}, {0x4E, 0x4E, 0x4E, 0x5E, 0x4F},
                          {0x30, 0x3B, 0x3F, 0x31, 0x1B}, {0x4E, 0x47, 0x4E, 0x47, 0x47}};
  for (const auto& set : sets)
    for (int w : set) f += word(w);
  return f + apps + games;
}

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
