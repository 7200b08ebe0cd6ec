// vxbank: writes banks and loose media from a JSON recipe, and lists a bank's chunks and objects.
//
//   vxbank build recipe.json out/     writes out/<bank name>.bnk for every bank of the recipe and
//                                     out/Media/<id>.vxm for every loose media
//   vxbank dump bank.bnk              prints the bank's chunks, header, media and records
//
// Recipe (every name may be given instead of an ID; it becomes the ID with the engine's hash):
// {
//   "banks": [{
//     "name": "Init", "id": 0, "version": 150, "alignment": 16, "type": 0, "language": 0,
//     "media": [{"id": 1, "file": "tone.vxm"} | {"id": 2, "hex": "52494646"} | {"id": 3, "size": 64} |
//               {"id": 4, "tone": {"hz": 440, "seconds": 1, "rate": 48000, "level": 0.5}}],
//               (a tone: a mono 16-bit PCM sine written as a .vxm file)
//     "objects": [
//       {"kind": "sound", "name": "Tone", "media": 1, "stream": 0, "plugin": 262145, "size": 0},
//         ("size": the bytes in memory; by default the size of the bank's media of that ID)
//       {"kind": "action", "name": "Play_Tone_Action", "action": "play" | "stop" | 1027, "target": "Tone"},
//       {"kind": "event", "name": "Play_Tone", "actions": ["Play_Tone_Action"]},
//       {"kind": "bus", "name": "Main", "parent": 0, "device": 0},
//       {"kind": "auxbus", "name": "Reverb", "parent": "Main"},
//       {"kind": "ranseq", "name": "Steps", "children": ["Tone"]},
//       {"kind": "raw", "type": 17, "hex": "..."}
//     ],
//     "names": true,                      (an STID entry naming the bank itself)
//     "settings": {"volumeThreshold": -80, "maxVoices": 256, "stateGroups": [...], ...},
//     "platform": "Handheld",
//     "plugins": [{"id": 6553602, "library": "MyPlugin"}],
//     "chunks": [{"tag": "ENVS", "hex": "..."}],
//     "broken": {"cut": 100, "chunkSize": {"tag": "DIDX", "size": 13}, "order": ["HIRC", "BKHD"],
//                "u32": {"tag": "HIRC", "offset": 0, "value": 4294967295}, "drop": "DATA"}
//   }],
//   "media": [{"id": 1, "file": "tone.vxm"}]
// }
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbJsonNumbers.h"
#include "vxbank/VxmWriter.h"

using nlohmann::json;
using vxbank::Bytes;

namespace {

std::filesystem::path g_recipeDir;

std::uint32_t IdOfJson(const json& j) {
  if (j.is_number_unsigned() || j.is_number_integer()) return j.get<std::uint32_t>();
  if (j.is_string()) return vxbank::IdOf(j.get<std::string>());
  return 0;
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
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

// A mono 16-bit PCM sine as a .vxm file.
Bytes ToneMedia(const json& t) {
  const std::uint32_t rate = t.value("rate", 48000u);
  const double hz = t.value("hz", 440.0), level = t.value("level", 0.5), seconds = t.value("seconds", 1.0);
  if (rate == 0 || seconds <= 0.0 || seconds > 600.0 || level < 0.0 || level > 1.0) throw std::runtime_error("bad tone");
  std::vector<std::int16_t> samples((size_t)(seconds * rate));
  const double kTwoPi = 6.283185307179586;
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (std::int16_t)std::lround(level * 32767.0 * std::sin(kTwoPi * hz * (double)i / rate));
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = rate;
  m.data = vxbank::PcmSamples(samples);
  return vxbank::WritePcmVxm(m);
}

// The bytes of a media entry: a file (relative to the recipe), hex, a tone, or a size of zeros.
Bytes MediaData(const json& m) {
  if (m.contains("file")) return ReadFile(g_recipeDir / m["file"].get<std::string>());
  if (m.contains("hex")) return FromHex(m["hex"].get<std::string>());
  if (m.contains("tone")) return ToneMedia(m["tone"]);
  return Bytes(m.value("size", 0u), 0);
}

// The sizes of the bank being built's media, by ID (a sound in memory defaults to its media's).
std::map<std::uint32_t, std::uint32_t> g_mediaSizes;

std::uint16_t ActionType(const json& j) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "play") return 0x0403;
    if (s == "stop") return 0x0102;
    if (s == "playevent") return 0x2103;
    throw std::runtime_error("unknown action " + s);
  }
  return j.get<std::uint16_t>();
}

void AddObject(vxbank::BankWriter& w, const json& o) {
  const std::string kind = o.at("kind").get<std::string>();
  const std::uint32_t id = ObjectId(o);
  if (kind == "sound") {
    vxbank::SourceRecord s;
    s.sourceID = IdOfJson(o.value("media", json(0)));
    s.streamType = o.value("stream", 0);
    s.pluginID = o.value("plugin", 0x00040001u);
    const auto known = g_mediaSizes.find(s.sourceID);
    s.inMemorySize = o.value("size", known != g_mediaSizes.end() ? known->second : 0u);
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(id, s));
  } else if (kind == "action") {
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(id, ActionType(o.at("action")), IdOfJson(o.value("target", json(0)))));
  } else if (kind == "event") {
    std::vector<std::uint32_t> actions;
    for (const json& a : o.value("actions", json::array())) actions.push_back(IdOfJson(a));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(id, actions));
  } else if (kind == "bus" || kind == "auxbus") {
    w.Record(kind == "bus" ? vxbank::Hirc_Bus : vxbank::Hirc_AuxBus,
             vxbank::BusRecord(id, IdOfJson(o.value("parent", json(0))), IdOfJson(o.value("device", json(0)))));
  } else if (kind == "ranseq") {
    std::vector<std::uint32_t> children;
    for (const json& c : o.value("children", json::array())) children.push_back(IdOfJson(c));
    w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecord(id, children));
  } else if (kind == "raw") {
    w.Record(o.at("type").get<std::uint8_t>(), FromHex(o.at("hex").get<std::string>()));
  } else {
    throw std::runtime_error("unknown object kind " + kind);
  }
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
  vxbank::BankWriter w(b.contains("id") ? IdOfJson(b["id"]) : vxbank::IdOf(name), b.value("version", 150u));
  w.Alignment(b.value("alignment", (std::uint16_t)16)).BankType(b.value("type", 0u)).Language(b.value("language", 0u));
  g_mediaSizes.clear();
  for (const json& m : b.value("media", json::array())) {
    const Bytes data = MediaData(m);
    g_mediaSizes[IdOfJson(m.at("id"))] = (std::uint32_t)data.size();
    w.Media(IdOfJson(m.at("id")), data);
  }
  for (const json& o : b.value("objects", json::array())) AddObject(w, o);
  if (b.value("names", false)) w.BankName(b.contains("id") ? IdOfJson(b["id"]) : vxbank::IdOf(name), name);
  if (b.contains("settings")) w.Settings(Settings(b["settings"]));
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

int Build(const std::filesystem::path& in_recipe, const std::filesystem::path& in_out) {
  g_recipeDir = in_recipe.parent_path();
  std::ifstream f(in_recipe);
  if (!f) throw std::runtime_error("cannot read " + in_recipe.string());
  const json recipe = json::parse(f);
  for (const json& b : recipe.value("banks", json::array())) {
    const Bytes bank = BuildBank(b);
    const std::filesystem::path p = in_out / (b.at("name").get<std::string>() + ".bnk");
    WriteFile(p, bank);
    std::cout << p.string() << " " << bank.size() << " bytes\n";
  }
  for (const json& m : recipe.value("media", json::array())) {
    const std::filesystem::path p = in_out / "Media" / (std::to_string(IdOfJson(m.at("id"))) + ".vxm");
    WriteFile(p, MediaData(m));
    std::cout << p.string() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "build" && argc == 4) return Build(argv[2], argv[3]);
    if (cmd == "dump" && argc == 3) {
      std::cout << vxbank::Dump(ReadFile(argv[2]));
      return 0;
    }
    std::cerr << "usage: vxbank build recipe.json out/\n       vxbank dump bank.bnk\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "vxbank: " << e.what() << "\n";
    return 1;
  }
}
