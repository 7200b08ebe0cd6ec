// vxbank: writes banks and loose media from a JSON recipe, and lists a bank's chunks and objects.
//
//   vxbank build recipe.json out/ [--ids file.gd]
//                                     writes out/<bank name>.bnk for every bank of the recipe,
//                                     out/Media/<id>.vxm for every loose media and the generated
//                                     ID script (out/vx_ids.gd unless --ids names another file)
//   vxbank dump bank.bnk [--names recipe.json | file.gd]
//                                     prints the bank's chunks, header, media and records, the
//                                     IDs named from the bank's names and the file given
//
// The recipe format, the media files a recipe may name and what the build checks are in
// docs/recipes.md; a change to what this file reads changes that document in the same commit.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "vxbank/VxbAdpcmWriter.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbModulatorWriter.h"
#include "modulators/VxModulator.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBusWriter.h"
#include "vxbank/VxbDialogueWriter.h"
#include "vxbank/VxbEffectBlocks.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxbIdScript.h"
#include "vxbank/VxbJsonNumbers.h"
#include "vxbank/VxbMidiWriter.h"
#include "vxbank/VxbMusicWriter.h"
#include "vxbank/VxbRecipeJson.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbBlendWriter.h"
#include "vxbank/VxbRanSeqWriter.h"
#include "vxbank/VxbSwitchWriter.h"
#include "vxbank/VxbVorbisWriter.h"
#include "vxbank/VxbWavReader.h"
#include "vxbank/VxmWriter.h"

using json = vxbank::RecipeJson;
using vxbank::Bytes;

namespace {

std::filesystem::path g_recipeDir;

// A member whose keys are data the reader walks and checks itself, not keys of the recipe.
void AllKeysRead(const json& j) {
  if (j.is_object()) j.get_ref<const json::object_t&>().AskAll();
}

std::uint32_t IdOfJson(const json& j) {
  if (j.is_number_unsigned() || j.is_number_integer()) return j.get<std::uint32_t>();
  if (j.is_string()) return vxbank::IdOf(j.get<std::string>());
  return 0;
}

// How a refusal names an entry of one of the recipe's lists, without looking its keys up (a
// look-up would take them as read): "bank 'Sfx'", "sound 'Tone'", "media ID 3", "sends[0]".
std::string EntryLabel(const std::string& in_list, const json& in_entry, size_t in_index) {
  std::string kind = in_list == "banks" ? "bank" : in_list == "media" ? "media" : std::string();
  const json* pName = nullptr;
  if (in_entry.is_object()) {
    const json::object_t& members = in_entry.get_ref<const json::object_t&>();
    const json* pKind = members.Peek("kind");
    if (in_list == "objects" && pKind && pKind->is_string()) kind = pKind->get<std::string>();
    pName = members.Peek("name") ? members.Peek("name") : members.Peek("id");
  }
  if (kind.empty()) return in_list + "[" + std::to_string(in_index) + "]";
  if (!pName) return kind + " #" + std::to_string(in_index + 1);
  if (pName->is_string()) return kind + " '" + pName->get<std::string>() + "'";
  return kind + " ID " + pName->dump();
}

// Refuses the first key of the recipe that no reader looked for (a typo, or a key of another kind
// of entry: nothing would build from it), with where it is and the keys read there. Called once
// every reader has been through the recipe.
void CheckKeys(const json& j, const std::string& in_list = std::string()) {
  if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_structured()) continue;
      vxbank::RecipePlace place(EntryLabel(in_list, j[i], i));
      CheckKeys(j[i], in_list);
    }
    return;
  }
  if (!j.is_object()) return;
  const json::object_t& members = j.get_ref<const json::object_t&>();
  for (const auto& member : members) {
    if (members.WasAsked(member.first)) continue;
    std::string known;
    for (const std::string& k : members.AskedKeys()) known += (known.empty() ? "'" : ", '") + k + "'";
    throw vxbank::RecipeError("unknown key '" + member.first + "'; " +
                              (known.empty() ? std::string("no key is read here") : "the keys read here are " + known));
  }
  for (const auto& member : members) {
    if (member.second.is_object()) {
      vxbank::RecipePlace place(member.first);
      CheckKeys(member.second);
    } else if (member.second.is_array()) {
      CheckKeys(member.second, member.first);
    }
  }
}

// An object's ID: "id" when given, else the hash of "name".
std::uint32_t ObjectId(const json& j) {
  if (j.contains("id")) return IdOfJson(j["id"]);
  if (j.contains("name")) return IdOfJson(j["name"]);
  return 0;
}

Bytes FromHex(const std::string& s) {
  Bytes out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back((std::uint8_t)std::stoul(s.substr(i, 2), nullptr, 16));
  return out;
}

Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& p, const Bytes& b) {
  if (!p.parent_path().empty()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

// The sample rates and lengths of the media the build makes: what the engine plays, and no more
// than the ten minutes a generated signal may last.
constexpr std::uint32_t kMinRate = 8000, kMaxRate = 192000;
constexpr double kMinSeconds = 0.001, kMaxSeconds = 600.0;
// A media of zeros ("size") is a placeholder: at most 64 MiB.
constexpr std::uint32_t kMaxZeroMediaBytes = 64u << 20;

// A tone's samples: a mono 16-bit sine at its rate.
std::vector<std::int16_t> ToneSamples(const json& t, std::uint32_t& out_rate) {
  vxbank::RecipePlace place("tone");
  const std::uint32_t rate = vxbank::Ranged(t, "rate", 48000u, kMinRate, kMaxRate);
  const double hz = vxbank::Ranged(t, "hz", 440.0, 0.0, (double)kMaxRate);
  const double level = vxbank::Ranged(t, "level", 0.5, 0.0, 1.0);
  const double seconds = vxbank::Ranged(t, "seconds", 1.0, kMinSeconds, kMaxSeconds);
  out_rate = rate;
  return vxbank::SineSamples(hz, level, seconds, rate);
}

// A mono 16-bit PCM sine as a .vxm file.
Bytes ToneMedia(const json& t) {
  std::uint32_t rate = 0;
  const std::vector<std::int16_t> samples = ToneSamples(t, rate);
  return vxbank::WriteMonoPcmVxm(samples, rate);
}

// ADPCM media: a tone or a WAVE file's frames encoded in one of the two block formats.
Bytes AdpcmMediaOf(const json& a) {
  vxbank::RecipePlace place("adpcm");
  const std::string format = a.value("format", std::string("ima"));
  if (format != "ima" && format != "secondorder") throw std::runtime_error("unknown ADPCM format " + format);
  const std::uint16_t tag = format == "ima" ? vxbank::kAdpcmTagIma : vxbank::kAdpcmTagSecondOrder;
  std::vector<std::int16_t> samples;
  std::uint16_t channels = 1;
  std::uint32_t rate = 0;
  if (a.contains("file")) {
    const std::filesystem::path p = g_recipeDir / a["file"].get<std::string>();
    const vxbank::WavImport w = vxbank::ReadWav(ReadFile(p), p.string());
    if (!w.ok) throw std::runtime_error(w.error);
    channels = w.media.channels;
    rate = w.media.sampleRate;
    for (size_t i = 0; i + 1 < w.media.data.size(); i += 2)
      samples.push_back((std::int16_t)(w.media.data[i] | (w.media.data[i + 1] << 8)));
  } else if (a.contains("tone")) {
    samples = ToneSamples(a["tone"], rate);
  } else {
    throw std::runtime_error("ADPCM media need a tone or a file");
  }
  const std::uint32_t frames = (std::uint32_t)(samples.size() / channels);
  if (frames < vxbank::kAdpcmFramesPerBlock) throw std::runtime_error("ADPCM media need at least one block of frames");
  // Whole blocks only: the encoder would pad a last partial block with silence.
  const std::uint32_t whole = frames - frames % vxbank::kAdpcmFramesPerBlock;
  samples.resize((size_t)whole * channels);
  bool hasLoop = false;
  std::uint32_t loopStart = 0, loopEnd = 0;
  if (a.contains("loop")) {
    const json& l = a["loop"];
    if (l.is_boolean()) {
      hasLoop = l.get<bool>();
      loopEnd = whole - 1;
    } else {
      hasLoop = true;
      loopStart = l.at("start").get<std::uint32_t>();
      loopEnd = l.at("end").get<std::uint32_t>();
    }
  }
  return vxbank::WriteAdpcmVxm(tag, channels, rate, samples, hasLoop, loopStart, loopEnd);
}

bool IsOggFileName(const std::string& in_name) {
  std::string ext = std::filesystem::path(in_name).extension().string();
  for (char& c : ext) c = (char)std::tolower((unsigned char)c);
  return ext == ".ogg";
}

// An Ogg Vorbis stream repacked into the engine's Vorbis media, its loop as the recipe says.
Bytes VorbisVxmOf(const vxbank::VorbisEncoded& in_enc, const json& in_loop, const std::string& in_what) {
  vxbank::VorbisVxm m;
  m.enc = in_enc;
  if (!in_loop.is_null()) {
    if (in_loop.is_boolean()) {
      m.hasLoop = in_loop.get<bool>();
    } else {
      m.hasLoop = true;
      m.loopStart = in_loop.at("start").get<std::uint32_t>();
      m.loopEnd = in_loop.at("end").get<std::uint32_t>();
    }
  }
  Bytes out;
  std::string err;
  if (!vxbank::WriteVorbisVxm(m, out, err)) throw std::runtime_error(in_what + ": " + err);
  return out;
}

Bytes OggVorbisFile(const std::filesystem::path& in_p, const json& in_loop) {
  vxbank::VorbisEncoded enc;
  std::string err;
  if (!vxbank::ReadOggVorbisStream(ReadFile(in_p), enc, err)) throw std::runtime_error(in_p.string() + ": " + err);
  return VorbisVxmOf(enc, in_loop, in_p.string());
}

// Vorbis media: a generated signal encoded with libvorbisenc, or an Ogg Vorbis file.
Bytes MidiMediaOf(const json& m) {
  vxbank::RecipePlace place("midi");
  std::vector<vxbank::MidiTrackEvent> events;
  for (const json& e : m.value("events", json::array())) {
    vxbank::MidiTrackEvent t;
    t.delta = e.value("delta", 0u);
    Bytes data;
    for (const json& b : e.value("data", json::array())) data.push_back(b.get<std::uint8_t>());
    if (e.contains("status")) {
      t.bytes = {e["status"].get<std::uint8_t>()};
    } else if (e.contains("meta")) {
      t.kind = vxbank::MidiTrackEvent::Meta;
      t.bytes = {e["meta"].get<std::uint8_t>()};
    } else if (e.contains("sysex")) {
      t.kind = vxbank::MidiTrackEvent::SysEx;
      t.bytes = {e["sysex"].get<std::uint8_t>()};
    } else if (e.contains("raw")) {
      t.kind = vxbank::MidiTrackEvent::Raw;
      t.bytes = FromHex(e["raw"].get<std::string>());
      t.rawDelta = e.value("noDelta", false);
    } else {
      throw std::runtime_error("a MIDI event needs \"status\", \"meta\", \"sysex\" or \"raw\"");
    }
    t.bytes.insert(t.bytes.end(), data.begin(), data.end());
    events.push_back(t);
  }
  const Bytes body = vxbank::MidiTrackBody(events, m.value("runningStatus", false));
  return vxbank::WriteMidiVxm(m.value("hash", 0u),
                              vxbank::MidiEventStream(vxbank::Ranged(m, "ticksPerQuarter", (std::uint16_t)480, (std::uint16_t)1,
                                                                     (std::uint16_t)0x7FFF),
                                                      vxbank::Ranged(m, "tempo", 120.0f, 1.0f, 1000.0f), body));
}

Bytes VorbisMediaOf(const json& v) {
  vxbank::RecipePlace place("vorbis");
  const json loop = v.contains("loop") ? v["loop"] : json();
  if (v.contains("file")) return OggVorbisFile(g_recipeDir / v["file"].get<std::string>(), loop);
  const std::uint16_t channels = vxbank::Ranged(v, "channels", (std::uint16_t)1, (std::uint16_t)1, (std::uint16_t)8);
  const std::uint32_t rate = vxbank::Ranged(v, "rate", 48000u, kMinRate, kMaxRate);
  const double seconds = vxbank::Ranged(v, "seconds", 1.0, kMinSeconds, kMaxSeconds);
  const double level = vxbank::Ranged(v, "level", 0.5, 0.0, 1.0);
  const float quality = vxbank::Ranged(v, "quality", 0.5f, -0.1f, 1.0f);
  static const std::uint32_t kMasks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
  const std::uint32_t frames = (std::uint32_t)(seconds * rate);
  const std::string signal = v.value("signal", std::string("chord"));
  std::vector<float> samples;
  if (signal == "chord") {
    samples = vxbank::ChordSignal(frames, channels, rate, vxbank::Ranged(v, "hz", 261.63, 0.0, (double)kMaxRate), level);
  } else if (signal == "sweep") {
    samples = vxbank::SweepSignal(frames, channels, rate, 40.0, rate * 0.45, level);
  } else if (signal == "noise") {
    samples = vxbank::NoiseSignal(frames, channels, level);
  } else if (signal == "tone") {
    samples.resize((size_t)frames * channels);
    for (std::uint32_t i = 0; i < frames; ++i)
      for (std::uint16_t c = 0; c < channels; ++c)
        samples[(size_t)i * channels + c] =
            (float)(level * std::sin(2.0 * 3.14159265358979323846 * vxbank::Ranged(v, "hz", 440.0, 0.0, (double)kMaxRate) * i / rate));
  } else {
    throw std::runtime_error("unknown Vorbis signal " + signal);
  }
  return VorbisVxmOf(vxbank::EncodeVorbis(samples, channels, rate, quality, kMasks[channels]), loop, "Vorbis media");
}

// A media file the engine's form of which the build does not make: .vxm media and .bin bytes are
// packed as they stand.
bool IsRawMediaFileName(const std::string& in_name) {
  std::string ext = std::filesystem::path(in_name).extension().string();
  for (char& c : ext) c = (char)std::tolower((unsigned char)c);
  return ext == ".vxm" || ext == ".bin";
}

// The bytes of a media entry: a file (relative to the recipe), hex, a tone, or a size of zeros.
Bytes MediaData(const json& m) {
  if (m.contains("file")) {
    const std::filesystem::path p = g_recipeDir / m["file"].get<std::string>();
    if (IsOggFileName(p.string())) return OggVorbisFile(p, json());
    if (IsRawMediaFileName(p.string())) return ReadFile(p);
    // Anything else packed as its bytes would play as silence: refused here, where it can be mended.
    if (!vxbank::IsWaveFileName(p.string()))
      throw std::runtime_error(p.string() + ": not a media file vxbank imports; it takes .wav or .wave (WAVE), " +
                               ".ogg (Ogg Vorbis), .vxm (the engine's media) and .bin (bytes packed as they stand)");
    std::string error;
    const Bytes media = vxbank::WavToVxm(ReadFile(p), p.string(), error);
    if (!error.empty()) throw std::runtime_error(error);
    return media;
  }
  if (m.contains("hex")) return FromHex(m["hex"].get<std::string>());
  if (m.contains("tone")) return ToneMedia(m["tone"]);
  if (m.contains("adpcm")) return AdpcmMediaOf(m["adpcm"]);
  if (m.contains("vorbis")) return VorbisMediaOf(m["vorbis"]);
  if (m.contains("midi")) return MidiMediaOf(m["midi"]);
  return Bytes(vxbank::Ranged(m, "size", 0u, 0u, kMaxZeroMediaBytes), 0);
}

// The plug-in IDs of the recipe's media by ID where a sound of them needs its own codec (ADPCM
// media: codec 2; Vorbis media: codec 4); a sound of other media defaults to the PCM codec's
// (codec 1).
std::map<std::uint32_t, std::uint32_t> g_mediaPlugins;
constexpr std::uint32_t kPcmPlugin = 0x00010001u, kAdpcmPlugin = 0x00020001u, kVorbisPlugin = 0x00040001u,
                        kMidiPlugin = 0x00100001u;
void NoteMediaCodec(const json& m) {
  if (m.contains("adpcm")) g_mediaPlugins[IdOfJson(m.at("id"))] = kAdpcmPlugin;
  if (m.contains("midi")) g_mediaPlugins[IdOfJson(m.at("id"))] = kMidiPlugin;  // a MIDI source
  if (m.contains("vorbis") || (m.contains("file") && IsOggFileName(m["file"].get<std::string>())))
    g_mediaPlugins[IdOfJson(m.at("id"))] = kVorbisPlugin;
}

// The sizes of the bank being built's media, by ID (a sound in memory defaults to its media's).
std::map<std::uint32_t, std::uint32_t> g_mediaSizes;

std::uint16_t ActionType(const json& j, const json& in_scope) {
  std::uint16_t t = 0;
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    static const std::map<std::string, std::uint16_t> kinds = {
        {"play", 0x0403},          {"stop", 0x0102},           {"pause", 0x0202},
        {"resume", 0x0302},        {"playevent", 0x2103},      {"seek", 0x1E03},
        {"resetplaylist", 0x2203}, {"mute", 0x0603},           {"unmute", 0x0703},
        {"setpitch", 0x0803},      {"resetpitch", 0x0903},     {"setvolume", 0x0A03},
        {"resetvolume", 0x0B03},   {"setbusvolume", 0x0C03},   {"resetbusvolume", 0x0D03},
        {"setlpf", 0x0E03},        {"resetlpf", 0x0F03},       {"sethpf", 0x2003},
        {"resethpf", 0x3003},      {"usestate", 0x1002},       {"stopusestate", 0x1102},
        {"setstate", 0x1202},      {"setgameparameter", 0x1302}, {"resetgameparameter", 0x1402},
        {"setswitch", 0x1903},     {"trigger", 0x1B03},        {"break", 0x1A02},
        {"release", 0x1F03},       {"seteffect", 0x3102},      {"reseteffect", 0x3202},
        {"bypassfx", 0x3303},      {"resetbypassfx", 0x3403},  {"bypassallfx", 0x3503},
        {"resetbypassallfx", 0x3603}, {"resetallbypassfx", 0x3703}};
    const auto it = kinds.find(s);
    if (it == kinds.end()) throw std::runtime_error("unknown action " + s);
    t = it->second;
  } else {
    t = j.get<std::uint16_t>();
  }
  if (!in_scope.is_null()) {
    const std::string s = in_scope.get<std::string>();
    const std::uint16_t scope = s == "target" ? 2 : s == "object" ? 3 : s == "all" ? 4 : s == "allobject" ? 5 : 0;
    if (!scope) throw std::runtime_error("unknown scope " + s);
    t = (std::uint16_t)((t & 0xFF00) | scope);
  }
  return t;
}

std::vector<vxbank::ExceptionEntry> Exceptions(const json& o) {
  std::vector<vxbank::ExceptionEntry> out;
  for (const json& e : o.value("exceptions", json::array())) out.push_back({IdOfJson(e.at("id")), e.value("bus", false)});
  return out;
}

// An action record: a seek with its position, any other kind with its default parameters.
Bytes ActionOf(std::uint32_t in_id, const json& o) {
  const std::uint16_t type = ActionType(o.at("action"), o.value("scope", json()));
  const std::uint32_t target = IdOfJson(o.value("target", json(0)));
  if ((type >> 8) == 0x1E) {
    const json sk = o.value("seek", json::object());
    vxbank::SeekRecipe s;
    s.relative = sk.value("relative", false);
    s.position = sk.value("position", 0.f);
    s.min = sk.value("min", 0.f);
    s.max = sk.value("max", 0.f);
    s.snap = sk.value("snap", false);
    s.exceptions = Exceptions(o);
    return vxbank::SeekActionRecord(in_id, type, target, s);
  }
  vxbank::ActionRecipe a;
  a.id = in_id;
  a.type = type;
  a.target = target;
  a.isBus = o.value("bus", false);
  if (o.contains("delay")) a.props.push_back(vxbank::IntProp(vxbank::ActionProp_Delay, o["delay"].get<std::int32_t>()));
  if (o.contains("fade"))
    a.props.push_back(vxbank::IntProp(vxbank::ActionProp_TransitionTime, o["fade"].get<std::int32_t>()));
  if (o.contains("fadeRange")) {
    const json& r = o["fadeRange"];
    a.ranges.push_back(vxbank::IntRange(vxbank::ActionProp_TransitionTime, r.at(0).get<std::int32_t>(), r.at(1).get<std::int32_t>()));
  }
  vxbank::ActionParamsRecipe p;
  p.exceptions = Exceptions(o);
  p.curve = o.value("curve", (std::uint8_t)4);
  if (o.contains("value")) {
    const json& v = o["value"];
    if (v.is_number()) {
      p.base = v.get<float>();
    } else {
      p.base = v.value("base", 0.f);
      p.min = v.value("min", 0.f);
      p.max = v.value("max", 0.f);
      const json m = v.value("meaning", json("offset"));
      if (m.is_number()) p.meaning = m.get<std::uint8_t>();
      else if (m == "default") p.meaning = vxbank::ValueMeaning_Default;
      else if (m == "absolute") p.meaning = vxbank::ValueMeaning_Absolute;
      else if (m == "offset") p.meaning = vxbank::ValueMeaning_Offset;
      else throw std::runtime_error("unknown value meaning " + m.dump());
    }
  }
  p.bypassTransition = o.value("bypassTransition", false);
  if (o.contains("group")) p.group = IdOfJson(o["group"]);
  for (const char* key : {"state", "switch"})
    if (o.contains(key)) p.syncTarget = IdOfJson(o[key]);
  p.bypass = o.value("bypass", false);
  p.slot = o.value("slot", (std::uint8_t)0);
  if (o.contains("effect")) p.effect = IdOfJson(o["effect"]);
  p.shareSet = o.value("shareSet", true);
  p.device = o.value("device", false);
  p.flags = o.value("flags", (std::uint8_t)0);
  a.useDefaultParams = false;
  a.params = vxbank::ActionParamsOf(type, p);
  return vxbank::ActionRecordOf(a);
}

// A random/sequence container's "transition" "mode": "none", "crossfade", "crossfade-power",
// "delay", "sample-accurate", "trigger-rate", or any number (6 to 15 make a broken record the
// engine must survive); its "time" is the cross-fade, the delay or the trigger period in ms.
std::uint8_t TransitionModeOf(const json& in_mode) {
  if (!in_mode.is_string()) return in_mode.get<std::uint8_t>();
  const std::string m = in_mode.get<std::string>();
  const std::pair<const char*, std::uint8_t> names[] = {
      {"none", vxbank::RanSeqTransition_None},
      {"crossfade", vxbank::RanSeqTransition_CrossFade},
      {"crossfade-power", vxbank::RanSeqTransition_CrossFadePower},
      {"delay", vxbank::RanSeqTransition_Delay},
      {"sample-accurate", vxbank::RanSeqTransition_SampleAccurate},
      {"trigger-rate", vxbank::RanSeqTransition_TriggerRate}};
  for (const auto& n : names)
    if (m == n.first) return n.second;
  throw std::runtime_error("unknown transition mode " + m);
}

// A random/sequence container record.
Bytes RanSeqOf(std::uint32_t in_id, const json& o) {
  vxbank::RanSeqRecipe c;
  c.id = in_id;
  const std::string mode = o.value("mode", std::string("sequence"));
  if (mode != "random" && mode != "sequence") throw std::runtime_error("unknown container mode " + mode);
  c.mode = mode == "random" ? vxbank::RanSeqMode_Random : vxbank::RanSeqMode_Sequence;
  const json random = o.value("random", json("standard"));
  if (random.is_string()) {
    const std::string r = random.get<std::string>();
    if (r != "standard" && r != "shuffle") throw std::runtime_error("unknown random mode " + r);
    c.randomMode = r == "shuffle" ? vxbank::RanSeqRandom_Shuffle : vxbank::RanSeqRandom_Standard;
  } else {
    c.randomMode = random.get<std::uint8_t>();
  }
  c.avoidRepeat = o.value("avoidRepeat", (std::uint16_t)0);
  c.loopCount = o.value("loop", (std::uint16_t)1);
  c.loopMin = o.value("loopMin", (std::int16_t)0);
  c.loopMax = o.value("loopMax", (std::int16_t)0);
  const json t = o.value("transition", json::object());
  c.transitionMode = TransitionModeOf(t.value("mode", json(0)));
  c.transitionMs = t.value("time", 0.f);
  c.transitionMin = t.value("min", 0.f);
  c.transitionMax = t.value("max", 0.f);
  c.flags = (std::uint8_t)((o.value("resetAtEachPlay", true) ? vxbank::RanSeqFlag_ResetAtEachPlay : 0) |
                           (o.value("restartBackward", false) ? vxbank::RanSeqFlag_RestartBackward : 0) |
                           (o.value("continuous", false) ? vxbank::RanSeqFlag_Continuous : 0) |
                           (o.value("global", true) ? vxbank::RanSeqFlag_Global : 0));
  for (const json& ch : o.value("children", json::array())) c.children.push_back(IdOfJson(ch));
  if (o.contains("playlist")) {
    for (const json& i : o["playlist"]) c.playlist.push_back({IdOfJson(i.at("child")), i.value("weight", vxbank::kDefaultPlaylistWeight)});
  } else {
    for (std::uint32_t ch : c.children) c.playlist.push_back({ch, vxbank::kDefaultPlaylistWeight});
  }
  return vxbank::RanSeqRecordOf(c);
}

// A switch container record.
Bytes SwitchOf(std::uint32_t in_id, const json& o) {
  vxbank::SwitchCntrRecipe c;
  c.id = in_id;
  const std::string type = o.value("groupType", std::string("switch"));
  if (type != "switch" && type != "state") throw std::runtime_error("unknown group type " + type);
  c.groupType = type == "state" ? vxbank::SwitchGroupType_State : vxbank::SwitchGroupType_Switch;
  c.group = IdOfJson(o.value("group", json(0)));
  c.defaultSwitch = IdOfJson(o.value("default", json(0)));
  c.continuous = o.value("continuous", false);
  for (const json& ch : o.value("children", json::array())) c.children.push_back(IdOfJson(ch));
  for (const json& p : o.value("packages", json::array())) {
    vxbank::SwitchPackageRecipe package;
    package.switchID = IdOfJson(p.at("switch"));
    for (const json& n : p.value("nodes", json::array())) package.nodes.push_back(IdOfJson(n));
    c.packages.push_back(package);
  }
  for (const json& p : o.value("childParams", json::array())) {
    vxbank::SwitchChildRecipe child;
    child.node = IdOfJson(p.at("child"));
    child.flags = (std::uint8_t)((p.value("firstOnly", false) ? vxbank::SwitchChildFlag_FirstOnly : 0) |
                                 (p.value("continue", false) ? vxbank::SwitchChildFlag_Continue : 0));
    const std::string mode = p.value("mode", std::string("playToEnd"));
    if (mode != "stop" && mode != "playToEnd") throw std::runtime_error("unknown switch mode " + mode);
    child.mode = mode == "stop" ? vxbank::SwitchChildMode_Stop : vxbank::SwitchChildMode_PlayToEnd;
    child.fadeOutMs = p.value("fadeOut", (std::int32_t)0);
    child.fadeInMs = p.value("fadeIn", (std::int32_t)0);
    c.childParams.push_back(child);
  }
  return vxbank::SwitchCntrRecordOf(c);
}

// The record, cut to its first "cut" bytes when the recipe asks for a broken one.
Bytes MaybeCut(const json& o, const Bytes& in_record) {
  return o.contains("cut") ? vxbank::CutRecord(in_record, o["cut"].get<size_t>()) : in_record;
}

// The engine's system sink (company 0, plug-in 174, type sink): what an audio device opens
// unless it names another sink.
constexpr std::uint32_t kSystemSinkPlugin = 0x00AE0007;

// A property of a bundle: its ID and a float value.
vxbank::PropRecipe FloatProp(std::uint8_t in_id, float in_value) {
  vxbank::PropRecipe p;
  p.id = in_id;
  p.value = in_value;
  return p;
}

void SoundPositioning(const json& p, vxbank::NodeBaseRecipe& io_n);

// The node base of a sound: its output bus and its user aux sends (the send levels are the
// user aux send volume properties 8 to 11, the sends override the parent's).
vxbank::NodeBaseRecipe SoundNodeBase(const json& o) {
  vxbank::NodeBaseRecipe n;
  n.outputBus = IdOfJson(o.value("bus", json(0)));
  const json sends = o.value("sends", json::array());
  if (sends.size() > 4) throw std::runtime_error("a sound has at most four user aux sends");
  if (!sends.empty()) n.aux.flags = 4 | 8;
  for (size_t i = 0; i < sends.size(); ++i) {
    n.aux.userAux[i] = IdOfJson(sends[i].at("bus"));
    if (sends[i].contains("volume")) n.props.push_back(FloatProp((std::uint8_t)(8 + i), sends[i]["volume"].get<float>()));
  }
  if (o.contains("positioning")) SoundPositioning(o["positioning"], n);
  return n;
}

// A bus record: parent, device share set, bus volume (property 4) and effect slots.
vxbank::BusRecipe BusOf(std::uint32_t in_id, const json& o) {
  vxbank::BusRecipe b;
  b.id = in_id;
  b.parent = IdOfJson(o.value("parent", json(0)));
  b.deviceShareSet = IdOfJson(o.value("device", json(0)));
  if (o.contains("volume")) b.props.push_back(FloatProp(4, o["volume"].get<float>()));
  for (const json& e : o.value("effects", json::array())) {
    vxbank::FxSlotRecipe slot;
    slot.slot = e.value("slot", (std::uint8_t)0);
    slot.effectID = IdOfJson(e.at("effect"));
    slot.flags = (std::uint8_t)((e.value("bypass", false) ? 1 : 0) | (e.value("shareSet", true) ? 2 : 0));
    b.fx.slots.push_back(slot);
  }
  return b;
}

// An effect definition (share set, custom effect, or the first part of an audio device).
vxbank::FxRecordRecipe EffectOf(std::uint32_t in_id, const json& o) {
  vxbank::FxRecordRecipe e;
  e.id = in_id;
  e.pluginID = IdOfJson(o.value("plugin", json(0)));
  e.block = FromHex(o.value("params", ""));
  // A built-in effect named with its fields: {"builtin": "gain", "fields": {"fullbandGain": -6}}.
  if (o.contains("builtin")) {
    if (o.contains("plugin") || o.contains("params"))
      throw std::runtime_error("a built-in effect takes its plug-in and block from \"builtin\" and \"fields\"");
    const std::string name = o["builtin"].get<std::string>();
    e.pluginID = vxbank::BuiltInEffectPluginID(name);
    const json fields = o.value("fields", json::object());
    AllKeysRead(fields);  // the effect's own fields: BuiltInEffectBlock refuses one it does not have
    e.block = vxbank::BuiltInEffectBlock(name, fields.get<std::map<std::string, double>>());
  }
  return e;
}

// Graph points given as [x, y] or [x, y, interpolation] (linear by default).
std::vector<vxbank::GraphPoint> GraphPoints(const json& in_points) {
  std::vector<vxbank::GraphPoint> out;
  for (const json& p : in_points)
    out.push_back({p.at(0).get<float>(), p.at(1).get<float>(), p.size() > 2 ? p.at(2).get<std::int32_t>() : 4});
  return out;
}

// The automation of a positioning record: mode, looping (flags2 bit 6), transition, vertices and
// play lists.
void SoundPath(const json& in_path, vxbank::PositioningRecipe& io_pos) {
  if (in_path.value("continuous", false) && in_path.value("stepNewSound", false))
    throw std::runtime_error("a path is continuous or takes a new path for every sound, not both");
  io_pos.pathMode = (std::uint8_t)((in_path.value("random", false) ? 1 : 0) | (in_path.value("continuous", false) ? 2 : 0) |
                                   (in_path.value("stepNewSound", false) ? 4 : 0));
  if (in_path.value("loop", false)) io_pos.flags2 |= 0x40;
  io_pos.transitionTime = in_path.value("transition", 0);
  for (const json& v : in_path.value("vertices", json::array())) {
    if (!v.is_array() || v.size() != 4) throw std::runtime_error("a path vertex is [x, y, z, ms]");
    io_pos.vertices.push_back({v.at(0).get<float>(), v.at(1).get<float>(), v.at(2).get<float>(), v.at(3).get<std::int32_t>()});
  }
  if (!in_path.contains("lists") && !io_pos.vertices.empty())
    io_pos.items.push_back({0, (std::uint32_t)io_pos.vertices.size()});
  for (const json& l : in_path.value("lists", json::array())) {
    vxbank::PlayListItemRecipe item;
    item.offset = l.value("first", 0u);
    item.count = l.value("count", 0u);
    const json r = l.value("range", json::array({0, 0, 0}));
    if (!r.is_array() || r.size() != 3) throw std::runtime_error("a play list's range is [x, y, z]");
    item.rangeX = r.at(0).get<float>();
    item.rangeY = r.at(1).get<float>();
    item.rangeZ = r.at(2).get<float>();
    io_pos.items.push_back(item);
  }
  io_pos.claimedVertices = in_path.value("claimedVertices", -1);
  io_pos.claimedItems = in_path.value("claimedLists", -1);
}

// The sound's positioning record and its attenuation property (85).
void SoundPositioning(const json& p, vxbank::NodeBaseRecipe& io_n) {
  const bool bRelative = p.value("listenerRelative", true);
  const std::uint8_t type = p.value("type", (std::uint8_t)0);
  if (type > 2) throw std::runtime_error("a 3D position type is 0, 1 or 2");
  io_n.positioning.flags = (std::uint8_t)(1 | (bRelative ? 2 : 0) | ((p.value("panning", 0) & 3) << 2) | (type << 5));
  const std::uint32_t attenuation = IdOfJson(p.value("attenuation", json(0)));
  const std::uint8_t spat = p.value("spatialization", (std::uint8_t)0);
  if (spat > 2) throw std::runtime_error("a spatialization mode is 0, 1 or 2");
  io_n.positioning.flags2 = (std::uint8_t)(spat | (p.value("attenuationEnabled", attenuation != 0) ? 0x08 : 0) |
                                           (p.value("holdEmitter", false) ? 0x10 : 0) |
                                           (p.value("holdListener", false) ? 0x20 : 0) |
                                           (p.value("diffraction", false) ? 0x80 : 0));
  if (type == 1 || type == 2) SoundPath(p.value("path", json::object()), io_n.positioning);
  if (attenuation) {
    vxbank::PropRecipe prop;
    prop.id = 85;
    prop.isInt = true;
    prop.intValue = (std::int32_t)attenuation;
    io_n.props.push_back(prop);
  }
}

// The slot names of an attenuation recipe, in slot order.
const char* const kAttenuationSlotNames[vxbank::kNumAttenuationSlots] = {
    "dry",          "gameAux",         "userAux",         "lpf",           "hpf",
    "spread",       "focus",           "obstruction",     "obstructionLpf", "obstructionHpf",
    "occlusion",    "occlusionLpf",    "occlusionHpf",    "diffraction",   "diffractionLpf",
    "diffractionHpf", "transmission",  "transmissionLpf", "transmissionHpf"};

// One RTPC curve: {"parameter": name or ID, "type": 0, "accum": 0, "param": n, "curve": ID,
// "scaling": 0, "points": [[from, to, shape], ...]}.
vxbank::RtpcCurveRecipe RtpcCurveOf(const json& r) {
  vxbank::RtpcCurveRecipe curve;
  curve.syncID = IdOfJson(r.at("parameter"));
  curve.syncType = r.value("type", (std::uint8_t)0);
  curve.accum = r.value("accum", (std::uint8_t)0);
  curve.paramID = r.at("param").get<std::uint32_t>();
  curve.curveID = IdOfJson(r.value("curve", json(0)));
  curve.scaling = r.value("scaling", (std::uint8_t)0);
  curve.points = GraphPoints(r.value("points", json::array()));
  return curve;
}

// A blend container record.
Bytes BlendOf(std::uint32_t in_id, const json& o) {
  vxbank::BlendRecipe b;
  b.id = in_id;
  b.continuous = o.value("continuous", false);
  for (const json& ch : o.value("children", json::array())) b.children.push_back(IdOfJson(ch));
  for (const json& l : o.value("layers", json::array())) {
    vxbank::BlendLayerRecipe layer;
    layer.id = IdOfJson(l.at("id"));
    layer.syncID = IdOfJson(l.value("crossfade", json(0)));
    layer.syncType = l.value("type", (std::uint8_t)0);
    for (const json& r : l.value("rtpc", json::array())) layer.curves.push_back(RtpcCurveOf(r));
    for (const json& a : l.value("associations", json::array()))
      layer.assocs.push_back({IdOfJson(a.at("child")), GraphPoints(a.value("points", json::array())), -1});
    b.layers.push_back(layer);
  }
  return vxbank::BlendRecordOf(b);
}

vxbank::AttenuationRecipe AttenuationOf(std::uint32_t in_id, const json& o) {
  vxbank::AttenuationRecipe a;
  a.id = in_id;
  a.heightSpread = o.value("heightSpread", false);
  if (o.contains("cone")) {
    const json& c = o["cone"];
    a.coneEnabled = true;
    a.insideAngle = c.value("inside", 0.f);
    a.outsideAngle = c.value("outside", 0.f);
    a.outsideVolume = c.value("volume", 0.f);
    a.coneLPF = c.value("lpf", 0.f);
    a.coneHPF = c.value("hpf", 0.f);
  }
  const json slots = o.value("slots", json::object());
  AllKeysRead(slots);  // the slots by name, each checked below
  if (slots.is_array()) {
    if (slots.size() > vxbank::kNumAttenuationSlots) throw std::runtime_error("an attenuation has 19 curve slots");
    for (size_t i = 0; i < slots.size(); ++i) a.slots[i] = slots[i].get<std::uint8_t>();
  } else {
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      size_t i = 0;
      while (i < vxbank::kNumAttenuationSlots && it.key() != kAttenuationSlotNames[i]) ++i;
      if (i == vxbank::kNumAttenuationSlots) throw std::runtime_error("unknown attenuation slot " + it.key());
      a.slots[i] = it.value().get<std::uint8_t>();
    }
  }
  for (const json& c : o.value("curves", json::array()))
    a.curves.push_back({c.value("scaling", (std::uint8_t)0), GraphPoints(c.value("points", json::array()))});
  for (const json& r : o.value("rtpc", json::array())) a.rtpcCurves.push_back(RtpcCurveOf(r));
  a.claimedCurves = o.value("claimedCurves", -1);
  return a;
}

vxbank::ModulatorRecipe ModulatorOf(std::uint32_t in_id, const json& o) {
  vxbank::ModulatorRecipe m;
  m.id = in_id;
  auto propID = [](const std::string& in_key) {
    const unsigned long v = std::stoul(in_key);
    if (v >= VxModulatorPropID_NUM) throw std::runtime_error("unknown modulator property " + in_key);
    return (std::uint8_t)v;
  };
  const json props = o.value("props", json::object());
  AllKeysRead(props);  // property IDs, each checked by propID
  for (auto it = props.begin(); it != props.end(); ++it) {
    const std::uint8_t id = propID(it.key());
    if (g_VxModulatorPropIsInt[id])
      m.props.push_back(vxbank::PropRecipe{id, 0, true, it.value().get<std::int32_t>()});
    else
      m.props.push_back(vxbank::PropRecipe{id, it.value().get<float>(), false, 0});
  }
  const json ranges = o.value("ranges", json::object());
  AllKeysRead(ranges);
  for (auto it = ranges.begin(); it != ranges.end(); ++it) {
    const std::uint8_t id = propID(it.key());
    const json& r = it.value();
    if (!r.is_array() || r.size() != 2) throw std::runtime_error("a modulator range is [min, max]");
    if (g_VxModulatorPropIsInt[id])
      m.ranges.push_back(vxbank::RangeRecipe{id, 0, 0, true, r[0].get<std::int32_t>(), r[1].get<std::int32_t>()});
    else
      m.ranges.push_back(vxbank::RangeRecipe{id, r[0].get<float>(), r[1].get<float>(), false, 0, 0});
  }
  for (const json& r : o.value("rtpc", json::array())) m.curves.push_back(RtpcCurveOf(r));
  m.claimedProps = o.value("claimedProps", -1);
  m.claimedRanges = o.value("claimedRanges", -1);
  m.claimedCurves = o.value("claimedCurves", -1);
  return m;
}

std::uint8_t ModulatorRecordType(const json& o) {
  const std::string t = o.value("type", std::string("lfo"));
  if (t == "lfo") return vxbank::Hirc_LFOModulator;
  if (t == "envelope") return vxbank::Hirc_EnvelopeModulator;
  if (t == "time") return vxbank::Hirc_TimeModulator;
  throw std::runtime_error("unknown modulator type " + t);
}

std::vector<vxbank::EnvCurve> EnvCurves(const json& in_curves) {
  if (in_curves.size() > vxbank::kNumEnvCurves) throw std::runtime_error("at most six environment curves");
  std::vector<vxbank::EnvCurve> out;
  for (const json& c : in_curves) {
    vxbank::EnvCurve curve;
    curve.enabled = c.value("enabled", (std::uint8_t)1);
    curve.scaling = c.value("scaling", (std::uint8_t)0);
    for (const vxbank::GraphPoint& p : GraphPoints(c.value("points", json::array())))
      curve.points.push_back({p.from, p.to, (std::uint32_t)p.interp});
    out.push_back(curve);
  }
  return out;
}

vxbank::TreeNodeRecipe TreeNodeOf(const json& t) {
  vxbank::TreeNodeRecipe n;
  n.key = IdOfJson(t.value("key", json(0)));
  n.audioNode = IdOfJson(t.value("node", json(0)));
  n.weight = t.value("weight", (std::uint16_t)50);
  n.probability = t.value("probability", (std::uint16_t)100);
  for (const json& c : t.value("children", json::array())) n.children.push_back(TreeNodeOf(c));
  return n;
}

// A property value as its stored word: an integer as is, a float by its bits.
std::uint32_t PropWord(const json& v) {
  if (v.is_number_float()) {
    const float f = v.get<float>();
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  return (std::uint32_t)v.get<std::int64_t>();
}

vxbank::DialogueEventRecipe DialogueOf(std::uint32_t in_id, const json& o) {
  vxbank::DialogueEventRecipe d;
  d.id = in_id;
  d.probability = o.value("probability", (std::uint8_t)100);
  const json mode = o.value("mode", json("bestmatch"));
  d.mode = mode.is_string() ? (mode.get<std::string>() == "weighted" ? 1 : 0) : mode.get<std::uint8_t>();
  for (const json& a : o.value("arguments", json::array())) {
    d.argumentGroups.push_back(IdOfJson(a.at("group")));
    d.argumentTypes.push_back(a.value("type", std::string("switch")) == "state" ? 1 : 0);
  }
  d.tree = TreeNodeOf(o.value("tree", json::object()));
  for (const json& p : o.value("props", json::array())) d.props.push_back({p.at("id").get<std::uint8_t>(), PropWord(p.at("value"))});
  for (const json& p : o.value("ranged", json::array()))
    d.rangedProps.push_back({p.at("id").get<std::uint8_t>(), PropWord(p.at("min")), PropWord(p.at("max"))});
  d.claimedArguments = o.value("claimedArguments", (std::int64_t)-1);
  d.claimedTreeSize = o.value("claimedTreeSize", (std::int64_t)-1);
  d.claimedProps = o.value("claimedProps", -1);
  d.claimedRangedProps = o.value("claimedRanged", -1);
  return d;
}

vxbank::SourceRecord MediaSourceOf(const json& o) {
  vxbank::SourceRecord s;
  s.sourceID = IdOfJson(o.value("media", json(0)));
  s.streamType = o.value("stream", 0);
  const auto codec = g_mediaPlugins.find(s.sourceID);
  s.pluginID = o.value("plugin", codec != g_mediaPlugins.end() ? codec->second : kPcmPlugin);
  const auto known = g_mediaSizes.find(s.sourceID);
  s.inMemorySize = o.value("size", known != g_mediaSizes.end() ? known->second : 0u);
  return s;
}

// The music node block's settings of a recipe object (its node base, music flags, meter and
// stingers) over the node already made.
void MusicNodeOf(vxbank::MusicNodeRecipe& io_node, const json& o) {
  io_node.node = SoundNodeBase(o);
  io_node.musicFlags = o.value("musicFlags", (std::uint8_t)0);
  io_node.meterFlag = o.value("meterFlag", (std::uint8_t)1);
  if (o.contains("meter")) {
    const json& m = o["meter"];
    io_node.meter.tempo = m.value("tempo", io_node.meter.tempo);
    io_node.meter.beatsPerBar = m.value("beatsPerBar", io_node.meter.beatsPerBar);
    io_node.meter.beatValue = m.value("beatValue", io_node.meter.beatValue);
    io_node.meter.gridPeriodMs = m.value("gridMs", io_node.meter.gridPeriodMs);
    io_node.meter.gridOffsetMs = m.value("gridOffsetMs", io_node.meter.gridOffsetMs);
  }
  for (const json& st : o.value("stingers", json::array())) {
    vxbank::StingerRecipe sp;
    sp.trigger = IdOfJson(st.value("trigger", json(0)));
    sp.segment = IdOfJson(st.value("segment", json(0)));
    sp.syncPlayAt = st.value("syncPlayAt", 0u);
    sp.cueFilter = IdOfJson(st.value("cueFilter", json(0)));
    sp.dontRepeatMs = st.value("dontRepeatMs", 0);
    sp.segmentLookAhead = st.value("lookAhead", 0u);
    io_node.stingers.push_back(sp);
  }
}

Bytes MusicSegmentOf(std::uint32_t in_id, const json& o) {
  std::vector<std::uint32_t> children;
  for (const json& c : o.value("children", json::array())) children.push_back(IdOfJson(c));
  vxbank::SegmentRecipe seg = vxbank::SegmentOf(in_id, children, o.value("bars", 4u), o.value("tempo", 120.0f),
                                              o.value("preEntryMs", 0.0), o.value("postExitMs", 0.0));
  MusicNodeOf(seg.node, o);
  if (o.contains("durationMs")) seg.durationMs = o["durationMs"].get<double>();
  if (o.contains("cues")) {
    seg.cues.clear();
    for (const json& c : o["cues"]) {
      vxbank::CueRecipe cue;
      cue.id = IdOfJson(c.value("id", json(0)));
      cue.positionMs = c.value("positionMs", 0.0);
      cue.name = c.value("name", std::string());
      seg.cues.push_back(cue);
    }
  }
  return vxbank::MusicSegmentRecord(seg);
}

vxbank::MusicFadeRecipe MusicFadeOf(const json& f) {
  vxbank::MusicFadeRecipe out;
  out.timeMs = f.value("timeMs", 0);
  out.curve = f.value("curve", 4u);
  out.offsetMs = f.value("offsetMs", 0);
  return out;
}

// A node list of a rule: "any" (or absent) is every node.
std::vector<std::uint32_t> RuleIDsOf(const json& v) {
  if (v.is_null() || (v.is_string() && v.get<std::string>() == "any")) return {0xFFFFFFFFu};
  std::vector<std::uint32_t> ids;
  for (const json& id : v) ids.push_back(IdOfJson(id));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<vxbank::TransitionRuleRecipe> TransitionRulesOf(const json& o) {
  std::vector<vxbank::TransitionRuleRecipe> rules;
  for (const json& r : o.value("rules", json::array({json::object()}))) {
    vxbank::TransitionRuleRecipe t;
    t.sources = RuleIDsOf(r.value("from", json()));
    t.destinations = RuleIDsOf(r.value("to", json()));
    t.srcFade = MusicFadeOf(r.value("srcFade", json::object()));
    t.syncType = r.value("sync", 0u);
    t.srcCueFilter = IdOfJson(r.value("srcCueFilter", json(0)));
    t.playPostExit = r.value("playPostExit", (std::uint8_t)0);
    t.destFade = MusicFadeOf(r.value("destFade", json::object()));
    t.destCueFilter = IdOfJson(r.value("destCueFilter", json(0)));
    t.jumpToID = r.value("jumpTo", 0u);
    t.jumpToType = r.value("jumpToType", (std::uint16_t)0);
    t.entryType = r.value("entryType", (std::uint16_t)0);
    t.playPreEntry = r.value("playPreEntry", (std::uint8_t)0);
    t.matchSourceCueName = r.value("matchSourceCueName", (std::uint8_t)0);
    if (r.contains("transition")) {
      const json& x = r["transition"];
      t.hasObject = true;
      t.object.segment = IdOfJson(x.value("segment", json(0)));
      t.object.fadeIn = MusicFadeOf(x.value("fadeIn", json::object()));
      t.object.fadeOut = MusicFadeOf(x.value("fadeOut", json::object()));
      t.object.playPreEntry = x.value("playPreEntry", (std::uint8_t)0);
      t.object.playPostExit = x.value("playPostExit", (std::uint8_t)0);
    }
    rules.push_back(t);
  }
  return rules;
}

Bytes MusicSwitchOf(std::uint32_t in_id, const json& o) {
  vxbank::MusicSwitchRecipe s;
  s.node.id = in_id;
  for (const json& c : o.value("children", json::array())) s.node.children.push_back(IdOfJson(c));
  MusicNodeOf(s.node, o);
  s.rules = TransitionRulesOf(o);
  s.claimedRules = o.value("claimedRules", -1);
  s.continuePlayback = o.value("continuePlayback", (std::uint8_t)1);
  for (const json& a : o.value("arguments", json::array())) {
    s.argumentGroups.push_back(IdOfJson(a.at("group")));
    s.argumentTypes.push_back(a.value("type", std::string("switch")) == "state" ? 1 : 0);
  }
  const json mode = o.value("mode", json("bestmatch"));
  s.mode = mode.is_string() ? (mode.get<std::string>() == "weighted" ? 1 : 0) : mode.get<std::uint8_t>();
  s.tree = TreeNodeOf(o.value("tree", json::object()));
  s.claimedArguments = o.value("claimedArguments", (std::int64_t)-1);
  s.claimedTreeSize = o.value("claimedTreeSize", (std::int64_t)-1);
  return vxbank::MusicSwitchRecord(s);
}

// A playlist item and its subtree, in pre-order.
void PlaylistItemsOf(const json& it, std::vector<vxbank::MusicPlaylistItemRecipe>& io_items) {
  vxbank::MusicPlaylistItemRecipe p;
  p.segment = IdOfJson(it.value("segment", json(0)));
  p.itemID = it.value("id", 0u);
  const json children = it.value("items", json::array());
  p.children = it.value("claimedChildren", (std::uint32_t)children.size());
  const json type = it.value("type", json(0));
  if (type.is_string()) {
    const std::string t = type.get<std::string>();
    p.type = t == "step" ? 1 : t == "random" ? 2 : t == "steprandom" ? 3 : 0;
  } else {
    p.type = type.get<std::uint32_t>();
  }
  p.loop = it.value("loop", (std::int16_t)1);
  p.loopMin = it.value("loopMin", (std::int16_t)0);
  p.loopMax = it.value("loopMax", (std::int16_t)0);
  p.weight = it.value("weight", 50000u);
  p.avoidRepeat = it.value("avoidRepeat", (std::uint16_t)0);
  p.usesWeight = p.weight != 50000u;
  p.shuffle = it.value("shuffle", true) ? 1 : 0;
  io_items.push_back(p);
  for (const json& c : children) PlaylistItemsOf(c, io_items);
}

Bytes MusicPlaylistOf(std::uint32_t in_id, const json& o) {
  vxbank::MusicPlaylistRecipe s;
  s.node.id = in_id;
  for (const json& c : o.value("children", json::array())) s.node.children.push_back(IdOfJson(c));
  MusicNodeOf(s.node, o);
  s.rules = TransitionRulesOf(o);
  s.claimedRules = o.value("claimedRules", -1);
  if (o.contains("playlist")) PlaylistItemsOf(o["playlist"], s.items);
  s.claimedItems = o.value("claimedItems", -1);
  return vxbank::MusicPlaylistRecord(s);
}

Bytes MusicTrackOf(std::uint32_t in_id, const json& o) {
  vxbank::TrackRecipe t;
  t.id = in_id;
  t.midiFlags = o.value("midiFlags", (std::uint8_t)0);
  for (const json& src : o.value("sources", json::array())) t.sources.push_back(MediaSourceOf(src));
  for (const json& c : o.value("clips", json::array())) {
    vxbank::ClipRecipe clip;
    clip.subTrack = c.value("subTrack", 0u);
    clip.sourceID = IdOfJson(c.value("source", json(0)));
    clip.eventID = IdOfJson(c.value("event", json(0)));
    clip.playAtMs = c.value("playAtMs", 0.0);
    clip.beginTrimMs = c.value("beginTrimMs", 0.0);
    clip.endTrimMs = c.value("endTrimMs", 0.0);
    clip.srcDurationMs = c.value("srcDurationMs", 0.0);
    t.clips.push_back(clip);
  }
  t.subTracks = o.value("subTracks", 1u);
  for (const json& a : o.value("automations", json::array())) {
    vxbank::ClipAutomation automation;
    automation.clip = a.value("clip", 0u);
    automation.type = a.value("type", 0u);
    for (const json& pt : a.value("points", json::array()))
      automation.points.push_back({pt.at(0).get<float>(), pt.at(1).get<float>(), pt.size() > 2 ? pt.at(2).get<std::uint32_t>() : 4u});
    t.automations.push_back(automation);
  }
  t.node = SoundNodeBase(o);
  t.node.parent = IdOfJson(o.value("parent", json(0)));
  t.trackType = o.value("trackType", (std::uint8_t)0);
  t.lookAheadMs = o.value("lookAheadMs", 0);
  return vxbank::MusicTrackRecord(t);
}

// The kinds of a bank's objects, each with how it is written into the bank.
struct ObjectKind {
  const char* kind;
  void (*add)(vxbank::BankWriter& w, std::uint32_t id, const json& o);
};
const ObjectKind kObjectKinds[] = {
    {"sound",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) {
       w.Record(vxbank::Hirc_Sound, MaybeCut(o, vxbank::SoundRecord(id, MediaSourceOf(o), vxbank::NodeBase(SoundNodeBase(o)))));
     }},
    {"musicsegment",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_MusicSegment, MaybeCut(o, MusicSegmentOf(id, o))); }},
    {"musictrack",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_MusicTrack, MaybeCut(o, MusicTrackOf(id, o))); }},
    {"musicswitch",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_MusicSwitch, MaybeCut(o, MusicSwitchOf(id, o))); }},
    {"musicplaylist",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) {
       w.Record(vxbank::Hirc_MusicPlaylist, MaybeCut(o, MusicPlaylistOf(id, o)));
     }},
    {"action", [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_Action, MaybeCut(o, ActionOf(id, o))); }},
    {"event",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) {
       std::vector<std::uint32_t> actions;
       for (const json& a : o.value("actions", json::array())) actions.push_back(IdOfJson(a));
       w.Record(vxbank::Hirc_Event, vxbank::EventRecord(id, actions));
     }},
    {"bus", [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_Bus, vxbank::Bus(BusOf(id, o))); }},
    {"auxbus", [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_AuxBus, vxbank::Bus(BusOf(id, o))); }},
    {"audiodevice",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) {
       vxbank::FxRecordRecipe d = EffectOf(id, o);
       d.pluginID = o.contains("plugin") ? IdOfJson(o["plugin"]) : kSystemSinkPlugin;
       w.Record(vxbank::Hirc_AudioDevice, vxbank::AudioDeviceRecord(d, vxbank::FxSlotListRecipe()));
     }},
    {"effect",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) {
       w.Record(o.value("custom", false) ? vxbank::Hirc_FxCustom : vxbank::Hirc_FxShareSet, vxbank::FxRecord(EffectOf(id, o)));
     }},
    {"ranseq", [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_RanSeqCntr, MaybeCut(o, RanSeqOf(id, o))); }},
    {"switch", [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_SwitchCntr, MaybeCut(o, SwitchOf(id, o))); }},
    {"modulator",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) {
       w.Record(ModulatorRecordType(o), MaybeCut(o, vxbank::ModulatorRecord(ModulatorOf(id, o))));
     }},
    {"attenuation",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) {
       w.Record(vxbank::Hirc_Attenuation, MaybeCut(o, vxbank::AttenuationRecord(AttenuationOf(id, o))));
     }},
    {"blend", [](vxbank::BankWriter& w, std::uint32_t id, const json& o) { w.Record(vxbank::Hirc_LayerCntr, MaybeCut(o, BlendOf(id, o))); }},
    {"dialogue",
     [](vxbank::BankWriter& w, std::uint32_t id, const json& o) {
       w.Record(vxbank::Hirc_DialogueEvent, MaybeCut(o, vxbank::DialogueEventRecord(DialogueOf(id, o))));
     }},
    {"raw",
     [](vxbank::BankWriter& w, std::uint32_t, const json& o) {
       w.Record(o.at("type").get<std::uint8_t>(), FromHex(o.at("hex").get<std::string>()));
     }},
};

void AddObject(vxbank::BankWriter& w, const json& o, size_t in_index) {
  const std::string kind = o.at("kind").get<std::string>();
  for (const ObjectKind& k : kObjectKinds) {
    if (kind != k.kind) continue;
    vxbank::RecipePlace place(EntryLabel("objects", o, in_index));
    k.add(w, ObjectId(o), o);
    return;
  }
  std::string kinds;
  for (const ObjectKind& k : kObjectKinds) kinds += (kinds.empty() ? "'" : ", '") + std::string(k.kind) + "'";
  throw vxbank::RecipeError("objects[" + std::to_string(in_index) + "]: unknown object kind '" + kind + "'; the kinds are " + kinds);
}

vxbank::GlobalSettings Settings(const json& s) {
  vxbank::GlobalSettings g;
  g.filterBehavior = s.value("filterBehavior", 0);
  g.volumeThresholdDb = s.value("volumeThreshold", -80.0f);
  g.maxVoices = s.value("maxVoices", 256);
  g.maxDangerousVirtVoices = s.value("maxDangerousVirtVoices", 1000);
  for (const json& sg : s.value("stateGroups", json::array())) {
    vxbank::StateGroup group{IdOfJson(sg.at("group")), sg.value("defaultTransition", 0u), {}};
    for (const json& t : sg.value("transitions", json::array()))
      group.transitions.push_back({IdOfJson(t.at("from")), IdOfJson(t.at("to")), t.value("time", 0u)});
    g.stateGroups.push_back(group);
  }
  for (const json& sw : s.value("switchGroups", json::array())) {
    vxbank::SwitchGroup group{IdOfJson(sw.at("group")), IdOfJson(sw.at("parameter")), sw.value("parameterType", (std::uint8_t)0), {}};
    for (const json& p : sw.value("points", json::array()))
      group.points.push_back({p.at("from").get<float>(), IdOfJson(p.at("switch")), p.value("interpolation", 4u)});
    g.switchGroups.push_back(group);
  }
  for (const json& p : s.value("gameParameters", json::array()))
    g.gameParameters.push_back({IdOfJson(p.at("id")), p.value("default", 0.f), p.value("rampType", 0u), p.value("rampUp", 0.f),
                                p.value("rampDown", 0.f), p.value("builtIn", (std::uint8_t)0)});
  for (const json& t : s.value("textures", json::array())) {
    vxbank::AcousticTexture tex{IdOfJson(t.at("id")), {}};
    const json v = t.value("values", json::array());
    for (size_t i = 0; i < 6 && i < v.size(); ++i) tex.values[i] = v[i].get<float>();
    g.textures.push_back(tex);
  }
  return g;
}

Bytes BuildBank(const json& b) {
  const std::string name = b.at("name").get<std::string>();
  vxbank::RecipePlace place(EntryLabel("banks", b, 0));
  vxbank::BankWriter w(b.contains("id") ? IdOfJson(b["id"]) : vxbank::IdOf(name), b.value("version", 150u));
  w.Alignment(b.value("alignment", (std::uint16_t)16)).BankType(b.value("type", 0u)).Language(b.value("language", 0u));
  g_mediaSizes.clear();
  const json media = b.value("media", json::array());
  for (size_t i = 0; i < media.size(); ++i) {
    const json& m = media[i];
    vxbank::RecipePlace mediaPlace(EntryLabel("media", m, i));
    NoteMediaCodec(m);
    const Bytes data = MediaData(m);
    g_mediaSizes[IdOfJson(m.at("id"))] = (std::uint32_t)data.size();
    w.Media(IdOfJson(m.at("id")), data);
  }
  const json objects = b.value("objects", json::array());
  for (size_t i = 0; i < objects.size(); ++i) AddObject(w, objects[i], i);
  if (b.value("names", false)) w.BankName(b.contains("id") ? IdOfJson(b["id"]) : vxbank::IdOf(name), name);
  if (b.contains("settings")) w.Settings(Settings(b["settings"]));
  if (b.contains("environments")) w.Environments(EnvCurves(b["environments"]));
  if (b.contains("platform")) w.Platform(b["platform"].get<std::string>());
  for (const json& p : b.value("plugins", json::array())) w.Plugin(IdOfJson(p.at("id")), p.at("library").get<std::string>());
  for (const json& c : b.value("chunks", json::array())) w.RawChunk(c.at("tag").get<std::string>(), FromHex(c.value("hex", "")));
  Bytes out = w.Build();
  if (b.contains("broken")) {
    const json& x = b["broken"];
    if (x.contains("order")) out = vxbank::Reorder(out, x["order"].get<std::vector<std::string>>());
    if (x.contains("drop")) out = vxbank::Without(out, x["drop"].get<std::string>());
    if (x.contains("chunkSize"))
      out = vxbank::WithChunkSize(out, x["chunkSize"].at("tag").get<std::string>(), x["chunkSize"].at("size").get<std::uint32_t>());
    if (x.contains("u32"))
      out = vxbank::WithBodyU32(out, x["u32"].at("tag").get<std::string>(), x["u32"].at("offset").get<size_t>(),
                                x["u32"].at("value").get<std::uint32_t>());
    if (x.contains("cut")) out = vxbank::Cut(out, x["cut"].get<size_t>());
  }
  return out;
}

// A reference as the recipe gives it: 'Name' or the number.
std::string RefText(const json& j) {
  if (j.is_string()) return "'" + j.get<std::string>() + "'";
  return "ID " + std::to_string(IdOfJson(j));
}

// Whether an action of this type acts on its target ID (an audio node, a bus or an event) rather
// than on a group, a game parameter or nothing.
bool ActionTargetsAnObject(std::uint16_t in_type) {
  const std::uint8_t kind = (std::uint8_t)(in_type >> 8);
  return (kind >= 0x01 && kind <= 0x0F) || kind == 0x1A || (kind >= 0x1E && kind <= 0x22) || (kind >= 0x30 && kind <= 0x37);
}

// Names, one line each on standard error, every reference of the recipe that nothing in it
// defines: an event's action, an action's target, a sound's or music track's media. The build
// goes on: the bank may be meant for objects another recipe's banks hold.
void ReportUnresolved(const json& recipe) {
  std::map<std::uint32_t, std::string> kinds;  // every object's ID and kind, over all banks
  std::map<std::uint32_t, bool> looseMedia;
  for (const json& m : recipe.value("media", json::array()))
    if (m.contains("id")) looseMedia[IdOfJson(m["id"])] = true;
  for (const json& b : recipe.value("banks", json::array()))
    for (const json& o : b.value("objects", json::array())) kinds[ObjectId(o)] = o.value("kind", std::string());
  for (const json& b : recipe.value("banks", json::array())) {
    const std::string bank = "bank '" + b.value("name", std::string()) + "': ";
    std::map<std::uint32_t, bool> media = looseMedia;
    for (const json& m : b.value("media", json::array()))
      if (m.contains("id")) media[IdOfJson(m["id"])] = true;
    auto checkMedia = [&](const std::string& in_what, const json& in_source) {
      if (!in_source.contains("media")) return;
      const json& id = in_source["media"];
      if (IdOfJson(id) != 0 && !media.count(IdOfJson(id)))
        std::cerr << "vxbank: " << bank << in_what << " plays media " << RefText(id)
                  << ", which neither the bank's media nor the recipe's loose media declare\n";
    };
    for (const json& o : b.value("objects", json::array())) {
      const std::string kind = o.value("kind", std::string());
      const std::string what = kind + " " + (o.contains("name") ? RefText(o["name"]) : RefText(o.value("id", json(0))));
      if (kind == "event") {
        for (const json& a : o.value("actions", json::array())) {
          const auto it = kinds.find(IdOfJson(a));
          if (it == kinds.end())
            std::cerr << "vxbank: " << bank << what << " names action " << RefText(a) << ", which the recipe does not define\n";
          else if (it->second != "action")
            std::cerr << "vxbank: " << bank << what << " names action " << RefText(a) << ", which is a " << it->second
                      << ", not an action\n";
        }
      } else if (kind == "action" && o.contains("target") && o.contains("action")) {
        const json& target = o["target"];
        if (IdOfJson(target) != 0 && ActionTargetsAnObject(ActionType(o["action"], json())) && !kinds.count(IdOfJson(target)))
          std::cerr << "vxbank: " << bank << what << " targets " << RefText(target) << ", which the recipe does not define\n";
      } else if (kind == "sound") {
        checkMedia(what, o);
      } else if (kind == "musictrack") {
        for (const json& src : o.value("sources", json::array())) checkMedia(what, src);
      }
    }
  }
}

// The recipe's names, for the generated ID script: every name the recipe gives as text (a name
// given only as a number has no name to list), each once, in the order first met, with the ID the
// banks hold for it.
class IdCollector {
 public:
  vxbank::IdLists lists;

  void Recipe(const json& recipe) {
    for (const json& b : recipe.value("banks", json::array())) {
      if (b.contains("name") && b["name"].is_string())
        Add(lists.banks, b["name"].get<std::string>(), b.contains("id") ? IdOfJson(b["id"]) : vxbank::IdOf(b["name"].get<std::string>()));
      const json s = b.value("settings", json::object());
      for (const json& sg : s.value("stateGroups", json::array())) {
        vxbank::IdGroup* g = Group(lists.states, sg.value("group", json(0)));
        for (const json& v : sg.value("states", json::array())) Value(g, v);
        for (const json& t : sg.value("transitions", json::array())) {
          Value(g, t.value("from", json(0)));
          Value(g, t.value("to", json(0)));
        }
      }
      for (const json& sw : s.value("switchGroups", json::array())) {
        vxbank::IdGroup* g = Group(lists.switches, sw.value("group", json(0)));
        for (const json& v : sw.value("switches", json::array())) Value(g, v);
        for (const json& p : sw.value("points", json::array())) Value(g, p.value("switch", json(0)));
        Named(lists.gameParameters, sw.value("parameter", json(0)));
      }
      for (const json& p : s.value("gameParameters", json::array())) Named(lists.gameParameters, p.value("id", json(0)));
      for (const json& o : b.value("objects", json::array())) Object(o);
    }
  }

 private:
  static void Add(std::vector<vxbank::IdName>& io_list, const std::string& in_name, std::uint32_t in_id) {
    for (const vxbank::IdName& i : io_list)
      if (i.name == in_name) return;
    io_list.push_back({in_name, in_id});
  }
  // A reference by name (a number names nothing).
  static void Named(std::vector<vxbank::IdName>& io_list, const json& in_ref) {
    if (in_ref.is_string()) Add(io_list, in_ref.get<std::string>(), IdOfJson(in_ref));
  }
  static vxbank::IdGroup* Group(std::vector<vxbank::IdGroup>& io_groups, const json& in_ref) {
    if (!in_ref.is_string()) return nullptr;
    const std::string name = in_ref.get<std::string>();
    for (vxbank::IdGroup& g : io_groups)
      if (g.name == name) return &g;
    io_groups.push_back({name, IdOfJson(in_ref), {}});
    return &io_groups.back();
  }
  static void Value(vxbank::IdGroup* io_group, const json& in_ref) {
    if (io_group) Named(io_group->values, in_ref);
  }
  // Every game parameter an RTPC curve list names.
  void Rtpcs(const json& in_rtpcs) {
    for (const json& r : in_rtpcs) Named(lists.gameParameters, r.value("parameter", json(0)));
  }
  void Object(const json& o) {
    const std::string kind = o.value("kind", std::string());
    const json name = o.value("name", json(0));
    // An object with its own "id" has that ID, as the bank holds it.
    const auto addNamed = [&](std::vector<vxbank::IdName>& io_list) {
      if (name.is_string()) Add(io_list, name.get<std::string>(), ObjectId(o));
    };
    if (kind == "event" || kind == "dialogue") addNamed(lists.events);
    if (kind == "auxbus") addNamed(lists.auxBusses);
    // Only where the kind has them: a key looked up is a key the kind takes (CheckKeys).
    if (kind != "event" && kind != "action") Rtpcs(o.value("rtpc", json::array()));
    if (kind == "blend")
      for (const json& l : o.value("layers", json::array())) {
        Named(lists.gameParameters, l.value("crossfade", json(0)));
        Rtpcs(l.value("rtpc", json::array()));
      }
    if (kind == "switch") {
      const bool state = o.value("groupType", std::string("switch")) == "state";
      vxbank::IdGroup* g = Group(state ? lists.states : lists.switches, o.value("group", json(0)));
      Value(g, o.value("default", json(0)));
      for (const json& p : o.value("packages", json::array())) Value(g, p.value("switch", json(0)));
    }
    if (kind == "dialogue" || kind == "musicswitch")
      for (const json& a : o.value("arguments", json::array()))
        Group(a.value("type", std::string("switch")) == "state" ? lists.states : lists.switches, a.value("group", json(0)));
    if (kind == "action" && o.contains("action")) {
      const std::uint8_t type = (std::uint8_t)(ActionType(o["action"], json()) >> 8);
      if (type == 0x12 || type == 0x10 || type == 0x11) Value(Group(lists.states, o.value("group", json(0))), o.value("state", json(0)));
      if (type == 0x19) Value(Group(lists.switches, o.value("group", json(0))), o.value("switch", json(0)));
      if (type == 0x13 || type == 0x14) Named(lists.gameParameters, o.value("target", json(0)));
    }
  }
};

// The state groups' values start with "None", the state every group is in before one is set.
void WithNoneStates(vxbank::IdLists& io_lists) {
  for (vxbank::IdGroup& g : io_lists.states) {
    bool has = false;
    for (const vxbank::IdName& v : g.values) has = has || vxbank::IdOf(v.name) == vxbank::IdOf("None");
    if (!has) g.values.insert(g.values.begin(), {"None", vxbank::IdOf("None")});
  }
}

// The recipe's ID script, and the names that are not identifiers as they stand.
struct IdScript {
  std::string text;
  std::vector<vxbank::IdRenamed> renamed;
};
IdScript IdScriptOf(const json& recipe) {
  IdCollector c;
  c.Recipe(recipe);
  WithNoneStates(c.lists);
  IdScript out;
  out.text = vxbank::IdScriptText(c.lists, &out.renamed);
  return out;
}

// Writes the ID script and tells, one line each, the names that are not identifiers as they stand
// and the constants they became.
void WriteIdScript(const IdScript& in_script, const std::filesystem::path& in_path) {
  const std::string& text = in_script.text;
  for (const vxbank::IdRenamed& r : in_script.renamed)
    std::cerr << "vxbank: ID script: " << r.list << " name '" << r.name << "' is not a GDScript identifier: its constant is "
              << r.constant << " (\"_dict\" keeps the name)\n";
  WriteFile(in_path, Bytes(text.begin(), text.end()));
  std::cout << in_path.string() << "\n";
}

// The JSON library's text after its "[json.exception.parse_error.101] " tag: "parse error at line
// 3, column 7: ..." or "type must be string, but is number".
std::string WithoutJsonTag(const std::string& in_what) {
  if (in_what.rfind("[json.exception.", 0) != 0) return in_what;
  const size_t tag = in_what.find("] ");
  return tag == std::string::npos ? in_what : in_what.substr(tag + 2);
}

// The recipe parsed; a syntax error names the file, its line and column.
json ParseRecipe(const std::filesystem::path& in_recipe) {
  std::ifstream f(in_recipe);
  if (!f) throw std::runtime_error("cannot read " + in_recipe.string());
  try {
    return json::parse(f);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(in_recipe.string() + ": " + WithoutJsonTag(e.what()));
  }
}

// The names a listing gives IDs: from a recipe (a .json file: its ID script's names and every
// object's name) or from a generated ID script (any other file).
std::map<std::uint32_t, std::string> NamesOf(const std::filesystem::path& in_file) {
  std::map<std::uint32_t, std::string> out;
  std::vector<vxbank::IdName> names;
  if (in_file.extension() == ".json") {
    const json recipe = ParseRecipe(in_file);
    IdCollector c;
    c.Recipe(recipe);
    WithNoneStates(c.lists);
    const vxbank::IdLists& l = c.lists;
    for (const auto* list : {&l.events, &l.banks, &l.gameParameters, &l.auxBusses}) names.insert(names.end(), list->begin(), list->end());
    for (const auto* groups : {&l.states, &l.switches})
      for (const vxbank::IdGroup& g : *groups) {
        names.push_back({g.name, g.id});
        names.insert(names.end(), g.values.begin(), g.values.end());
      }
    for (const json& b : recipe.value("banks", json::array()))
      for (const json& o : b.value("objects", json::array()))
        if (o.contains("name") && o["name"].is_string()) names.push_back({o["name"].get<std::string>(), ObjectId(o)});
  } else {
    const Bytes text = ReadFile(in_file);
    if (text.empty()) throw std::runtime_error("cannot read " + in_file.string() + " (or it is empty)");
    names = vxbank::IdScriptNames(std::string(text.begin(), text.end()));
  }
  for (const vxbank::IdName& n : names) out.emplace(n.id, n.name);
  return out;
}

// One file the build writes: a bank (its size is told) or a loose media.
struct BuiltFile {
  std::filesystem::path path;
  Bytes bytes;
  bool bBank;
};
std::vector<BuiltFile> BuildFiles(const json& recipe, const std::filesystem::path& in_out);

int Build(const std::filesystem::path& in_recipe, const std::filesystem::path& in_out, const std::filesystem::path& in_ids) {
  g_recipeDir = in_recipe.parent_path();
  const json recipe = ParseRecipe(in_recipe);
  try {
    ReportUnresolved(recipe);
  } catch (const std::exception&) {
    // A field of the wrong type or an unknown kind: the build below stops on it, named.
  }
  try {
    vxbank::RecipePlace::ClearFailure();
    // Everything is made before anything is written: a key no reader took refuses the recipe,
    // and leaves no bank built without it.
    const std::vector<BuiltFile> files = BuildFiles(recipe, in_out);
    const IdScript ids = IdScriptOf(recipe);
    vxbank::RecipePlace::ClearFailure();
    CheckKeys(recipe);
    for (const BuiltFile& f : files) {
      WriteFile(f.path, f.bytes);
      std::cout << f.path.string();
      if (f.bBank) std::cout << " " << f.bytes.size() << " bytes";
      std::cout << "\n";
    }
    WriteIdScript(ids, in_ids.empty() ? in_out / "vx_ids.gd" : in_ids);
    return 0;
  } catch (const vxbank::RecipeError& e) {
    throw std::runtime_error(in_recipe.string() + ": " + vxbank::RecipePlace::FailedAt() + e.what());
  } catch (const std::out_of_range& e) {
    throw std::runtime_error(in_recipe.string() + ": " + vxbank::RecipePlace::FailedAt() + e.what());
  } catch (const json::exception& e) {
    throw std::runtime_error(in_recipe.string() + ": " + vxbank::RecipePlace::FailedAt() + WithoutJsonTag(e.what()));
  }
}

std::vector<BuiltFile> BuildFiles(const json& recipe, const std::filesystem::path& in_out) {
  std::vector<BuiltFile> out;
  // Loose media are made after the banks, but a bank's sound may stream one of them.
  g_mediaPlugins.clear();
  for (const json& m : recipe.value("media", json::array())) NoteMediaCodec(m);
  for (const json& b : recipe.value("banks", json::array()))
    out.push_back({in_out / (b.at("name").get<std::string>() + ".bnk"), BuildBank(b), true});
  const json media = recipe.value("media", json::array());
  for (size_t i = 0; i < media.size(); ++i) {
    vxbank::RecipePlace place(EntryLabel("media", media[i], i));
    out.push_back({in_out / "Media" / (std::to_string(IdOfJson(media[i].at("id"))) + ".vxm"), MediaData(media[i]), false});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string cmd = argc > 1 ? argv[1] : "";
    const char* const usage =
        "usage: vxbank build recipe.json out/ [--ids file.gd]\n"
        "       vxbank dump bank.bnk [--names recipe.json | file.gd]\n"
        "       vxbank --help | --version\n"
        "The recipe format is documented in docs/recipes.md of the Vexlo sources.\n";
    // Asked for, the usage is the answer: standard output and success.
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
      std::cout << usage;
      return 0;
    }
    if (cmd == "--version") {
      std::cout << "vxbank " << VEXLO_VERSION << "\n";
      return 0;
    }
    if (cmd == "build" && argc == 4) return Build(argv[2], argv[3], {});
    if (cmd == "build" && argc == 6 && std::string(argv[4]) == "--ids") return Build(argv[2], argv[3], argv[5]);
    if (cmd == "dump" && (argc == 3 || (argc == 5 && std::string(argv[3]) == "--names"))) {
      const std::map<std::uint32_t, std::string> names = argc == 5 ? NamesOf(argv[4]) : std::map<std::uint32_t, std::string>();
      const Bytes file = ReadFile(argv[2]);
      // A bank opens with its header chunk; anything else is refused before a listing of noise.
      if (file.size() >= 4 && std::memcmp(file.data(), "BKHD", 4) != 0) {
        std::cerr << "vxbank: " << argv[2] << " is not a bank: a bank starts with its BKHD header chunk\n";
        return 1;
      }
      // A bank that is not whole is listed as far as it goes and fails the command.
      std::string listing;
      const bool bWhole = vxbank::DumpWhole(file, listing, names);
      std::cout << listing;
      if (bWhole) return 0;
      std::cerr << "vxbank: " << argv[2] << " is not a whole bank\n";
      return 1;
    }
    if (!cmd.empty() && cmd[0] == '-')
      std::cerr << "vxbank: unknown option '" << cmd << "'\n";
    else if (!cmd.empty() && cmd != "build" && cmd != "dump")
      std::cerr << "vxbank: '" << cmd << "' is not a command; the commands are build, dump and help\n";
    std::cerr << usage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "vxbank: " << e.what() << "\n";
    return 1;
  }
}
