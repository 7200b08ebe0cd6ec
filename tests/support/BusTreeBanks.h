// Banks laid out as a project's are: an Init bank with its settings chunks (STMG, ENVS, PLAT), the
// "System" audio device and a bus tree (the master bus on that device; a child bus, a mixing aux
// bus and a bus with an effect under it), and a game bank whose tone is routed to one of those
// busses by its ID. Written with the bank writer; shared by the engine's and the host's shut-down
// tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBusWriter.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {

struct BusTree {
  static constexpr std::uint32_t kMaster = 5100, kChild = 5101, kAux = 5102, kFxBus = 5103, kEffect = 5104;
  static constexpr std::uint32_t kSystemSink = 0x00AE0007;  // the sink the "System" device opens
};

// The Init bank. With in_effectPluginID, an effect share set of that plug-in sits in slot 0 of
// the effect bus (without, that bus has no effect).
inline vxbank::Bytes BusTreeInitBank(std::uint32_t in_bankID, std::uint32_t in_effectPluginID = 0) {
  vxbank::BankWriter w(in_bankID);
  vxbank::FxRecordRecipe device;
  device.id = vxbank::IdOf("System");
  device.pluginID = BusTree::kSystemSink;
  w.Record(vxbank::Hirc_AudioDevice, vxbank::AudioDeviceRecord(device, vxbank::FxSlotListRecipe()));
  if (in_effectPluginID) {
    vxbank::FxRecordRecipe effect;
    effect.id = BusTree::kEffect;
    effect.pluginID = in_effectPluginID;
    w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(effect));
  }
  vxbank::BusRecipe master;
  master.id = BusTree::kMaster;
  master.deviceShareSet = device.id;
  w.Record(vxbank::Hirc_Bus, vxbank::Bus(master));
  vxbank::BusRecipe child;
  child.id = BusTree::kChild;
  child.parent = BusTree::kMaster;
  w.Record(vxbank::Hirc_Bus, vxbank::Bus(child));
  vxbank::BusRecipe aux = child;
  aux.id = BusTree::kAux;
  aux.channelConfig = 2 | (1u << 8) | (0x3u << 12);  // stereo of its own: the aux bus mixes
  w.Record(vxbank::Hirc_AuxBus, vxbank::Bus(aux));
  vxbank::BusRecipe fx = child;
  fx.id = BusTree::kFxBus;
  if (in_effectPluginID) fx.fx.slots.push_back({0, BusTree::kEffect, 2});  // a share set
  w.Record(vxbank::Hirc_Bus, vxbank::Bus(fx));
  w.Settings(vxbank::GlobalSettings());
  w.Environments({{1, 0, {{0.f, 0.f, 4}, {100.f, -20.f, 4}}}});
  w.Platform("iOS");
  return w.Build();
}

// The objects of a game bank: its tone's sound, the play action and the event.
struct ToneBankIds {
  std::uint32_t bank, sound, action, event, media;
};

// A game bank: in_seconds of a 440 Hz sine at 0.5, mono, 48 kHz, routed to in_bus by its ID, with
// a user send to the aux bus when asked.
inline vxbank::Bytes BusTreeToneBank(const ToneBankIds& in_ids, std::uint32_t in_bus, bool in_bSend, double in_seconds = 2.0) {
  const std::uint32_t frames = (std::uint32_t)(in_seconds * 48000);
  std::vector<std::int16_t> s(frames);
  for (std::uint32_t i = 0; i < frames; ++i)
    s[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000));
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(s);
  const vxbank::Bytes media = vxbank::WritePcmVxm(m);
  vxbank::BankWriter w(in_ids.bank);
  w.Media(in_ids.media, media);
  vxbank::SourceRecord src;
  src.sourceID = in_ids.media;
  src.inMemorySize = (std::uint32_t)media.size();
  vxbank::NodeBaseRecipe node;
  node.outputBus = in_bus;
  if (in_bSend) {
    node.aux.flags = 4 | 8;  // the user sends are the sound's own, and their IDs follow
    node.aux.userAux[0] = BusTree::kAux;
  }
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(in_ids.sound, src, vxbank::NodeBase(node)));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(in_ids.action, 0x0403, in_ids.sound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(in_ids.event, {in_ids.action}));
  return w.Build();
}

}  // namespace vxtest
