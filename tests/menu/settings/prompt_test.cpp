// The pieces the editors and settings share: prompt_window opened with its
// buttons, the click tests of its buttons and of the form buttons, and the
// check of a newly typed password.
#include "menu/settings/prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "menu/shell/menu_file.h"
#include "menu/shell/startup.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/colorset.h"
#include "toolkit/field.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

namespace tav {
namespace {

// The toolkit started and prompt_window made as start-up makes it.
void start_with_prompt_window() {
  fixture::start_toolkit();
  prompt_window = NewWindow(17, 3, 60, 8);
  SetWindowColors(prompt_window, &dialog_colors);
  SetWindowStyle(prompt_window, FRAME_SINGLE, "Title                            ", 1, 0);
}

TEST(PromptWindow, OpensWithTheTitleAndBothButtonsRaised) {
  sim::SimMachine sim;
  int opened = -1;
  std::string title, enter, cancel;
  uint8_t enter_shadow = 0, frame = 0;
  sim.run([&] {
    start_with_prompt_window();
    opened = open_prompt_window(" Delete this menu item? ");
    title = sim.text(26, 2, 24);
    enter = sim.text(22, 5, 13);
    cancel = sim.text(41, 5, 14);
    enter_shadow = sim.ch(35, 5);
    frame = sim.ch(16, 2);
    close_prompt_window();
    EXPECT_EQ(sim.ch(16, 2), 0x20) << "the screen under it comes back";
  });
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(title, " Delete this menu item? ");
  EXPECT_EQ(enter, "    ENTER    ");
  EXPECT_EQ(cancel, " Cancel - ESC ");
  EXPECT_EQ(enter_shadow, 0xDC);
  EXPECT_EQ(frame, 0xDA);
}

TEST(PromptWindow, WithoutTheWindowAnErrorBoxAndZero) {
  sim::SimMachine sim;
  std::string box;
  sim.step([&] { box = sim.screen(); });
  sim.keys(" ");
  int opened = -1;
  sim.run([&] {
    fixture::start_toolkit();
    prompt_window = nullptr;
    opened = open_prompt_window(" Title ");
  });
  EXPECT_EQ(opened, 0);
  EXPECT_NE(box.find("Not enough memory"), std::string::npos) << box;
}

TEST(PromptWindow, ButtonClicks) {
  const struct {
    int col, row;
    int prompt, form;
  } cases[] = {
      {22, 5, 1, 0},     // ENTER's first cell
      {34, 5, 1, 0},     // its last
      {35, 5, -1, 0},    // its shadow is not the button
      {41, 5, 0, 0},     // prompt Cancel
      {54, 5, 0, 0},
      {22, 14, -1, 324}, // form OK
      {35, 14, -1, 324},
      {42, 14, -1, 27},  // form Cancel
      {55, 14, -1, 27},
      {30, 6, -1, 0},    // below the row
  };
  for (const auto& c : cases) {
    sim::SimMachine sim;
    sim.click(c.col, c.row);
    int prompt = 99, form = 99;
    sim.run([&] {
      fixture::start_toolkit();
      WaitEvent();
      prompt = prompt_button_click();
      form = form_button_click();
    });
    EXPECT_EQ(prompt, c.prompt) << c.col << "," << c.row;
    EXPECT_EQ(form, c.form) << c.col << "," << c.row;
  }
}

// A password field at window position (4, 8) of a form window, checked
// once with the typed text and the scripted confirmation.
struct Checked {
  int result;
  std::string text;
  int read_only;
  std::string beside;   // what stands ten columns right of the field
};
Checked check(const char* typed, const std::function<void(sim::SimMachine&)>& confirm) {
  sim::SimMachine sim;
  confirm(sim);
  Checked out{};
  sim.run([&] {
    fixture::start_toolkit();
    Window* w = NewWindow(7, 5, 73, 17);
    SetWindowColors(w, &dialog_colors);
    SetWindowStyle(w, FRAME_DOUBLE_SIDES, " F ", 1, 0);
    OpenWindow(w);
    char text[11];
    std::strcpy(text, typed);
    Field f{};
    f.window = w;
    f.length = 10;
    f.text = text;
    f.type = FIELD_SECRET;
    f.row = 8;
    f.column = 4;
    out.result = check_new_password(&f);
    out.text = text;
    out.read_only = f.read_only;
    out.beside = sim.text(6 + 4 + 10, 4 + 8, 19);   // interior (x, y) is cell (6 + x, 4 + y)
    DeleteWindow(w);
  });
  return out;
}

std::string stored(const char* clear) {
  char s[11];
  std::strcpy(s, clear);
  scramble_password(s);
  return s;
}

TEST(CheckNewPassword, BlankIsNoPassword) {
  const Checked c = check("   ", [](sim::SimMachine&) {});
  EXPECT_EQ(c.result, 0);
  EXPECT_EQ(c.text, "");
  EXPECT_EQ(c.read_only, 0);
}

TEST(CheckNewPassword, TypedTwiceTheFieldHoldsTheStoredFormAndIsLocked) {
  const Checked c = check("secret", [](sim::SimMachine& s) { s.keys("secret\r"); });
  EXPECT_EQ(c.result, 0);
  EXPECT_EQ(c.text, stored("secret"));
  EXPECT_EQ(c.read_only, 1);
  EXPECT_EQ(c.beside, "Password protected!");
}

TEST(CheckNewPassword, AConfirmationThatFailsEmptiesTheFieldAndStays) {
  const struct {
    const char* what;
    std::function<void(sim::SimMachine&)> confirm;
  } cases[] = {
      {"three wrong tries", [](auto& s) { s.keys("one\r").keys(" ").keys("two\r").keys(" ").keys("six\r").keys(" "); }},
      {"Esc", [](auto& s) { s.key(27); }},
  };
  for (const auto& c : cases) {
    const Checked r = check("secret", c.confirm);
    EXPECT_EQ(r.result, -1) << c.what;
    EXPECT_EQ(r.text, "") << c.what;
    EXPECT_EQ(r.read_only, 0) << c.what;
  }
}

}  // namespace
}  // namespace tav
