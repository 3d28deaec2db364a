// Ctrl-C and Ctrl-Break (interrupt 23h). The BIOS notes a Ctrl-Break key
// in the BIOS data area; DOS notices it, or a Ctrl-C typed ahead, in the
// console services that check for it, and hands it to the program's
// handler on vector 23h. Without a handler of the program's own, DOS's
// default ends the program (termination type 1).
#pragma once

namespace tav {

// The program's handler: true tells DOS to go on with the call that was
// interrupted (IRET), false to end the program (carry set on RETF).
using BreakHandler = bool (*)();

// Vector 23h is pointed at a stub of its own in DOS's data, so a program
// that saves and restores the vector gets the handler back with it.
// nullptr puts back the vector the program was started with (PSP:0Eh).
void dos_set_break_handler(BreakHandler handler);
BreakHandler dos_get_break_handler();

// The Ctrl-Break key, as the BIOS takes it (interrupt 1Bh): the keyboard
// buffer is emptied, a 0000h word put in it and bit 7 of the break flag
// (0040:0071) set. For the adapters.
void bios_ctrl_break();

// What DOS does where it checks: a Ctrl-Break seen since the last check,
// or (with peek_ctrl_c) a Ctrl-C waiting in the keyboard buffer, which is
// then taken, raises the break. Returns when the handler says go on:
// true when there was a break.
bool dos_check_break(bool peek_ctrl_c);

// Raises the break at once: echoes "^C" and a line end as DOS does, then
// runs the handler or ends the program.
void dos_raise_break();

void ctrl_break_reset();

}  // namespace tav
