// Buffered reading of our data files and saving through a private
// temporary file with the .BAK rotation.
#include "menu/shell/data_file.h"

#include <cstring>

#include "platform/platform.h"

namespace tav {

namespace {

// What a short write means: the disk is full (DOS itself reports no error
// for it, only the count).
constexpr int kErrDiskFull = 39;

void copy_name(char* out, const char* in, size_t size) {
  std::strncpy(out, in, size - 1);
  out[size - 1] = '\0';
}

void write_out(DataWriter* w, const uint8_t* data, uint16_t n) {
  if (n == 0 || w->failed) return;
  uint16_t written = 0;
  const int err = dos_write(w->handle, data, n, &written);
  if (err || written != n) {
    w->failed = true;
    w->error = err ? err : kErrDiskFull;
  }
}

void flush(DataWriter* w) {
  write_out(w, w->buf, w->len);
  w->len = 0;
}

}  // namespace

bool exists_as_file(const char* name) {
  Dta dta{};
  return dos_find_first(name, 0, &dta) == 0;
}

int reader_open(DataReader* r, const char* name) {
  r->handle = -1;
  r->pos = r->len = 0;
  r->end = false;
  return dos_open(name, kOpenRead, &r->handle);
}

void reader_close(DataReader* r) {
  if (r->handle >= 0) dos_close(r->handle);
  r->handle = -1;
}

int reader_byte(DataReader* r) {
  if (r->pos == r->len) {
    if (r->end) return -1;
    uint16_t got = 0;
    if (dos_read(r->handle, r->buf, sizeof r->buf, &got) != 0 || got == 0) {
      r->end = true;
      return -1;
    }
    r->pos = 0;
    r->len = got;
  }
  return r->buf[r->pos++];
}

size_t reader_bytes(DataReader* r, void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  size_t got = 0;
  for (; got < n; ++got) {
    const int b = reader_byte(r);
    if (b < 0) break;
    p[got] = static_cast<uint8_t>(b);
  }
  return got;
}

int reader_text(DataReader* r, uint8_t stop, char* out, size_t max) {
  size_t kept = 0;
  bool any = false;
  int result = kTextCut;
  for (;;) {
    const int b = reader_byte(r);
    if (b < 0) break;
    any = true;
    if (b == stop) {
      result = kTextWhole;
      break;
    }
    if (kept < max) out[kept++] = static_cast<char>(b);
  }
  out[kept] = '\0';
  return any ? result : kTextNone;
}

void with_extension(const char* name, const char* ext, char* out, size_t out_size) {
  size_t base = std::strlen(name);
  for (size_t i = base; i > 0; --i) {
    const char c = name[i - 1];
    if (c == '\\' || c == '/' || c == ':') break;
    if (c == '.') {
      base = i - 1;
      break;
    }
  }
  if (out_size == 0) return;
  const size_t keep = base < out_size - 1 ? base : out_size - 1;
  std::memcpy(out, name, keep);
  out[keep] = '\0';
  std::strncat(out, ext, out_size - 1 - keep);
}

int writer_begin(DataWriter* w, const char* name) {
  w->handle = -1;
  w->failed = false;
  w->error = 0;
  w->stamped = false;
  w->time = w->date = 0;
  w->len = 0;
  w->temp[0] = '\0';
  // A name cut to fit would be another file's.
  if (strnlen(name, sizeof w->name) == sizeof w->name) return kErrPathNotFound;
  copy_name(w->name, name, sizeof w->name);
  // A name of its own in the file's directory, made new: nothing already
  // there (a link among it) is ever opened, and another copy of a program
  // saving the same file at the same moment has a temporary of its own.
  size_t dir = std::strlen(w->name);
  while (dir > 0 && w->name[dir - 1] != '\\' && w->name[dir - 1] != '/' && w->name[dir - 1] != ':') --dir;
  std::memcpy(w->temp, w->name, dir);
  w->temp[dir] = '\0';
  const int err = dos_create_temp(w->temp, sizeof w->temp, kCreatePrivate, &w->handle);
  if (err) {
    w->handle = -1;
    w->temp[0] = '\0';
  }
  return err;
}

void writer_put(DataWriter* w, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0 && !w->failed) {
    if (w->len == 0 && n >= sizeof w->buf) {
      // A copy's blocks go straight out, not a buffer's worth at a time.
      const uint16_t take = static_cast<uint16_t>(n < 0x8000 ? n : 0x8000);
      write_out(w, p, take);
      p += take;
      n -= take;
      continue;
    }
    const size_t room = sizeof w->buf - w->len;
    const size_t take = n < room ? n : room;
    std::memcpy(w->buf + w->len, p, take);
    w->len = static_cast<uint16_t>(w->len + take);
    p += take;
    n -= take;
    if (w->len == sizeof w->buf) flush(w);
  }
}

void writer_text(DataWriter* w, const char* text, size_t max) { writer_put(w, text, strnlen(text, max)); }

void writer_byte(DataWriter* w, uint8_t b) { writer_put(w, &b, 1); }

void writer_abandon(DataWriter* w) {
  if (w->handle >= 0) dos_close(w->handle);
  w->handle = -1;
  if (w->temp[0]) dos_delete(w->temp);
}

int move_over(const char* from, const char* to) {
  if (exists_as_file(to))
    if (const int err = dos_delete(to)) return err;
  return dos_rename(from, to);
}

void writer_set_time(DataWriter* w, uint16_t time, uint16_t date) {
  w->stamped = true;
  w->time = time;
  w->date = date;
}

int writer_end(DataWriter* w) {
  flush(w);
  if (w->stamped && !w->failed && w->handle >= 0)
    if (const int err = dos_set_ftime(w->handle, w->time, w->date)) {
      w->failed = true;
      w->error = err;
    }
  const int closed = w->handle >= 0 ? dos_close(w->handle) : kErrInvalidHandle;
  w->handle = -1;
  if (!w->failed && closed) {
    w->failed = true;
    w->error = closed;
  }
  if (w->failed) {
    dos_delete(w->temp);
    return w->error;
  }
  return 0;
}

int writer_place(DataWriter* w, FileCheck loads) {
  // The file there now goes aside: as the backup when it is a good
  // version, else under a name of its own, so that a file the program
  // could not read never pushes the last good one out of .BAK.
  char aside[kDataNameSize];
  const bool had_old = exists_as_file(w->name);
  if (had_old) {
    with_extension(w->name, !loads || loads(w->name) ? ".BAK" : ".BAD", aside, sizeof aside);
    if (const int err = move_over(w->name, aside)) {
      dos_delete(w->temp);
      return err;
    }
  }
  if (const int err = dos_rename(w->temp, w->name)) {
    // The old file has gone aside already: give it its name back rather
    // than leave the user without one.
    if (had_old) dos_rename(aside, w->name);
    dos_delete(w->temp);
    return err;
  }
  return 0;
}

int writer_replace(DataWriter* w, uint16_t attrs) {
  const int err = dos_replace(w->temp, w->name, attrs);
  if (err) dos_delete(w->temp);
  return err;
}

int writer_commit(DataWriter* w, FileCheck loads) {
  if (const int err = writer_end(w)) return err;
  return writer_place(w, loads);
}

}  // namespace tav
