// The menu program's entry, its start-up, its main loop and its one way out.
#pragma once
#include <cstdint>

#include "toolkit/window.h"

namespace tav {

int tavello5_main(int argc, char** argv);

// Never returns: restores what start-up changed and ends the program.
[[noreturn]] void exit_program();

extern int16_t home_drive;       // 0 = A
extern char home_dir[81];        // "C:\TAVELLO"
extern uint8_t start_attr;
extern bool config_not_found;

extern Window* main_window;      // the whole screen; it keeps the DOS screen
// The small dialog the editors and settings reuse.
extern Window* prompt_window;

// Which item column holds the highlight, as the key codes Left and Right.
constexpr int16_t kColumnLeft = 331;
constexpr int16_t kColumnRight = 333;
extern int16_t column;
extern int16_t left_row, right_row, cur_row;

// A click outside the current column, as the main screen reads it.
int translate_main_click();

}  // namespace tav
