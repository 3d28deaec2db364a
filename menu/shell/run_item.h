// Running a menu item: its password, its drive and directory, batch files
// through the command interpreter, the cleared screen, the exec engine,
// and afterwards our own directory, the menu screen, the mouse and the
// message for anything unusual. Also the DOS prompt of the Exit drop-down.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

// i: the slot of item_table (0-25 the menu's items, 26 the DOS prompt, 27
// the screen blanker). environment: none for the menu program's own, or
// the list to hand over. Everything is reported on the screen.
void run_item(int i, const std::vector<std::string>* environment);

// Selects home_drive and changes to home_dir.
void restore_home_dir();

// The box for an exec_program result, or none for 0 and the codes that
// have no message.
void show_exec_result(uint16_t code);

// "~DOS Prompt": the command interpreter with our PROMPT and the TAVELLO5
// marker in the environment; EXIT comes back to the menu.
void dos_prompt();

}  // namespace tav
