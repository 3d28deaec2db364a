// The data files of every program of the system through DOS: a buffered
// reader for the loaders, and the one way a file is saved over, which the
// menu program, the converter and the installer all use. The new content
// goes to a private temporary file beside the old one, made new so that
// nothing already at that name (a link among it) is ever written through;
// the .BAK rotation happens only when every byte of it is on the disk, so
// a full disk never costs the user the file that was there, and a file
// that does not load never becomes the backup.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tav {

constexpr int kDataNameSize = 80;

struct DataReader {
  int handle;
  uint16_t pos, len;   // what is left of buf
  bool end;            // the file (or a read) gave out
  uint8_t buf[128];
};

// 0, or the DOS error of the open.
int reader_open(DataReader* r, const char* name);
void reader_close(DataReader* r);
// The next byte, or -1 at the end. A read error counts as the end.
int reader_byte(DataReader* r);
// Up to n bytes into out; the count read.
size_t reader_bytes(DataReader* r, void* out, size_t n);

// Results of reader_text.
constexpr int kTextNone = -1;    // at the end before the first byte
constexpr int kTextCut = 0;      // the file ended before the stop byte
constexpr int kTextWhole = 1;    // read through the stop byte
// A text ended by stop (NUL or LF), read whole: at most max bytes of it
// are kept in out with a NUL after them, the rest up to the stop is
// passed over so that the next field starts where the writer put it.
int reader_text(DataReader* r, uint8_t stop, char* out, size_t max);

struct DataWriter {
  int handle;
  bool failed;         // a write or the buffer's own bounds went wrong
  int error;           // the DOS error that made it fail, when there was one
  bool stamped;        // time and date are the file's, given as it is ended
  uint16_t time, date;
  uint16_t len;
  uint8_t buf[128];
  char name[kDataNameSize];
  char temp[kDataNameSize + 13];   // name's directory and eight hex digits; empty when none was made
};

// name with its extension (after the last dot of the file name) replaced
// by ext (".BAK"), or ext added when there is none; cut to out_size.
void with_extension(const char* name, const char* ext, char* out, size_t out_size);

// Whether a file already there loads as what it should be. A save keeps
// the last good version as .BAK; a file that fails this never takes its
// place.
using FileCheck = bool (*)(const char* name);

// Starts the new content of name in a temporary file beside it, under a
// name of its own (eight hex digits), created new and private (every file
// of ours may hold passwords). 0 or the DOS error; 3 for a name longer
// than the writer holds.
int writer_begin(DataWriter* w, const char* name);
// Blocks of the buffer's size or more go to the file in one write.
void writer_put(DataWriter* w, const void* data, size_t n);
void writer_text(DataWriter* w, const char* text, size_t max);   // at most max bytes, no terminator
void writer_byte(DataWriter* w, uint8_t b);
// The file's date and time (DOS words) once its last byte is written.
void writer_set_time(DataWriter* w, uint16_t time, uint16_t date);
// Ends the temporary: every byte written and the close checked. 0, or the
// DOS error (39, disk full, for a short write) with the temporary gone.
int writer_end(DataWriter* w);
// After writer_end: the temporary becomes name. A name already there that
// passes loads (or any, when loads is null) becomes name.BAK in place of
// an older one; one that fails is kept as name.BAD and the backup stays.
// 0, or the DOS error with the temporary gone and name as it was.
int writer_place(DataWriter* w, FileCheck loads);
// writer_end and writer_place.
int writer_commit(DataWriter* w, FileCheck loads = nullptr);
// After writer_end, for a file that has no backup (a copy): the temporary
// takes name's place in one step, with the permissions a new file made
// with attrs gets (dos_replace). 0, or the DOS error with the temporary
// gone and name as it was.
int writer_replace(DataWriter* w, uint16_t attrs);
// Gives the file up: the temporary is closed and deleted.
void writer_abandon(DataWriter* w);

// from renamed to to, an older file named to deleted first. 0 or the DOS
// error; on an error from is where it was.
int move_over(const char* from, const char* to);
// Whether name is there as a normal file (find first, normal attributes).
bool exists_as_file(const char* name);

}  // namespace tav
