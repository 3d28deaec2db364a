// The help viewer: the index the loader builds and every failure it
// reports, and the topic window F1 shows over the screen at hand.
#include "toolkit/help.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/event.h"
#include "toolkit/help_format.h"
#include "toolkit/menubar.h"
#include "toolkit/mouse.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace tav {
namespace {

using fixture::start_toolkit;

// Binary mode keeps the scrambled bytes and line feeds as they are. The stream is a temporary,
// closed at the end of the statement, so the file is complete before a test loads it.
void write_file(sim::SimMachine& sim, const std::string& name, const std::string& bytes) {
  std::ofstream(sim.drive_dir('C') + "/" + name, std::ios::binary) << bytes;
}

// A topic is a {key} line, a column, a row, then text up to the next line with a brace. Loading
// stops at {end}, so seven topics count and {after} is never seen. The tests use these by index: 0
// is mscreen, 1 empty, 2 nineteen, 5 the long key.
const char kTopics[] =
    "{mscreen}\n5\n3\nPick a program by its letter.\nOr move the bar and press Enter.\n"
    "{empty}\n0\n0\n"
    "{nineteen}\n30\n10\n1234567890123456789\n"
    "{dup}\n1\n1\nfirst\n"
    "{dup}\n1\n1\nsecond\n"
    "{abcdefghijklmno} ignored\n2\n2\nlong key\n"
    "{blank}\n40\n8\nBlanking help\n"
    "{end} and more\n"
    "{after}\n1\n1\nnever\n";

struct Loaded {
  std::string screen;   // while the error box (if any) shows
  // -1 is no possible count, so a run that ends before the loader returns cannot pass for an empty
  // index.
  int count = -1;
  bool hook = false;
};

Loaded load(const std::string& bytes, bool write = true) {
  sim::SimMachine sim;
  if (write) write_file(sim, "TAVELLO5.HLP", bytes);
  Loaded r;
  // Queued before the run, so it is played at the first pass the machine makes. When the loader
  // stops with an error box, that is while the box is up.
  sim.step([&] { r.screen = sim.screen(); });
  for (int i = 0; i < 80; ++i) sim.step([] {});   // an error box waits its three seconds
  sim.run([&] {
    start_toolkit();
    load_help_file("TAVELLO5.HLP");
    r.count = help_topic_count;
    r.hook = help_hook == show_help;
  });
  return r;
}

TEST(HelpLoader, TopicsAndTheirWindows) {
  sim::SimMachine sim;
  write_file(sim, "TAVELLO5.HLP", MakeHelpFile(kTopics));
  sim.run([&] {
    start_toolkit();
    load_help_file("TAVELLO5.HLP");
    ASSERT_EQ(help_topic_count, 7);
    EXPECT_EQ(help_hook, show_help);
    const HelpTopic& m = help_topics[0];
    EXPECT_STREQ(m.key, "mscreen");
    // Height is the number of text lines plus 3, here 2 + 3. Right and bottom follow by adding the
    // size to the position: 5 + 34 = 39 and 3 + 5 = 8.
    EXPECT_EQ(m.height, 5);
    EXPECT_EQ(m.width, 34);   // 32 characters + 2
    EXPECT_EQ(m.window.left, 5);
    EXPECT_EQ(m.window.top, 3);
    EXPECT_EQ(m.window.right, 39);
    EXPECT_EQ(m.window.bottom, 8);
    EXPECT_EQ(m.button.column, 5 + 34 / 2 - 8);
    // Top + height - 3, so 3 + 5 - 3 = 5: the row just below the two text lines, which are in cell
    // rows 3 and 4.
    EXPECT_EQ(m.button.row, 5);
    const HelpTopic& e = help_topics[1];
    // No text lines leaves 0 + 3 rows, and 20 is the least width a topic gets.
    EXPECT_EQ(e.height, 3);
    EXPECT_EQ(e.width, 20);
    EXPECT_EQ(e.window.left, 1);   // position 0 is taken as 1
    EXPECT_EQ(e.window.top, 1);
    EXPECT_EQ(e.button.row, e.window.top);   // on the top frame row
    // 19 characters + 2, the first width above that minimum.
    EXPECT_EQ(help_topics[2].width, 21);
    // Keys are cut to ten characters, and what follows the closing brace on the line is ignored.
    EXPECT_STREQ(help_topics[5].key, "abcdefghij");
    // The entry after the last topic has an empty key.
    EXPECT_EQ(help_topics[7].key[0], '\0');
  });
}

TEST(HelpLoader, FailuresAndWhatTheySay) {
  const struct {
    const char* what;
    // ScrambleText is used by itself where the signature is what is being tested; the other cases
    // get a valid one from MakeHelpFile.
    std::string bytes;
    bool write;
    const char* message;   // "" for none
    int count;
    bool hook;
  } cases[] = {
      {"no file", "", false, " Help file not found! ", 0, false},
      {"bad signature", ScrambleText("TAHELP49\n{a}\n1\n1\nx\n"), true, " Invalid HELP file ", 0, false},
      {"minus sign", MakeHelpFile("{a}\n1\n1\nx\n{b}\n-3\n1\ny\n"), true, " Corrupted help file ", 0, false},
      {"header at the end", MakeHelpFile("{a}\n1\n1\nx\n{b}"), true, " Corrupted help file ", 0, false},
      {"signature alone", ScrambleText("TAHELP50"), true, "", 0, true},
      {"no {end}", MakeHelpFile("{a}\n1\n1\nx\n{b}\n2\n2\ny\n"), true, "", 2, true},
      {"text before the first topic", MakeHelpFile("stray\n{a}\n1\n1\nx\n{end}\n"), true, "", 1, true},
  };
  // A failure drops the whole index: in the minus sign case topic a is sound, yet the count is 0
  // and no hook is set. A missing {end} is no failure, as the end of the file closes the last
  // topic.
  for (const auto& c : cases) {
    const Loaded r = load(c.bytes, c.write);
    EXPECT_EQ(r.count, c.count) << c.what;
    EXPECT_EQ(r.hook, c.hook) << c.what;
    if (*c.message)
      EXPECT_NE(r.screen.find(c.message), std::string::npos) << c.what << "\n" << r.screen;
    else
      EXPECT_EQ(r.screen.find("ERROR"), std::string::npos) << c.what;
  }
}

TEST(HelpLoader, AHundredTopicsAtMost) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += "{t" + std::to_string(i) + "}\n1\n1\nline\n";
  sim::SimMachine sim;
  write_file(sim, "TAVELLO5.HLP", MakeHelpFile(text));
  sim.run([&] {
    start_toolkit();
    load_help_file("TAVELLO5.HLP");
    EXPECT_EQ(help_topic_count, 100);
    EXPECT_STREQ(help_topics[99].key, "t99");
    // Topics past the hundredth are dropped without an error. Index 100 is still read here, so the
    // table needs room for one empty entry behind a full index.
    EXPECT_EQ(help_topics[100].key[0], '\0');
  });
}

TEST(HelpLoader, LongLinesAreCutNeverOverrun) {
  sim::SimMachine sim;
  // A line keeps 78 characters. l78 fits exactly; long_line is 9002 long, and its final 'y' would
  // show up if the cut part were taken for a line of its own.
  const std::string l78(78, 'e'), long_line = "x" + std::string(9000, 'w') + "y";
  write_file(sim, "TAVELLO5.HLP",
             MakeHelpFile("{a}\n1\n1\n" + std::string(300, 'w') + "\n{b}\n2\n2\n" + long_line + "\n" + l78 +
                          "\nshort\n{c}\n3\n3\n" + long_line));
  sim.run([&] {
    start_toolkit();
    load_help_file("TAVELLO5.HLP");
    ASSERT_EQ(help_topic_count, 3);
    EXPECT_EQ(help_topics[0].width, 80);   // 78 characters, the blank, + 1
    EXPECT_STREQ(help_topics[1].key, "b");
    // Three lines + 3: the line of 9002 characters counts once.
    EXPECT_EQ(help_topics[1].height, 6);
    EXPECT_STREQ(help_topics[2].key, "c");
    EXPECT_EQ(help_topics[2].height, 4);   // the last line ends at the end of the file

    // The reader leaves the file just after each line feed.
    int h = -1;
    ASSERT_EQ(dos_open("TAVELLO5.HLP", kOpenRead, &h), 0);
    uint32_t pos = 0;
    dos_seek(h, help_topics[1].text_offset, kSeekSet, &pos);
    // 78 characters, the blank the reader adds and the closing zero fill these 80 bytes exactly.
    char line[80];
    for (const std::string& want : {long_line.substr(0, 78), l78, std::string("short")}) {
      read_scrambled_line(h, line);
      EXPECT_EQ(std::string(line), want + " ");
    }
    // The fourth read gives the next header, which proves that the cut rest of the long line was
    // skipped and the file position was not thrown off.
    read_scrambled_line(h, line);
    EXPECT_STREQ(line, "{c} ");
    dos_close(h);
  });
}

class HelpViewer : public ::testing::Test {
 protected:
  void SetUp() override { write_file(sim, "TAVELLO5.HLP", MakeHelpFile(kTopics)); }
  // Queue the script on sim before calling this, as it is played while body waits. Loading the
  // file also installs show_help, so a 315 met by any WaitEvent in body opens the viewer.
  void run(const std::function<void()>& body) {
    sim.run([&] {
      start_toolkit();
      load_help_file("TAVELLO5.HLP");
      body();
    });
  }
  sim::SimMachine sim;
};

TEST_F(HelpViewer, F1ShowsTheTopicAndEscClosesIt) {
  std::string before;
  sim.key(315);
  sim.step([&] {
    // Window (5, 3, 39, 8): text from screen column 6, row 4.
    EXPECT_EQ(sim.text(5, 3, 30), "Pick a program by its letter. ");
    EXPECT_EQ(sim.text(5, 4, 33), "Or move the bar and press Enter. ");
    EXPECT_NE(sim.row_text(2).find(" Help "), std::string::npos);
    EXPECT_TRUE(sim.attr_run(5, 3, 30, 0x30));
    // The button at cell 5 + 34 / 2 - 8 = 14 of the last text row.
    EXPECT_EQ(sim.text(14, 5, 13), " ESC to exit ");
    EXPECT_EQ(sim.attr(14, 5), 0x13);
    EXPECT_EQ(sim.attr(15, 5), 0x1F);
    EXPECT_STREQ(current_help_key, "mscreen");
  });
  sim.keys("x");   // any other key: the bell, the window stays
  sim.step([&] { EXPECT_EQ(sim.text(5, 3, 4), "Pick"); });
  sim.key(27);
  sim.keys("q");
  int after = 0;
  std::string screen_after;
  run([&] {
    // Puts marks under the window's first text row, so a screen that is not put back properly
    // differs from the copy taken next.
    PutTextAt(0, 3, std::string(80, '#').c_str(), 0x17);
    before = sim.screen();
    current_help_key = "mscreen";
    after = WaitEvent();
    screen_after = sim.screen();
    EXPECT_STREQ(current_help_key, "mscreen");
  });
  EXPECT_EQ(after, 'q');
  // screen() has 81 characters to a row, 80 cells and a separator. Only the first 24 rows are
  // compared, because the clock on the bottom line may have changed.
  EXPECT_EQ(screen_after.substr(0, 24 * 81), before.substr(0, 24 * 81));
  EXPECT_NE(sim.console_output().find('\a'), std::string::npos);
}

TEST_F(HelpViewer, ARightClickClosesAndTheFirstOfTwoKeysIsShown) {
  sim.key(315);
  // Two topics have the key "dup"; the search has to stop at the first one, whose text is "first"
  // and not "second".
  sim.step([&] { EXPECT_EQ(sim.text(1, 1, 5), "first"); });
  // Cell (60, 20) is well outside the small window at the top left: a right click closes the
  // viewer wherever the pointer is.
  sim.right_click(60, 20);
  sim.keys("q");
  run([&] {
    current_help_key = "dup";
    EXPECT_EQ(WaitEvent(), 'q');
  });
}

TEST_F(HelpViewer, TheButtonTakesAClickWhateverTheScreenMakesOfTheMouse) {
  // A screen that turns the mouse into keys of its own, as the colour grid does.
  static const MouseHook arrows = [] { return 328; };
  sim.key(315);
  sim.click(16, 5);   // the button at cell 14, row 5
  sim.keys("q");
  int after = 0;
  MouseHook hook_after = nullptr;
  run([&] {
    mouse_hook = arrows;
    current_help_key = "mscreen";
    after = WaitEvent();
    hook_after = mouse_hook;
  });
  EXPECT_EQ(after, 'q');
  EXPECT_EQ(hook_after, arrows);
  EXPECT_EQ(sim.console_output().find('\a'), std::string::npos);
}

TEST_F(HelpViewer, NoKeyOrNoTopicShowsNothing) {
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile.
  for (const char* key : {static_cast<const char*>(nullptr), "", "nosuch"}) {
    sim::SimMachine m;
    write_file(m, "TAVELLO5.HLP", MakeHelpFile(kTopics));
    std::string before, during;
    m.key(315).keys("q");
    m.run([&] {
      start_toolkit();
      load_help_file("TAVELLO5.HLP");
      current_help_key = key;
      before = m.screen();
      // The help key is used up even with nothing to show. An open window would take 'q' as a
      // wrong key, so getting it back here shows that no viewer was waiting.
      EXPECT_EQ(WaitEvent(), 'q');
      during = m.screen();
    });
    EXPECT_EQ(during.substr(0, 24 * 81), before.substr(0, 24 * 81));
  }
}

// An empty string ends the items. The keys run parallel to the items and name the help topic of
// each; an empty key, as for "~About", means that the item has none.
const char* const kSetItems[] = {"~Colors", "~Blanking", ""};
const char* const kSetKeys[] = {"colors", "blank"};
const char* const kExitItems[] = {"~About", ""};
const char* const kExitKeys[] = {""};
void nothing(int) {}
const MenuHandler kNothing[] = {nothing, nothing};
// The menus reach their selection through a pointer, so it outlives a run; a test that depends on
// the first item being selected sets it again.
int16_t set_sel = 1, exit_sel = 1;
// RunMenuBar is given no count, so the entry of null pointers has to stay last. Its second
// argument picks the menu, counted from 1.
const CommandMenu kBar[] = {
    {" ~Settings ", "sets", kSetItems, kSetKeys, kNothing, &set_sel, "cb", 1, 1},
    {" E~xit ", "exit", kExitItems, kExitKeys, kNothing, &exit_sel, "a", 0, 1},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},
};

TEST_F(HelpViewer, InTheMenuBarTheHighlightedItemChoosesTheTopic) {
  set_sel = 1;
  // The selection goes from item 1 to item 2, whose key is "blank". That topic is placed at column
  // 40, row 8, so its text begins at cell (40, 8).
  sim.key(336).key(315);   // Down to "~Blanking", F1
  sim.step([&] { EXPECT_EQ(sim.text(40, 8, 13), "Blanking help"); });
  // The first 27 closes the help window, the second leaves the menu bar.
  sim.key(27).key(27);
  run([&] {
    current_help_key = "mscreen";
    RunMenuBar(kBar, 1);
    EXPECT_STREQ(current_help_key, "mscreen");
  });
}

TEST_F(HelpViewer, TheAboutItemHasNoTopic) {
  std::string before, during;
  sim.key(315);
  sim.step([&] { during = sim.screen(); });
  sim.key(27);
  run([&] {
    // A topic that exists is set for the screen behind the menu. An item with an empty key must
    // not fall back to it, hence both checks on the text below.
    current_help_key = "mscreen";
    RunMenuBar(kBar, 2);
  });
  EXPECT_EQ(during.find("Pick a program"), std::string::npos);
  EXPECT_EQ(during.find(" Help "), std::string::npos);
}

TEST(HelpViewerPlacement, AWindowPastTheScreenIsMovedOnItAndGivesTheScreenBack) {
  const std::string wide(60, 'w'), full(78, 'f');
  std::string tall;
  // Forty lines of 78 characters, each starting with its two-digit number, so the first line shown
  // can be told from the rest.
  for (int i = 1; i <= 40; ++i) tall += (i < 10 ? "0" : "") + std::to_string(i) + full.substr(2) + "\n";
  const struct {
    const char* key;
    // The right edge is held to 80 and the bottom to 24. "right" is 62 wide and 2 + 3 = 5 high, so
    // left is 80 - 62 = 18 and top 24 - 5 = 19. "far" has the least width 20 and height 4, which
    // gives 60 and 20.
    int left, top, right, bottom;   // the frame on the screen, from 1
    const char* first;              // the start of the first text line
    int last_row;                   // the screen cell row of the last line shown
    int button_col, button_row;
  } cases[] = {
      // 62 wide at column 70, down to row 25: moved to end at column 80,
      // above the clock's line.
      {"right", 18, 19, 80, 24, "wwww", 20, 18 + 62 / 2 - 8, 21},
      {"far", 60, 20, 80, 24, "x ", 20, 60 + 20 / 2 - 8, 21},
      // Larger than the screen: at its top left, cut to it, 20 lines shown.
      {"tall", 1, 1, 80, 24, "01ff", 20, 1 + 79 / 2 - 8, 21},
      // More lines than a 16-bit height counts: as tall as the screen allows.
      {"huge", 5, 1, 25, 24, "line 1 ", 20, 5 + 20 / 2 - 8, 21},
  };
  std::string huge;
  // 40000 lines + 3 is more than 32767, the most a signed 16-bit height holds, so the height must
  // be limited before it is stored in one.
  for (int i = 1; i <= 40000; ++i) huge += "line " + std::to_string(i) + "\n";
  for (const auto& c : cases) {
    sim::SimMachine sim;
    write_file(sim, "TAVELLO5.HLP",
               MakeHelpFile("{right}\n70\n20\n" + wide + "\nsecond\n{far}\n9999\n9999\nx\n{tall}\n5\n5\n" + tall +
                            "{huge}\n5\n5\n" + huge));
    std::string before, during, after;
    sim.key(315);
    sim.step([&] { during = sim.screen(); });
    sim.key(27).keys("q");
    sim.run([&] {
      start_toolkit();
      load_help_file("TAVELLO5.HLP");
      // A different letter for each row, so a row put back in the wrong place is noticed too. The
      // bottom line is left to the clock.
      for (int row = 0; row < 24; ++row) PutTextAt(0, row, std::string(80, static_cast<char>('A' + row)).c_str(), 0x17);
      before = sim.screen();
      current_help_key = c.key;
      EXPECT_EQ(WaitEvent(), 'q') << c.key;
      after = sim.screen();
    });
    const auto at = [&](const std::string& screen, int col, int row, int len) {
      return screen.substr(static_cast<size_t>(row) * 81 + static_cast<size_t>(col), static_cast<size_t>(len));
    };
    // The frame is given from 1 and cells count from 0, hence the - 1. These bytes are the upper
    // left and lower right corners of a single frame in the PC character set.
    EXPECT_EQ(at(during, c.left - 1, c.top - 1, 1), "\xDA") << c.key << "\n" << during;
    EXPECT_EQ(at(during, c.right - 1, c.bottom - 1, 1), "\xD9") << c.key << "\n" << during;
    // Without the - 1, left and top are already the first cell inside the frame.
    EXPECT_EQ(at(during, c.left, c.top, static_cast<int>(std::strlen(c.first))), c.first) << c.key << "\n" << during;
    // Nothing of the lines wraps or runs past the frame.
    EXPECT_EQ(at(during, c.right - 1, c.last_row, 1), "\xB3") << c.key << "\n" << during;
    EXPECT_EQ(at(during, c.button_col, c.button_row, 13), " ESC to exit ") << c.key << "\n" << during;
    EXPECT_EQ(after.substr(0, 24 * 81), before.substr(0, 24 * 81)) << c.key;
  }
}

TEST_F(HelpViewer, ColoursFollowTheHelpSet) {
  run([&] {
    // One topic is given the wrong set first, so the refresh has something to change; the loop
    // then looks at each topic in the index.
    help_topics[0].window.colors = &error_colors;
    refresh_help_colours();
    for (int i = 0; i < help_topic_count; ++i) EXPECT_EQ(help_topics[i].window.colors, &help_colors);
  });
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

// Every topic the programs name, as they name them.
const char* const kShippedKeys[] = {
    "mscreen", "main",     "menu",     "editor",   "sets",    "exit",    "cmenus",  "add",      "edit",
    "del",     "insert",   "move",     "alpha",    "passw",   "save",    "colors",  "edmenus",  "demenu",
    "blank",   "asave",    "person",   "savecnf",  "saveexit", "xnosave", "dos",     "password", "anmenu",
    "pickmenu", "menuname", "filename", "mpass",   "filexist", "adddesc", "ddelete", "letter",   "editdesc",
    "getpath", "getargs",  "needsave", "maincol",  "btime",   "bname",   "filepick", "filepnam"};

TEST(ShippedHelp, TheBuiltFileHasEveryTopicAndEveryWindowFits) {
  std::ifstream in(std::string(TAV_DIST_DIR) + "/TAVELLO5.HLP", std::ios::binary);
  ASSERT_TRUE(in) << "the release files are built with the tests";
  // The extra parentheses keep this from being read as the declaration of a function.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sim::SimMachine sim;
  write_file(sim, "TAVELLO5.HLP", bytes);
  sim.run([&] {
    start_toolkit();
    load_help_file("TAVELLO5.HLP");
    // The hook is set only when the whole file was accepted, so this stops the test early, before
    // a failed load is reported as a missing topic.
    ASSERT_EQ(help_hook, show_help);
    for (const char* key : kShippedKeys) {
      const HelpTopic* found = nullptr;
      for (int i = 0; i < help_topic_count; ++i)
        if (std::strcmp(help_topics[i].key, key) == 0) found = &help_topics[i];
      // A missing key ends the lambda at once, since found is used right below. The limits after
      // it are EXPECT checks, so every window that does not fit is reported in one run.
      ASSERT_NE(found, nullptr) << key;
      const Window& w = found->window;
      EXPECT_GE(w.left, 1) << key;
      EXPECT_GE(w.top, 1) << key;
      // The frame on the screen; a shadow past the edge is cut there.
      EXPECT_LE(w.right, 80) << key;
      EXPECT_LE(w.bottom, 25) << key;
    }
  });
}

}  // namespace
}  // namespace tav
