// The menu definitions editor on the test machine: adding, editing and
// deleting menus with the table sorted and the current and default menus
// kept, the form's checks, menu passwords, the default menu and the picker.
#include <gtest/gtest.h>

#include "menu/settings/menu_editor.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "tests/menu/settings/settings_fixture.h"
#include "toolkit/colorset.h"

namespace tav {
namespace {

constexpr int ENTER = 13, ESC = 27, F10 = 324;

using MenuEditor = fixture::SettingsTest;

// The menu form filled in field by field and accepted.
void fill_form(sim::SimMachine& sim, const char* name, const char* file, const char* password = "") {
  sim.keys(name).key(ENTER);
  sim.keys(file).key(ENTER);
  if (*password) sim.keys(password).key(ENTER).keys(password).key(ENTER);   // typed twice
  else sim.key(ENTER);
  sim.key(F10);
}

TEST(MenuNames, HotLetterAndTitle) {
  struct Case {
    const char* name;
    char letter;
    const char* title;
  };
  const Case cases[] = {
      {"~Business", 'b', "[       Business        ]"},
      {"~Games", 'g', "[         Games         ]"},
      {"~Ga~mes", 'm', "[         Games         ]"},
      {"Games~", 0, "[         Games         ]"},
      {"Data ~Base Tools", 'b', "[    Data Base Tools    ]"},
      {"~ABCDEFGHIJKLMNO", 'a', "[    ABCDEFGHIJKLMNO    ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(menu_hot_letter(c.name), c.letter);
    char title[26];
    make_menu_title(c.name, title);
    EXPECT_STREQ(title, c.title);
  }
}

TEST_F(MenuEditor, ANewMenuSortsIntoPlaceAndTheCurrentMenuStaysItself) {
  default_config();
  sim.key(306).keys("g");   // Games becomes the current menu
  settings("e");
  sim.keys("a");
  fill_form(sim, "~Business", "tabus");
  sim.key(274).keys("s");   // Editor, Save: into the current menu's own file
  leave();
  run();
  const fixture::ConfigView cnf = config();
  ASSERT_EQ(cnf.menus(), 4);
  EXPECT_EQ(cnf.menu_field(1, 0, 17), "~Business");
  EXPECT_EQ(cnf.menu_field(1, 17, 26), "[       Business        ]");
  EXPECT_EQ(cnf.menu_field(1, 43, 13), "TABUS");
  EXPECT_EQ(cnf.menu_field(1, 67, 9), "cmenus");
  EXPECT_EQ(cnf.menu_field(1, 76, 1), "b");
  EXPECT_EQ(cnf.menu_field(2, 0, 17), "~Games");
  ASSERT_NE(current_menu, nullptr);
  EXPECT_STREQ(current_menu->data_file, "TAGAME");
  EXPECT_EQ(current_menu, &menu_table[2]);
  EXPECT_EQ(get("TAGAME.OPT").substr(0, 7), "TA40OPT");
  EXPECT_FALSE(exists("TABUS.OPT"));   // written with the menu's first items
  EXPECT_STREQ(menu_names[1], "~Business");
  EXPECT_STREQ(menu_names[2], "~Games");
}

TEST_F(MenuEditor, EditingAMenuCentresItsNameAndAsksAboutItsFile) {
  for (bool attach : {true, false}) {
    SCOPED_TRACE(attach);
    fixture::Desk d;
    d.default_config();
    d.settings("e");
    d.sim.keys("e").keys("g");   // Edit existing Menu, Games
    d.sim.key(ENTER);            // the name as it is
    d.sim.key(ENTER);            // TAGAME, which exists
    std::string question;
    d.sim.step([&] { question = d.sim.screen(); });
    d.sim.keys(attach ? "y" : "n");
    d.sim.key(ENTER).key(F10);
    d.leave();
    d.run();
    EXPECT_NE(question.find("Would you like to attach it to this menu?"), std::string::npos) << question;
    EXPECT_EQ(d.config().menu_field(1, 17, 26), "[         Games         ]");
    EXPECT_EQ(d.exists("TAGAME.OPT"), attach);
  }
}

// No to attaching another menu's file does not throw that menu's items away.
TEST_F(MenuEditor, NoToAttachingAnotherMenusFileKeepsItAndAsksForAnotherName) {
  default_config();
  const std::string items = get("TAGAME.OPT");
  settings("e");
  sim.keys("a").keys("~Work").key(ENTER).keys("tagame").key(ENTER);
  sim.keys("n");
  std::string box;
  sim.step([&] { box = sim.screen(); });
  sim.keys(" ");                     // the error box; the cursor is in the field
  sim.keys("tawork").key(ENTER).key(ENTER).key(F10);
  leave();
  run();
  EXPECT_NE(box.find(" Another menu uses this file. "), std::string::npos) << box;
  EXPECT_EQ(get("TAGAME.OPT"), items);
  ASSERT_EQ(config().menus(), 4);
  EXPECT_EQ(config().menu_field(3, 0, 17), "~Work");
  EXPECT_EQ(config().menu_field(3, 43, 13), "TAWORK");
}

// No to attaching a file that the loaded menu is to use deletes it, and
// the menu starts without items: none left on the screen, none that a
// later save could write back, into that file or any other.
TEST_F(MenuEditor, TheLoadedMenuDecliningItsFileStartsWithoutItems) {
  struct Case {
    const char* what;
    const char* file;     // typed over the data-file name; "" keeps TAAPPS
    bool cancel;          // the form left with Esc after the answer
    const char* gone;     // the file the No deleted
  };
  const Case cases[] = {
      {"its own file", "", false, "TAAPPS.OPT"},
      {"its own file, the form cancelled", "", true, "TAAPPS.OPT"},
      {"another file no menu uses", "spare", false, "SPARE.OPT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::Desk d;
    auto& sim = d.sim;
    d.default_config([] { auto_save = 1; });
    d.put("SPARE.OPT", fixture::menu_items(3));
    d.settings("e");
    sim.keys("e").keys("a").key(ENTER);   // Applications, the loaded menu; its name as it is
    if (*c.file) sim.keys(c.file);        // typed over the old name
    sim.key(ENTER).keys("n");
    if (c.cancel) sim.key(ESC);
    else sim.key(ENTER).key(F10);
    std::string offer, after;
    sim.step([&] { offer = sim.screen(); });
    sim.keys("n");            // no first entry
    sim.step([&] { after = sim.screen(); });
    sim.key(316);             // F2
    sim.keys(" ");            // whatever box it shows
    d.leave();
    const RunResult r = d.run();
    EXPECT_TRUE(r.terminated);
    EXPECT_NE(offer.find(" Menu Data File not found "), std::string::npos) << offer;
    EXPECT_EQ(after.find("[A]"), std::string::npos) << after;
    EXPECT_FALSE(d.exists(c.gone));
    EXPECT_EQ(last_item, -1);
    // The items the menu had are nowhere but where they were.
    EXPECT_EQ(d.exists("TAAPPS.OPT"), c.gone != std::string("TAAPPS.OPT"));
    if (d.exists("TAAPPS.OPT")) {
      EXPECT_EQ(d.get("TAAPPS.OPT"), fixture::menu_items(4));
    }
    EXPECT_FALSE(d.exists("TAAPPS.BAK"));
    EXPECT_FALSE(d.exists("SPARE.BAK"));
  }
}

TEST_F(MenuEditor, TheFormRefusesNamesWithoutAHotLetterAndBadFileNames) {
  struct Case {
    const char* name;
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"Games~", "", " Must specify Hot Key (~). "},
      {"~Office", "   ", " Must enter a file name for menu. "},
      {"~Office", "..\\X", " Invalid file name for menu. "},
      {"~Office", "nul", " Invalid file name for menu. "},    // a device: the items would go nowhere
      {"~Office", "com1", " Invalid file name for menu. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fixture::Desk d;
    auto& sim = d.sim;
    d.default_config();
    d.settings("e");
    sim.keys("a").keys(c.name).key(ENTER);
    if (*c.file) sim.keys(c.file).key(ENTER);
    std::string box;
    sim.step([&] { box = sim.screen(); });
    sim.keys(" ").key(ESC);   // the error box, then the form
    d.leave();
    d.run();
    EXPECT_NE(box.find(c.message), std::string::npos) << box;
    EXPECT_EQ(d.config().menus(), 3);
  }
}

// The loaded menu given a data-file name that is new: its items on the
// screen go into that file, saved at once or offered at the end.
TEST_F(MenuEditor, TheCurrentMenuGivenANewFileNameTakesItsItemsThere) {
  for (bool auto_on : {true, false}) {
    SCOPED_TRACE(auto_on);
    fixture::Desk d;
    d.default_config([&] { auto_save = auto_on ? 1 : 0; });
    d.settings("e");
    d.sim.keys("e").keys("a");   // Edit existing Menu, Applications: the current one
    d.sim.key(ENTER);            // the name as it is
    d.sim.keys("newapps").key(ENTER).key(ENTER).key(F10);
    if (!auto_on) d.sim.keys("y");   // the configuration saved
    d.leave();
    std::string asked;
    if (!auto_on) {
      d.sim.step([&] { asked = d.sim.screen(); });
      d.sim.keys("y");
    }
    d.run();
    EXPECT_EQ(d.config().menu_field(0, 43, 13), "NEWAPPS");
    EXPECT_EQ(d.get("NEWAPPS.OPT"), fixture::menu_items(4));
    EXPECT_EQ(d.get("TAAPPS.OPT"), fixture::menu_items(4));
    if (!auto_on) {
      EXPECT_NE(asked.find(" Menu Data has been Modified "), std::string::npos) << asked;
    }
  }
}

// Attached to a file that is there, the loaded menu shows that file's items
// and saves them, never its old ones over them.
TEST_F(MenuEditor, TheCurrentMenuAttachedToAnotherFileShowsThatFilesItems) {
  default_config();
  settings("e");
  sim.keys("e").keys("a");   // Edit existing Menu, Applications: the current one
  sim.key(ENTER);
  sim.keys("tagame").key(ENTER);
  sim.keys("y");             // attach it
  sim.key(ENTER).key(F10);
  std::string screen;
  sim.step([&] { screen = sim.screen(); });
  sim.key(274).keys("s");    // Editor, Save
  leave();
  run();
  EXPECT_EQ(get("TAGAME.OPT"), fixture::menu_items(2));
  EXPECT_EQ(get("TAAPPS.OPT"), fixture::menu_items(4));
  EXPECT_NE(screen.find("[B] Item B"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("[C] Item C"), std::string::npos) << screen;
}

TEST_F(MenuEditor, TheCurrentMenuRenamedShowsItsNewTitleOverItsItems) {
  default_config();
  settings("e");
  sim.keys("e").keys("a");   // Edit existing Menu, Applications: the current one
  sim.keys("~Apps").key(ENTER).key(ENTER).keys("y").key(ENTER).key(F10);
  std::string title, item;
  sim.step([&] {
    title = sim.text(27, 5, 25);
    item = sim.text(11, 9, 13);
  });
  leave();
  run();
  EXPECT_EQ(title, "[         Apps          ]");
  EXPECT_EQ(item, "[D] Item D   ");
}

TEST_F(MenuEditor, DeletingKeepsTheCurrentMenuAndRemovesTheDataFile) {
  default_config();
  sim.key(306).keys("u");   // Utilities current
  settings("e");
  sim.keys("d").keys("g");  // Delete a Menu, Games
  std::string question;
  sim.step([&] { question = sim.screen(); });
  sim.keys("y");
  settings("e");
  sim.keys("d").keys("u");  // the current one
  std::string refused;
  sim.step([&] { refused = sim.screen(); });
  sim.keys(" ");
  leave();
  run();
  EXPECT_NE(question.find("About to DELETE this menu!"), std::string::npos) << question;
  EXPECT_NE(refused.find(" You may not delete current MENU. "), std::string::npos) << refused;
  EXPECT_FALSE(exists("TAGAME.OPT"));
  EXPECT_TRUE(exists("TAUTIL.OPT"));
  ASSERT_EQ(config().menus(), 2);
  EXPECT_EQ(config().menu_field(1, 0, 17), "~Utilities");
  EXPECT_STREQ(current_menu->data_file, "TAUTIL");
  EXPECT_STREQ(menu_names[1], "~Utilities");
  EXPECT_EQ(menu_names[2][0], '\0');
}

// Two menus attached to one file: deleting one leaves the other its items.
TEST_F(MenuEditor, DeletingAMenuKeepsADataFileAnotherMenuUses) {
  default_config([] { std::strcpy(menu_table[1].data_file, "TAAPPS"); });   // Games shares it
  const std::string items = get("TAAPPS.OPT");
  sim.key(306).keys("u");
  settings("e");
  sim.keys("d").keys("g").keys("y");
  leave();
  run();
  ASSERT_EQ(config().menus(), 2);
  EXPECT_EQ(config().menu_field(0, 0, 17), "~Applications");
  EXPECT_EQ(get("TAAPPS.OPT"), items);
}

TEST_F(MenuEditor, TheDefaultMenuFollowsItsMenuAndFallsToTheFirstWhenDeleted) {
  default_config();
  sim.key(306).keys("u");
  settings("m");
  sim.keys("g");            // Games is the default now
  settings("e");
  sim.keys("a");
  fill_form(sim, "~Business", "tabus");   // Games moves to the third place
  std::string default_after_add;
  sim.step([&] { default_after_add = default_menu->data_file; });
  settings("e");
  sim.keys("d").keys("g").keys("y");      // the default menu goes
  leave();
  run();
  EXPECT_EQ(default_after_add, "TAGAME");
  EXPECT_EQ(config().default_field(43, 13), "TAAPPS");
  EXPECT_EQ(default_menu, &menu_table[0]);
}

TEST_F(MenuEditor, APasswordedDefaultIsConfirmedAndAMenuPasswordIsStored) {
  default_config();
  settings("e");
  sim.keys("p").keys("g");       // Passwords, Games: none yet
  sim.keys("secret").key(ENTER);
  settings("m");
  sim.keys("g");
  std::string question;
  sim.step([&] { question = sim.screen(); });
  sim.keys("n").key(ESC);        // No: the picker again, then leave it
  leave();
  run();
  EXPECT_NE(question.find("Use it as the DEFAULT menu anyway?"), std::string::npos) << question;
  char stored[11] = "secret";
  scramble_password(stored);
  EXPECT_EQ(config().menu_field(1, 56, 11), stored);
  EXPECT_EQ(config().default_field(43, 13), "TAAPPS");
}

TEST(MenuPicker, SixteenMenusReachRowTwentyFourWithoutAShadow) {
  for (int n : {15, 16}) {
    SCOPED_TRACE(n);
    fixture::Desk d;
    d.default_config([n] {
      for (int i = 3; i < n; ++i) {
        MenuEntry& e = menu_table[i];
        std::snprintf(e.name, sizeof e.name, "~%c Menu %d", 'h' + i, i);
        std::snprintf(e.data_file, sizeof e.data_file, "M%d", i);
        e.hot_letter = static_cast<char>('h' + i);
        std::memcpy(menu_names[i], e.name, sizeof e.name);
      }
    });
    bool shadow = false;
    std::string bottom;
    d.settings("m");
    d.sim.step([&] {
      bottom = d.sim.text(29, n + 7, 21);
      shadow = d.sim.attr(50, 10) != screen_colors.text && d.sim.attr(50, 10) != program_colors.border;
      EXPECT_EQ(d.sim.text(33, 5 + n, 6), "Cancel");
      EXPECT_EQ(d.sim.text(34, 3 + n, 5), " Menu");
    });
    d.sim.key(ESC);
    d.leave();
    d.run();
    EXPECT_EQ(bottom, "\xC0" + std::string(19, '\xC4') + "\xD9");
    EXPECT_EQ(shadow, n == 15);
  }
}

}  // namespace
}  // namespace tav
