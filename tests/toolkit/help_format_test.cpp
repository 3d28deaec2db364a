// Help and About file bytes: scrambling, the line reader, the loader's walk
// as a check, source texts, and the help and About texts we ship.
#include "toolkit/help_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/host/cp437.h"

namespace tav {
namespace {

std::string read_data_file(const char* name) {
  // Beside the sources: this file is tests/toolkit/ under the repository.
  const std::string here = __FILE__;
  const size_t at = here.rfind("tests/toolkit/");
  std::ifstream in(here.substr(0, at == std::string::npos ? 0 : at) + "data/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string problems_text(const std::vector<HelpProblem>& problems) {
  std::string s;
  for (const HelpProblem& p : problems) s += std::to_string(p.line) + ": " + p.message + "\n";
  return s;
}

// --- scrambling -----------------------------------------------------------

TEST(HelpScramble, EveryByteChangesAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string once = ScrambleText(all);
  for (int b = 0; b < 256; ++b) {
    EXPECT_NE(static_cast<uint8_t>(once[b]), b) << b;
    EXPECT_EQ(once[b], static_cast<char>(ScrambleByte(static_cast<uint8_t>(b))));
  }
  EXPECT_EQ(ScrambleText(once), all);
}

TEST(HelpScramble, HelpFileIsSignatureFillAndTextAllScrambled) {
  const std::string text = "{a}\n1\n1\n x\n\n{end}\n";
  const std::string file = MakeHelpFile(text);
  EXPECT_EQ(ScrambleText(file), std::string("TAHELP50\n") + text);
  std::string back;
  ASSERT_EQ(HelpFileText(file, &back), 1);
  EXPECT_EQ(back, text);
  EXPECT_EQ(MakeAboutFile("Line\n"), ScrambleText("Line\n"));
}

TEST(HelpScramble, SignatureDecidesWhetherAFileIsTaken) {
  const std::string sig = ScrambleText("TAHELP50");
  struct Case {
    const char* what;
    std::string file;
    int taken;
  } cases[] = {
      {"the signature alone", sig, 1},
      {"signature and fill byte", sig + ScrambleText("\n"), 1},
      {"seven bytes", sig.substr(0, 7), 0},
      {"signature not scrambled", "TAHELP50\n", 0},
      {"another release", ScrambleText("TAHELP40\n{end}\n"), 0},
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    EXPECT_EQ(HelpFileText(c.file, &text), c.taken) << c.what;
    if (c.taken) {
      EXPECT_EQ(text, "") << c.what;
    }
  }
}

// --- the line reader --------------------------------------------------------

TEST(HelpLineReader, ReturnsLinesAsTheViewerSeesThem) {
  const std::string x80(80, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // ending with the read at end of file
  } cases[] = {
      {"empty file", "", {"{end}"}},
      {"last line without line feed", "abc", {"abc ", "{end}"}},
      {"last line with line feed", "abc\n", {"abc ", "{end}"}},
      {"empty lines", "\n\n", {" ", " ", "{end}"}},
      {"carriage return stays in the line", "a\r\nb", {"a\r ", "b ", "{end}"}},
      {"an {end} line is text with its space", "{end}\n", {"{end} ", "{end}"}},
      {"long line cut at 78", x80 + "\nnext", {std::string(78, 'x') + " ", "next ", "{end}"}},
  };
  for (const Case& c : cases) {
    for (int scrambled = 0; scrambled < 2; ++scrambled) {
      const std::string bytes = scrambled ? ScrambleText(c.bytes) : c.bytes;
      size_t pos = 0;
      for (const std::string& want : c.lines) {
        HelpLine line;
        pos = ReadHelpLine(bytes, pos, scrambled, &line);
        EXPECT_EQ(std::string(line.text, static_cast<size_t>(line.length)), want) << c.what;
        EXPECT_EQ(std::string(line.text), want) << c.what << ": terminator";
      }
      EXPECT_EQ(pos, bytes.size()) << c.what;
    }
  }
}

TEST(HelpLineReader, CountsWhatItCutsAndTakes) {
  HelpLine line;
  ReadHelpLine(std::string(81, 'y') + "\n", 0, 0, &line);
  EXPECT_EQ(line.length, HELP_LINE_MAX + 1);
  EXPECT_EQ(line.cut, 3);
  EXPECT_EQ(line.taken, 82);
}

TEST(HelpLines, SplitGivesOffsetsRawLengthsAndTheReadersText) {
  const std::string long_line(90, 'z');
  const std::vector<HelpTextLine> lines = SplitHelpLines("{k}\n12\n" + long_line + "\nlast");
  ASSERT_EQ(lines.size(), 4u);
  const size_t offsets[] = {0, 4, 7, 98}, lengths[] = {3, 2, 90, 4};
  const std::string texts[] = {"{k} ", "12 ", std::string(78, 'z') + " ", "last "};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].offset, offsets[i]) << i;
    EXPECT_EQ(lines[i].length, lengths[i]) << i;
    EXPECT_EQ(lines[i].text, texts[i]) << i;
  }
  EXPECT_TRUE(SplitHelpLines("").empty());
  EXPECT_EQ(SplitHelpLines("a\n").size(), 1u);
}

// --- the help check ---------------------------------------------------------

TEST(HelpCheck, TopicsGetTheLoadersGeometry) {
  const std::string nineteen(19, 's');
  const std::string text = "{wide} note\n5\n7\n" + nineteen + "\n\n{short}\n1\n2\n short\n\n{end}\n";
  std::vector<HelpTopicInfo> topics;
  std::vector<HelpProblem> problems;
  EXPECT_EQ(CheckHelpText(text, &topics, &problems), 0) << problems_text(problems);
  ASSERT_EQ(topics.size(), 2u);
  struct Want {
    const char* key;
    int line, left, top, right, bottom, width, height, lines;
    int32_t offset;
  } want[] = {
      // 19 characters and the space: 21 wide, more than the least 20.
      {"wide", 1, 5, 7, 26, 12, 21, 5, 2, HELP_HEADER_LEN + 16},
      {"short", 6, 1, 2, 21, 7, 20, 5, 2, HELP_HEADER_LEN + 49},
  };
  for (size_t i = 0; i < 2; ++i) {
    const HelpTopicInfo& t = topics[i];
    const Want& w = want[i];
    EXPECT_EQ(t.key, w.key);
    EXPECT_EQ(t.line, w.line) << w.key;
    EXPECT_EQ(t.left, w.left) << w.key;
    EXPECT_EQ(t.top, w.top) << w.key;
    EXPECT_EQ(t.right, w.right) << w.key;
    EXPECT_EQ(t.bottom, w.bottom) << w.key;
    EXPECT_EQ(t.width, w.width) << w.key;
    EXPECT_EQ(t.height, w.height) << w.key;
    EXPECT_EQ(t.lines, w.lines) << w.key;
    EXPECT_EQ(t.text_offset, w.offset) << w.key;
  }
}

TEST(HelpCheck, RefusesWhatTheLoaderRejectsCutsOrDrawsOffScreen) {
  const std::string ok = " x\n\n";  // a text block the checks accept
  struct Case {
    const char* what;
    std::string text;
    long line;
    const char* says;
    int count = 1;
  } cases[] = {
      {"key over 10 characters", "{abcdefghijk}\n1\n1\n" + ok, 1, "cuts it to \"abcdefghij\""},
      {"header without }", "{abc\n1\n1\n" + ok, 1, "no closing"},
      {"empty key", "{}\n1\n1\n" + ok, 1, "empty key"},
      {"key with a blank", "{a b}\n1\n1\n" + ok, 1, "holds a blank"},
      // 79 characters: cut, and too wide for any window besides.
      {"line over 78 characters", "{a}\n1\n1\n" + std::string(79, 'x') + "\n\n", 4, "79 characters", 2},
      {"column not beginning with a digit", "{a}\n-1\n1\n" + ok, 2, "no column number"},
      {"column of 5 characters", "{a}\n00001\n1\n" + ok, 2, "more than 4"},
      {"row with a letter", "{a}\n1\n1x\n" + ok, 3, "row \"1x\" is not a number"},
      {"position 0", "{a}\n0\n1\n" + ok, 2, "0 is taken as 1"},
      {"text line beginning with {", "{a}\n1\n1\n" + ok + "{Note} this\n more\n\n", 7,
       "line 6 begins with \"{\""},
      {"row line missing at the end", "{a}\n1\n", 1, "no row line"},
      {"header at the end", "{a}\n1\n1\n" + ok + "{b}\n", 6, "no column line"},
      {"text after {end}", "{a}\n1\n1\n" + ok + "{end}\n more\n", 7, "after {end}"},
      {"text after {end} on its line", "{end} and more\n", 1, "on its line"},
      {"duplicate key", "{a}\n1\n1\n" + ok + "{a}\n1\n1\n" + ok, 6, "already the topic of line 1"},
      {"window past column 80", "{a}\n10\n1\n" + std::string(70, 'x') + "\n\n", 1, "column 82"},
      {"window past row 25", "{a}\n1\n20\n x\n x\n x\n\n", 1, "row 27"},
      {"window over the clock's row 25", "{a}\n1\n21\n\n", 1, "row 25, the clock's line"},
      {"topic without text", "{a}\n1\n1\n{end}\n", 1, "no text"},
      {"text before the first topic", " hello\n{a}\n1\n1\n" + ok, 1, "before the first topic"},
      {"bell byte in the text", "{a}\n1\n1\n a\ab\n\n", 4, "07h"},
  };
  for (const Case& c : cases) {
    std::vector<HelpTopicInfo> topics;
    std::vector<HelpProblem> problems;
    EXPECT_EQ(CheckHelpText(c.text, &topics, &problems), c.count) << c.what << "\n" << problems_text(problems);
    if (problems.empty()) continue;
    EXPECT_EQ(problems[0].line, c.line) << c.what << ": " << problems[0].message;
    EXPECT_NE(problems[0].message.find(c.says), std::string::npos) << c.what << ": " << problems[0].message;
  }
}

TEST(HelpCheck, AcceptsWhatTheLoaderTakesWhole) {
  const char* cases[] = {
      "",                                     // no topics at all
      "{end}\n",                              // and a plain end
      "{a}\n1\n1\n x\n",                      // no {end}: the file's end ends it
      "{a}\n1\n1\n x\n\n{end}",               // {end} without a line feed
      "{a} any note\n60\n20\n\n",             // text after the key; right 80, bottom 24
      "{abcdefghij}\n1\n1\n x\n   \n{end}\n", // 10 characters; a blank last line
  };
  for (const char* text : cases) {
    std::vector<HelpTopicInfo> topics;
    std::vector<HelpProblem> problems;
    EXPECT_EQ(CheckHelpText(text, &topics, &problems), 0) << text << "\n" << problems_text(problems);
  }
}

TEST(HelpCheck, TheLoaderTakesOneHundredTopics) {
  for (int count : {100, 101}) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "{t" + std::to_string(i) + "}\n1\n1\n x\n\n";
    std::vector<HelpTopicInfo> topics;
    std::vector<HelpProblem> problems;
    CheckHelpText(text, &topics, &problems);
    EXPECT_EQ(topics.size(), 100u) << count;
    if (count == 100) {
      EXPECT_TRUE(problems.empty()) << problems_text(problems);
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].line, 100 * 5 + 1);
      EXPECT_NE(problems[0].message.find("only 100"), std::string::npos) << problems[0].message;
    }
  }
}

// --- the About check --------------------------------------------------------

TEST(AboutCheck, KeepsTheTextInsideTheAboutBox) {
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += i == 1 ? "\n" : "line\n";
  struct Case {
    const char* what;
    std::string text;
    int line;  // 0: accepted
    const char* says;
  } cases[] = {
      {"a short text", "Title\n\nMore\n", 0, ""},
      {"47 characters", "Title\n\n" + std::string(47, 'a') + "\n", 0, ""},
      {"13 lines, the last of 45", twelve + std::string(45, 'a') + "\n", 0, ""},
      {"48 characters", "Title\n\n" + std::string(48, 'a') + "\n", 3, "takes 47"},
      {"14 lines", twelve + "a\nb\n", 14, "13 lines"},
      {"last row of 46", twelve + std::string(46, 'a') + "\n", 13, "last row"},
      {"text under the compile date", "Title\nDate\n", 2, "Compiled on"},
      {"nothing", "", 1, "empty"},
      {"a backspace", "Ti\btle\n", 1, "08h"},
  };
  for (const Case& c : cases) {
    std::vector<HelpProblem> problems;
    CheckAboutText(c.text, &problems);
    if (c.line == 0) {
      EXPECT_TRUE(problems.empty()) << c.what << "\n" << problems_text(problems);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << c.what << "\n" << problems_text(problems);
    EXPECT_EQ(problems[0].line, c.line) << c.what;
    EXPECT_NE(problems[0].message.find(c.says), std::string::npos) << c.what << ": " << problems[0].message;
  }
}

// --- sources --------------------------------------------------------------

TEST(HelpSource, DropsCommentsAndLineEndsAndKeepsSourceLines) {
  HelpSource src;
  std::vector<HelpProblem> problems;
  EXPECT_EQ(PrepareHelpSource("# top\r\n{a}\r\n1\n1\n# inside\n x\n\n", nullptr, {}, &src, &problems), 0);
  EXPECT_EQ(src.text, "{a}\n1\n1\n x\n\n");
  EXPECT_EQ(src.source_line, (std::vector<int>{2, 3, 4, 6, 7}));
  EXPECT_EQ(SourceLine(src, 4), 6);
  EXPECT_EQ(SourceLine(src, 6), 8);  // past the end: the line after the last
}

TEST(HelpSource, MapsCharactersToThePcOrSaysWhyNot) {
  struct Case {
    const char* what;
    std::string source;
    std::string text;  // when accepted
    const char* says;  // when refused, on line 2
  } cases[] = {
      {"arrows and accents", "x\n ▲▼↑↓ é ░\n", "x\n \x1E\x1F\x18\x19 \x82 \xB0\n", nullptr},
      {"no PC character", "x\n price in €\n", "", "U+20AC has no PC character"},
      {"a tab", "x\n\tindented\n", "", "control character U+0009"},
      {"broken UTF-8", "x\n \xC3(\n", "", "not UTF-8"},
      {"a glyph that is a line feed", "x\n ◙\n", "", "control code"},
      {"a glyph that rings the bell", "x\n •\n", "", "control code"},
  };
  for (const Case& c : cases) {
    HelpSource src;
    std::vector<HelpProblem> problems;
    PrepareHelpSource(c.source, host::unicode_to_cp437, {}, &src, &problems);
    if (!c.says) {
      EXPECT_TRUE(problems.empty()) << c.what << "\n" << problems_text(problems);
      EXPECT_EQ(src.text, c.text) << c.what;
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << c.what << "\n" << problems_text(problems);
    EXPECT_EQ(problems[0].line, 2) << c.what;
    EXPECT_NE(problems[0].message.find(c.says), std::string::npos) << c.what << ": " << problems[0].message;
  }
  // Without a mapping only ASCII passes.
  HelpSource src;
  std::vector<HelpProblem> problems;
  EXPECT_EQ(PrepareHelpSource("caf\xC3\xA9\n", nullptr, {}, &src, &problems), 1);
}

TEST(HelpSource, PutsTheBuildDateInPlaceOfItsMark) {
  HelpSource src;
  std::vector<HelpProblem> problems;
  PrepareHelpSource("Built @BUILD_DATE@, again @BUILD_DATE@\n", nullptr, "May 09 1994", &src, &problems);
  EXPECT_EQ(src.text, "Built May 09 1994, again May 09 1994\n");
}

TEST(HelpSource, EndLineIsAppendedOnlyWhenMissing) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", "{end}\n"},
      {"{a}\n1\n1\n x\n\n", "{a}\n1\n1\n x\n\n{end}\n"},
      {"{a}\n1\n1\n x", "{a}\n1\n1\n x\n{end}\n"},
      {"{a}\n1\n1\n x\n\n{end}\n", "{a}\n1\n1\n x\n\n{end}\n"},
      {"{end}", "{end}"},
  };
  for (const Case& c : cases) {
    HelpSource src;
    src.text = c.text;
    for (size_t i = 0; i < SplitHelpLines(c.text).size(); ++i) src.source_line.push_back(static_cast<int>(i) + 1);
    EndHelpText(&src);
    EXPECT_EQ(src.text, c.want) << c.text;
    EXPECT_EQ(src.source_line.size(), SplitHelpLines(src.text).size()) << c.text;
  }
}

TEST(BuildDate, WrittenAsTheAboutBoxWritesDates) {
  EXPECT_EQ(FormatBuildDate(1994, 5, 9), "May 09 1994");
  EXPECT_EQ(FormatBuildDate(2031, 12, 31), "Dec 31 2031");
  EXPECT_EQ(FormatBuildDate(2031, 13, 1), "");
  EXPECT_EQ(FormatBuildDate(2031, 1, 0), "");
}

// --- what we ship -----------------------------------------------------------

TEST(ShippedHelp, LoadsWholeAndHasATopicForEveryKeyTheScreensName) {
  const std::string source = read_data_file("tavello5_help.txt");
  ASSERT_FALSE(source.empty());
  HelpSource src;
  std::vector<HelpProblem> problems;
  ASSERT_EQ(PrepareHelpSource(source, host::unicode_to_cp437, {}, &src, &problems), 0) << problems_text(problems);
  EndHelpText(&src);
  std::vector<HelpTopicInfo> topics;
  EXPECT_EQ(CheckHelpText(src.text, &topics, &problems), 0) << problems_text(problems);

  const char* keys[] = {
      "mscreen", "main",     "menu",     "editor",   "sets",     "exit",     "cmenus",   "add",
      "edit",    "del",      "insert",   "move",     "alpha",    "passw",    "save",     "colors",
      "edmenus", "demenu",   "blank",    "asave",    "person",   "savecnf",  "saveexit", "xnosave",
      "dos",     "password", "anmenu",   "pickmenu", "menuname", "filename", "mpass",    "filexist",
      "adddesc", "ddelete",  "letter",   "editdesc", "getpath",  "getargs",  "needsave", "maincol",
      "btime",   "bname",    "filepick", "filepnam",
  };
  for (const char* key : keys) {
    const bool found = std::any_of(topics.begin(), topics.end(), [&](const HelpTopicInfo& t) { return t.key == key; });
    EXPECT_TRUE(found) << key;
  }

  std::string back;
  ASSERT_EQ(HelpFileText(MakeHelpFile(src.text), &back), 1);
  EXPECT_EQ(back, src.text);
}

TEST(ShippedAbout, FitsTheBoxNamesTheReleaseAndCarriesTheBuildDate) {
  const std::string source = read_data_file("tavello5_about.txt");
  ASSERT_NE(source.find(BUILD_DATE_MARK), std::string::npos);
  HelpSource src;
  std::vector<HelpProblem> problems;
  ASSERT_EQ(PrepareHelpSource(source, host::unicode_to_cp437, "Sep 30 2030", &src, &problems), 0)
      << problems_text(problems);
  EXPECT_EQ(CheckAboutText(src.text, &problems), 0) << problems_text(problems);
  const std::vector<HelpTextLine> lines = SplitHelpLines(src.text);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].text.find("5.01"), std::string::npos) << lines[0].text;
  EXPECT_NE(src.text.find("Sep 30 2030"), std::string::npos);
}

}  // namespace
}  // namespace tav
