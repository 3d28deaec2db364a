// The converter on the test machine: old files of 4.04 and 4.53 built
// field by field from their layout table, the new file compared byte for
// byte with one built from the current layout, the messages in its window,
// the files left afterwards and the exit codes, and a write that fails at
// each point leaving TAVELLO4.CNF where it was.
#include "convert/converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/menu/shell/data_fixture.h"

namespace tav {
namespace {

using fixture::bytes;
using fixture::file_bytes;
using fixture::has_file;
using fixture::put_file;
using fixture::slot;

std::string entry(std::string_view name, std::string_view title, std::string_view data_file,
                  std::string_view help_key, char hot) {
  return slot(name, 17) + slot(title, 26) + slot(data_file, 13) + slot("", 11) + slot(help_key, 9) + hot;
}
std::string words(std::initializer_list<int> list) {
  std::string s;
  for (int w : list) s += bytes({w & 0xFF, w >> 8});
  return s;
}

const std::string kWork = entry("~Work", "[ WORK ]", "WORK", "cmenus", 'w');
const std::string kGames = entry("~Games", "[  GAMES  ]", "TAGAME", "gmenus", 'g');

// The old layout: signature, default entry, auto save, blank minutes, the
// title (4.53 only), the blanker, the two attributes, six sets of five
// words, the records.
struct Old {
  std::string signature = "TA45CNF";
  std::string title = "My menus";
  std::string blanker = "NONE";
  std::vector<std::string> records = {kWork, kGames};
};
std::string old_colours() {
  std::string s;
  for (int k = 0; k < 6; ++k) s += words({0x10 + k, 0x20 + k, 0x30 + k, 0x40 + k, 0x0150 + k});
  return s;
}
std::string old_file(const Old& o) {
  std::string f = o.signature + kWork + bytes({0x00, 0x07});
  if (o.signature == "TA45CNF") f += o.title + '\0';
  f += o.blanker + '\0' + bytes({0x1F, 0x6E}) + old_colours();
  for (const std::string& r : o.records) f += r;
  return f;
}
// The current layout for the same settings.
std::string new_file(std::string_view title, std::string_view blanker, const std::vector<std::string>& records) {
  std::string f = "TA50CNF" + kWork + bytes({0x00, 0x07}) + std::string(title) + '\0' + std::string(blanker) +
                  '\0' + bytes({0x1F, 0x6E});
  for (int k = 0; k < 6; ++k) f += words({0x10 + k, 0x20 + k, 0x30 + k, 0x40 + k, 0x0150 + k, 0x13, 0x1F});
  for (const std::string& r : records) f += r;
  return f;
}

constexpr char kNewTitle[] = "T A V E L L O   5.0";

class Cnflift : public ::testing::Test {
 protected:
  void SetUp() override { dir = sim.drive_dir('C'); }
  std::string path(const char* name) const { return dir + "/" + name; }
  // Runs the converter in C:\ with a key for each wait; screens[i] is the
  // screen at wait i.
  RunResult run(int waits = 1) {
    screens.assign(waits, "");
    for (int i = 0; i < waits; ++i) {
      sim.step([this, i] { screens[i] = sim.screen(); });
      sim.keys(" ");
    }
    return sim.run(cnflift_main, {"C:\\CNFLIFT.EXE"});
  }
  // The text at a window position (from 1 inside the frame).
  std::string at(int col, int row, size_t len, int wait = 0) const {
    return screens[wait].substr((9 + row) * 81 + 14 + col, len);
  }
  std::set<std::string> files() const { return fixture::listing(dir); }
  fixture::FailingWriteMachine sim;
  std::string dir;
  std::vector<std::string> screens;
};

TEST_F(Cnflift, OldFilesBecomeCurrentOnesByteForByte) {
  std::string long_title(100, 'x');
  std::vector<std::string> many;
  for (int i = 0; i < 18; ++i) many.push_back(entry("~M" + std::to_string(i), "[ M ]", "M", "cmenus", 'm'));
  const std::string cut_record = kGames.substr(0, 30);
  struct Case {
    const char* what;
    Old old;
    std::string want;
    const char* message;
  };
  const char* k404 = "Converting version 4.04 or earlier CNF file.";
  const char* k453 = "Converting version 4.53 or earlier CNF file.";
  const Case cases[] = {
      {"4.04: the new default title", {"TA40CNF", "", "NONE", {kWork, kGames}},
       new_file(kNewTitle, "NONE", {kWork, kGames}), k404},
      {"4.53: the user's own title kept", {}, new_file("My menus", "NONE", {kWork, kGames}), k453},
      {"4.53: the old default title replaced", {"TA45CNF", "** T A V E L L O  4.53 **", "NONE", {kWork}},
       new_file(kNewTitle, "NONE", {kWork}), k453},
      {"4.53: an empty title", {"TA45CNF", "", "NONE", {kWork}}, new_file(kNewTitle, "NONE", {kWork}), k453},
      {"a blanker path", {"TA45CNF", "T", "C:\\SAVER.EXE", {}}, new_file("T", "C:\\SAVER.EXE", {}), k453},
      {"NONE and more is no blanker", {"TA45CNF", "T", "NONEXYZ", {}}, new_file("T", "NONE", {}), k453},
      {"no menu records", {"TA40CNF", "", "NONE", {}}, new_file(kNewTitle, "NONE", {}), k404},
      {"an empty name ends the menus", {"TA45CNF", "T", "NONE", {kWork, slot("", 77), kGames}},
       new_file("T", "NONE", {kWork}), k453},
      {"a record cut short keeps zeros", {"TA45CNF", "T", "NONE", {kWork, cut_record}},
       new_file("T", "NONE", {kWork, slot(cut_record, 77)}), k453},
      {"more than 16 menus", {"TA45CNF", "T", "NONE", many},
       new_file("T", "NONE", std::vector<std::string>(many.begin(), many.begin() + 16)), k453},
      {"a title longer than 60", {"TA45CNF", long_title, "NONE", {kWork}},
       new_file(std::string(60, 'x'), "NONE", {kWork}), k453},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    const std::string old = old_file(c.old);
    put_file(path("TAVELLO4.CNF"), old);
    put_file(path("TAVELLO4.BAK"), "an older backup");
    const RunResult r = run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(file_bytes(path("TAVELLO5.CNF")), c.want);
    EXPECT_EQ(file_bytes(path("TAVELLO4.BAK")), old);
    EXPECT_EQ(files(), (std::set<std::string>{"TAVELLO4.BAK", "TAVELLO5.CNF"}));
    EXPECT_EQ(fixture::file_mode(path("TAVELLO5.CNF")), 0600u);
    EXPECT_EQ(at(2, 2, std::strlen(c.message)), c.message) << screens[0];
    EXPECT_EQ(at(18, 4, 12), "Converted ok") << screens[0];
  }
}

TEST_F(Cnflift, TheWindowItsTitleAndThePressAnyKeyLine) {
  // On a monochrome display as on a colour one: the line written straight
  // into video memory goes where the display shows it.
  for (const VideoHardware hw : {VideoHardware::Vga, VideoHardware::Mda}) {
    SCOPED_TRACE(static_cast<int>(hw));
    sim.config.video = hw;
    put_file(path("TAVELLO4.CNF"), old_file({}));
    run();
    const std::string& s = screens[0];
    EXPECT_TRUE(fixture::shows(s.substr(9 * 81 + 14, 51), " Convert old.CNF to 5.0 CNF ")) << s;
    EXPECT_EQ(s.substr(14 * 81 + 17, 13), "Press any key") << s;
    // Cleared by the key, the screen under it back.
    EXPECT_EQ(sim.text(17, 14, 13), std::string(13, ' '));
  }
}

TEST_F(Cnflift, NothingToConvertEndsWithOne) {
  const std::string current = "TA50CNF" + kWork + bytes({1, 3}) + "T" + '\0' + "NONE" + '\0';
  struct Case {
    const char* what;
    const char* content;   // nullptr: no TAVELLO4.CNF
    std::string bytes;
    const char* message;
    bool in_box;
  };
  const Case cases[] = {
      {"no old file (a second run)", nullptr, "", " Cannot open TAVELLO4.CNF file.", true},
      {"a 5.0 file already", "", current, "This .CNF is version 5.0 already.", false},
      {"not a configuration", "", "TA40OPT\nitems", " Not a valid config file. ", true},
      {"a line end inside the signature", "", "TA4\n0CNF", " Not a valid config file. ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    if (c.content) put_file(path("TAVELLO4.CNF"), c.bytes);
    const RunResult r = run(c.in_box ? 2 : 1);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(fixture::shows(screens[0], c.message)) << screens[0];
    if (c.in_box) {
      EXPECT_TRUE(fixture::shows(screens[0], " OH-OH ERROR! ")) << screens[0];
    }
    if (c.content) {
      EXPECT_EQ(files(), std::set<std::string>{"TAVELLO4.CNF"});
      EXPECT_EQ(file_bytes(path("TAVELLO4.CNF")), c.bytes);
    } else {
      EXPECT_TRUE(files().empty());
    }
  }
}

TEST_F(Cnflift, AFileCutInsideItsFixedPartIsNotConverted) {
  const std::string whole = old_file({"TA45CNF", "Title", "NONE", {}});
  for (size_t len : {size_t{7}, size_t{50}, size_t{86}, size_t{89}, whole.size() - 1}) {
    SCOPED_TRACE(len);
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    put_file(path("TAVELLO4.CNF"), whole.substr(0, len));
    const RunResult r = run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(at(2, 3, 36), "Problem encountered converting .CNF.") << screens[0];
    EXPECT_EQ(at(2, 4, 22), "Use defaults and Save.") << screens[0];
    EXPECT_EQ(files(), std::set<std::string>{"TAVELLO4.CNF"});
  }
}

TEST_F(Cnflift, AWriteThatFailsAnywhereLeavesTheOldFileInPlace) {
  // Fail the first, second, ... operation that writes until one run gets
  // through: each failure says so in the user's own error colours and
  // leaves TAVELLO4.CNF as it was and nothing half-written.
  const std::string old = old_file({});
  for (int k = 1;; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " fails");
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    put_file(path("TAVELLO4.CNF"), old);
    put_file(path("TAVELLO4.BAK"), "an older backup");
    sim.writes = 0;
    sim.fail_at = k;
    uint8_t box_attr = 0;
    sim.step([&] { box_attr = sim.attr(26, 14); });
    const RunResult r = run(2);
    sim.fail_at = 0;
    EXPECT_EQ(r.exit_code, 0);
    if (!fixture::shows(screens[0], " Cannot open file TAVELLO5.CNF for write.")) {
      ASSERT_GT(k, 3);   // the temporary, a write and the renames
      EXPECT_EQ(files(), (std::set<std::string>{"TAVELLO4.BAK", "TAVELLO5.CNF"}));
      EXPECT_EQ(file_bytes(path("TAVELLO4.BAK")), old);
      break;
    }
    EXPECT_EQ(box_attr, 0x15) << "the converted error set's text";
    EXPECT_EQ(file_bytes(path("TAVELLO4.CNF")), old);
    EXPECT_FALSE(has_file(path("TAVELLO5.CNF")));
    EXPECT_EQ(save_temporaries(dir), std::vector<std::string>{});
    ASSERT_LT(k, 100);
  }
}

TEST_F(Cnflift, ATavello5CnfAlreadyThereGoesAsideAsTheMenuProgramsSavesPutIt) {
  struct Case {
    const char* what;
    std::string there;
    const char* aside;
  };
  const Case cases[] = {
      {"one that loads", new_file("Older", "NONE", {kGames}), "TAVELLO5.BAK"},
      {"one that does not", "TA50CNF cut", "TAVELLO5.BAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    put_file(path("TAVELLO4.CNF"), old_file({}));
    put_file(path("TAVELLO5.CNF"), c.there);
    run();
    EXPECT_EQ(file_bytes(path("TAVELLO5.CNF")), new_file("My menus", "NONE", {kWork, kGames}));
    EXPECT_EQ(file_bytes(path(c.aside)), c.there);
    EXPECT_FALSE(has_file(path("TAVELLO4.CNF")));
  }
}

}  // namespace
}  // namespace tav
