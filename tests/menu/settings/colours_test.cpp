// The colour settings as a person uses them on the test machine: the grid
// and its mark, the live samples around the dialog's windows, OK and
// Cancel with the reload, the remembered part, and the mouse on the grid.
#include <gtest/gtest.h>

#include "menu/settings/colours.h"
#include "menu/shell/main_screen.h"
#include "menu/shell/menu_state.h"
#include "platform/mouse.h"
#include "tests/menu/settings/settings_fixture.h"
#include "toolkit/colorset.h"
#include "toolkit/mouse.h"
#include "toolkit/window.h"

namespace tav {
namespace {

constexpr int UP = 328, DOWN = 336, LEFT = 331, RIGHT = 333, ENTER = 13, ESC = 27;
constexpr int ALT_O = 280;

// The mark of value v: centre cell and its box's corners; the hidden
// cursor's focus on the marked colour, where a screen reader follows it.
void expect_mark(const sim::SimMachine& sim, uint16_t v) {
    const int b = v / 16, f = v % 16;
    EXPECT_TRUE(bios_get_cursor(0).start & 0x20) << "cursor shown on the grid";
    EXPECT_EQ(video_focus(), (4 + f) << 8 | (46 + 3 * b));
    EXPECT_EQ(sim.ch(47 + 3 * b, 4 + f), 0xDB);
    EXPECT_EQ(sim.attr(47 + 3 * b, 4 + f), v);
    EXPECT_EQ(sim.ch(45 + 3 * b, 3 + f), 0xDA);
    EXPECT_EQ(sim.attr(45 + 3 * b, 3 + f) & 0x0F, 0x0F);
    EXPECT_EQ(sim.ch(49 + 3 * b, 5 + f), 0xD9);
}

using Colours = fixture::SettingsTest;

TEST_F(Colours, TheTitleRecolouredWithTheArrowsIsSavedByOk) {
  default_config();
  settings("c");
  sim.key(ENTER);   // Main Title, the first line
  sim.key(RIGHT).key(RIGHT).key(UP);
  sim.step([&] {
    EXPECT_EQ(sim.row_text(2).substr(44, 28), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4 Main Title \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_TRUE(sim.attr_run(0, 0, 80, 0x6D));   // in effect at once
    expect_mark(sim, 0x6D);
    EXPECT_EQ(sim.ch(59, 18), 0xFE);   // where the mark was: 4Eh
    EXPECT_EQ(sim.attr(59, 18), 0x4E);
    EXPECT_EQ(sim.attr(46, 4), 0x00);
    EXPECT_EQ(sim.ch(68, 19), 0xFE);
    EXPECT_EQ(sim.attr(69, 19), 0x7F);
  });
  sim.key(ENTER).key(ALT_O);
  sim.step([&] { EXPECT_TRUE(sim.attr_run(0, 0, 80, 0x6D)); });
  leave();
  run();
  EXPECT_EQ(config().title_attr(), 0x6D);
  EXPECT_EQ(config().clock_attr(), 0x6E);
}

TEST(ColourGrid, StopsAtItsEdgesAndRedrawsTheMarkInPlace) {
  struct Case {
    uint8_t start;
    int key;
    uint8_t after;
    bool beeps;
  };
  const Case cases[] = {
      {0x70, RIGHT, 0x70, false}, {0x70, UP, 0x70, false},  {0x0F, DOWN, 0x0F, false},
      {0x0F, LEFT, 0x0F, false},  {0x4E, LEFT, 0x3E, false}, {0x4E, DOWN, 0x4F, false},
      {0x4E, 'x', 0x4E, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.start) << " key " << std::dec << c.key);
    fixture::Desk d;
    auto& sim = d.sim;
    d.default_config([&] { title_attr = c.start; });
    d.settings("c");
    sim.key(ENTER).key(c.key);
    sim.step([&] {
      expect_mark(sim, c.after);
      EXPECT_TRUE(sim.attr_run(0, 0, 80, c.after));
      EXPECT_EQ(!sim.speaker_log().empty(), c.beeps);
    });
    sim.key(ENTER).key(ESC);
    d.leave();
    d.run();
    EXPECT_EQ(d.config().title_attr(), c.start);
  }
}

TEST_F(Colours, EscAfterChangesShowsTheStoredColoursAfterTheReload) {
  default_config();
  settings("c");
  sim.keys("s").key(RIGHT).key(ENTER);          // Main Screen: 09h to 19h
  sim.keys("d").key(DOWN).key(ENTER);           // Time - Date: 6Eh to 6Fh
  sim.step([&] { EXPECT_EQ(sim.attr(0, 2), 0x19); });
  sim.key(ESC);
  sim.step([&] {
    EXPECT_EQ(sim.attr(0, 2), 0x09);
    EXPECT_TRUE(sim.attr_run(0, 24, 80, 0x6E));
    EXPECT_TRUE(sim.attr_run(0, 0, 80, 0x4E));
    EXPECT_EQ(sim.text(15, 7, 6), "Item B");
    EXPECT_EQ(sim.attr(15, 7), 0x1B);
    EXPECT_EQ(sim.text(27, 5, 25), "[      APPLICATIONS     ]");
    EXPECT_EQ(mouse_state().event_mask, 0x0B);
  });
  leave();
  run();
  EXPECT_EQ(screen_colors.text, 0x09);
  EXPECT_EQ(config().colour(0, 0), 0x09);
}

// The reload replaces the table of menus by the file's; the loaded menu is
// found again by its data file, wherever the unsaved table had put it.
TEST_F(Colours, TheReloadKeepsTheLoadedMenuWhenTheTableMoved) {
  default_config([] { auto_save = 0; });
  sim.key(306).keys("g");   // Games
  settings("e");
  sim.keys("a").keys("~Business").key(ENTER).keys("tabus").key(ENTER).key(ENTER).key(324);
  sim.keys("n");            // not saved: Games is third in memory, second in the file
  sim.step([&] { EXPECT_EQ(current_menu, &menu_table[2]); });
  settings("c");
  sim.key(ESC);
  sim.step([&] {
    EXPECT_EQ(sim.text(27, 5, 25), "[  GAMES  GAMES  GAMES  ]");
    EXPECT_EQ(sim.text(15, 6, 6), "Item A");
  });
  leave();
  run();
  ASSERT_NE(current_menu, nullptr);
  EXPECT_STREQ(current_menu->data_file, "TAGAME");
  EXPECT_STREQ(menu_names[1], "~Games");
  EXPECT_STREQ(menu_hotkeys, "agu");
}

// A full file without the loaded menu: the menu stays itself, and saving
// its items does not write them over another menu's file.
TEST_F(Colours, TheReloadOfAFullTableKeepsTheLoadedMenusFile) {
  default_config([] {
    auto_save = 0;
    const char letters[] = "bcdefhijklmno";
    for (int i = 0; i < 13; ++i) {
      MenuEntry& e = menu_table[3 + i];
      std::snprintf(e.name, sizeof e.name, "~%c menu", letters[i]);
      std::snprintf(e.data_file, sizeof e.data_file, "TAM%c", letters[i] - 'a' + 'A');
      std::strcpy(e.help_key, "cmenus");
      e.hot_letter = letters[i];
    }
  });
  put("TAZETA.OPT", fixture::menu_items(2));
  const std::string apps = get("TAAPPS.OPT");
  settings("e");
  sim.keys("d").keys("b").keys("y").keys("n");   // a menu gone, not saved
  settings("e");
  sim.keys("a").keys("~Zeta").key(ENTER).keys("tazeta").key(ENTER).keys("y").key(ENTER).key(324);
  sim.keys("n");                                 // added, not saved
  sim.key(306).keys("z");                        // Zeta loaded
  settings("c");
  sim.key(ESC);                                  // the file's sixteen menus come back
  sim.key(274).keys("s");                        // Editor Save
  leave();
  run();
  ASSERT_NE(current_menu, nullptr);
  EXPECT_STREQ(current_menu->data_file, "TAZETA");
  EXPECT_EQ(get("TAAPPS.OPT"), apps);
  EXPECT_FALSE(exists("TAAPPS.BAK"));
}

TEST_F(Colours, TheMenuReopensOnThePartChosenLast) {
  default_config();
  settings("c");
  sim.keys("d").key(ENTER).key(ESC);
  settings("c");
  sim.step([&] {
    // Interior row 5 of the window at 39, 7 carries the bar up to the buttons.
    EXPECT_TRUE(sim.attr_run(39, 11, 18, dropdown_colors.highlight));
    EXPECT_EQ(sim.attr(57, 11), dropdown_colors.text);
    EXPECT_EQ(sim.text(40, 11, 11), "Time - Date");
  });
  sim.key(ESC);
  leave();
  run();
}

TEST_F(Colours, WhiteOnBlueForTheDialogTextSetsItsAccentToo) {
  default_config();
  settings("c");
  sim.keys("b");            // Dialog Boxes: its sample and list
  sim.keys("t");            // text, 31h
  sim.key(LEFT).key(LEFT);  // 11h
  for (int i = 0; i < 14; ++i) sim.key(DOWN);
  sim.step([&] {
    EXPECT_EQ(sim.text(17, 3, 6), " [A]  ");
    EXPECT_EQ(sim.attr(17, 3), 0x1F);
    EXPECT_EQ(sim.attr(17, 4), 0x1F);
    // The grid over the sample's right part is intact.
    EXPECT_EQ(sim.ch(44, 2), 0xDA);
    EXPECT_EQ(sim.attr(44, 2), 0x70);
    EXPECT_EQ(sim.attr(46, 4), 0x00);
  });
  sim.key(ENTER);
  sim.step([&] {
    // What the grid covered is in the new colour now; the list is back.
    EXPECT_EQ(sim.attr(50, 4), 0x1F);
    EXPECT_EQ(sim.text(46, 7, 10), "Text Color");
  });
  sim.key(ESC).key(ALT_O);
  leave();
  run();
  EXPECT_EQ(config().colour(1, 0), 0x1F);
  EXPECT_EQ(config().colour(1, 4), 0x1F);
}

// Each sample shows the live colour on its cells and leaves the windows
// around it as they were.
TEST(ColourSamples, RedrawInTheLiveColour) {
  struct Case {
    const char* name;
    const char* open;   // the part and the attribute
    int key;            // one step on the grid
    int col, row;       // a cell of the sample
    uint16_t ColorSet::*field;
    ColorSet* set;
    int keep_col, keep_row;   // a cell of a window that must stay
    uint8_t keep_ch;
  };
  const Case cases[] = {
      {"drop-down text: the real bar", "mt", DOWN, 20, 1, &ColorSet::text, &dropdown_colors, 44, 2, 0xDA},
      {"drop-down highlight", "mh", DOWN, 3, 4, &ColorSet::highlight, &dropdown_colors, 44, 2, 0xDA},
      {"drop-down accent", "ma", DOWN, 3, 5, &ColorSet::accent, &dropdown_colors, 44, 2, 0xDA},
      {"drop-down title", "ml", DOWN, 4, 10, &ColorSet::title, &dropdown_colors, 1, 10, 0xC0},
      {"program accent: a label", "pa", LEFT, 11, 6, &ColorSet::accent, &program_colors, 44, 2, 0xDA},
      {"program title", "pl", RIGHT, 27, 5, &ColorSet::title, &program_colors, 44, 5, 0xB3},
      {"program text", "pt", RIGHT, 16, 8, &ColorSet::text, &program_colors, 38, 6, 0xDA},
      {"program highlight", "ph", LEFT, 20, 6, &ColorSet::highlight, &program_colors, 44, 2, 0xDA},
      {"help title", "hl", RIGHT, 14, 2, &ColorSet::title, &help_colors, 1, 2, 0xDA},
      {"help button", "hu", RIGHT, 12, 6, &ColorSet::button, &help_colors, 2, 3, ' '},
      {"error border", "eb", RIGHT, 1, 3, &ColorSet::border, &error_colors, 2, 4, ' '},
      {"error text", "et", RIGHT, 5, 4, &ColorSet::text, &error_colors, 1, 3, 0xDA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Desk d;
    auto& sim = d.sim;
    d.default_config();
    d.settings("c");
    sim.keys(std::string(1, c.open[0])).keys(std::string(1, c.open[1]));
    uint16_t before = 0, live = 0;
    sim.step([&] { before = (*c.set).*c.field; });
    sim.key(c.key);
    sim.step([&] {
      live = (*c.set).*c.field;
      EXPECT_NE(live, before);
      EXPECT_EQ(sim.attr(c.col, c.row), live);
      EXPECT_EQ(sim.ch(c.keep_col, c.keep_row), c.keep_ch);
    });
    sim.key(ENTER);
    sim.step([&] { EXPECT_EQ(sim.attr(c.col, c.row), live); });
    sim.key(ESC).key(ESC);
    d.leave();
    d.run();
  }
}

// The attribute list stands over the box's last rows; when the part is
// left those cells come back, and they must show the colour chosen.
TEST_F(Colours, LeavingTheProgramPartLeavesNoOldColourInTheBox) {
  default_config();
  settings("c");
  sim.keys("p").keys("t").key(RIGHT).key(ENTER);   // text 1Bh to 2Bh
  sim.key(ESC);                                    // back to the menu
  sim.step([&] {
    EXPECT_EQ(program_colors.text, 0x2B);
    EXPECT_EQ(sim.attr(49, 17), 0x2B);                // under the list's shadow
    EXPECT_EQ(sim.attr(60, 17), 0x2B);
    EXPECT_EQ(sim.attr(49, 16), ShadowAttr(0x2B));    // under the menu's shadow
    EXPECT_EQ(sim.attr(40, 17), 0x2B);
    EXPECT_EQ(sim.ch(44, 15), 0xC4);                  // the menu's frame stays
    EXPECT_EQ(sim.text(40, 7, 10), "Main Title");
  });
  sim.key(ESC);
  leave();
  run();
}

TEST_F(Colours, TheScreenSampleKeepsBoxesAndShadows) {
  default_config();
  settings("c");
  sim.keys("s").key(RIGHT);   // 19h
  sim.step([&] {
    EXPECT_EQ(sim.attr(0, 2), 0x19);
    EXPECT_EQ(sim.ch(0, 2), 0xB2);
    EXPECT_EQ(sim.attr(12, 20), 0x01);            // under the program box's shadow
    EXPECT_EQ(sim.attr(73, 10), 0x01);            // under the grid's shadow
    EXPECT_EQ(sim.attr(9, 5), 0x1E);              // the box's frame
    EXPECT_EQ(sim.text(40, 7, 4), "Main");        // the dialog's menu
    EXPECT_EQ(sim.attr(44, 2), 0x70);             // the grid's frame
    EXPECT_EQ(sim.attr(0, 1), 0x70);              // the bar
  });
  sim.key(ENTER);
  sim.step([&] {
    EXPECT_EQ(sim.attr(71, 2), 0x19);   // the grid covered it
    EXPECT_EQ(sim.attr(73, 10), 0x19);  // the grid's shadow is gone
    EXPECT_EQ(sim.attr(70, 10), 0x00);  // box and menu shadows over each other
    EXPECT_EQ(sim.attr(70, 17), 0x01);  // the box's shadow alone
  });
  sim.key(ESC);
  leave();
  run();
}

TEST(ColourButtons, OkAndCancelAnswerClicks) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    fixture::Desk d;
    d.default_config();
    d.settings("c");
    d.sim.key(ENTER).key(DOWN).key(ENTER);
    d.sim.click(ok ? 60 : 61, ok ? 9 : 12);
    d.sim.step([&] { EXPECT_TRUE(d.sim.attr_run(0, 0, 80, ok ? 0x4F : 0x4E)); });
    d.leave();
    d.run();
    EXPECT_EQ(d.config().title_attr(), ok ? 0x4F : 0x4E);
  }
}

TEST(ColourGrid, TheMouseStepsTheMarkAndSetsTheMasks) {
  struct Case {
    bool fixed;   // a terminal's pointer that the program cannot move
    std::vector<std::pair<int, int>> moves;
    std::vector<uint8_t> seen;
    int press_col, press_row;   // where the pointer is after the last step
  };
  const Case cases[] = {
      // Home starts at 1, 1; after a step it is cell 10 where the pointer was put.
      {false, {{50, 15}, {50, 5}, {60, 10}, {3, 10}}, {0x4F, 0x4E, 0x5E, 0x4E}, 11, 10},
      // The pointer stays where the hand put it: each movement counts from there.
      {true, {{50, 15}, {50, 16}, {50, 14}, {52, 14}, {51, 14}}, {0x4F, 0x4F, 0x4E, 0x5E, 0x4E}, 51, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixed);
    fixture::Desk d;
    auto& sim = d.sim;
    sim.config.mouse_pointer_fixed = c.fixed;
    d.default_config();
    d.settings("c");
    sim.key(ENTER);
    std::vector<uint8_t> seen;
    sim.step([&] {
      EXPECT_EQ(mouse_state().event_mask, 0x0B);
      EXPECT_EQ(mouse_hook, &grid_mouse_hook);
    });
    for (auto [col, row] : c.moves) sim.move(col, row).step([&] { seen.push_back(title_attr); });
    // A left press alone is ENTER; one that comes with a movement is not.
    sim.mouse(c.press_col, c.press_row, 1).mouse(c.press_col, c.press_row, 0);
    sim.step([&] {
      EXPECT_EQ(mouse_state().event_mask, 0x0A);
      EXPECT_EQ(mouse_hook, &DefaultMouseHook);
    });
    sim.right_click(c.press_col, c.press_row);   // ESC from the menu
    d.leave();
    d.run();
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
}  // namespace tav
