// A demo directory as `make run` lays it out, in a fresh temporary place:
// the menu program, the help file and the demo menus; or the menu program
// alone, as a new user's first start finds it. Removed again when the
// object goes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "tests/term/vterm_harness.h"

namespace tav::term {

class DemoDir {
 public:
  enum Layout { kDemo, kProgramOnly };
  explicit DemoDir(Layout layout = kDemo) {
    char tmpl[] = "/tmp/tavdemo-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    path_ = tmpl;
    const std::string bin = TAV_BIN_DIR;
    const std::string cmd =
        layout == kProgramOnly
            ? "cp " + shell_quoted(bin + "/tavello5") + " " + path_
            : "cp " + shell_quoted(bin + "/tavello5") + " " + shell_quoted(bin + "/dist/TAVELLO5.HLP") + " " + path_ +
                  " && " + shell_quoted(bin + "/tools/mkdemo") + " " + path_;
    ok_ = std::system(cmd.c_str()) == 0;
  }
  ~DemoDir() {
    if (!path_.empty()) std::system(("rm -rf " + path_).c_str());
  }
  DemoDir(const DemoDir&) = delete;
  DemoDir& operator=(const DemoDir&) = delete;

  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// Starts the menu program in a directory it is alone in (HOME there too)
// and answers what such a start shows, no help file and no configuration,
// up to the offer of a first item.
inline ::testing::AssertionResult start_to_first_item_offer(PtyTerm& t, const DemoDir& d) {
  if (!t.start({d.path() + "/tavello5"}, {"HOME=" + d.path()}, 80, 25, d.path()))
    return ::testing::AssertionFailure() << "the menu program did not start";
  for (const char* notice : {" Help file not found! ", "The configuration  file was not found."}) {
    if (!t.wait_for_text(notice)) return ::testing::AssertionFailure() << t.dump();
    t.send(" ");
  }
  if (!t.wait_for_text("Would you like to make the first entry?")) return ::testing::AssertionFailure() << t.dump();
  return ::testing::AssertionSuccess();
}

// Leaves the menu program through Exit, Exit - NO SAVE, and sees it end
// with 0.
inline void leave_without_saving(PtyTerm& t) {
  t.send("\x1bx");
  ASSERT_TRUE(t.wait_for_text("NO SAVE")) << t.dump();
  t.send("x");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0) << t.dump();
}

}  // namespace tav::term
