// libvorbis's file reader over an Ogg Vorbis stream held in memory: the stdio-like callbacks it
// reads through (read; seek and tell for a reader that may seek), over one byte vector.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vxbench {

struct MemoryFile {
  const std::vector<std::uint8_t>* p;
  size_t at;
};
inline size_t MemoryFileRead(void* out_p, size_t in_size, size_t in_n, void* in_src) {
  MemoryFile* f = static_cast<MemoryFile*>(in_src);
  size_t want = in_size * in_n;
  if (want > f->p->size() - f->at) want = f->p->size() - f->at;
  std::memcpy(out_p, f->p->data() + f->at, want);
  f->at += want;
  return in_size ? want / in_size : 0;
}
inline int MemoryFileSeek(void* in_src, ogg_int64_t in_offset, int in_whence) {
  MemoryFile* f = static_cast<MemoryFile*>(in_src);
  const ogg_int64_t base = in_whence == SEEK_SET ? 0 : in_whence == SEEK_CUR ? (ogg_int64_t)f->at : (ogg_int64_t)f->p->size();
  const ogg_int64_t at = base + in_offset;
  if (at < 0 || at > (ogg_int64_t)f->p->size()) return -1;
  f->at = (size_t)at;
  return 0;
}
inline long MemoryFileTell(void* in_src) { return (long)static_cast<MemoryFile*>(in_src)->at; }

// A reader that reads straight through (no seek: the reader does not look for the stream's end
// when it opens), and one that may seek.
inline ov_callbacks MemoryFileStraightCallbacks() { return {&MemoryFileRead, nullptr, nullptr, nullptr}; }
inline ov_callbacks MemoryFileSeekableCallbacks() { return {&MemoryFileRead, &MemoryFileSeek, nullptr, &MemoryFileTell}; }

}  // namespace vxbench
