// Fuzz target: any bytes as the help file, through the loader, the line
// reader at every topic's text, and the viewer on the first topic. An
// input that starts with a NUL is taken as help text and given the
// signature and the scrambling, so the fuzzer reaches past the header.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/dos_file.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/help.h"
#include "toolkit/help_format.h"
#include "toolkit/toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tav::sim::SimMachine sim;
  static const std::string path = sim.drive_dir('C') + "/TAVELLO5.HLP";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == 0) bytes = tav::MakeHelpFile(bytes.substr(1));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // Nothing is scripted: a box or the viewer ends the run where it waits.
  sim.run([] {
    tav::toolkit_reset();
    tav::load_help_file("TAVELLO5.HLP");
    int h = -1;
    if (tav::dos_open("TAVELLO5.HLP", tav::kOpenRead, &h) != 0) return;
    char line[80];
    for (int i = 0; i < tav::help_topic_count; ++i) {
      const tav::HelpTopic& t = tav::help_topics[i];
      if (t.height < 3 || t.width < 20 || t.width > 80) __builtin_trap();
      uint32_t pos = 0;
      tav::dos_seek(h, t.text_offset, tav::kSeekSet, &pos);
      for (int k = 0; k < t.height - 3; ++k) {
        tav::read_scrambled_line(h, line);
        if (std::char_traits<char>::length(line) > 79) __builtin_trap();
      }
    }
    tav::dos_close(h);
    if (tav::help_topic_count > 0) {
      tav::current_help_key = tav::help_topics[0].key;
      tav::show_help();
    }
  });
  return 0;
}
