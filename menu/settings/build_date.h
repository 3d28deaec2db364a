// The date the menu program was built, which the About box shows. The
// build writes it into a unit of its own every time it runs.
#pragma once

namespace tav {

struct BuildDate {
  int year, month, day;
};
extern const BuildDate kBuildDate;

}  // namespace tav
