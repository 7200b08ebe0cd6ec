// One untrusted MIDI media through the music engine's parser of MIDI event streams, as a MIDI clip
// drives it: a mode byte (bit 0: looping allowed; bits 1-3: the tempo override; bits 4-7: the
// window length) and the media file (a "MIDI" container of the stream). When SetBuffer takes it:
// windows of events handed out both ways (allocated list and in place) over a few passes of the
// stream, a seek to a time from the mode byte, a saved position restored, the next events read one
// by one, then the same media moved to another address and read on. Shared by the midi fuzz target
// and the test that replays its corpus: what is checked is that nothing is read outside the media
// and nothing it allocates is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/FuzzMemoryMgr.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiParseSe.h"

namespace vxfuzz {

constexpr int kMidiWindows = 16;  // windows of each pass: a loop or two of a short stream
constexpr VxUInt32 kMidiNextEvents = 256;  // events read one by one

// Reads every field of a delivered event, so that a bad one shows under the sanitizers.
inline VxUInt32 TouchMidiEvent(const VxMidiEventEx& in_e) {
  return (VxUInt32)in_e.byType + in_e.byChan + in_e.abyData[0] + in_e.abyData[1];
}

inline VxUInt32 MidiWindowsOne(VxMidiParseSe& io_p, VxReal32 in_fMs) {
  VxUInt32 sum = 0;
  for (int w = 0; w < kMidiWindows; ++w) {
    if (w & 1) {
      io_p.MoveEventWindow(in_fMs, [&sum](const VxMidiEventEx& in_e, VxReal32, VxUInt32 in_uIdx) {
        sum += TouchMidiEvent(in_e) + in_uIdx;
      });
    } else {
      VxMidiWindowList list;
      io_p.MoveEventWindow(in_fMs, list);
      while (VxMidiWindowEvent* e = list.First()) {
        list.RemoveFirst();
        sum += TouchMidiEvent(e->event) + e->uEventIdx;
        VxDelete(VxMemID_Object, e);
      }
    }
  }
  return sum;
}

inline void MidiStreamOne(const uint8_t* in_data, size_t in_size) {
  EnsureFuzzMemoryMgr();
  if (in_size < 1 || in_size > (1u << 20)) return;
  const uint8_t mode = in_data[0];
  // The media in a block of exactly its size, so that a read past it is seen.
  std::vector<VxUInt8> media(in_data + 1, in_data + in_size);
  VxMidiParseSe p;
  p.SetLoopOk(mode & 1);
  if (p.SetBuffer(media.empty() ? nullptr : media.data(), (VxUInt32)media.size()) != VX_Success) return;
  static const VxReal32 kTempi[8] = {0.0f, 1.0f, 60.0f, 120.0f, 333.3f, 1000.0f, 9999.0f, 0.001f};
  p.SetTempo(kTempi[(mode >> 1) & 7]);
  const VxReal32 fWindowMs = 1.0f + (VxReal32)(mode >> 4) * 7.5f;  // 1 to 113.5 ms, a frame's span
  volatile VxUInt32 sum = MidiWindowsOne(p, fWindowMs);
  p.SeekToTime((VxReal32)mode * 37.0f);
  VxMidiParseSe::MidiParsePtr pos;
  p.GetCurrentPos(pos);
  sum = sum + MidiWindowsOne(p, fWindowMs);
  p.SetCurrentPos(pos);
  VxMidiEventEx e;
  VxUInt32 idx = 0;
  for (VxUInt32 i = 0; i < kMidiNextEvents && p.GetNextEvent(e, idx); ++i) sum = sum + TouchMidiEvent(e) + idx;
  // The clip's media moved (a defragmented bank): the same bytes at another address.
  std::vector<VxUInt8> moved(media);
  media.assign(media.size(), 0xFF);
  p.RelocateMedia(moved.data(), (VxUInt32)moved.size());
  p.SeekToStart();
  sum = sum + MidiWindowsOne(p, fWindowMs);
  (void)sum;
}

}  // namespace vxfuzz
