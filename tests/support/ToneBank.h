// A bank of one sound that plays a mono 440 Hz tone, written by the bank writer: the tone's
// samples as the bank stores them (the reference a test measures the output against), and the
// bank whose event plays the tone once.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {

// in_seconds of a 440 Hz sine at in_amplitude (of full scale), 16-bit, at in_rate.
inline std::vector<std::int16_t> ToneSamples(double in_seconds, double in_amplitude, std::uint32_t in_rate = 48000) {
  const std::uint32_t frames = (std::uint32_t)std::lround(in_seconds * in_rate);
  std::vector<std::int16_t> s(frames);
  for (std::uint32_t i = 0; i < frames; ++i)
    s[i] = (std::int16_t)std::lround(in_amplitude * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / in_rate));
  return s;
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
  const vxbank::Bytes media = vxbank::WritePcmVxm(m);
  vxbank::BankWriter w(in_bankID);
  w.Media(in_ids.media, media);
  vxbank::SourceRecord src;
  src.sourceID = in_ids.media;
  src.inMemorySize = (std::uint32_t)media.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_ids.sound, src, vxbank::NodeBase(vxbank::NodeBaseSpec())));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_ids.action, 0x0403, in_ids.sound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_eventID, {in_ids.action}));
  return w.Build();
}

}  // namespace vxtest
