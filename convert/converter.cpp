// The converter's one pass: identify the old file, read it, map it, write
// the new file, say how it went and wait for a key.
//
// The new file is written whole under a private temporary name first;
// only then does TAVELLO4.CNF become TAVELLO4.BAK and the temporary
// TAVELLO5.CNF. A write that fails anywhere leaves TAVELLO4.CNF where it
// was, so the next start of the menu program converts again instead of
// quietly installing the defaults.
#include "convert/converter.h"

#include "convert/old_config.h"
#include "menu/shell/config.h"
#include "menu/shell/data_file.h"
#include "platform/platform.h"
#include "toolkit/colorset.h"
#include "toolkit/msgbox.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"

namespace tav {

namespace {

constexpr ColorSet kWindowColors = {0x70, 0x74, 0x74, 0x07, 0x07, 0x07, 0x07};
// The error box's colours until the user's own come out of the old file.
constexpr ColorSet kStartErrorColors = {0x4E, 0x47, 0x4E, 0x47, 0x47, 0x00, 0x00};

constexpr int kNothingConverted = 1;
constexpr int kConverted = 0;

// TAVELLO5.CNF through its temporary, then the renames. 0 or the DOS error.
int write_new_file(const ConfigFile& c) {
  DataWriter w;
  if (const int err = writer_begin(&w, CONFIG_FILE)) return err;
  put_config(&w, c);
  if (const int err = writer_end(&w)) return err;
  const bool had_old = exists_as_file(OLD_CONFIG_FILE);
  if (had_old) {
    if (const int err = move_over(OLD_CONFIG_FILE, OLD_CONFIG_BACKUP)) {
      writer_abandon(&w);
      return err;
    }
  }
  // A TAVELLO5.CNF already there goes aside as the menu program's saves
  // put it: a good one as TAVELLO5.BAK, one that does not load as .BAD.
  if (const int err = writer_place(&w, config_file_loads)) {
    if (had_old) dos_rename(OLD_CONFIG_BACKUP, OLD_CONFIG_FILE);
    return err;
  }
  return 0;
}

int convert() {
  DataReader r;
  if (reader_open(&r, OLD_CONFIG_FILE) != 0) {
    ErrorBox(" Cannot open TAVELLO4.CNF file.");
    return kNothingConverted;
  }
  OldConfig old{};
  old.version = read_old_signature(&r);
  switch (old.version) {
    case kOld404:
      PutText(2, 2, "Converting version 4.04 or earlier CNF file.");
      break;
    case kOld453:
      PutText(2, 2, "Converting version 4.53 or earlier CNF file.");
      break;
    case kOldCurrent:
      PutText(2, 2, "This .CNF is version 5.0 already.");
      reader_close(&r);
      return kNothingConverted;
    default:
      reader_close(&r);
      ErrorBox(" Not a valid config file. ");
      return kNothingConverted;
  }
  const bool whole = read_old_body(&r, &old);
  reader_close(&r);
  if (!whole) {
    // Cut inside its fixed part: nothing to trust, so nothing is written
    // and TAVELLO4.CNF stays as it is.
    PutText(2, 3, "Problem encountered converting .CNF.");
    PutText(2, 4, "Use defaults and Save.");
    return kConverted;
  }
  ConfigFile c;
  convert_old(old, &c);
  error_colors = c.colors[5];
  if (write_new_file(c) != 0) {
    ErrorBox(" Cannot open file TAVELLO5.CNF for write.");
    return kConverted;
  }
  PutText(18, 4, "Converted ok");
  return kConverted;
}

}  // namespace

int cnflift_main(int, char**) {
  toolkit_reset();
  // The line written straight into video memory must go where the
  // display shows it, on a monochrome display too.
  DetectScreen();
  error_colors = kStartErrorColors;
  Window* w = NewWindow(15, 10, 65, 16);
  if (w) {
    SetWindowStyle(w, FRAME_DOUBLE_SIDES, " Convert old.CNF to 5.0 CNF ", 1, 0);
    SetWindowColors(w, &kWindowColors);
    if (!OpenWindow(w)) w = DeleteWindow(w);
  }
  const int code = convert();
  PutTextAt(17, 14, "Press any key", kWindowColors.text);
  // One key; an extended key's scan code is part of it.
  if (dos_read_char_noecho() == 0) dos_read_char_noecho();
  if (w) DeleteWindow(w);
  return code;
}

}  // namespace tav
