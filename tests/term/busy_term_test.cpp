// What a program draws shows while it goes on working, before it next
// waits for a key: for each kind of work a program does without waiting.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/term/vterm_harness.h"

namespace tav::term {
namespace {

const std::string kFixture = std::string(TAV_FIXTURE_DIR) + "/fixture_busy";

TEST(BusyProgram, WhatItDrewShowsWhileItWorks) {
  for (const char* kind : {"write", "read", "find", "teletype", "clock", "port"}) {
    SCOPED_TRACE(kind);
    char tmpl[] = "/tmp/tavbusy-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    PtyTerm t;
    ASSERT_TRUE(t.start({kFixture, kind}, {"HOME=" + dir}, 80, 25, dir));
    // The program works until it is told to stop: its line shows meanwhile or never.
    EXPECT_TRUE(t.wait_for_text("WORKING")) << t.dump();
    std::ofstream(dir + "/STOP") << "";
    ASSERT_TRUE(t.wait_for_text("DONE")) << t.dump();
    t.send("x");
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_status(), 0);
    std::system(("rm -rf " + shell_quoted(dir)).c_str());
  }
}

}  // namespace
}  // namespace tav::term
