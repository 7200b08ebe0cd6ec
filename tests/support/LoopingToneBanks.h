// Banks of the render tests that listen to looping tones, written by the bank writer: the Init
// bank (the system device, a master bus on it and the busses a test puts under it), a bank of
// looping tones, each its own sound played by its own event, and a bank of one float media.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/ToneBank.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBusWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {

// The Init bank: the system device, master bus in_master on it, then the busses given (each
// naming its parent), then the auxiliary busses given.
inline vxbank::Bytes SystemInitBank(std::uint32_t in_master, const std::vector<vxbank::BusRecipe>& in_busses,
                                    const std::vector<vxbank::BusRecipe>& in_auxBusses = {}) {
  constexpr std::uint32_t kSystemSink = 0x00AE0007;
  vxbank::BankWriter w(vxbank::IdOf("Init"));
  vxbank::FxRecordRecipe device;
  device.id = vxbank::IdOf("System");
  device.pluginID = kSystemSink;
  w.Record(vxbank::Hirc_AudioDevice, vxbank::AudioDeviceRecord(device, vxbank::FxSlotListRecipe()));
  vxbank::BusRecipe master;
  master.id = in_master;
  master.deviceShareSet = device.id;
  w.Record(vxbank::Hirc_Bus, vxbank::Bus(master));
  for (const vxbank::BusRecipe& b : in_busses) w.Record(vxbank::Hirc_Bus, vxbank::Bus(b));
  for (const vxbank::BusRecipe& b : in_auxBusses) w.Record(vxbank::Hirc_AuxBus, vxbank::Bus(b));
  w.Settings(vxbank::GlobalSettings());
  w.Platform("iOS");
  return w.Build();
}

// A bank holding one media: a single float (a gain that effects read from their media).
inline vxbank::Bytes FloatMediaBank(const char* in_pszName, std::uint32_t in_media, float in_f) {
  vxbank::BankWriter w(vxbank::IdOf(in_pszName));
  vxbank::Bytes b(sizeof in_f);
  std::memcpy(b.data(), &in_f, sizeof in_f);
  w.Media(in_media, b);
  return w.Build();
}

// One looping tone: its frequency, its sound's volume in dB and its output bus (0: the bank's).
struct LoopingTone {
  double hz;
  float volumeDB;
  std::uint32_t bus = 0;
};

// A tone of in_seconds written as media in_media of the bank; its source record.
inline vxbank::SourceRecord ToneSource(vxbank::BankWriter& io_w, std::uint32_t in_media, double in_hz, double in_seconds) {
  const vxbank::Bytes m = ToneMedia(in_hz, in_seconds);
  io_w.Media(in_media, m);
  vxbank::SourceRecord src;
  src.sourceID = in_media;
  src.inMemorySize = (std::uint32_t)m.size();
  return src;
}

// A node that loops for ever into in_bus.
inline vxbank::NodeBaseRecipe LoopingNode(std::uint32_t in_bus) {
  vxbank::NodeBaseRecipe node;
  node.outputBus = in_bus;
  vxbank::PropRecipe loop;
  loop.id = 84;  // loop count: 0 for ever
  loop.isInt = true;
  node.props.push_back(loop);
  return node;
}

// A curve that makes property in_param follow modulator in_mod: value 0 gives in_fLowDB (-200:
// silence), value 1 gives 0 dB, a straight line in linear gain.
inline vxbank::RtpcCurveRecipe ModulatorCurve(std::uint32_t in_mod, std::uint32_t in_param, float in_fLowDB = -200.f) {
  vxbank::RtpcCurveRecipe c;
  c.syncID = in_mod;
  c.syncType = 4;  // modulator
  c.paramID = in_param;
  c.curveID = 1;
  c.points = {{0.f, in_fLowDB, 4}, {1.f, 0.f, 4}};
  return c;
}

// Tone t of the list, in_seconds of it looping for ever into its bus or in_bus: media 700 + t, sound
// 800 + t, play action 900 + t, event 950 + t.
inline vxbank::Bytes LoopingToneBank(const char* in_pszName, std::uint32_t in_bus, const std::vector<LoopingTone>& in_tones,
                                     double in_seconds) {
  vxbank::BankWriter w(vxbank::IdOf(in_pszName));
  for (std::uint32_t t = 0; t < in_tones.size(); ++t) {
    const std::uint32_t media = 700 + t, sound = 800 + t, action = 900 + t;
    const vxbank::SourceRecord src = ToneSource(w, media, in_tones[t].hz, in_seconds);
    vxbank::NodeBaseRecipe node = LoopingNode(in_tones[t].bus ? in_tones[t].bus : in_bus);
    node.props.insert(node.props.begin(), vxbank::PropRecipe{VxPropID_Volume, in_tones[t].volumeDB, false, 0});
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(sound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(action, 0x0403, sound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(950 + t, {action}));
  }
  return w.Build();
}

}  // namespace vxtest
