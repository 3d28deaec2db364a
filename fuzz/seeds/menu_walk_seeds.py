#!/usr/bin/env python3
"""Writes the seed scripts of the menu walk: one per screen and dialog the
walk should reach, in the byte form fuzz/walk.cpp reads. Run it from the
repository's top: fuzz/seeds/menu_walk_seeds.py fuzz/corpus/menu_walk"""
import os
import sys

ALT = [0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
       0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C]
# The key table of fuzz/walk.cpp, in its order.
TABLE = [ord(c) for c in "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"]
TABLE += [256 + s for s in ALT] + [256 + f for f in range(0x3B, 0x45)]
TABLE += [327, 328, 329, 331, 333, 335, 336, 337, 338, 339, 374, 388]
TABLE += [9, 256 + 0x0F, 13, 27, 8, 15] + [ord(c) for c in " :\\.*-~[]"]


def key(code):
    return bytes([TABLE.index(ord(code) if isinstance(code, str) else code)])


def text(s):
    return b"".join(key(c) for c in s)


def alt(c):
    return key(256 + ALT[ord(c) - ord("a")])


def fkey(n):
    return key(256 + 0x3A + n)


ENTER, ESC, TAB, STAB, BS, CTRL_O = key(13), key(27), key(9), key(256 + 0x0F), key(8), key(15)
HOME, UP, PGUP, LEFT, RIGHT, END, DOWN, PGDN, INS, DEL = (key(k) for k in (327, 328, 329, 331, 333, 335, 336, 337, 338, 339))


def click(c, r):
    return bytes([0xC0, c, r])


def right_click(c, r):
    return bytes([0xD0, c, r])


def drag(c, r, c2, r2):
    return bytes([0xD4, c, r, c2, r2])


def clock(kind):   # 0 minute, 1 hour, 2 just before midnight, 3 day, 4 an hour back
    return bytes([0xD8 + kind])


def ending(mode, code):   # 0 return code, 1 scribble, 2 stay resident, 3 Ctrl-C
    return bytes([0xE0 + mode, code])


def change(which, how):   # file 0 CNF 1-3 OPT; how%5: 0 delete 1 cut 2 magic only 3 garbage 4+ other menu
    return bytes([0xF0, which, how])


LEAVE = alt("x") + text("x") + text("n")

LOW_MEMORY_WALK = (text("a") + ENTER + alt("e") + text("a") + text("x") + TAB + ESC + ESC + alt("s") + text("c") + ESC + ESC
                   + fkey(1) + ESC + alt("x") + text("a") + ESC + alt("x") + text("x"))

# First byte: configuration (0 default, 1 auto save off with passwords and a
# blanker, 2 sixteen menus, 3 none) + 4 long first menu + 8 no TAUTIL.OPT
# + 16 a pointer drawn in video memory + 32 a pointer the program cannot move
# + 64 an older release's TAVELLO4.CNF.
# Second byte: 1 no mouse, 2 no XMS, 4 no EMS, 8 little memory (80 KB + 4 KB
# for each step of the high nibble).
SEEDS = {
    "run_items": bytes([0, 0]) + ending(0, 3) + text("a") + ENTER + ending(0, 255) + DOWN + DOWN + ENTER + ENTER
    + text("c") + ENTER + text("d") + ENTER + ending(1, 0) + text("e") + ENTER + text("f") + ENTER + text("b") + text("pw") + ENTER + LEAVE,
    "item_password_wrong": bytes([0, 0]) + text("b") + text("xx") + ENTER + ENTER + text("b") + ESC,
    "ctrl_c_end": bytes([0, 6]) + ending(3, 0) + text("a") + ENTER + ending(2, 1) + text("e") + ENTER,
    "columns": bytes([4, 0]) + END + HOME + RIGHT + LEFT + PGDN + PGUP + RIGHT + DOWN + UP + text("n") + ENTER + END + RIGHT + PGDN,
    "menus": bytes([1, 0]) + alt("m") + text("u") + RIGHT + END + alt("m") + text("g") + text("pw") + ENTER + alt("m") + text("g")
    + text("x") + ENTER + text("y") + ENTER + text("z") + ENTER + alt("m") + DOWN + ENTER + ESC,
    "no_config": bytes([3, 0]) + ENTER + alt("s") + text("s") + fkey(2) + LEAVE,
    "first_item": bytes([8, 0]) + alt("m") + text("u") + text("y") + text("Util") + ENTER + text("C:\\BIN\\PA.EXE") + ENTER + ENTER + alt("o"),
    "first_item_declined": bytes([8, 0]) + alt("m") + text("u") + text("n") + ESC + alt("m") + text("a"),
    "add": bytes([0, 0]) + alt("e") + text("a") + text("New one") + TAB + text("C:\\BIN\\PB.EXE") + TAB + text("-q") + alt("o") + ENTER + LEAVE,
    "add_picker": bytes([0, 0]) + alt("e") + text("a") + text("Pick") + TAB + text("C:\\BIN\\*.EXE") + ENTER + DOWN + RIGHT + END + HOME
    + ENTER + ENTER + alt("o") + ESC + ESC,
    "add_missing_file": bytes([0, 0]) + alt("e") + text("a") + text("Gone") + TAB + text("C:\\BIN\\NOPE.EXE") + ENTER + ENTER + ESC + ESC + ESC,
    "add_bad_extension": bytes([0, 0]) + alt("e") + text("a") + text("Ext") + TAB + text("C:\\BIN\\PA.TXT") + ENTER + ENTER + ESC + ESC,
    "edit": bytes([1, 0]) + alt("e") + text("e") + text("a") + BS + BS + text("Edited") + HOME + DEL + INS + text("x") + END + alt("o") + LEAVE + text("y"),
    "delete": bytes([0, 0]) + alt("e") + text("d") + text("c") + text("y") + alt("e") + text("d") + DOWN + ENTER + text("n") + ESC,
    "insert": bytes([0, 0]) + alt("e") + text("i") + text("b") + text("Inserted") + TAB + text("C:\\BIN\\PC.EXE") + alt("o"),
    "move": bytes([0, 0]) + alt("e") + text("m") + text("a") + text("d") + alt("e") + text("m") + DOWN + ENTER + UP + ENTER,
    "alphabetize": bytes([1, 0]) + alt("e") + text("l") + fkey(2) + LEAVE + text("n"),
    "item_passwords": bytes([0, 0]) + alt("e") + text("p") + text("a") + text("secret") + ENTER + text("secret") + ENTER
    + alt("e") + text("p") + text("b") + text("pw") + ENTER + ENTER,
    "editor_save": bytes([0, 0]) + alt("e") + text("s") + alt("e") + ESC + ESC,
    "colours": bytes([0, 0]) + alt("s") + text("c") + DOWN + ENTER + RIGHT + DOWN + ENTER + ESC + DOWN + DOWN + ENTER + LEFT + UP + ENTER + ESC + ESC + text("y"),
    "colours_mouse": bytes([1, 0]) + alt("s") + text("c") + click(20, 8) + click(40, 12) + drag(30, 10, 50, 14) + right_click(40, 12) + ESC + ESC + text("n"),
    "edit_menus": bytes([0, 0]) + alt("s") + text("e") + text("a") + text("~New") + TAB + text("[ NEW ]") + TAB + text("TANEW") + alt("o")
    + alt("s") + text("e") + text("e") + text("g") + TAB + text("x") + alt("o") + alt("s") + text("e") + text("d") + text("n") + text("y"),
    "menu_password": bytes([1, 0]) + alt("s") + text("e") + text("p") + text("a") + text("pw") + ENTER + text("pw") + ENTER + ESC + alt("m") + text("a") + text("pw") + ENTER,
    "sixteen_menus": bytes([2, 0]) + alt("m") + END + ENTER + alt("m") + text("p") + alt("s") + text("e") + text("a") + ESC + ESC,
    "default_menu": bytes([0, 0]) + alt("s") + text("m") + DOWN + ENTER + alt("s") + text("m") + ESC,
    "blanking": bytes([0, 0]) + alt("s") + text("b") + BS + text("1") + ENTER + text("C:\\BIN\\BLANK.EXE") + ENTER + clock(0) + clock(0) + text("a"),
    "blanking_picker": bytes([0, 0]) + alt("s") + text("b") + ENTER + text("C:\\BIN\\*.*") + ENTER + ENTER + ESC + ESC + ESC,
    "blank_screen": bytes([0, 0]) + clock(0) + clock(0) + clock(0) + clock(0) + text("a") + clock(1) + ESC,
    "blanker_program": bytes([1, 0]) + clock(0) + clock(0) + ending(0, 5) + text("a"),
    "auto_save": bytes([0, 0]) + alt("s") + text("a") + text("n") + alt("s") + text("a") + text("y") + alt("s") + text("a") + ESC,
    "personalize": bytes([0, 0]) + alt("s") + text("p") + text("My title") + ENTER + ESC + alt("s") + text("p") + ESC,
    "settings_save": bytes([1, 0]) + alt("s") + text("s") + ESC,
    "save_exit": bytes([0, 0]) + alt("x") + text("s"),
    "exit_no_save": bytes([1, 0]) + alt("e") + text("l") + alt("x") + text("x") + text("y"),
    "dos_prompt": bytes([0, 2]) + alt("x") + text("d") + ending(1, 0) + alt("x") + text("d") + alt("x") + ESC,
    "about": bytes([0, 0]) + alt("x") + text("a") + PGDN + ESC + alt("x") + text("a") + ENTER,
    "help": bytes([0, 0]) + fkey(1) + PGDN + DOWN + TAB + ENTER + PGUP + ESC + alt("e") + fkey(1) + ESC + ESC + alt("s") + DOWN + fkey(1) + ESC + ESC
    + alt("e") + text("a") + fkey(1) + ESC + ESC + ESC,
    "bar_and_mouse": bytes([0, 0]) + fkey(10) + RIGHT + RIGHT + DOWN + ESC + LEFT + ESC + click(5, 1) + ESC + click(20, 1) + ESC + click(35, 1) + ESC
    + click(50, 1) + ESC + click(70, 1) + ESC + click(20, 8) + click(20, 8) + click(50, 8) + click(5, 12) + click(75, 12) + right_click(30, 9)
    + drag(20, 7, 20, 10) + click(5, 1) + click(20, 1) + click(40, 20),
    "clock_steps": bytes([0, 0]) + clock(2) + clock(5) + clock(3) + clock(4) + clock(1) + clock(2) + text("a") + ENTER,
    "files_change": bytes([0, 0]) + change(1, 1) + alt("m") + text("a") + change(1, 0) + alt("m") + text("a") + text("n") + alt("m") + text("g")
    + change(0, 3) + alt("s") + text("c") + ESC + change(2, 2) + alt("m") + text("g") + change(0, 0) + fkey(2),
    "files_change_save": bytes([1, 0]) + alt("e") + text("l") + change(1, 4) + alt("m") + text("g") + text("y") + change(0, 1) + alt("s") + text("s"),
    "low_memory_80k": bytes([0, 8]) + LOW_MEMORY_WALK,
    "low_memory_88k": bytes([0, 40]) + LOW_MEMORY_WALK,
    "low_memory_112k": bytes([0, 136]) + LOW_MEMORY_WALK,
    "drawn_pointer": bytes([0x10, 0]) + click(20, 8) + alt("e") + text("a") + click(30, 5) + ESC + ESC + click(5, 1) + click(5, 3)
    + alt("s") + text("c") + drag(20, 8, 40, 12) + ESC + ESC + text("n"),
    "fixed_pointer": bytes([0x20, 0]) + click(20, 8) + alt("s") + text("c") + drag(20, 8, 40, 12) + ESC + ESC + text("n") + click(50, 1),
    "old_config": bytes([0x43, 0]) + ending(0, 0) + ENTER + alt("x") + text("x"),
    "old_config_no_interpreter": bytes([0x43, 0]) + ENTER + text("e") + ENTER + text("f") + ENTER + ESC,
    "no_mouse_no_swap": bytes([0, 7]) + text("a") + ENTER + alt("x") + text("d"),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/menu_walk"
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
