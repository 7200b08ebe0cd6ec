// The fuzz targets' playable bank, written by the bank writer: an event that plays a looping
// sound under an actor-mixer, on a bus, and one that plays it and stops it. The bank target's seeds
// (with each codec's media, in the bank or streamed after it) and the targets that want a bank
// already playing (live edits, scripts) share it.
#pragma once

#include <cstdint>

#include "hierarchy/VxPropBundle.h"
#include "vxbank/VxbActorMixerWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxfuzz {

// The codecs a bank's sound names (the PCM codec plays RichMedia).
constexpr std::uint32_t kCodecPCM = 0x00010001, kCodecVorbis = 0x00040001, kCodecOggOpus = 0x00130001,
                        kCodecVxmOpus = 0x00140001;
// The playable bank's IDs.
constexpr std::uint32_t kPlayableBank = 70, kPlayableSound = 51, kPlayableMixer = 60, kPlayableBus = 90,
                        kPlayableEvent = 53, kPlayAndStopEvent = 55, kPlayableMedia = 101;
constexpr const char kMediaMarkBytes[] = "VXFUZZMF";  // 8 bytes: the loose media follows

// A stereo PCM media with every metadata chunk the parser reads.
inline vxbank::Bytes RichMedia() {
  vxbank::VxmPcm m;
  m.data = vxbank::IndexedPcmSamples(256, 2);
  m.markers = {{1, 0, true, "start"}, {2, 100, false, ""}, {3, 200, true, "end"}};
  m.hasLoop = true;
  m.loopStart = 16;
  m.loopEnd = 199;
  m.hasAnalysis = true;
  m.envelopePeak = 1.0f;
  m.envelope = {{0, 10}, {128, 0}, {255, 20}};
  m.hasHash = true;
  m.hash = 0x1234;
  m.seekTable = vxbank::Bytes{1, 0, 0, 0, 2, 0, 0, 0};
  return vxbank::WritePcmVxm(m);
}

// Banks whose events play a looping sound under an actor-mixer, on a bus: from the bank's data, or
// streamed from the media file that follows the bank in the input.
inline vxbank::Bytes Playable(bool in_bStreamed, const vxbank::Bytes& media = RichMedia(), std::uint32_t in_codec = kCodecPCM) {
  vxbank::BankWriter w(kPlayableBank);
  if (!in_bStreamed) w.Media(kPlayableMedia, media);
  vxbank::SourceRecord s;
  s.sourceID = kPlayableMedia;
  s.pluginID = in_codec;
  s.streamType = in_bStreamed ? 2 : 0;
  s.inMemorySize = (std::uint32_t)media.size();
  w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kPlayableBus));
  vxbank::NodeBaseRecipe node;  // looping for ever: still playing when the frames are rendered
  vxbank::PropRecipe loop;
  loop.id = VxPropID_Loop;
  loop.isInt = true;
  loop.intValue = 0;
  node.props.push_back(loop);
  node.parent = kPlayableMixer;
  node.outputBus = kPlayableBus;
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kPlayableSound, s, vxbank::NodeBase(node)));
  vxbank::ActorMixerRecipe mixer;
  mixer.id = kPlayableMixer;
  mixer.children = {kPlayableSound};
  w.Record(vxbank::Hirc_ActorMixer, vxbank::ActorMixerRecord(mixer));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(52, 0x0403, kPlayableSound));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(54, 0x0102, kPlayableSound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kPlayableEvent, {52}));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kPlayAndStopEvent, {52, 54}));
  w.BankName(kPlayableBank, "Playable");
  vxbank::Bytes bank = w.Build();
  if (in_bStreamed) {
    // The streamed media follows the bank, behind the mark the bank target looks for.
    bank.insert(bank.end(), kMediaMarkBytes, kMediaMarkBytes + 8);
    bank.insert(bank.end(), media.begin(), media.end());
  }
  return bank;
}

}  // namespace vxfuzz
