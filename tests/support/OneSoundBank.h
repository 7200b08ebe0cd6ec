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

inline vxbank::Bytes OneSoundBank(const vxbank::Bytes& in_media, const OneSoundBankIDs& in_ids = OneSoundBankIDs()) {
  vxbank::BankWriter w(in_ids.bank);
  w.Media(in_ids.media, in_media);
  vxbank::SourceRecord src;
  src.sourceID = in_ids.media;
  src.inMemorySize = (std::uint32_t)in_media.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_ids.sound, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_ids.action, 0x0403, in_ids.sound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_ids.event, {in_ids.action}));
  return w.Build();
}

}  // namespace vxtest
