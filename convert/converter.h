// CNFLIFT: turns TAVELLO4.CNF of releases 4.04 and 4.53 into TAVELLO5.CNF
// in the current directory, in one window of its own, and ends after a
// key. The menu program starts it when it finds only an old
// configuration.
#pragma once

namespace tav {

// Exit code 1 when nothing was converted (no readable TAVELLO4.CNF, not an
// old configuration, a 5.0 file already); 0 when a conversion was tried.
int cnflift_main(int argc, char** argv);

}  // namespace tav
