// Code page 437 <-> Unicode: how the PC's character set reaches a UTF-8
// terminal and how typed characters come back as PC character codes.
#pragma once
#include <cstdint>
#include <string>

namespace tav::host {

// The glyph for each of the 256 character codes as the PC's ROM font draws
// them (0 is shown as a blank, 1-31 as the smileys, arrows and so on).
extern const char32_t kCp437ToUnicode[256];

// The character code for a Unicode code point, or -1 when the PC has none.
// Controls below 32 map to themselves, not to their glyphs.
int unicode_to_cp437(char32_t cp);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

// The byte that stands for cp in an 8-bit character set (table: the
// character of each byte from 80h): cp itself below 80h, -1 when the set
// has no such character.
int eight_bit_byte(const char32_t* table, char32_t cp);

}  // namespace tav::host
