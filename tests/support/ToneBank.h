// A bank of one sound that plays a mono 440 Hz tone, written by the bank writer: the tone's
// samples as the bank stores them (the reference a test measures the output against), and the
// bank whose event plays the tone once.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/OneSoundBank.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {

// in_seconds of a sine (440 Hz unless told) at in_amplitude (of full scale), 16-bit, at in_rate.
inline std::vector<std::int16_t> ToneSamples(double in_seconds, double in_amplitude, std::uint32_t in_rate = 48000,
                                             double in_hz = 440.0) {
  const std::uint32_t frames = (std::uint32_t)std::lround(in_seconds * in_rate);
  std::vector<std::int16_t> s(frames);
  for (std::uint32_t i = 0; i < frames; ++i)
    s[i] = (std::int16_t)std::lround(in_amplitude * 32767.0 * std::sin(2.0 * M_PI * in_hz * i / in_rate));
  return s;
}

// The same tone at half scale as a mono PCM media file.
inline vxbank::Bytes ToneMedia(double in_hz, double in_seconds, std::uint32_t in_rate = 48000) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = in_rate;
  m.data = vxbank::PcmSamples(ToneSamples(in_seconds, 0.5, in_rate, in_hz));
  return vxbank::WritePcmVxm(m);
}

// The IDs inside a tone bank.
struct ToneBankIDs {
  std::uint32_t media = 501, sound = 100, action = 10;
};

// A bank whose event plays the tone once, from memory.
inline vxbank::Bytes ToneBank(std::uint32_t in_bankID, std::uint32_t in_eventID, double in_seconds,
                              double in_amplitude = 0.5, ToneBankIDs in_ids = ToneBankIDs()) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(ToneSamples(in_seconds, in_amplitude));
  OneSoundBankIDs ids;
  ids.bank = in_bankID;
  ids.media = in_ids.media;
  ids.sound = in_ids.sound;
  ids.action = in_ids.action;
  ids.event = in_eventID;
  return OneSoundBank(vxbank::WritePcmVxm(m), ids);
}

}  // namespace vxtest
