// The smallest bank that plays something: one media, one sound playing it from memory, and one
// event whose play action targets the sound, written with the bank writer.
#pragma once

#include <cstdint>

#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {

struct OneSoundBankIDs {
  std::uint32_t bank = 7, media = 500, sound = 100, action = 10, event = 1;
};

// Writes the media, the sound playing it from memory and the event playing the sound into a bank
// (in_ids.bank is not used: the writer has its bank's ID).
inline void WriteOneSound(vxbank::BankWriter& io_w, const vxbank::Bytes& in_media, const OneSoundBankIDs& in_ids) {
  io_w.Media(in_ids.media, in_media);
  vxbank::SourceRecord src;
  src.sourceID = in_ids.media;
  src.inMemorySize = (std::uint32_t)in_media.size();
  io_w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_ids.sound, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  io_w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_ids.action, 0x0403, in_ids.sound));
  io_w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_ids.event, {in_ids.action}));
}

inline vxbank::Bytes OneSoundBank(const vxbank::Bytes& in_media, const OneSoundBankIDs& in_ids = OneSoundBankIDs()) {
  vxbank::BankWriter w(in_ids.bank);
  WriteOneSound(w, in_media, in_ids);
  return w.Build();
}

}  // namespace vxtest
