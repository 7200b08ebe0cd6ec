// MIDI media: the event stream a MIDI clip reads (u16 big-endian ticks per quarter note, f32
// tempo in quarter notes per minute, then one track body of delta times and events), and the
// "MIDI" media container that holds it. Events are written as given: channel events with or
// without running status, meta and system-exclusive events with their lengths, and raw bytes for
// broken bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbBytes.h"

namespace vxbank {

struct MidiTrackEvent {
  enum Kind : std::uint8_t { Channel, Meta, SysEx, Raw };
  std::uint32_t delta = 0;
  Kind kind = Channel;
  // Channel: status then data bytes. Meta: type then data. SysEx: 0xF0 or 0xF7 then data.
  // Raw: written as they stand, after the delta (or instead of it, see rawDelta).
  Bytes bytes;
  bool rawDelta = false;  // Raw only: no delta is written before the bytes
};

// Helpers for event lists.
MidiTrackEvent MidiNote(std::uint32_t in_delta, bool in_on, std::uint8_t in_chan, std::uint8_t in_note, std::uint8_t in_vel);
MidiTrackEvent MidiCc(std::uint32_t in_delta, std::uint8_t in_chan, std::uint8_t in_cc, std::uint8_t in_value);
MidiTrackEvent MidiMeta(std::uint32_t in_delta, std::uint8_t in_type, const Bytes& in_data);
MidiTrackEvent MidiEndOfTrack(std::uint32_t in_delta);

// A variable-length quantity (7 bits a byte, most significant first).
Bytes MidiVlq(std::uint32_t in_value);
// The body; with running status, a channel event whose status repeats the previous channel
// event's leaves it out (meta and system-exclusive events clear it).
Bytes MidiTrackBody(const std::vector<MidiTrackEvent>& in_events, bool in_bRunningStatus);
// Header and body: the data chunk of MIDI media.
Bytes MidiEventStream(std::uint16_t in_ticksPerQuarter, float in_tempo, const Bytes& in_body);
// The same body as a standard MIDI file (format 0, one track), for readers of that format.
Bytes MidiSmfFile(std::uint16_t in_ticksPerQuarter, const Bytes& in_body);
// The media file: a "MIDI" container of its hash and the stream.
Bytes WriteMidiVxm(std::uint32_t in_hash, const Bytes& in_stream);

}  // namespace vxbank
