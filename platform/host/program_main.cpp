// GNU options of the four programs, read before the machine is powered on.
#include "platform/host/program_main.h"

#include <getopt.h>

#include <cstdio>
#include <vector>

#include "platform/host/host_run.h"

namespace tav::host {

namespace {

constexpr const char* kVersion = "5.01";

void usage_line(const ProgramInfo& info, FILE* to) {
  std::fprintf(to, "Usage: %s [OPTION]...%s%s\n", info.name, *info.operands ? " " : "", info.operands);
}

void usage(const ProgramInfo& info, FILE* to) {
  usage_line(info, to);
  std::fprintf(to, "%s\n", info.about);
  std::fprintf(to,
               "  -h, --help     show this help and exit\n"
               "  -V, --version  show the version and exit\n\n"
               "See %s(1) for the files and the environment variables it uses.\n",
               info.name);
}

}  // namespace

int program_main(const ProgramInfo& info, ProgramEntry entry, int argc, char** argv) {
  // With a null flag field getopt_long returns the last member, so --help and -h reach the same
  // case; the all-zero entry ends the table.
  static const option kLong[] = {{"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  // With opterr set, getopt_long itself names the bad option on stderr before the default case
  // below adds the usage.
  opterr = 1;
  optind = 1;
  // "+": the first operand ends the options, so what follows it stays the
  // program's.
  for (int c; (c = getopt_long(argc, argv, "+hV", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        usage(info, stdout);
        // Output to stdout may sit in the buffer, so a full disk can show only at the flush; it
        // then turns the exit status into 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
      case 'V':
        std::printf("%s (TAVELLO) %s, built %04d-%02d-%02d\n"
                    "Copyright (c) 2027 The TAVELLO developers.\n"
                    "MIT licence: you may use, copy, change and pass it on; there is NO WARRANTY.\n",
                    info.name, kVersion, info.built_year, info.built_month, info.built_day);
        return std::fflush(stdout) == 0 ? 0 : 1;
      default:
        usage(info, stderr);
        return 2;
    }
  }
  // optind now stands at the first operand, past any "--": for "tadial -- 555" argc is 3 and
  // optind 2, which leaves one operand.
  if (argc - optind < info.needs_operands) {
    usage_line(info, stderr);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", info.name);
    return 1;
  }
  // argc may be 0 when the caller passes an empty argv; info.name then fills the program's slot.
  std::vector<char*> args{argc > 0 ? argv[0] : const_cast<char*>(info.name)};
  for (int i = optind; i < argc; ++i) args.push_back(argv[i]);
  // The list ends in a null pointer as argv does, and the count passed on leaves it out.
  args.push_back(nullptr);
  return run_program(entry, static_cast<int>(args.size()) - 1, args.data(), info.keeps_own_files);
}

}  // namespace tav::host
