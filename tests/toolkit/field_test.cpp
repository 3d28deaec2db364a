// Input fields and forms: the editor's key rules, type filters, what is
// stored for which ending key, the form walk and its clicks, dates.
#include "toolkit/field.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/event.h"
#include "toolkit/help.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace tav {
namespace {

using fixture::start_toolkit;

const ColorSet kForm = {0x1F, 0x1E, 0x1E, 0x70, 0x1C, 0x30, 0x3F};

struct EditResult {
  int key;
  std::string text;
  std::string shown;   // the field's cells afterwards
};

// Edits `initial` in a field of `length` at window position (5, 3) of a
// full-screen text window, with the scripted input.
EditResult edit(const std::function<void(sim::SimMachine&)>& input, const char* initial, int length, int type,
                int insert = 1) {
  sim::SimMachine sim;
  input(sim);
  EditResult r{};
  char text[81];
  std::strcpy(text, initial);
  sim.run([&] {
    start_toolkit();
    insert_mode = insert;
    r.key = EditLine(5, 3, 0x70, text, length, type);
    r.text = text;
    r.shown = sim.text(4, 2, length);
  });
  return r;
}

TEST(EditLine, TheFirstKeyRules) {
  const struct {
    const char* what;
    std::function<void(sim::SimMachine&)> input;
    const char* initial;
    int key;
    const char* text;
  } cases[] = {
      {"a character first replaces the text", [](auto& s) { s.keys("X\r"); }, "C:\\DOS", 13, "X"},
      {"End first keeps it", [](auto& s) { s.key(335).keys("X\r"); }, "C:\\DOS", 13, "C:\\DOSX"},
      {"Enter first stores as it is", [](auto& s) { s.keys("\r"); }, "KEEP", 13, "KEEP"},
      {"F10 first stores", [](auto& s) { s.key(324); }, "KEEP", 324, "KEEP"},
      {"Alt-C first is ESC", [](auto& s) { s.key(302); }, "KEEP", 27, "KEEP"},
      {"ESC keeps the old text", [](auto& s) { s.keys("new").key(27); }, "OLD", 27, "OLD"},
      {"Tab leaves the old text", [](auto& s) { s.keys("new").key(9); }, "OLD", 9, "OLD"},
      {"Down stores", [](auto& s) { s.keys("new").key(336); }, "OLD", 336, "new"},
      {"PgUp stores", [](auto& s) { s.keys("new").key(329); }, "OLD", 329, "new"},
      {"F2 stores", [](auto& s) { s.keys("new").key(316); }, "OLD", 316, "new"},
      {"F5 does not", [](auto& s) { s.keys("new").key(319); }, "OLD", 319, "OLD"},
      {"Alt-O stores, as the OK it stands for", [](auto& s) { s.keys("new").key(280); }, "OLD", 280, "new"},
      {"Backspace and Del", [](auto& s) { s.key(335).key(8).key(327).key(339).keys("\r"); }, "ABCD", 13, "BC"},
      {"Left, Right and insert", [](auto& s) { s.key(333).key(333).keys("x").key(331).key(331).keys("y\r"); }, "ABCD", 13,
       "AyBxCD"},
  };
  for (const auto& c : cases) {
    const EditResult r = edit(c.input, c.initial, 20, FIELD_TEXT);
    EXPECT_EQ(r.key, c.key) << c.what;
    EXPECT_EQ(r.text, c.text) << c.what;
  }
}

TEST(EditLine, OverwriteReplacesAtTheCursor) {
  const EditResult r = edit([](auto& s) { s.key(327).keys("Z\r"); }, "ABC", 10, FIELD_TEXT, 0);
  EXPECT_EQ(r.text, "ZBC");
}

TEST(EditLine, AFullFieldBeepsForEveryFurtherCharacter) {
  sim::SimMachine sim;
  sim.key(335).keys("xy\r");
  char text[11] = "0123456789";
  size_t beeps = 0;
  sim.run([&] {
    start_toolkit();
    EditLine(1, 1, 0x70, text, 10, FIELD_TEXT);
    for (unsigned f : sim.speaker_log()) beeps += f == 0;
  });
  EXPECT_STREQ(text, "0123456789");
  EXPECT_EQ(beeps, 2u);
}

TEST(EditLine, TypeFilters) {
  const struct {
    int type;
    const char* typed;
    const char* text;
    const char* box;   // the error box seen, or ""
    const char* initial = "";
  } cases[] = {
      {FIELD_UPPER, "abc", "ABC", ""},
      {FIELD_DECIMAL, "1.5x", "1.5", " Numbers or decimal point only. "},
      {FIELD_SLASHED, "1/2-", "1/2", " Numbers and '/' only, please. "},
      {FIELD_DASHED, "1-2/", "1-2", " Numbers and '-' only, please. "},
      {FIELD_DIGITS, "4a2", "42", " Numbers only, Please. "},
      {FIELD_DIGITS, "a", "3", " Numbers only, Please. ", "3"},   // a refused first key replaces nothing
      {FIELD_TEXT, "a B", "a B", ""},
      {FIELD_TEXT, "Caf\x82 \xAB \x9A", "Caf\x82 \xAB \x9A", ""},   // the PC's accented letters and symbols
      {FIELD_SECRET, "p\x82w", "pw", ""},   // a secret stays ASCII
  };
  for (const auto& c : cases) {
    sim::SimMachine sim;
    std::string seen;
    for (const char* p = c.typed; *p; ++p) {
      sim.keys(std::string(1, *p));
      sim.step([&] {
        const std::string row = sim.row_text(14);
        if (row.find("Numbers") != std::string::npos) seen = row;
      });
      for (int i = 0; i < 70; ++i) sim.step([] {});   // lets an error box run out
    }
    sim.keys("\r");
    char text[21];
    std::strcpy(text, c.initial);
    sim.run([&] {
      start_toolkit();
      EditLine(1, 1, 0x70, text, 20, c.type);
    });
    EXPECT_STREQ(text, c.text) << c.type;
    if (*c.box)
      EXPECT_NE(seen.find(c.box), std::string::npos) << c.type << ": " << seen;
    else
      EXPECT_EQ(seen, "") << c.type;
  }
}

TEST(EditLine, SecretFieldsShowStarsOnly) {
  sim::SimMachine sim;
  sim.step([&] { EXPECT_EQ(sim.text(4, 2, 6), "      "); });   // nothing before the first key
  sim.keys("pw");
  sim.step([&] {
    EXPECT_EQ(sim.text(4, 2, 6), "**    ");
    EXPECT_TRUE(sim.attr_run(4, 2, 6, 0x70));
  });
  sim.keys("\r");
  char text[7] = "secret";
  sim.run([&] {
    start_toolkit();
    EditLine(5, 3, 0x70, text, 6, FIELD_SECRET);
  });
  EXPECT_STREQ(text, "pw");
}

TEST(EditLine, ClicksMoveTheCursorOrEndTheEditing) {
  // Field at window (5, 3) of the full screen: cells 4..14 of row 2.
  const EditResult inside = edit([](auto& s) { s.click(6, 2).keys("-").keys("\r"); }, "ABCD", 10, FIELD_TEXT);
  EXPECT_EQ(inside.text, "AB-CD");
  const EditResult past = edit([](auto& s) { s.click(13, 2).keys("!").keys("\r"); }, "ABCD", 10, FIELD_TEXT);
  EXPECT_EQ(past.text, "ABCD!");
  const EditResult outside = edit([](auto& s) { s.key(335).keys("E").click(30, 10); }, "ABCD", 10, FIELD_TEXT);
  EXPECT_EQ(outside.key, KEY_CLICK);
  EXPECT_EQ(outside.text, "ABCDE");
}

TEST(EditLine, InsKeyFlipsTheModeAndTheCursor) {
  sim::SimMachine sim;
  sim.key(338);
  sim.step([] { EXPECT_EQ(bios_get_cursor(0).start, 0); });   // solid block: overwrite
  sim.key(338);
  sim.step([] { EXPECT_EQ(bios_get_cursor(0).start, 6); });
  sim.keys("\r");
  char text[11] = "x";
  sim.run([&] {
    start_toolkit();
    EditLine(1, 1, 0x70, text, 10, FIELD_TEXT);
  });
}

// A form of three fields in a framed window (10, 5, 60, 12).
struct FormFixture {
  char a[11] = "alpha", b[11] = "beta", c[11] = "gamma";
  Window* w = nullptr;
  Field *fa = nullptr, *fb = nullptr, *fc = nullptr;
  void open(bool b_read_only = false) {
    start_toolkit();
    w = NewWindow(10, 5, 60, 12);
    SetWindowStyle(w, FRAME_SINGLE, nullptr, 0, 0);
    SetWindowColors(w, &kForm);
    OpenWindow(w);
    fa = AddField(w, 10, 1, 10, a, FIELD_TEXT, 0);
    fb = AddField(w, 10, 2, 10, b, FIELD_TEXT, b_read_only);
    fc = AddField(w, 10, 3, 10, c, FIELD_TEXT, 0);
    fa->help_key = "fa";
    fb->help_key = "fb";
    fc->help_key = "fc";
  }
  void close() {
    FreeFields();
    DeleteWindow(w);
  }
};

TEST(RunForm, TheWalkWrapsBothWays) {
  sim::SimMachine sim;
  FormFixture f;
  std::vector<std::string> keys_seen;
  auto note = [&] { keys_seen.push_back(current_help_key ? current_help_key : "-"); };
  sim.key(328).step(note).key(336).step(note).key(271).step(note).key(9).step(note).key(324);
  int result = 0;
  sim.run([&] {
    f.open();
    result = RunForm(f.w);
    f.close();
  });
  EXPECT_EQ(result, 324);
  EXPECT_EQ(keys_seen, (std::vector<std::string>{"fc", "fa", "fc", "fa"}));
}

TEST(RunForm, TheCurrentFieldIsHighlightedAndOthersAreNot) {
  sim::SimMachine sim;
  FormFixture f;
  sim.key(336);
  sim.step([&] {
    // Screen cells of field b: window column 10 is screen column 20 (cell 19), row 7 (cell 6).
    EXPECT_EQ(sim.text(19, 6, 10), "beta      ");
    EXPECT_TRUE(sim.attr_run(19, 6, 10, 0x70));
    EXPECT_TRUE(sim.attr_run(19, 5, 10, 0x1F));
  });
  sim.key(27);
  sim.run([&] {
    f.open();
    EXPECT_EQ(RunForm(f.w), 27);
    f.close();
  });
}

TEST(RunForm, ReadOnlyFieldsArePassedAndCannotBeClicked) {
  sim::SimMachine sim;
  FormFixture f;
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(current_help_key); };
  sim.key(336).step(note);                 // from a past b to c
  sim.click(21, 6).step(note);            // click on b: a beep, c stays
  sim.key(328).step(note);                 // up past b to a
  sim.key(324);
  sim.run([&] {
    f.open(true);
    RunForm(f.w);
    f.close();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"fc", "fc", "fa"}));
  size_t beeps = 0;
  for (unsigned fr : sim.speaker_log()) beeps += fr == 0;
  EXPECT_EQ(beeps, 1u);
}

TEST(RunForm, AClickOnAnotherFieldMovesThereOnceTheFieldsCheckTakesIt) {
  const struct {
    int refusals;         // of the field left
    const char* after;    // the field current after the click
  } cases[] = {{0, "fc"}, {1, "fa"}};
  for (const auto& c : cases) {
    sim::SimMachine sim;
    FormFixture f;
    static int checks, refusals;
    checks = 0;
    refusals = c.refusals;
    std::string key_after;
    sim.click(22, 7).step([&] { key_after = current_help_key; });
    sim.key(27);
    sim.run([&] {
      f.open();
      f.fa->check = [](Field*) { return ++checks <= refusals ? 1 : 0; };
      RunForm(f.w);
      f.close();
    });
    EXPECT_EQ(key_after, c.after) << c.refusals;
    EXPECT_EQ(checks, 1) << c.refusals;
  }
}

TEST(RunForm, ACheckThatRejectsKeepsTheField) {
  sim::SimMachine sim;
  FormFixture f;
  static int calls = 0;
  calls = 0;
  std::vector<std::string> seen;
  sim.keys("\r").step([&] { seen.push_back(current_help_key); }).keys("\r").step([&] {
    seen.push_back(current_help_key);
  });
  sim.key(27);
  sim.run([&] {
    f.open();
    f.fa->check = [](Field*) { return ++calls == 1 ? 1 : 0; };
    RunForm(f.w);
    f.close();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"fa", "fb"}));
}

TEST(RunForm, TheButtonRowActionEndsTheForm) {
  sim::SimMachine sim;
  FormFixture f;
  // Button row of the framed window (10, 5, 60, 12): screen row 10, cell row 9.
  sim.click(30, 9);
  int result = 0;
  sim.run([&] {
    f.open();
    SetButtonRowAction([] { return 324; });
    result = RunForm(f.w);
    f.close();
  });
  EXPECT_EQ(result, 324);
}

TEST(RunForm, TheButtonRowEndsTheFormOnlyOnceTheFieldsCheckTakesIt) {
  const struct {
    const char* what;
    int code;     // what the button row gives
    int clicks;
    int checks;   // calls of the current field's check
  } cases[] = {
      {"OK: checked first, a refusal keeps the form", 324, 2, 2},
      {"Cancel: nothing is checked", 27, 1, 0},
  };
  for (const auto& c : cases) {
    sim::SimMachine sim;
    FormFixture f;
    static int calls, code;
    calls = 0;
    code = c.code;
    sim.keys("typed");
    for (int i = 0; i < c.clicks; ++i) sim.click(30, 9);
    int result = 0;
    sim.run([&] {
      f.open();
      f.fa->check = [](Field*) { return ++calls == 1 ? 1 : 0; };
      SetButtonRowAction([] { return code; });
      result = RunForm(f.w);
      f.close();
    });
    EXPECT_EQ(result, c.code) << c.what;
    EXPECT_EQ(calls, c.checks) << c.what;
    EXPECT_STREQ(f.a, "typed") << c.what;
  }
}

TEST(DateCheck, AcceptedAndRejectedDates) {
  const struct {
    const char* text;
    int ok;
  } cases[] = {{"2/29/92", 0}, {"12", 0}, {"", 0}, {"   ", 0}, {"1/31/2000", 0}, {"12/", 0},
               {"2/29/93", -1}, {"13", -1}, {"4/31/94", -1}, {"0", -1}, {"2/0/94", -1}, {"1/2", 0},
               {"4/-3/94", -1}, {"123456", -1}};
  for (const auto& c : cases) {
    sim::SimMachine sim;
    for (int i = 0; i < 80; ++i) sim.step([] {});
    int got = 99;
    char text[12];
    std::strcpy(text, c.text);
    sim.run([&] {
      start_toolkit();
      Field f{};
      f.text = text;
      got = DateCheck(&f);
    });
    EXPECT_EQ(got, c.ok) << c.text;
  }
}

TEST(TextFunctions, TrimAndBlank) {
  char blanks[] = "   ";
  TrimRight(blanks);
  EXPECT_STREQ(blanks, "");
  char word[] = " a b  ";
  TrimRight(word);
  EXPECT_STREQ(word, " a b");
  EXPECT_EQ(IsBlank(""), 1);
  EXPECT_EQ(IsBlank("   "), 1);
  EXPECT_EQ(IsBlank("  x "), 0);
}

TEST(FieldExitKeys, TheList) {
  const int exits[] = {9, 13, 14, 25, 27, 277, 280, 291, 302, 315, 320, 324, 327, 328, 329,
                       331, 333, 335, 336, 337, 360, 369};
  const int others[] = {8, 32, 'a', 271, 274, 325, 330, 332, 334, 338, 339, 370, 514};
  for (int k : exits) EXPECT_EQ(IsFieldExitKey(k), 1) << k;
  for (int k : others) EXPECT_EQ(IsFieldExitKey(k), 0) << k;
}

}  // namespace
}  // namespace tav
