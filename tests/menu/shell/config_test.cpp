// The configuration file: byte-exact round trips against files built from
// the layout table, the results and boxes of broken, cut and oversized
// files, the .BAK copy, a save that fails half-way, the default menus and
// the question after a change.
#include "menu/shell/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "platform/platform.h"
#include "tests/menu/shell/data_fixture.h"
#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/toolkit.h"
#include "tests/menu/shell/settings_bytes.h"

namespace tav {
namespace {

using fixture::bytes;
using fixture::file_bytes;
using fixture::slot;

// The layout table of TAVELLO5.CNF, field by field.
std::string entry(std::string_view name, std::string_view title, std::string_view data_file,
                  std::string_view password, std::string_view help_key, char hot) {
  return slot(name, 17) + slot(title, 26) + slot(data_file, 13) + slot(password, 11) + slot(help_key, 9) + hot;
}
std::string colour_set(std::initializer_list<int> words) {
  std::string s;
  for (int w : words) s += bytes({w & 0xFF, w >> 8});
  return s;
}

const std::string kApps = entry("~Applications", "[      APPLICATIONS     ]", "TAAPPS", "", "amenus", 'a');
const std::string kGames = entry("~Games", "[  GAMES  GAMES  GAMES  ]", "TAGAME", "", "gmenus", 'g');
const std::string kUtils = entry("~Utilities", "[   UTILITY  PROGRAMS   ]", "TAUTIL", "", "umenus", 'u');
const std::string kBuiltInColours = colour_set({0x09, 0x07, 0x07, 0x07, 0x07, 0x07, 0x00}) +
                                    colour_set({0x31, 0x30, 0x34, 0x1E, 0x31, 0x13, 0x1F}) +
                                    colour_set({0x70, 0x71, 0x71, 0x20, 0x74, 0x31, 0x3E}) +
                                    colour_set({0x1B, 0x1E, 0x1E, 0x5E, 0x1F, 0x31, 0x3E}) +
                                    colour_set({0x30, 0x3B, 0x3F, 0x31, 0x1B, 0x13, 0x1F}) +
                                    colour_set({0x4E, 0x47, 0x4E, 0x47, 0x47, 0x00, 0x00});

// Everything up to the table of menus, for the built-in settings.
std::string header(std::string_view title = "T A V E L L O   5.01", std::string_view blanker = "NONE") {
  return "TA50CNF" + kApps + bytes({0x01, 0x03}) + std::string(title) + '\0' + std::string(blanker) + '\0' +
         bytes({0x4E, 0x6E}) + kBuiltInColours;
}
// The built-in settings with the three default menus.
std::string default_file() { return header() + kApps + kGames + kUtils; }

// Every setting that a load may change, as bytes, to see that a refused
// file changed none of them.
std::string settings_snapshot() {
  std::string s = fixture::settings_bytes();
  s.append(reinterpret_cast<const char*>(&default_menu), sizeof default_menu);
  s.append(reinterpret_cast<const char*>(&loaded_default_menu), sizeof loaded_default_menu);
  return s;
}

// Settings that are not the built-in ones, so that "unchanged" means something.
void non_default_settings() {
  set_default_config();
  std::strcpy(title_text, "Before");
  dialog_colors.text = 0x5A;
  std::strcpy(item_table[kBlankerItem].path, "C:\\OLD.EXE");
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = sim.drive_dir('C'); }
  std::string path(const char* name) const { return dir + "/" + name; }
  // Runs body as the program, with every setting at its built-in value.
  void run(const std::function<void()>& body) {
    sim.run([&] {
      toolkit_reset();
      settings_reset();
      menu_state_reset();
      body();
    });
  }
  fixture::FailingWriteMachine sim;
  std::string dir;
};

TEST_F(ConfigTest, DefaultsAreWrittenAsTheLayoutTableSays) {
  int r = 0;
  run([&] {
    set_default_config();
    r = save_config();
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(file_bytes(path("TAVELLO5.CNF")), default_file());
  // The only file: no backup of nothing, no temporary left over.
  EXPECT_EQ(fixture::listing(dir), std::set<std::string>{"TAVELLO5.CNF"});
  EXPECT_EQ(fixture::file_mode(path("TAVELLO5.CNF")), 0600u);
}

// A file with every field away from its built-in value: a blanker, a
// menu password, junk behind a NUL inside a slot, colour words with high
// bytes, a default menu that is a copy rather than a slot.
std::string custom_file() {
  const std::string work = entry("~Work", std::string("[ WORK ]\0ZZ", 11), "WORK", "\xFC\xFA\xF9\xEB", "cmenus", 'w');
  std::string colours;
  for (int set = 0; set < 6; ++set)
    colours += colour_set({0x0100 * set + 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x7700 + set});
  return "TA50CNF" + work + bytes({0x00, 0x0A}) + "My own menus" + '\0' + "C:\\SAVER\\STARS.EXE" + '\0' +
         bytes({0x1F, 0x70}) + colours + kApps + kGames + work + kUtils;
}

TEST_F(ConfigTest, AFileReadAndWrittenAgainKeepsEveryByte) {
  fixture::put_file(path("TAVELLO5.CNF"), custom_file());
  int loaded = 0, saved = 0;
  run([&] {
    loaded = load_config("TAVELLO5.CNF");
    EXPECT_EQ(default_menu, &loaded_default_menu);
    EXPECT_STREQ(default_menu->data_file, "WORK");
    EXPECT_EQ(auto_save, 0);
    EXPECT_EQ(blank_minutes, 10);
    EXPECT_STREQ(title_text, "My own menus");
    EXPECT_STREQ(item_table[kBlankerItem].path, "C:\\SAVER\\STARS.EXE");
    EXPECT_STREQ(item_table[kBlankerItem].description, "blanker");
    EXPECT_EQ(title_attr, 0x1F);
    EXPECT_EQ(clock_attr, 0x70);
    EXPECT_EQ(screen_colors.text, 0x11);
    EXPECT_EQ(error_colors.text, 0x0511);
    EXPECT_EQ(error_colors.button_accent, 0x7705);
    EXPECT_STREQ(menu_names[2], "~Work");
    EXPECT_STREQ(menu_table[3].name, "~Utilities");
    EXPECT_EQ(menu_table[4].name[0], '\0');
    EXPECT_EQ(menu_names[4][0], '\0');
    dos_delete("TAVELLO5.CNF");
    saved = save_config();
  });
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(file_bytes(path("TAVELLO5.CNF")), custom_file());
}

TEST_F(ConfigTest, NoneStandsForNoBlankerBothWays) {
  // "NONE" in the file is no blanker; a blanker path that is the text
  // "NONE" cannot be kept and comes back as none.
  fixture::put_file(path("TAVELLO5.CNF"), default_file());
  std::string blanker_after_load, blanker_after_round;
  run([&] {
    std::strcpy(item_table[kBlankerItem].path, "C:\\X.EXE");
    load_config("TAVELLO5.CNF");
    blanker_after_load = item_table[kBlankerItem].path;
    std::strcpy(item_table[kBlankerItem].path, "NONE");
    save_config();
    item_table[kBlankerItem].path[0] = 'X';
    load_config("TAVELLO5.CNF");
    blanker_after_round = item_table[kBlankerItem].path;
  });
  EXPECT_EQ(blanker_after_load, "");
  EXPECT_EQ(blanker_after_round, "");
}

struct LoadOutcome {
  int result = 99;
  std::string screen;          // at the error box, empty without one
  bool unchanged = false;      // every setting as before the load
};

// Loads a file of these bytes (or none) as TAVELLO5.CNF on a fresh machine.
LoadOutcome load_bytes(const std::string* file, const std::function<void()>& check = nullptr) {
  fixture::FailingWriteMachine m;
  if (file) fixture::put_file(m.drive_dir('C') + "/TAVELLO5.CNF", *file);
  LoadOutcome out;
  fixture::answer_box(m, &out.screen);
  m.run([&] {
    toolkit_reset();
    settings_reset();
    menu_state_reset();
    non_default_settings();
    const std::string before = settings_snapshot();
    out.result = load_config("TAVELLO5.CNF");
    out.unchanged = settings_snapshot() == before;
    if (check) check();
  });
  return out;
}

TEST(ConfigLoad, MissingWrongOrForeignFilesChangeNothing) {
  const std::string old_release = "TA45CNF" + default_file().substr(7);
  const std::string magic_with_line_end = "TA50\nCNF" + default_file().substr(7);
  const struct {
    const char* what;
    const std::string* file;
    int result;
    bool box;
  } cases[] = {
      {"no file", nullptr, -1, false},
      {"an older release", &old_release, 0, true},
      {"a line end in the magic", &magic_with_line_end, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadOutcome o = load_bytes(c.file);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(fixture::shows(o.screen, " Not a valid or current config file. "), c.box) << o.screen;
    EXPECT_TRUE(o.unchanged);
  }
}

TEST(ConfigLoad, AFileCutAnywhereIsRefusedOrLoadsItsWholeMenus) {
  // Cut before the end of the colour sets it is no configuration at all;
  // cut inside the table only the records that are whole count.
  const std::string whole = default_file();
  const size_t header_size = header().size();
  for (size_t n = 0; n <= whole.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    const std::string cut = whole.substr(0, n);
    int menus = -1;
    const LoadOutcome o = load_bytes(&cut, [&] {
      menus = 0;
      while (menu_table[menus].name[0]) ++menus;
    });
    if (n < header_size) {
      EXPECT_EQ(o.result, 0);
      EXPECT_TRUE(fixture::shows(o.screen, " Not a valid or current config file. "));
      EXPECT_TRUE(o.unchanged);
    } else {
      EXPECT_EQ(o.result, 1);
      EXPECT_EQ(o.screen, "");
      EXPECT_EQ(menus, static_cast<int>((n - header_size) / 77));
    }
  }
}

TEST(ConfigLoad, OversizedFieldsAreCutAndTheFieldsBehindThemKept) {
  const std::string long_title = header(std::string(70, 'T')) + kApps + kGames + kUtils;
  const std::string long_blanker = header("Title", "C:\\" + std::string(100, 'B')) + kApps;
  std::string forty = header();
  for (int i = 0; i < 40; ++i) forty += entry("~M" + std::to_string(i), "[ M ]", "M" + std::to_string(i), "", "cmenus", 'm');
  const std::string no_terminators = header() + std::string(77, 'Q') + kGames;
  const std::string gap = header() + kApps + std::string(77, '\0') + kGames;
  const struct {
    const char* what;
    const std::string* file;
    std::function<void()> check;
  } cases[] = {
      {"a title of 70 characters", &long_title,
       [] {
         EXPECT_EQ(std::string(title_text), std::string(60, 'T'));
         EXPECT_EQ(item_table[kBlankerItem].path[0], '\0');
         EXPECT_EQ(title_attr, 0x4E);
         EXPECT_EQ(error_colors.text, 0x4E);
         EXPECT_STREQ(menu_names[2], "~Utilities");
       }},
      {"a blanker path of 103 characters", &long_blanker,
       [] {
         EXPECT_EQ(std::string(item_table[kBlankerItem].path), "C:\\" + std::string(58, 'B'));
         EXPECT_EQ(clock_attr, 0x6E);
         EXPECT_STREQ(menu_names[0], "~Applications");
       }},
      {"40 menu records", &forty,
       [] {
         EXPECT_STREQ(menu_table[15].data_file, "M15");
         EXPECT_EQ(menu_table[16].name[0], '\0');
         EXPECT_EQ(menu_names[16][0], '\0');
         EXPECT_STREQ(menu_names[15], "~M15");
       }},
      {"a record without a NUL", &no_terminators,
       [] {
         // Every text ends inside its slot, so nothing reads into the next.
         EXPECT_EQ(std::strlen(menu_table[0].name), 16u);
         EXPECT_EQ(std::strlen(menu_table[0].data_file), 12u);
         EXPECT_EQ(std::strlen(menu_names[0]), 16u);
         EXPECT_EQ(menu_table[0].hot_letter, 'Q');
         EXPECT_STREQ(menu_table[1].name, "~Games");
       }},
      {"an empty name inside the table", &gap,
       [] {
         EXPECT_STREQ(menu_table[0].name, "~Applications");
         EXPECT_EQ(menu_table[1].name[0], '\0');
         EXPECT_EQ(menu_table[2].name[0], '\0');
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadOutcome o = load_bytes(c.file, c.check);
    EXPECT_EQ(o.result, 1);
  }
}

TEST_F(ConfigTest, TheSecondSaveLeavesTheFirstAsTheBackup) {
  std::string first, second;
  run([&] {
    set_default_config();
    save_config();
    first = file_bytes(path("TAVELLO5.CNF"));
    std::strcpy(title_text, "Second");
    save_config();
    second = file_bytes(path("TAVELLO5.CNF"));
    std::strcpy(title_text, "Third");
    save_config();
  });
  EXPECT_EQ(first, default_file());
  EXPECT_EQ(second, header("Second") + kApps + kGames + kUtils);
  EXPECT_EQ(file_bytes(path("TAVELLO5.BAK")), second);
  EXPECT_EQ(file_bytes(path("TAVELLO5.CNF")), header("Third") + kApps + kGames + kUtils);
  EXPECT_EQ(fixture::listing(dir), (std::set<std::string>{"TAVELLO5.BAK", "TAVELLO5.CNF"}));
}

TEST_F(ConfigTest, ASaveThatFailsAnywhereLeavesTheOldFile) {
  // Fail the first, second, ... write of the save until one gets through:
  // every failure keeps the old file as it was and says so; the first
  // save that gets through rotates as usual.
  const std::string old_file = header("Old") + kApps;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " fails");
    fixture::put_file(path("TAVELLO5.CNF"), old_file);
    fixture::put_file(path("TAVELLO5.BAK"), "older");
    std::string screen;
    fixture::answer_box(sim, &screen);
    int r = 0;
    run([&] {
      set_default_config();
      sim.writes = 0;
      sim.fail_at = k;
      r = save_config();
      sim.fail_at = 0;
    });
    if (r == 1) {
      ASSERT_GT(k, 3);   // the temporary, at least one write and the renames
      EXPECT_EQ(file_bytes(path("TAVELLO5.CNF")), default_file());
      EXPECT_EQ(file_bytes(path("TAVELLO5.BAK")), old_file);
      break;
    }
    // The step and key scripted for the box were taken.
    EXPECT_TRUE(sim.script_done());
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(fixture::shows(screen, " Cannot open file.")) << screen;
    EXPECT_EQ(file_bytes(path("TAVELLO5.CNF")), old_file);
    EXPECT_EQ(save_temporaries(dir), std::vector<std::string>{});
    ASSERT_LT(k, 100);
  }
}

TEST_F(ConfigTest, AWriteProtectedOrFullDiskKeepsTheOldFile) {
  const std::string old_file = header("Old") + kApps;
  const struct {
    const char* what;
    std::function<void()> fault, clear;
  } cases[] = {
      {"write-protected", [&] { sim.fail_drive('C', CriticalKind::WriteProtected); }, [&] { sim.clear_drive('C'); }},
      {"full",
       [] {
         // The host lets the temporary grow to 100 bytes only: DOS's writes
         // then come back short, as on a full disk, without an error.
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit lim{100, RLIM_INFINITY};
         getrlimit(RLIMIT_FSIZE, &lim);
         lim.rlim_cur = 100;
         setrlimit(RLIMIT_FSIZE, &lim);
       },
       [] {
         rlimit lim{};
         getrlimit(RLIMIT_FSIZE, &lim);
         lim.rlim_cur = lim.rlim_max;
         setrlimit(RLIMIT_FSIZE, &lim);
         std::signal(SIGXFSZ, SIG_DFL);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::put_file(path("TAVELLO5.CNF"), old_file);
    std::string screen;
    fixture::answer_box(sim, &screen);
    int r = 0;
    run([&] {
      set_default_config();
      c.fault();
      r = save_config();
      c.clear();
    });
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(fixture::shows(screen, " Cannot open file.")) << screen;
    EXPECT_EQ(file_bytes(path("TAVELLO5.CNF")), old_file);
    EXPECT_FALSE(fixture::has_file(path("TAVELLO5.BAK")));
  }
}

TEST_F(ConfigTest, DefaultMenusReplaceTheWholeTableAndNothingElse) {
  run([&] {
    for (int i = 0; i < 5; ++i) std::strcpy(menu_table[i].name, "~Old");
    std::strcpy(menu_names[4], "~Old");
    std::strcpy(title_text, "Kept");
    auto_save = 0;
    set_default_config();
    EXPECT_EQ(default_menu, &menu_table[0]);
    EXPECT_STREQ(menu_names[0], "~Applications");
    EXPECT_STREQ(menu_names[2], "~Utilities");
    EXPECT_EQ(menu_table[3].name[0], '\0');
    EXPECT_EQ(menu_table[4].name[0], '\0');
    EXPECT_EQ(menu_names[4][0], '\0');
    EXPECT_STREQ(title_text, "Kept");
    EXPECT_EQ(auto_save, 0);
  });
}

TEST_F(ConfigTest, AChangeIsSavedAtOnceOrAfterAYes) {
  const struct {
    uint8_t auto_save;
    const char* answer;   // nullptr: no question expected
    bool saved;
  } cases[] = {{1, nullptr, true}, {0, "y", true}, {0, "n", false}, {0, "\x1B", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.auto_save) + (c.answer ? c.answer : "-"));
    std::filesystem::remove(path("TAVELLO5.CNF"));
    std::string screen;
    if (c.answer) fixture::answer_box(sim, &screen, c.answer);
    run([&] {
      set_default_config();
      auto_save = c.auto_save;
      ask_config_save();
    });
    EXPECT_TRUE(sim.script_done());
    if (c.answer) {
      EXPECT_TRUE(fixture::shows(screen, " Modification made to configuration ")) << screen;
      EXPECT_TRUE(fixture::shows(screen, "Would you like to save your changes?")) << screen;
    }
    EXPECT_EQ(fixture::has_file(path("TAVELLO5.CNF")), c.saved);
  }
}

}  // namespace
}  // namespace tav
