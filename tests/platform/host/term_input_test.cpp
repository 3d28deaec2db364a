// The terminal input parser: what xterm, tmux and the Linux console send
// must come out as the BIOS words a US PC keyboard gives, and as mouse
// reports, however the bytes are split over reads.
#include "platform/host/term_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tav::host {
namespace {

std::string describe(const InputEvent& e) {
  char buf[96];
  switch (e.kind) {
    case InputEvent::Key:
      std::snprintf(buf, sizeof buf, "key %04X", e.key);
      return buf;
    case InputEvent::Mouse: {
      static const char* const kKinds[] = {"press", "release", "motion", "wheel-up", "wheel-down"};
      const MouseReport& m = e.mouse;
      if (m.kind == MouseReport::Press || m.kind == MouseReport::Release)
        std::snprintf(buf, sizeof buf, "%s %d held %d at %d,%d", kKinds[m.kind], m.button, m.buttons, m.col, m.row);
      else
        std::snprintf(buf, sizeof buf, "%s held %d at %d,%d", kKinds[m.kind], m.buttons, m.col, m.row);
      return buf;
    }
    case InputEvent::FocusIn: return "focus in";
    case InputEvent::FocusOut: return "focus out";
    case InputEvent::Refused: return "refused";
  }
  return "?";
}

std::vector<std::string> describe(const std::vector<InputEvent>& events) {
  std::vector<std::string> s;
  for (const InputEvent& e : events) s.push_back(describe(e));
  return s;
}

std::vector<std::string> keys(std::initializer_list<uint16_t> words) {
  std::vector<std::string> s;
  for (uint16_t w : words) s.push_back(describe(InputEvent{InputEvent::Key, w, {}}));
  return s;
}

void feed(InputParser& p, const std::string& bytes, std::vector<InputEvent>& out) {
  p.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

// One read of all the bytes, then the ESCDELAY wait running out.
std::vector<std::string> parse(const std::string& bytes) {
  InputParser p;
  std::vector<InputEvent> out;
  feed(p, bytes, out);
  p.flush(out);
  return describe(out);
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> want;
};

// Keys as xterm (normal and application cursor mode), tmux/screen and the
// Linux console send them. "\033" is ESC; an octal escape stops after three
// digits, so "\0331" is ESC '1'.
const std::vector<Case> kKeys = {
    {"Backspace (DEL)", "\x7f", keys({0x0E08})},
    {"Backspace (BS)", "\b", keys({0x0E08})},
    {"Tab", "\t", keys({0x0F09})},
    {"Enter", "\r", keys({0x1C0D})},
    {"LF is Ctrl-Enter", "\n", keys({0x1C0A})},
    {"Ctrl-A", "\x01", keys({0x1E01})},
    {"Ctrl-N", "\x0e", keys({0x310E})},
    {"Ctrl-Y", "\x19", keys({0x1519})},
    {"Ctrl-@", std::string(1, '\0'), keys({0x0300})},
    {"Ctrl-\\", "\x1c", keys({0x2B1C})},
    {"Shift-Tab", "\033[Z", keys({0x0F00})},
    {"Shift-Tab Linux console", "\033\t", keys({0x0F00})},

    {"a", "a", keys({0x1E61})},
    {"A", "A", keys({0x1E41})},
    {"z", "z", keys({0x2C7A})},
    {"1", "1", keys({0x0231})},
    {"0", "0", keys({0x0B30})},
    {"!", "!", keys({0x0221})},
    {"@", "@", keys({0x0340})},
    {"space", " ", keys({0x3920})},
    {"- _ = +", "-_=+", keys({0x0C2D, 0x0C5F, 0x0D3D, 0x0D2B})},
    {"[ { ] }", "[{]}", keys({0x1A5B, 0x1A7B, 0x1B5D, 0x1B7D})},
    {"\\ |", "\\|", keys({0x2B5C, 0x2B7C})},
    {"; : ' \"", ";:'\"", keys({0x273B, 0x273A, 0x2827, 0x2822})},
    {"` ~", "`~", keys({0x2960, 0x297E})},
    {", < . > / ?", ",<.>/?", keys({0x332C, 0x333C, 0x342E, 0x343E, 0x352F, 0x353F})},

    {"Alt-E", "\033e", keys({0x1200})},
    {"Alt-Shift-E", "\033E", keys({0x1200})},
    {"Alt-Y", "\033y", keys({0x1500})},
    {"Alt-O", "\033o", keys({0x1800})},
    {"Alt-P", "\033p", keys({0x1900})},
    {"Alt-Shift-P", "\033P", keys({0x1900})},
    {"Alt-S", "\033s", keys({0x1F00})},
    {"Alt-F", "\033f", keys({0x2100})},
    {"Alt-H", "\033h", keys({0x2300})},
    {"Alt-X", "\033x", keys({0x2D00})},
    {"Alt-Shift-X", "\033X", keys({0x2D00})},
    {"Ctrl-Alt-X", "\033\x18", keys({0x2D00})},
    {"Alt-C", "\033c", keys({0x2E00})},
    {"Alt-N", "\033n", keys({0x3100})},
    {"Alt-M", "\033m", keys({0x3200})},
    {"Alt-1..Alt-9", "\0331\0332\0333\0334\0335\0336\0337\0338\0339",
     keys({0x7800, 0x7900, 0x7A00, 0x7B00, 0x7C00, 0x7D00, 0x7E00, 0x7F00, 0x8000})},
    {"Alt-0 Alt-- Alt-=", "\0330\033-\033=", keys({0x8100, 0x8200, 0x8300})},
    {"Alt-Shift-1", "\033!", keys({0x7800})},
    {"Alt on punctuation gives the plain key", "\033;", keys({0x273B})},
    {"Alt-Backspace gives the plain key", "\033\x7f", keys({0x0E08})},

    {"F1-F4 xterm/tmux", "\033OP\033OQ\033OR\033OS", keys({0x3B00, 0x3C00, 0x3D00, 0x3E00})},
    {"F1-F5 Linux console", "\033[[A\033[[B\033[[C\033[[D\033[[E",
     keys({0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00})},
    {"F1-F4 VT220 style", "\033[11~\033[12~\033[13~\033[14~", keys({0x3B00, 0x3C00, 0x3D00, 0x3E00})},
    {"F5-F10", "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
     keys({0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400})},
    {"F11 F12", "\033[23~\033[24~", keys({0x8500, 0x8600})},

    {"Home xterm", "\033[H", keys({0x4700})},
    {"Home xterm app mode", "\033OH", keys({0x4700})},
    {"Home Linux console/tmux", "\033[1~", keys({0x4700})},
    {"Home rxvt", "\033[7~", keys({0x4700})},
    {"End xterm", "\033[F", keys({0x4F00})},
    {"End xterm app mode", "\033OF", keys({0x4F00})},
    {"End Linux console/tmux", "\033[4~", keys({0x4F00})},
    {"End rxvt", "\033[8~", keys({0x4F00})},
    {"arrows", "\033[A\033[B\033[C\033[D", keys({0x4800, 0x5000, 0x4D00, 0x4B00})},
    {"arrows app mode", "\033OA\033OB\033OC\033OD", keys({0x4800, 0x5000, 0x4D00, 0x4B00})},
    {"PgUp PgDn Ins Del", "\033[5~\033[6~\033[2~\033[3~", keys({0x4900, 0x5100, 0x5200, 0x5300})},

    {"Alt-F1-F4 xterm", "\033[1;3P\033[1;3Q\033[1;3R\033[1;3S", keys({0x6800, 0x6900, 0x6A00, 0x6B00})},
    {"Alt-F5-F10 xterm", "\033[15;3~\033[17;3~\033[18;3~\033[19;3~\033[20;3~\033[21;3~",
     keys({0x6C00, 0x6D00, 0x6E00, 0x6F00, 0x7000, 0x7100})},
    {"Alt-F1 by ESC prefix (tmux)", "\033\033OP", keys({0x6800})},
    {"Alt-F10 by ESC prefix", "\033\033[21~", keys({0x7100})},
    {"Meta-F1 counts as Alt", "\033[1;9P", keys({0x6800})},
    {"Ctrl-Alt-F1: Alt wins", "\033[1;7P", keys({0x6800})},
    {"Shift-F1 Shift-F10", "\033[1;2P\033[21;2~", keys({0x5400, 0x5D00})},
    {"Ctrl-F1 Ctrl-F10", "\033[1;5P\033[21;5~", keys({0x5E00, 0x6700})},
    {"SS3 with modifiers", "\033O5P\033O1;3Q", keys({0x5E00, 0x6900})},
    {"Shift-F3 Linux console", "\033[25~", keys({0x5600})},
    {"Shift/Alt-F12", "\033[24;2~\033[24;3~", keys({0x8800, 0x8C00})},

    {"Ctrl-PgUp", "\033[5;5~", keys({0x8400})},
    {"Ctrl-PgDn", "\033[6;5~", keys({0x7600})},
    {"Ctrl-PgUp/PgDn rxvt", "\033[5^\033[6^", keys({0x8400, 0x7600})},
    {"Ctrl-Left Ctrl-Right", "\033[1;5D\033[1;5C", keys({0x7300, 0x7400})},
    {"Ctrl-Home Ctrl-End", "\033[1;5H\033[1;5F", keys({0x7700, 0x7500})},
    {"Ctrl-Left rxvt", "\033Od", keys({0x7300})},
    {"Ctrl-Up has no code: Up", "\033[1;5A", keys({0x4800})},
    {"Alt-Up has no code: Up", "\033[1;3A", keys({0x4800})},
    {"Shift-Home has no code: Home", "\033[1;2H", keys({0x4700})},
    {"Ctrl-Del has no code: Del", "\033[3;5~", keys({0x5300})},
    {"keypad app mode Enter, 1", "\033OM\033Oq", keys({0x1C0D, 0x4F31})},

    // Keys reported by code (kitty's protocol and xterm's formatOtherKeys, or
    // xterm's modifyOtherKeys form), as a program before us may leave them on.
    {"Esc by code", "\033[27u", keys({0x011B})},
    {"Ctrl-A Alt-X by code", "\033[97;5u\033[120;3u", keys({0x1E01, 0x2D00})},
    {"Alt-Shift-M, Ctrl-Alt-S by code", "\033[109;4u\033[115;7u", keys({0x3200, 0x1F00})},
    {"Enter, Ctrl-Enter, Backspace, Tab by code", "\033[13u\033[13;5u\033[127u\033[9u",
     keys({0x1C0D, 0x1C0A, 0x0E08, 0x0F09})},
    {"Shift-Tab, Ctrl-[ by code", "\033[9;2u\033[91;5u", keys({0x0F00, 0x1A1B})},
    {"Shift on a letter by code", "\033[97;2u", keys({0x1E41})},
    {"Alt-1 by code", "\033[49;3u", keys({0x7800})},
    {"e acute by code", "\033[233u", keys({0x0082})},
    {"Ctrl-A Alt-F by modifyOtherKeys", "\033[27;5;97~\033[27;3;102~", keys({0x1E01, 0x2100})},
};

// Sequences that are not keys, cut short, or doubled ESCs.
const std::vector<Case> kQuirks = {
    {"ESC ESC then a sequence is Alt on it", "\033\033[A", keys({0x4800})},
    {"ESC ESC then a letter is Esc, Alt-X", "\033\033x", keys({0x011B, 0x2D00})},
    {"three ESCs before a sequence", "\033\033\033[15~", keys({0x011B, 0x6C00})},
    {"ESC ESC ESC x", "\033\033\033x", keys({0x011B, 0x011B, 0x2D00})},
    {"DA reply swallowed", "\033[?1;2cx", keys({0x2D78})},
    {"secondary DA reply swallowed", "\033[>0;95;0cx", keys({0x2D78})},
    {"unknown CSI ~ number swallowed", "\033[99~x", keys({0x2D78})},
    {"unknown CSI final swallowed", "\033[1;5Xx", keys({0x2D78})},
    {"CSI with intermediates swallowed", "\033[2 qx", keys({0x2D78})},
    {"Ctrl-Tab (no code) by modifyOtherKeys swallowed", "\033[27;5;9~x", keys({0x2D78})},
    {"key releases and keypad codes swallowed", "\033[97;1:3u\033[57399ux", keys({0x2D78})},
    {"unknown SS3 swallowed", "\033Ozx", keys({0x2D78})},
    {"keypad 5 (no code) swallowed", "\033[E\033[Gx", keys({0x2D78})},
    {"unknown Linux console key swallowed", "\033[[Zx", keys({0x2D78})},
    {"bracketed paste markers swallowed", "\033[200~hi\r\033[201~", keys({0x2368, 0x1769, 0x1C0D})},
    {"CSI cut by ESC", "\033[1;\033x", keys({0x2D00})},
    {"ESC [ then Enter is Alt-[ then Enter", "\033[\r", keys({0x1A5B, 0x1C0D})},
    {"ESC O then Backspace is Alt-O then Backspace", "\033O\x7f", keys({0x1800, 0x0E08})},
    {"over-long CSI dropped to its end", "\033[" + std::string(200, '1') + "Ax", keys({0x2D78})},
    {"e acute", "\xc3\xa9", keys({0x0082})},
    {"A umlaut, sharp s", "\xc3\x84\xc3\x9f", keys({0x008E, 0x00E1})},
    {"light shade (three bytes)", "\xe2\x96\x91", keys({0x00B0})},
    {"Alt on e acute gives e acute", "\033\xc3\xa9", keys({0x0082})},
    {"euro sign has no PC code", "\xe2\x82\xac" "x", {"refused", "key 2D78"}},
    {"emoji has no PC code", "\xf0\x9f\x98\x80" "x", {"refused", "key 2D78"}},
    {"half, pound, i diaeresis", "\xc2\xbd\xc2\xa3\xc3\xaf", keys({0x00AB, 0x009C, 0x008B})},
    {"stray bytes dropped", "\xff\xa9" "x", keys({0x2D78})},
    {"broken UTF-8 keeps the next key", "\xc3" "A", keys({0x1E41})},
    {"overlong and surrogate forms dropped", "\xc0\xaf\xed\xa0\x80" "x", keys({0x2D78})},
    {"focus in and out", "\033[I\033[O", {"focus in", "focus out"}},
};

TEST(TermInputKeys, EachTerminalFormGivesTheBiosWord) {
  for (const auto* table : {&kKeys, &kQuirks})
    for (const Case& c : *table) EXPECT_EQ(parse(c.bytes), c.want) << c.what;
}

// Mouse reports in order: the parser carries the held buttons from one to
// the next, so each step's "held" depends on the ones before it.
std::string x10(int cb, int col, int row) {
  std::string s = "\033[M";
  s += static_cast<char>(32 + cb);
  s += static_cast<char>(33 + col);
  s += static_cast<char>(33 + row);
  return s;
}

const std::vector<Case> kSgrMouse = {
    {"left down", "\033[<0;11;6M", {"press 0 held 1 at 10,5"}},
    {"drag", "\033[<32;12;6M", {"motion held 1 at 11,5"}},
    {"right down too", "\033[<2;12;6M", {"press 1 held 3 at 11,5"}},
    {"left up", "\033[<0;12;6m", {"release 0 held 2 at 11,5"}},
    {"middle down", "\033[<1;12;7M", {"press 2 held 6 at 11,6"}},
    {"right up", "\033[<2;12;7m", {"release 1 held 4 at 11,6"}},
    {"middle up", "\033[<1;12;7m", {"release 2 held 0 at 11,6"}},
    {"wheel up", "\033[<64;1;1M", {"wheel-up held 0 at 0,0"}},
    {"wheel down", "\033[<65;80;25M", {"wheel-down held 0 at 79,24"}},
    {"Ctrl-left down", "\033[<16;5;5M", {"press 0 held 1 at 4,4"}},
    {"motion with nothing held clears a lost release", "\033[<35;6;5M", {"motion held 0 at 5,4"}},
    {"beyond what X10 can say", "\033[<0;300;200M\033[<0;300;200m",
     {"press 0 held 1 at 299,199", "release 0 held 0 at 299,199"}},
    {"horizontal wheel swallowed", "\033[<66;1;1Mx", keys({0x2D78})},
};

const std::vector<Case> kX10Mouse = {
    {"left down", x10(0, 10, 5), {"press 0 held 1 at 10,5"}},
    {"drag", x10(32, 11, 5), {"motion held 1 at 11,5"}},
    {"right down too", x10(2, 11, 5), {"press 1 held 3 at 11,5"}},
    {"release does not say which: all", x10(3, 11, 5), {"release 0 held 0 at 11,5"}},
    {"motion", x10(35, 12, 6), {"motion held 0 at 12,6"}},
    {"wheel", x10(64, 12, 6) + x10(65, 12, 6), {"wheel-up held 0 at 12,6", "wheel-down held 0 at 12,6"}},
    {"column byte above 127 is raw, not UTF-8", x10(1, 100, 24), {"press 2 held 4 at 100,24"}},
    {"release of the middle", x10(3, 100, 24), {"release 2 held 0 at 100,24"}},
    {"urxvt decimal form", "\033[32;11;6M\033[35;11;6M", {"press 0 held 1 at 10,5", "release 0 held 0 at 10,5"}},
    {"cell X10 cannot encode", std::string("\033[M \0!x", 7), keys({0x2D78})},
};

TEST(TermInputMouse, ReportsCarryTheHeldButtons) {
  for (const auto* table : {&kSgrMouse, &kX10Mouse}) {
    InputParser p;
    for (const Case& c : *table) {
      std::vector<InputEvent> out;
      feed(p, c.bytes, out);
      EXPECT_EQ(describe(out), c.want) << c.what;
      EXPECT_FALSE(p.pending()) << c.what;
    }
  }
}

// What is held when the wait runs out, and what it becomes.
const std::vector<Case> kFlush = {
    {"lone ESC is Esc", "\033", keys({0x011B})},
    {"ESC O is Alt-O", "\033O", keys({0x1800})},
    {"ESC [ is Alt-[, which is plain [", "\033[", keys({0x1A5B})},
    {"ESC ESC is two Esc", "\033\033", keys({0x011B, 0x011B})},
    {"ESC ESC O is Alt on Alt-O", "\033\033O", keys({0x1800})},
    {"a key, then ESC", "x\033", keys({0x2D78, 0x011B})},
    {"partial CSI dropped", "\033[1;", {}},
    {"partial SS3 dropped", "\033O1;", {}},
    {"partial Linux console key dropped", "\033[[", {}},
    {"partial X10 report dropped", "\033[M !", {}},
    {"partial UTF-8 dropped", "\xe2\x96", {}},
    {"ESC before partial UTF-8 is Esc", "\033\xc3", keys({0x011B})},
};

// An 8-bit locale: bytes from 80h are that code set's characters, one each.
TEST(TermInputKeys, EightBitLocalesFollowTheirTable) {
  static char32_t latin1[128];
  for (int i = 0; i < 128; ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  latin1[0x20] = 0;  // A0h: none in this table
  InputParser p;
  p.set_eight_bit(&latin1);
  std::vector<InputEvent> out;
  feed(p, "Caf\xe9 \xbd\x80\xa0\033\xe9", out);
  p.flush(out);
  EXPECT_EQ(describe(out), (std::vector<std::string>{"key 2E43", "key 1E61", "key 2166", "key 0082", "key 3920",
                                                     "key 00AB", "refused", "refused", "key 0082"}));
}

TEST(TermInputFlush, HeldBytesBecomeKeysOnlyWhenTheWaitRunsOut) {
  for (const Case& c : kFlush) {
    InputParser p;
    std::vector<InputEvent> out;
    feed(p, c.bytes, out);
    EXPECT_TRUE(p.pending()) << c.what;
    p.flush(out);
    EXPECT_FALSE(p.pending()) << c.what;
    EXPECT_EQ(describe(out), c.want) << c.what;
    out.clear();
    feed(p, "a", out);  // and the parser goes on afresh
    EXPECT_EQ(describe(out), keys({0x1E61})) << c.what;
  }
}

TEST(TermInputFlush, EscWaitsForTheNextReadBeforeItIsDecided) {
  InputParser p;
  std::vector<InputEvent> out;
  feed(p, "\033", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(p.pending());
  feed(p, "x", out);  // arrived within ESCDELAY: Alt-X
  EXPECT_EQ(describe(out), keys({0x2D00}));
  EXPECT_FALSE(p.pending());

  out.clear();
  feed(p, "\033", out);
  p.flush(out);  // the wait ran out: Esc, and the x after it is a plain x
  feed(p, "x", out);
  EXPECT_EQ(describe(out), keys({0x011B, 0x2D78}));
}

TEST(TermInput, ResetForgetsHeldBytesAndButtons) {
  InputParser p;
  std::vector<InputEvent> out;
  feed(p, "\033[<0;1;1M\033[1;", out);
  EXPECT_EQ(p.buttons(), 1);
  EXPECT_TRUE(p.pending());
  p.reset();
  EXPECT_EQ(p.buttons(), 0);
  EXPECT_FALSE(p.pending());
  out.clear();
  feed(p, "5A", out);  // the cut sequence's tail is plain typing now
  EXPECT_EQ(describe(out), keys({0x0635, 0x1E41}));
}

// Every table entry in a row, split into two reads at every byte and fed a
// byte at a time, must give what the entries give one by one.
TEST(TermInputSplit, AnySplitGivesTheSameEvents) {
  std::string all;
  std::vector<std::string> want;
  for (const auto* table : {&kKeys, &kQuirks, &kSgrMouse, &kX10Mouse})
    for (const Case& c : *table) {
      all += c.bytes;
      want.insert(want.end(), c.want.begin(), c.want.end());
    }
  ASSERT_EQ(parse(all), want);

  for (size_t k = 0; k <= all.size(); ++k) {
    InputParser p;
    std::vector<InputEvent> out;
    feed(p, all.substr(0, k), out);
    feed(p, all.substr(k), out);
    p.flush(out);
    ASSERT_EQ(describe(out), want) << "split at byte " << k;
  }

  InputParser p;
  std::vector<InputEvent> out;
  for (char ch : all) feed(p, std::string(1, ch), out);
  EXPECT_FALSE(p.pending());
  EXPECT_EQ(describe(out), want);
}

}  // namespace
}  // namespace tav::host
