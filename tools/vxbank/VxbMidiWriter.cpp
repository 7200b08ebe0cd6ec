#include "vxbank/VxbMidiWriter.h"

#include <cstring>

#include "vxbank/VxmWriter.h"

namespace vxbank {

MidiTrackEvent MidiNote(std::uint32_t in_delta, bool in_on, std::uint8_t in_chan, std::uint8_t in_note, std::uint8_t in_vel) {
  MidiTrackEvent e;
  e.delta = in_delta;
  e.bytes = {(std::uint8_t)((in_on ? 0x90 : 0x80) | (in_chan & 15)), in_note, in_vel};
  return e;
}

MidiTrackEvent MidiCc(std::uint32_t in_delta, std::uint8_t in_chan, std::uint8_t in_cc, std::uint8_t in_value) {
  MidiTrackEvent e;
  e.delta = in_delta;
  e.bytes = {(std::uint8_t)(0xB0 | (in_chan & 15)), in_cc, in_value};
  return e;
}

MidiTrackEvent MidiMeta(std::uint32_t in_delta, std::uint8_t in_type, const Bytes& in_data) {
  MidiTrackEvent e;
  e.delta = in_delta;
  e.kind = MidiTrackEvent::Meta;
  e.bytes = {in_type};
  e.bytes.insert(e.bytes.end(), in_data.begin(), in_data.end());
  return e;
}

MidiTrackEvent MidiEndOfTrack(std::uint32_t in_delta) { return MidiMeta(in_delta, 0x2F, {}); }

Bytes MidiVlq(std::uint32_t in_value) {
  std::uint8_t tmp[5];
  int n = 0;
  tmp[n++] = in_value & 0x7F;
  while ((in_value >>= 7) != 0) tmp[n++] = (std::uint8_t)(0x80 | (in_value & 0x7F));
  Bytes out;
  while (n > 0) out.push_back(tmp[--n]);
  return out;
}

Bytes MidiTrackBody(const std::vector<MidiTrackEvent>& in_events, bool in_bRunningStatus) {
  Bytes out;
  std::uint8_t running = 0;
  for (const MidiTrackEvent& e : in_events) {
    if (!(e.kind == MidiTrackEvent::Raw && e.rawDelta)) {
      const Bytes d = MidiVlq(e.delta);
      out.insert(out.end(), d.begin(), d.end());
    }
    switch (e.kind) {
      case MidiTrackEvent::Channel: {
        if (e.bytes.empty()) break;
        const bool bSkip = in_bRunningStatus && running && e.bytes[0] == running;
        out.insert(out.end(), e.bytes.begin() + (bSkip ? 1 : 0), e.bytes.end());
        running = e.bytes[0];
        break;
      }
      case MidiTrackEvent::Meta: {
        out.push_back(0xFF);
        if (!e.bytes.empty()) out.push_back(e.bytes[0]);
        const std::size_t n = e.bytes.empty() ? 0 : e.bytes.size() - 1;
        const Bytes l = MidiVlq((std::uint32_t)n);
        out.insert(out.end(), l.begin(), l.end());
        if (n) out.insert(out.end(), e.bytes.begin() + 1, e.bytes.end());
        running = 0;
        break;
      }
      case MidiTrackEvent::SysEx: {
        out.push_back(e.bytes.empty() ? 0xF0 : e.bytes[0]);
        const std::size_t n = e.bytes.empty() ? 0 : e.bytes.size() - 1;
        const Bytes l = MidiVlq((std::uint32_t)n);
        out.insert(out.end(), l.begin(), l.end());
        if (n) out.insert(out.end(), e.bytes.begin() + 1, e.bytes.end());
        running = 0;
        break;
      }
      case MidiTrackEvent::Raw:
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
        break;
    }
  }
  return out;
}

Bytes MidiEventStream(std::uint16_t in_ticksPerQuarter, float in_tempo, const Bytes& in_body) {
  Bytes out;
  out.push_back((std::uint8_t)(in_ticksPerQuarter >> 8));
  out.push_back((std::uint8_t)(in_ticksPerQuarter & 0xFF));
  std::uint32_t u;
  std::memcpy(&u, &in_tempo, 4);
  for (int i = 0; i < 4; ++i) out.push_back((std::uint8_t)(u >> (8 * i)));
  out.insert(out.end(), in_body.begin(), in_body.end());
  return out;
}

Bytes MidiSmfFile(std::uint16_t in_ticksPerQuarter, const Bytes& in_body) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};  // format 0, one track
  out.push_back((std::uint8_t)(in_ticksPerQuarter >> 8));
  out.push_back((std::uint8_t)(in_ticksPerQuarter & 0xFF));
  const std::uint32_t n = (std::uint32_t)in_body.size();
  const std::uint8_t track[8] = {'M', 'T', 'r', 'k', (std::uint8_t)(n >> 24), (std::uint8_t)(n >> 16), (std::uint8_t)(n >> 8), (std::uint8_t)n};
  out.insert(out.end(), track, track + 8);
  out.insert(out.end(), in_body.begin(), in_body.end());
  return out;
}

Bytes WriteMidiVxm(std::uint32_t in_hash, const Bytes& in_stream) { return WriteMediaContainer("MIDI", in_hash, in_stream); }

}  // namespace vxbank
