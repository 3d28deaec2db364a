// Menu data files: byte-exact round trips against files built from the
// format table, cut and oversized lines, the menu password prompt, the
// .BAK copy, a save that fails half-way, the save question, the offer of
// a first item and the password scrambling.
#include "menu/shell/menu_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "menu/shell/menu_state.h"
#include "menu/shell/password_prompt.h"
#include "menu/shell/settings_state.h"
#include "platform/platform.h"
#include "tests/menu/shell/data_fixture.h"
#include "toolkit/help.h"
#include "toolkit/toolkit.h"

namespace tav {
namespace {

using fixture::file_bytes;

// The four lines of one item as the format table gives them.
std::string item_lines(std::string_view description, std::string_view path, std::string_view parameters,
                       std::string_view password) {
  std::string s;
  for (std::string_view line : {description, path, parameters, password}) s += std::string(line) + '\n';
  return s;
}

// "TOPSECRET!" and "kid" in their stored forms, worked out by hand from
// the key table; a change of the key would lock every user out of files
// written before it.
const std::string kTopSecretStored = "\xC7\xC5\xCC\xD6\xD2\xC2\xCC\xC8\xC2\xA9";
const std::string kKidStored = "\xF8\xE3\xF8";
const std::string kOpenStored = "\xFC\xFA\xF9\xEB";

// A menu of 26 items A-Z: descriptions of every length up to 22, items
// with and without parameters and passwords.
std::string alphabet_menu() {
  std::string f = "TA40OPT";
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    const std::string description = std::string("Program ") + letter + std::string(static_cast<size_t>(i % 14), '.');
    const std::string path = std::string("C:\\APPS\\") + letter + ".EXE";
    const std::string parameters = i % 3 == 0 ? "" : std::string("/") + letter + " FILE.TXT";
    const std::string password = i == 7 ? kKidStored : "";
    f += item_lines(description, path, parameters, password);
  }
  return f;
}

// Records what load_menu draws through its hooks.
struct Drawn {
  std::vector<std::string> boxes;   // titles of the boxes
  std::vector<int> items;
  int first_rows = 0;
};
Drawn* g_drawn = nullptr;

void install_hooks(Drawn* d) {
  g_drawn = d;
  draw_menu_box_hook = [](const MenuEntry* e) { g_drawn->boxes.emplace_back(e->title); };
  draw_item_hook = [](int i) { g_drawn->items.push_back(i); };
  first_row_hook = [] { ++g_drawn->first_rows; };
}

MenuEntry make_entry(const char* data_file, const std::string& stored_password = "") {
  MenuEntry e{};
  std::strcpy(e.name, "~Work");
  std::strcpy(e.title, "[ WORK ]");
  std::strcpy(e.data_file, data_file);
  std::strcpy(e.password, stored_password.c_str());
  std::strcpy(e.help_key, "cmenus");
  e.hot_letter = 'w';
  return e;
}

class MenuFileTest : public fixture::DriveCTest {
 protected:
  void TearDown() override { g_drawn = nullptr; }
};

TEST_F(MenuFileTest, TwentySixItemsLoadAsAToZAndSaveByteForByte) {
  fixture::put_file(path("WORK.OPT"), alphabet_menu());
  MenuEntry entry = make_entry("WORK");
  Drawn drawn;
  int loaded = 0, saved = 0;
  run([&] {
    install_hooks(&drawn);
    loaded = load_menu(&entry);
    EXPECT_EQ(last_item, 25);
    EXPECT_EQ(current_menu, &entry);
    EXPECT_EQ(menu_state, 0);
    // In memory every description is 22 characters wide.
    EXPECT_STREQ(item_table[0].description, "Program A             ");
    EXPECT_STREQ(item_table[13].description, "Program N.............");   // all 22 used
    EXPECT_STREQ(item_table[6].description, "Program G......       ");   // 14 characters and 8 blanks
    EXPECT_STREQ(item_table[25].description, "Program Z...........  ");
    EXPECT_STREQ(item_table[25].path, "C:\\APPS\\Z.EXE");
    EXPECT_STREQ(item_table[4].parameters, "/E FILE.TXT");
    EXPECT_EQ(std::string(item_table[7].password), kKidStored);
    EXPECT_EQ(item_table[26].description[0], '\0');
    dos_delete("WORK.OPT");
    saved = save_menu("WORK");
  });
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(drawn.boxes, std::vector<std::string>{"[ WORK ]"});
  std::vector<int> all(26);
  for (int i = 0; i < 26; ++i) all[i] = i;
  EXPECT_EQ(drawn.items, all);
  EXPECT_EQ(drawn.first_rows, 1);
  EXPECT_EQ(file_bytes(path("WORK.OPT")), alphabet_menu());
  EXPECT_EQ(fixture::file_mode(path("WORK.OPT")), 0600u);
}

TEST_F(MenuFileTest, AFullLengthPasswordKeepsTheItemsAfterIt) {
  const std::string file = "TA40OPT" + item_lines("Ledger", "C:\\BOOKS\\LEDGER.EXE", "", kTopSecretStored) +
                           item_lines("Editor", "C:\\DOS\\EDIT.COM", "", "") +
                           item_lines("Backup", "C:\\TOOLS\\BACKUP.BAT", "C: A:", "");
  fixture::put_file(path("WORK.OPT"), file);
  MenuEntry entry = make_entry("WORK");
  run([&] {
    ASSERT_EQ(load_menu(&entry), 1);
    ASSERT_EQ(last_item, 2);
    EXPECT_EQ(std::string(item_table[0].password), kTopSecretStored);
    EXPECT_STREQ(item_table[1].path, "C:\\DOS\\EDIT.COM");
    EXPECT_EQ(item_table[1].password[0], '\0');
    EXPECT_STREQ(item_table[2].parameters, "C: A:");
    menu_modified = true;
    EXPECT_EQ(save_menu("WORK"), 1);
    EXPECT_FALSE(menu_modified);
  });
  EXPECT_EQ(file_bytes(path("WORK.OPT")), file);
}

struct MenuLoad {
  int result = 99;
  std::string screen;
  Drawn drawn;
};

// Loads WORK.OPT of these bytes (or none) on a fresh machine; check runs
// after the load, as the program.
MenuLoad load_bytes(const std::string* file, const std::function<void()>& check = nullptr) {
  fixture::FailingWriteMachine m;
  if (file) fixture::put_file(m.drive_dir('C') + "/WORK.OPT", *file);
  MenuLoad out;
  fixture::answer_box(m, &out.screen);
  MenuEntry entry = make_entry("WORK");
  m.run([&] {
    toolkit_reset();
    settings_reset();
    menu_state_reset();
    menu_file_reset();
    install_hooks(&out.drawn);
    out.result = load_menu(&entry);
    EXPECT_EQ(current_menu, &entry);
    if (check) check();
  });
  g_drawn = nullptr;
  return out;
}

TEST(MenuLoad, MissingOrForeignFilesGiveAnEmptyBox) {
  const std::string foreign = "TA50CNF" + item_lines("X", "Y", "", "");
  const std::string short_magic = "TA40";
  const std::string magic_line = "TA40OP\n" + item_lines("X", "Y", "", "");
  const struct {
    const char* what;
    const std::string* file;
    bool box;
  } cases[] = {
      {"no file", nullptr, false},
      {"a configuration file", &foreign, true},
      {"a cut magic", &short_magic, true},
      {"a line end in the magic", &magic_line, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MenuLoad o = load_bytes(c.file, [] {
      EXPECT_EQ(last_item, -1);
      EXPECT_EQ(menu_state, 1);
    });
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(fixture::shows(o.screen, " Not a proper .OPT file. "), c.box) << o.screen;
    EXPECT_EQ(o.drawn.boxes.size(), 1u);
    EXPECT_TRUE(o.drawn.items.empty());
    EXPECT_EQ(o.drawn.first_rows, 0);
  }
}

TEST(MenuLoad, LongCutAndOddLinesStayInsideTheirSlots) {
  const std::string long_line(200, 'L');
  const std::string magic_only = "TA40OPT";
  const std::string long_description = "TA40OPT" + item_lines(long_line, "C:\\A.EXE", "", "") + item_lines("Next", "C:\\N.EXE", "", "");
  const std::string long_fields = "TA40OPT" + item_lines("Item", long_line, long_line, long_line) + item_lines("Next", "C:\\N.EXE", "-x", "");
  std::string thirty = "TA40OPT";
  for (int i = 0; i < 30; ++i) thirty += item_lines("Item " + std::to_string(i), "C:\\I.EXE", "", "");
  const std::string ends_after_description = "TA40OPT" + item_lines("One", "C:\\ONE.EXE", "", "") + "Two";
  const std::string no_last_line_end = "TA40OPT" + item_lines("One", "C:\\ONE.EXE", "", "").substr(0, 15);
  const std::string empty_lines = "TA40OPT" + std::string(8, '\n');
  const struct {
    const char* what;
    const std::string* file;
    int last;
    std::function<void()> check;
  } cases[] = {
      {"only the magic", &magic_only, -1, [] { EXPECT_EQ(menu_state, 0); }},
      {"a description of 200 characters", &long_description, 1,
       [] {
         EXPECT_EQ(std::string(item_table[0].description), std::string(22, 'L'));
         EXPECT_STREQ(item_table[0].path, "C:\\A.EXE");
         EXPECT_STREQ(item_table[1].path, "C:\\N.EXE");
       }},
      {"path, parameters and password of 200 characters", &long_fields, 1,
       [] {
         EXPECT_EQ(std::string(item_table[0].path), std::string(60, 'L'));
         EXPECT_EQ(std::string(item_table[0].parameters), std::string(60, 'L'));
         EXPECT_EQ(std::string(item_table[0].password), std::string(10, 'L'));
         EXPECT_STREQ(item_table[1].parameters, "-x");
       }},
      {"30 items", &thirty, 25,
       [] {
         EXPECT_STREQ(item_table[25].description, "Item 25               ");
         EXPECT_EQ(item_table[26].description[0], '\0');
       }},
      {"a file ending after a description", &ends_after_description, 1,
       [] {
         EXPECT_STREQ(item_table[1].description, "Two                   ");
         EXPECT_EQ(item_table[1].path[0], '\0');
       }},
      {"no line end after the last line", &no_last_line_end, 0,
       [] { EXPECT_STREQ(item_table[0].path, "C:\\ONE.EXE"); }},
      {"empty lines", &empty_lines, 1,
       [] { EXPECT_STREQ(item_table[1].description, std::string(22, ' ').c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MenuLoad o = load_bytes(c.file, [&] {
      EXPECT_EQ(last_item, c.last);
      c.check();
    });
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.screen, "");
    EXPECT_EQ(o.drawn.items.size(), static_cast<size_t>(c.last + 1));
    EXPECT_EQ(o.drawn.first_rows, 1);
  }
}

TEST_F(MenuFileTest, TheMenuPasswordIsAskedForFirst) {
  fixture::put_file(path("WORK.OPT"), "TA40OPT" + item_lines("New", "C:\\NEW.EXE", "", ""));
  const struct {
    const char* what;
    std::vector<std::string> typed;   // each entry one try; "\x1B" leaves
    int result;
  } cases[] = {
      {"right at once", {"open\r"}, 1},
      {"right at the third try", {"shut\r", "OPEN\r", "open\r"}, 1},
      {"wrong three times", {"shut\r", "OPEN\r", "opens\r"}, -1},
      {"Esc", {"\x1B"}, 27},
      {"Esc after a wrong try", {"nope\r", "\x1B"}, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string prompt;
    for (size_t i = 0; i < c.typed.size(); ++i) {
      if (i == 0) sim.step([&] { prompt = sim.screen(); });
      sim.keys(c.typed[i]);
      const bool wrong = c.typed[i] != "open\r" && c.typed[i] != "\x1B";
      if (wrong) sim.keys("x");   // closes " Invalid password "
    }
    MenuEntry entry = make_entry("WORK", kOpenStored);
    MenuEntry before = make_entry("OLD");
    int r = 0;
    run([&] {
      // A menu already loaded, which a refused password must leave alone.
      current_menu = &before;
      menu_state = 0;
      last_item = 0;
      std::strcpy(item_table[0].description, "Old item");
      r = load_menu(&entry);
      if (r == 1) {
        EXPECT_EQ(current_menu, &entry);
        EXPECT_STREQ(item_table[0].description, "New                   ");
      } else {
        EXPECT_EQ(current_menu, &before);
        EXPECT_EQ(last_item, 0);
        EXPECT_STREQ(item_table[0].description, "Old item");
      }
    });
    EXPECT_EQ(r, c.result);
    EXPECT_TRUE(sim.script_done());
    EXPECT_TRUE(fixture::shows(prompt, " ENTER PASSWORD ")) << prompt;
  }
}

TEST_F(MenuFileTest, TheTypedPasswordShowsAsStars) {
  std::string typing;
  sim.keys("ope");
  sim.step([&] { typing = sim.text(30, 5, 20); });
  sim.keys("n\r");
  int r = 0;
  run([&] { r = ask_password(kOpenStored.c_str(), 1); });
  EXPECT_EQ(r, 1);
  // The field at the prompt's sixth column, on the line inside its frame.
  EXPECT_EQ(typing.substr(5, 4), "*** ");
  EXPECT_EQ(typing.find("ope"), std::string::npos);
}

TEST_F(MenuFileTest, NothingToSaveLeavesTheFileAlone) {
  fixture::put_file(path("WORK.OPT"), "TA40OPT" + item_lines("Kept", "C:\\K.EXE", "", ""));
  std::string screen;
  fixture::answer_box(sim, &screen);
  int r = 0;
  run([&] {
    menu_modified = true;
    r = save_menu("WORK");
    EXPECT_FALSE(menu_modified);
  });
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(fixture::shows(screen, " Nothing to Save ")) << screen;
  EXPECT_EQ(file_bytes(path("WORK.OPT")), "TA40OPT" + item_lines("Kept", "C:\\K.EXE", "", ""));
  EXPECT_EQ(fixture::listing(dir), std::set<std::string>{"WORK.OPT"});
}

// Puts n items into the table as the item editor leaves them: padded.
void fill_items(int n, const char* tag) {
  for (int i = 0; i < n; ++i) {
    MenuItem& it = item_table[i];
    std::snprintf(it.description, sizeof it.description, "%s %c", tag, 'A' + i);
    pad_description(it.description);
    std::snprintf(it.path, sizeof it.path, "C:\\%c.EXE", 'A' + i);
  }
  last_item = static_cast<int16_t>(n - 1);
}
std::string items_file(int n, const char* tag) {
  std::string f = "TA40OPT";
  for (int i = 0; i < n; ++i)
    f += item_lines(std::string(tag) + ' ' + static_cast<char>('A' + i), std::string("C:\\") + static_cast<char>('A' + i) + ".EXE", "", "");
  return f;
}

TEST_F(MenuFileTest, TheSecondSaveLeavesTheFirstAsTheBackup) {
  run([&] {
    fill_items(2, "First");
    save_menu("WORK");
    // The save trims the descriptions in memory too.
    EXPECT_STREQ(item_table[0].description, "First A");
    fill_items(3, "Second");
    save_menu("WORK");
  });
  EXPECT_EQ(file_bytes(path("WORK.OPT")), items_file(3, "Second"));
  EXPECT_EQ(file_bytes(path("WORK.BAK")), items_file(2, "First"));
  EXPECT_EQ(fixture::listing(dir), (std::set<std::string>{"WORK.BAK", "WORK.OPT"}));
}

TEST_F(MenuFileTest, ASaveThatFailsAnywhereKeepsTheOldFileAndTheFlag) {
  const std::string old_file = items_file(1, "Old");
  for (int k = 1;; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " fails");
    fixture::put_file(path("WORK.OPT"), old_file);
    std::string screen;
    fixture::answer_box(sim, &screen);
    int r = 0;
    bool modified = false;
    run([&] {
      fill_items(26, "New");
      menu_modified = true;
      sim.writes = 0;
      sim.fail_at = k;
      r = save_menu("WORK");
      sim.fail_at = 0;
      modified = menu_modified;
    });
    if (r == 1) {
      ASSERT_GT(k, 3);
      EXPECT_FALSE(modified);
      EXPECT_EQ(file_bytes(path("WORK.OPT")), items_file(26, "New"));
      EXPECT_EQ(file_bytes(path("WORK.BAK")), old_file);
      break;
    }
    EXPECT_TRUE(sim.script_done());
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(modified);
    EXPECT_TRUE(fixture::shows(screen, " Cannot open file.")) << screen;
    EXPECT_EQ(file_bytes(path("WORK.OPT")), old_file);
    EXPECT_EQ(save_temporaries(dir), std::vector<std::string>{});
    ASSERT_LT(k, 100);
  }
}

TEST_F(MenuFileTest, AChangedMenuIsSavedAtOnceOrAfterAYes) {
  const struct {
    uint8_t auto_save;
    const char* answer;
    bool saved;
    bool modified_after;
  } cases[] = {{1, nullptr, true, false}, {0, "y", true, false}, {0, "n", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "auto save");
    std::filesystem::remove(path("WORK.OPT"));
    std::string screen;
    if (c.answer) fixture::answer_box(sim, &screen, c.answer);
    bool modified = true;
    std::string help_key = "-";
    run([&] {
      auto_save = c.auto_save;
      fill_items(1, "Item");
      menu_modified = true;
      confirm_menu_save("WORK");
      modified = menu_modified;
      if (current_help_key) help_key = current_help_key;
    });
    EXPECT_TRUE(sim.script_done());
    EXPECT_EQ(fixture::has_file(path("WORK.OPT")), c.saved);
    EXPECT_EQ(modified, c.modified_after);
    if (c.answer) {
      EXPECT_TRUE(fixture::shows(screen, " Menu Data has been Modified ")) << screen;
      EXPECT_TRUE(fixture::shows(screen, "Would you like to save this menu?")) << screen;
      EXPECT_EQ(help_key, "needsave");
    }
  }
}

TEST_F(MenuFileTest, AFailedAutoSaveLeavesTheMenuMarkedChanged) {
  std::string screen;
  fixture::answer_box(sim, &screen);
  bool modified = false;
  run([&] {
    auto_save = 1;
    fill_items(1, "Item");
    menu_modified = true;
    sim.fail_drive('C', CriticalKind::WriteFault);
    confirm_menu_save("WORK");
    sim.clear_drive('C');
    modified = menu_modified;
  });
  EXPECT_TRUE(modified);
  EXPECT_TRUE(fixture::shows(screen, " Cannot open file.")) << screen;
  EXPECT_FALSE(fixture::has_file(path("WORK.OPT")));
}

TEST_F(MenuFileTest, AFirstItemIsOfferedForAnEmptyMenu) {
  const struct {
    const char* what;
    const char* answer;
    MenuStepHook add;
    int result;
    int16_t state_after;
  } cases[] = {
      {"no", "n", nullptr, 0, -1},
      {"yes without an item editor", "y", nullptr, 0, -1},
      {"yes and an item made", "y", [] { last_item = 0; }, 1, 0},
      {"yes and the form cancelled", "y", [] {}, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string screen;
    fixture::answer_box(sim, &screen, c.answer);
    int r = 99;
    int16_t state = 99;
    run([&] {
      add_item_hook = c.add;
      menu_state = -1;
      r = offer_first_item();
      state = menu_state;
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(state, c.state_after);
    EXPECT_TRUE(fixture::shows(screen, " Menu Data File not found ")) << screen;
    EXPECT_TRUE(fixture::shows(screen, "Would you like to make the first entry?")) << screen;
  }
}

TEST(MenuPassword, EveryPrintableCharacterScramblesAboveA0AndBack) {
  for (int pos = 0; pos < 10; ++pos) {
    for (int ch = 0x20; ch <= 0x7F; ++ch) {
      char text[11];
      std::memset(text, 'a', 10);
      text[10] = '\0';
      text[pos] = static_cast<char>(ch);
      char stored[11];
      std::memcpy(stored, text, sizeof text);
      scramble_password(stored);
      for (int i = 0; i < 10; ++i) {
        const auto b = static_cast<uint8_t>(stored[i]);
        ASSERT_GE(b, 0xA0) << "char " << ch << " at " << pos;
      }
      scramble_password(stored);
      ASSERT_STREQ(stored, text);
    }
  }
  char typed[] = "TOPSECRET!";
  scramble_password(typed);
  EXPECT_EQ(std::string(typed), kTopSecretStored);
}

TEST(MenuSlots, DescriptionsArePaddedToTwentyTwoAndTrimmedBack) {
  const struct {
    const char* text;
    const char* padded;
    const char* trimmed;
  } cases[] = {
      {"", "                      ", ""},
      {"Word Processor", "Word Processor        ", "Word Processor"},
      {"  spaced  out  ", "  spaced  out         ", "  spaced  out"},
      {"Exactly twenty-two ch.", "Exactly twenty-two ch.", "Exactly twenty-two ch."},
      {"Twenty-three characters", "Twenty-three character", "Twenty-three character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char d[24] = {};
    std::strncpy(d, c.text, 23);
    pad_description(d);
    EXPECT_STREQ(d, c.padded);
    trim_description(d);
    EXPECT_STREQ(d, c.trimmed);
  }
}

TEST(MenuSlots, ClearingTouchesOnlyItsSlots) {
  sim::SimMachine m;
  m.run([] {
    menu_state_reset();
    for (MenuItem& it : item_table) std::memset(&it, 'x', sizeof it);
    last_item = 25;
    clear_items();
    EXPECT_EQ(last_item, -1);
    const MenuItem zero{};
    for (int i = 0; i < 26; ++i) EXPECT_EQ(std::memcmp(&item_table[i], &zero, sizeof zero), 0) << i;
    EXPECT_EQ(item_table[kScratchItem].path[0], 'x');
    clear_scratch_item();
    EXPECT_EQ(std::memcmp(&item_table[kScratchItem], &zero, sizeof zero), 0);
    EXPECT_EQ(item_table[kBlankerItem].path[0], 'x');
  });
}

}  // namespace
}  // namespace tav
