// A demo directory as `make run` lays it out, in a fresh temporary place:
// the menu program, the help file and the demo menus. Removed again when
// the object goes.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "tests/term/vterm_harness.h"

namespace tav::term {

class DemoDir {
 public:
  DemoDir() {
    char tmpl[] = "/tmp/tavdemo-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    path_ = tmpl;
    const std::string bin = TAV_BIN_DIR;
    const std::string cmd = "cp " + shell_quoted(bin + "/tavello5") + " " + shell_quoted(bin + "/dist/TAVELLO5.HLP") +
                            " " + path_ + " && " + shell_quoted(bin + "/tools/mkdemo") + " " + path_;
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

}  // namespace tav::term
