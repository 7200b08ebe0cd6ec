// Writes the fuzz targets' seeds, one folder per target under the folder given: banks of every
// chunk kind and playable banks from the bank writer, and broken variants of them (bank_load);
// media files from the media writer (media); literals and project files the host writes
// (text_value), scenarios (scenario), extension manifests (manifest), recipes (recipe), text
// scenes and scripts (scene).
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VXSEEDS_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VXSEEDS_LSAN)
#include <sanitizer/lsan_interface.h>
#define VXSEEDS_LSAN 1
#endif

#include "platform/godot/gd_host_helpers.h"
#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/Manifest.h"
#include "tools/vexlo-host/VariantText.h"
#include "vxbank/VxbActorMixerWriter.h"
#include "vxbank/VxbAdpcmWriter.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbDialogueWriter.h"
#include "hierarchy/VxPropBundle.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBlendWriter.h"
#include "vxbank/VxbMidiWriter.h"
#include "vxbank/VxbMusicWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbOpusWriter.h"
#include "vxbank/VorbisPack.h"
#include "vxbank/VxbPackageWriter.h"
#include "vxbank/VxbVorbisWriter.h"
#include "vxbank/VxbSwitchWriter.h"
#include "vxbank/VxmWriter.h"
#include "fuzz/PlayableBank.h"

using vxbank::BankWriter;
using vxbank::Bytes;
using vxfuzz::kCodecOggOpus;
using vxfuzz::kCodecVorbis;
using vxfuzz::kCodecVxmOpus;
using vxfuzz::Playable;
using vxfuzz::RichMedia;

namespace {

void Write(const std::string& in_dir, const std::string& in_name, const Bytes& in_bank) {
  std::ofstream f(in_dir + "/" + in_name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(in_bank.data()), (std::streamsize)in_bank.size());
}
void WriteText(const std::string& in_dir, const std::string& in_name, const std::string& in_text) {
  Write(in_dir, in_name, Bytes(in_text.begin(), in_text.end()));
}
std::string Folder(const std::string& in_root, const char* in_target) {
  const std::string dir = in_root + "/" + in_target;
  mkdir(dir.c_str(), 0755);
  return dir;
}

// ADPCM media of both variants (mono, stereo, looping) and their broken variants, each behind
// the mode byte the adpcm target reads (memory or stream, loops, seek, buffer size).
void AdpcmSeeds(const std::string& dir) {
  std::vector<std::int16_t> tone(64 * 12 * 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (std::int16_t)((i * 2654435761u) >> 18) - 8192;
  int n = 0;
  for (std::uint16_t tag : {vxbank::kAdpcmTagIma, vxbank::kAdpcmTagSecondOrder})
    for (std::uint16_t ch : {1, 2}) {
      const Bytes blocks = tag == vxbank::kAdpcmTagIma ? vxbank::EncodeImaAdpcm(tone, ch) : vxbank::EncodeSecondOrderAdpcm(tone, ch);
      vxbank::VxmPcm m = vxbank::AdpcmMedia(tag, ch, 44100, blocks);
      std::vector<vxbank::BrokenMedia> all = vxbank::BrokenAdpcmVariants(m);
      all.push_back({"good", vxbank::WritePcmVxm(m)});
      m.hasLoop = true;
      m.loopStart = 64;
      m.loopEnd = 255;
      all.push_back({"looping", vxbank::WritePcmVxm(m)});
      for (const vxbank::BrokenMedia& b : all) {
        for (std::uint8_t mode : {0x01, 0x12, 0x3B, 0x75}) {
          Bytes in(1, mode);
          in.insert(in.end(), b.bytes.begin(), b.bytes.end());
          Write(dir, "adpcm-" + std::to_string(n++) + ".in", in);
        }
      }
    }
}

void MediaSeeds(const std::string& dir) {
  const Bytes rich = RichMedia();
  Write(dir, "rich.vxm", rich);
  vxbank::VxmPcm plain;
  plain.channels = 1;
  plain.data = vxbank::IndexedPcmSamples(64, 1);
  plain.fmtSize = 16;
  Write(dir, "plain16.vxm", vxbank::WritePcmVxm(plain));
  plain.plainMask = true;
  plain.fmtSize = 24;
  plain.channels = 6;
  plain.data = vxbank::IndexedPcmSamples(8, 6);
  Write(dir, "mask.vxm", vxbank::WritePcmVxm(plain));
  Write(dir, "plugin.vxm", vxbank::WriteMediaContainer("PLUG", 7, Bytes{1, 2, 3, 4, 5}));
  Write(dir, "midi.vxm", vxbank::WriteMediaContainer("MIDI", 8, Bytes(40, 0x90)));
  Write(dir, "cut.vxm", vxbank::Cut(rich, rich.size() / 3));
  Write(dir, "header.vxm", vxbank::Cut(rich, vxbank::DataOffsetOf(rich)));
}

void TextSeeds(const std::string& dir) {
  using namespace godot;
  Dictionary d;
  d["name"] = "Init";
  d["list"] = Array::make(1, 2.5, "x", true, Variant());
  d[Vector3(1, 2, 3)] = Vector2i(-4, 5);
  PackedColorArray colours;
  colours.push_back(Color(1, 0, 0.5f, 1));
  PackedVector2Array points;
  points.push_back(Vector2(1, 2));
  const Variant values[] = {d,
                            Variant(Vector3i(1, 2, -3)),
                            Variant(Vector4i(1, 2, 3, 4)),
                            Variant(Rect2i(0, 0, 640, 480)),
                            Variant(Transform3D(Basis(Vector3(0, 1, 0), 0.5f), Vector3(1, 2, 3))),
                            Variant(Transform2D(0.5f, Vector2(1, 2))),
                            Variant(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))),
                            Variant(Quaternion(0, 0, 0, 1)),
                            Variant(Plane(0, 1, 0, 2)),
                            Variant(colours),
                            Variant(points),
                            Variant(PackedStringArray()),
                            Variant(StringName("bus")),
                            Variant(NodePath("../Listener")),
                            Variant(String("line\nbreak \"quoted\" \\ caf\u00e9")),
                            Variant(-1.5e300),
                            Variant((int64_t)-9223372036854775807LL)};
  int n = 0;
  for (const Variant& v : values) WriteText(dir, "value" + std::to_string(n++) + ".txt", host::std_utf8(vexlo_host::write_variant(v)));
  for (const char* t : {"Object(Resource, \"path\": \"res://a.tres\", \"n\": [1, {\"k\": &\"v\"}])",
                        "ExtResource(\"1_abc\")", "Resource(\"res://x.tres\", \"Texture2D\")",
                        "Array[int]([1, 2, 3])", "Dictionary[String, int]({\"a\": 1})", "PackedByteArray(1, 2, 255)",
                        "[inf, -inf, nan, inf_neg, 1e10, .5, +3]"})
    WriteText(dir, "value" + std::to_string(n++) + ".txt", t);
  WriteText(dir, "project.godot",
            "; Engine configuration file.\nconfig_version=5\n\n[application]\n\nconfig/name=\"Demo\"\n"
            "config/features=PackedStringArray(\"4.3\")\n\n[vexlo]\n\ncommon_user_settings/samples_per_frame=512\n"
            "common_user_settings/samples_per_frame.iOS=1024\nbanks={\n\"Init\": [1, 2],\n\"Demo\": Vector2(0.5, 1)\n}\n");
}

void ScenarioSeeds(const std::string& dir) {
  WriteText(dir, "nodes.scenario",
            "# host classes only\nnew a Node3D root\nnew b Area3D a\nnew c Area3D a\nset a position Vector3(1, 2, 3)\n"
            "expect_call Vector3(1, 2, 3) a get_position\ncall b get_name\nconnect b area_entered\ninject_enter b c\n"
            "expect_signal b area_entered 1\ninject_exit b c\nframes 3\nsetting vexlo/x [1, {\"a\": 2}]\nremove c\n"
            "add c root\nfree c\neditor on\neditor off\nexpect_no_errors\n");
  WriteText(dir, "failures.scenario",
            "new x NoSuchClass root\ncall nobody m\nset a\nframes many\nexpect_signal a b 2\n"
            "expect_print \"nothing\"\nexpect_error text\nhook a get_name\nframes 2\nbogus line\n");
}

void SceneSeeds(const std::string& dir) {
  WriteText(dir, "every-section.tscn",
            "[gd_scene load_steps=3 format=3 uid=\"uid://a\"]\n\n[ext_resource type=\"Script\" path=\"res://main.gd\" id=\"1_a\"]\n"
            "[sub_resource type=\"BoxShape3D\" id=\"Box_b\"]\nsize = Vector3(2, 3, 4)\n\n"
            "[node name=\"Main\" type=\"Node3D\"]\nmetadata/info = {\n\"a\": [1, 2],\n\"b\": \"c\"\n}\n"
            "[node name=\"Zone\" type=\"Area3D\" parent=\".\" groups=[\"g\"]]\nposition = Vector3(1, 2, 3)\n"
            "[node name=\"Shape\" type=\"CollisionShape3D\" parent=\"Zone\"]\nshape = SubResource(\"Box_b\")\n"
            "[connection signal=\"area_entered\" from=\"Zone\" to=\".\" method=\"set_name\" flags=3 unbinds=1 binds=[\"x\"]]\n"
            "[editable path=\"Zone\"]\n");
  WriteText(dir, "open-value.tscn",
            "[gd_scene format=3]\n[node name=\"Main\" type=\"Node3D\"]\nmetadata/x = {\n\"a\": 1,\n[node name=\"B\" type=\"Node\" parent=\".\"]\n");
  WriteText(dir, "script.gd",
            "extends Node3D\nvar x := 1\nfunc _enter_tree() -> void:\n\tEngine.is_editor_hint()\n\tpass\n"
            "func _ready():\n\tprint(\"a \", $Child.get_name(), self, Node.NOTIFICATION_READY)\n\tOS.get_name(\n\t\t)\n"
            "func _process(delta):\n\tvar y = 2\nfunc other(a, b: int = 1):\n\t$\"A/B\".set_name(a)  # note\n");
}

void ManifestSeeds(const std::string& dir) {
  const std::string path = dir + "/written.gdextension";
  vexlo_host::write_manifest(path, "res://bin/libvexlo.so");
  WriteText(dir, "full.gdextension",
            "[configuration]\nentry_symbol = \"vexlo_library_init\"\ncompatibility_minimum = \"4.2\"\n"
            "compatibility_maximum = \"4.3.1\"\nreloadable = true\n\n[libraries]\nlinux.x86_64 = \"a.so\"\n"
            "linux.x86_64.debug = \"b \\\"q\\\".so\"\nios.arm64 = \"c.framework\"\n\n[dependencies]\nios = {}\n");
}

void RecipeSeeds(const std::string& dir) {
  WriteText(dir, "every-field.json", R"({"banks": [{
  "name": "Init", "id": 12, "version": 150, "alignment": 16, "type": 0, "language": 0, "names": true,
  "media": [{"id": 2, "hex": "52494646"}, {"id": 3, "size": 64},
            {"id": 4, "tone": {"hz": 440, "seconds": 0.01, "rate": 8000, "level": 0.5}},
            {"id": 6, "adpcm": {"format": "secondorder", "tone": {"hz": 300, "seconds": 0.02, "rate": 8000},
                                "loop": {"start": 64, "end": 127}}}],
  "objects": [
    {"kind": "sound", "name": "Tone", "media": 4, "stream": 0, "plugin": 262145},
    {"kind": "sound", "name": "Adpcm", "media": 6},
    {"kind": "sound", "name": "AdpcmStreamed", "media": 7, "stream": 1},
    {"kind": "sound", "id": 9, "media": 3, "stream": 2, "size": 10},
    {"kind": "action", "name": "Play", "action": "play", "target": "Tone"},
    {"kind": "action", "id": 31, "action": 1027, "target": 9},
    {"kind": "event", "name": "Play_Tone", "actions": ["Play", 31]},
    {"kind": "bus", "name": "Main", "parent": 0, "device": 0},
    {"kind": "auxbus", "name": "Reverb", "parent": "Main"},
    {"kind": "ranseq", "name": "Steps", "children": ["Tone", 9]},
    {"kind": "attenuation", "name": "Distance", "heightSpread": true, "cone": {"inside": 90, "outside": 180, "volume": -12},
     "slots": {"dry": 0, "lpf": 0, "occlusion": 254}, "curves": [{"points": [[0, 0], [50, -40, 4]]}],
     "rtpc": [{"parameter": 63, "param": 46, "points": [[0, 0], [1, 5]]}], "claimedCurves": 1, "cut": 200},
    {"kind": "sound", "name": "Placed", "media": 5, "positioning": {"spatialization": 1, "attenuation": "Distance"}},
    {"kind": "sound", "name": "Flying", "media": 5, "positioning": {"type": 1, "spatialization": 1,
     "path": {"random": true, "continuous": true, "loop": true, "transition": 100,
              "vertices": [[0, 0, 5, 500], [5, 0, 0, 500], [0, 0, -5, 500]],
              "lists": [{"first": 0, "count": 2, "range": [1, 0, 1]}, {"first": 2, "count": 1}],
              "claimedVertices": 3, "claimedLists": 2}}},
    {"kind": "raw", "type": 17, "hex": "0900000000"}],
  "settings": {"volumeThreshold": -80, "maxVoices": 256, "maxDangerousVirtVoices": 100, "filterBehavior": 1,
    "stateGroups": [{"group": "Mood", "defaultTransition": 100, "transitions": [{"from": 1, "to": 2, "time": 50}]}],
    "switchGroups": [{"group": 62, "parameter": 63, "parameterType": 0, "points": [{"from": 0.0, "switch": 1}]}],
    "gameParameters": [{"id": 63, "default": 10.0, "rampType": 0, "rampUp": 1.0, "rampDown": 1.0, "builtIn": 1}],
    "textures": [{"id": 64, "values": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6]}]},
  "platform": "Handheld",
  "plugins": [{"id": 6553602, "library": "MyPlugin"}],
  "chunks": [{"tag": "ENVS", "hex": "0100"}],
  "broken": {"cut": 100, "chunkSize": {"tag": "DIDX", "size": 13}, "order": ["HIRC", "BKHD"],
             "u32": {"tag": "HIRC", "offset": 0, "value": 4294967295}, "drop": "DATA"}}],
  "media": [{"id": 5, "tone": {"hz": 100, "seconds": 0.01}},
            {"id": 7, "adpcm": {"format": "ima", "tone": {"hz": 200, "seconds": 0.01, "rate": 8000}, "loop": true}}]})");
}

Bytes Full() {
  BankWriter w(33);
  w.Media(41, Bytes(20, 1)).EmptyMediaEntry().Media(42, Bytes(9, 2));
  vxbank::SourceRecord s;
  s.sourceID = 41;
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(51, s));
  vxbank::SourceRecord p;
  p.pluginID = 0x00650002;
  p.pluginParams = Bytes{1, 2, 3};
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(56, p));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(52, 0x0102, 51));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(57, 0x2103, 53));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(53, {52, 57}));
  w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(54));
  w.Record(vxbank::Hirc_AuxBus, vxbank::BusRecord(55, 54));
  w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecord(58, {51, 56}));
  vxbank::SourceRecord t;  // a switch container's own child, and a package naming another's
  t.sourceID = 42;
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(61, t));
  vxbank::SwitchCntrRecipe sw = vxbank::SwitchOf(60, 62, 1, {{1, 61}, {2, 61}});
  sw.packages[1].nodes.push_back(51);
  sw.continuous = true;
  sw.childParams = {{61, vxbank::SwitchChildFlag_FirstOnly | vxbank::SwitchChildFlag_Continue, vxbank::SwitchChildMode_Stop, 100, 50}};
  w.Record(vxbank::Hirc_SwitchCntr, vxbank::SwitchCntrRecordOf(sw));
  vxbank::AttenuationRecipe att;  // a cone, curves shared by slots, the project's, an RTPC curve
  att.id = 59;
  att.coneEnabled = true;
  att.insideAngle = 90;
  att.outsideAngle = 180;
  att.slots[0] = 0;
  att.slots[3] = 0;
  att.slots[5] = 1;
  att.slots[10] = vxbank::kAttenuationProjectCurve;
  att.curves = {{0, {{0, 0, 4}, {10, -6, 4}, {50, -40, 4}}}, {0, {{0, 0, 4}, {50, 100, 4}}}};
  vxbank::RtpcCurveRecipe rtpc;
  rtpc.syncID = 63;
  rtpc.paramID = 46;
  rtpc.points = {{0, 0, 4}, {1, 5, 4}};
  att.rtpcCurves.push_back(rtpc);
  w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(att));
  // A blend container over a sound of its own (on the same source): two layers, fade curves, an
  // RTPC curve.
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(70, t));
  vxbank::BlendRecipe blend;
  blend.id = 71;
  blend.children = {70};
  blend.continuous = true;
  vxbank::BlendLayerRecipe layer;
  layer.id = 72;
  layer.syncID = 63;
  layer.curves.push_back(rtpc);
  layer.curves.back().paramID = 0;
  layer.assocs.push_back({70, {{0, 1, 4}, {50, 0, 9}, {100, 0, 9}}, -1});
  blend.layers.push_back(layer);
  layer.id = 73;
  layer.curves.clear();
  layer.assocs = {{70, {}, -1}, {74, {{0, 0, 9}, {50, 0, 4}, {100, 1, 9}}, -1}};
  blend.layers.push_back(layer);
  w.Record(vxbank::Hirc_LayerCntr, vxbank::BlendRecordOf(blend));
  vxbank::DialogueEventRecipe dlg;  // two arguments, wildcards at both levels, both bundles
  dlg.id = 65;
  dlg.argumentGroups = {62, 61};
  dlg.tree.children.resize(2);
  dlg.tree.children[1].key = 7;
  for (vxbank::TreeNodeRecipe& c : dlg.tree.children) {
    c.children.resize(2);
    c.children[0].audioNode = 51;
    c.children[1].key = 3;
    c.children[1].audioNode = 56;
  }
  dlg.props = {{89, 4}};
  dlg.rangedProps = {{2, 0, 1}};
  w.Record(vxbank::Hirc_DialogueEvent, vxbank::DialogueEventRecord(dlg));
  // A sound that moves on its own: two play lists over three vertices.
  vxbank::NodeBaseRecipe moving = vxbank::LoopingPositionedNode(54, 59);
  moving.positioning.flags |= 1 << 5;
  moving.positioning.flags2 |= 0x40;
  moving.positioning.pathMode = 2;
  moving.positioning.transitionTime = 100;
  moving.positioning.vertices = {{0, 0, 5, 500}, {5, 0, 0, 500}, {0, 0, -5, 500}};
  moving.positioning.items = {{0, 2, 1, 0, 1}, {2, 1}};
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(60, s, vxbank::NodeBase(moving)));
  w.Record(11, Bytes{9, 0, 0, 0});
  w.BankName(33, "Full");
  vxbank::GlobalSettings g;
  g.stateGroups.push_back({61, 100, {{1, 2, 50}}});
  g.switchGroups.push_back({62, 63, 0, {{0.f, 1, 4}, {50.f, 2, 4}}});
  g.gameParameters.push_back({63, 10.f, 0, 1.f, 1.f, 1});
  g.textures.push_back({64, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}});
  w.Settings(g);
  w.Platform("Handheld");
  w.Plugin(0x00640002, "NoSuchLibrary");
  vxbank::ByteWriter env;
  for (int i = 0; i < 6; ++i) env.u8(1).u8(0).u16(1).f32(0).f32(1).u32(4);
  w.RawChunk("ENVS", env.bytes());
  return w.Build();
}

}  // namespace

// Opus media of both forms: mono, stereo and 5.1, a loop, and cut and lying variants.
void OpusSeeds(const std::string& dir) {
  const vxbank::OpusEncoded mono = vxbank::EncodeOpus(vxbank::SineSignal(4000, 1, 440.0, 0.5), 1, 0x4);
  const vxbank::OpusEncoded stereo = vxbank::EncodeOpus(vxbank::SineSignal(3000, 2, 440.0, 0.5), 2, 0x3, 480);
  const vxbank::OpusEncoded surround = vxbank::EncodeOpus(vxbank::SineSignal(2000, 6, 440.0, 0.5), 6, 0x60F);
  vxbank::VxmOpus m;
  m.enc = mono;
  Write(dir, "mono.vxm", vxbank::WriteOpusVxm(m));
  m.hasLoop = true;
  m.loopStart = 1000;
  m.loopEnd = 2999;
  Write(dir, "loop.vxm", vxbank::WriteOpusVxm(m));
  const Bytes loop = vxbank::WriteOpusVxm(m);
  Write(dir, "cut.vxm", vxbank::Cut(loop, loop.size() / 2));
  m.sizeOverrides = {60000, 0};
  Write(dir, "lying-sizes.vxm", vxbank::WriteOpusVxm(m));
  vxbank::VxmOpus s;
  s.enc = stereo;
  Write(dir, "stereo.vxm", vxbank::WriteOpusVxm(s));
  s.seekChunkBytes = 3;
  Write(dir, "short-table.vxm", vxbank::WriteOpusVxm(s));
  vxbank::VxmOpus c;
  c.enc = surround;
  Write(dir, "surround.vxm", vxbank::WriteOpusVxm(c));
  vxbank::OggOpusMedia o;
  o.enc = stereo;
  Write(dir, "stereo.ogg.vxm", vxbank::WriteOggOpusVxm(o));
  o.enc = surround;
  const Bytes ogg = vxbank::WriteOggOpusVxm(o);
  Write(dir, "surround.ogg.vxm", ogg);
  Write(dir, "cut.ogg.vxm", vxbank::Cut(ogg, ogg.size() / 3));
  // The streamed source's roads: a loop (its seeks), and a stream cut inside its headers.
  o.enc = mono;
  o.hasLoop = true;
  o.loopStart = 500;
  o.loopEnd = 2999;
  Write(dir, "loop.ogg.vxm", vxbank::WriteOggOpusVxm(o));
  o.hasLoop = false;
  o.dataBytes = 60;
  Write(dir, "cut-headers.ogg.vxm", vxbank::WriteOggOpusVxm(o));
}

// One decode-core input (fuzz/VorbisCoreOne.h): a short tone encoded with libvorbisenc, its setup
// repacked and its packets rewritten by the writer's packer.
Bytes VorbisCoreInput(int in_channels, long in_rate, float in_q, int in_frames) {
#if defined(VXSEEDS_LSAN)
  // libvorbisenc's set-up for more than two channels leaves a block it never frees.
  __lsan::ScopedDisabler encoderLeaks;
#endif
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, in_channels, in_rate, in_q);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_packet id, comm, code;
  vorbis_analysis_headerout(&vd, &vc, &id, &comm, &code);
  vxbank::VorbisIdInfo info;
  vxbank::VorbisRepacked rp;
  std::string err;
  Bytes out;
  if (vxbank::ParseVorbisIdHeader(id.packet, (size_t)id.bytes, info, err) &&
      vxbank::RepackVorbisSetup(info, code.packet, (size_t)code.bytes, rp, err)) {
    out.push_back((std::uint8_t)(in_channels - 1));
    out.push_back((std::uint8_t)(rp.blockExp0 | (rp.blockExp1 << 4)));
    out.push_back((std::uint8_t)rp.setup.size());
    out.push_back((std::uint8_t)(rp.setup.size() >> 8));
    out.insert(out.end(), rp.setup.begin(), rp.setup.end());
    float** buf = vorbis_analysis_buffer(&vd, in_frames);
    for (int i = 0; i < in_frames; ++i)
      for (int c = 0; c < in_channels; ++c) buf[c][i] = (float)(0.5 * std::sin(0.05 * i * (c + 1)));
    vorbis_analysis_wrote(&vd, in_frames);
    vorbis_analysis_wrote(&vd, 0);
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        Bytes pk;
        int flag = 0;
        if (!vxbank::RewriteVorbisAudioPacket(rp, op.packet, (size_t)op.bytes, pk, flag)) continue;
        out.push_back((std::uint8_t)pk.size());
        out.push_back((std::uint8_t)(pk.size() >> 8));
        out.insert(out.end(), pk.begin(), pk.end());
      }
    }
  }
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

void VorbisCoreSeeds(const std::string& dir) {
  const Bytes mono = VorbisCoreInput(1, 22050, 0.0f, 6000);
  Write(dir, "mono.in", mono);
  Write(dir, "stereo.in", VorbisCoreInput(2, 44100, 0.5f, 6000));
  Write(dir, "surround.in", VorbisCoreInput(6, 48000, 0.4f, 3000));
  Write(dir, "cut.in", vxbank::Cut(mono, mono.size() / 2));
}

// Vorbis media (fuzz/VorbisMediaOne.h): the writer's media of a short chord, with and without a
// seek table and a loop, and variants whose fields lie or whose data is cut.
void VorbisMediaSeeds(const std::string& dir) {
  vxbank::VorbisVxm m;
  m.enc = vxbank::EncodeVorbis(vxbank::ChordSignal(12000, 2, 22050, 330.0, 0.6), 2, 22050, 0.2f, 0x3);
  m.framesPerGroup = 2048;
  Write(dir, "stereo.vxm", vxbank::WriteVorbisVxm(m));
  vxbank::VorbisVxm loop = m;
  loop.hasLoop = true;
  loop.loopStart = 1000;
  loop.loopEnd = 9000;
  Write(dir, "loop.vxm", vxbank::WriteVorbisVxm(loop));
  vxbank::VorbisVxm bare = m;
  bare.seekTable = false;
  Write(dir, "no-seek-table.vxm", vxbank::WriteVorbisVxm(bare));
  vxbank::VorbisVxm lie = m;
  lie.packetSizeMax = 20;
  Write(dir, "small-packet-max.vxm", vxbank::WriteVorbisVxm(lie));
  lie = m;
  lie.totalFrames = 400000;
  Write(dir, "long-total.vxm", vxbank::WriteVorbisVxm(lie));
  lie = m;
  lie.seekTableBytes = 6;
  Write(dir, "cut-seek-table.vxm", vxbank::WriteVorbisVxm(lie));
  lie = m;
  lie.dataBytes = 300;
  Write(dir, "cut-data.vxm", vxbank::WriteVorbisVxm(lie));
  const vxbank::VorbisEncoded mono =
      vxbank::EncodeVorbis(vxbank::NoiseSignal(6000, 1, 0.4), 1, 11025, 0.0f, 0x4);
  vxbank::VorbisVxm small;
  small.enc = mono;
  Write(dir, "mono.vxm", vxbank::WriteVorbisVxm(small));
}

// Package headers from the package writer: languages and every table, tables left out, and the
// writer's broken variants.
void PackageSeeds(const std::string& dir) {
  vxbank::PackageRecipe full;
  full.languages = {{"English(US)", 1}, {"French(France)", 2}, {"ja", 3}};
  full.banks = {{0x1234, 1, 100, 0, 0}, {0x1234, 1, 100, 1, 2}, {0x9999, 1, 50, 4, 0}};
  full.streamed = {{7, 1, 10, 0, 1}, {8, 1, 20, 1, 0}};
  full.externals = {{0xF123456789ABCDEFull, 1, 30, 2, 0}, {5, 1, 40, 3, 3}};
  Write(dir, "full.pck", vxbank::WritePackageHeader(full));
  vxbank::PackageRecipe streamedOnly;
  streamedOnly.withLanguageMap = false;
  streamedOnly.streamed = {{1, 1, 1, 0, 0}};
  Write(dir, "streamed-only.pck", vxbank::WritePackageHeader(streamedOnly));
  for (const auto& b : vxbank::BrokenPackageVariants(full)) {
    std::string name = b.name;
    for (char& c : name)
      if (c == ' ') c = '-';
    Write(dir, "broken-" + name + ".pck", b.bytes);
  }
}

// MIDI media (fuzz/MidiStreamOne.h, behind its mode byte): notes and controllers with and without
// running status, meta and system-exclusive events, a stream of zero ticks, and cut forms.
void MidiSeeds(const std::string& dir) {
  using vxbank::MidiTrackEvent;
  vxbank::MidiTrackEvent sysex;
  sysex.kind = MidiTrackEvent::SysEx;
  sysex.delta = 10;
  sysex.bytes = {0xF0, 3, 0x7E, 0x7F, 0xF7};
  const std::vector<MidiTrackEvent> song = {vxbank::MidiNote(0, true, 0, 60, 100), vxbank::MidiCc(120, 0, 7, 90),
                                            vxbank::MidiNote(240, false, 0, 60, 0), vxbank::MidiMeta(0, 0x51, {7, 0xA1, 0x20}),
                                            sysex, vxbank::MidiNote(480, true, 9, 36, 127), vxbank::MidiEndOfTrack(960)};
  int n = 0;
  for (bool running : {false, true})
    for (float tempo : {120.0f, 0.5f}) {
      const Bytes m = vxbank::WriteMidiVxm(0x1234, vxbank::MidiEventStream(480, tempo, vxbank::MidiTrackBody(song, running)));
      for (std::uint8_t mode : {0x00, 0x01, 0x37, 0xF6}) {
        Bytes in(1, mode);
        in.insert(in.end(), m.begin(), m.end());
        Write(dir, "midi-" + std::to_string(n++) + ".in", in);
      }
      Bytes cut(1, 0x01);
      const Bytes c = vxbank::Cut(m, m.size() - 3);
      cut.insert(cut.end(), c.begin(), c.end());
      Write(dir, "midi-" + std::to_string(n++) + "-cut.in", cut);
    }
  Bytes still(1, 0x01);
  const Bytes z = vxbank::WriteMidiVxm(1, vxbank::MidiEventStream(96, 60.0f, vxbank::MidiTrackBody({vxbank::MidiNote(0, true, 1, 64, 64)}, false)));
  still.insert(still.end(), z.begin(), z.end());
  Write(dir, "zero-ticks.in", still);
}

// A WAVE file: its format record and data chunk, and the chunks put before them.
Bytes WaveFile(std::uint16_t in_tag, std::uint16_t in_channels, std::uint32_t in_rate, std::uint16_t in_bits,
               const Bytes& in_data, bool in_bExtensible = false, std::uint32_t in_mask = 0) {
  vxbank::ByteWriter fmt;
  fmt.u16(in_bExtensible ? 0xFFFE : in_tag).u16(in_channels).u32(in_rate);
  fmt.u32(in_rate * in_channels * (in_bits / 8)).u16((std::uint16_t)(in_channels * (in_bits / 8))).u16(in_bits);
  if (in_bExtensible) {
    fmt.u16(22).u16(in_bits).u32(in_mask).u16(in_tag).u16(0).u32(0x00100000).u32(0xAA000080).u32(0x719B3800);
  }
  vxbank::ByteWriter w;
  w.tag("RIFF").u32(0).tag("WAVE");
  w.tag("LIST").u32(4).tag("INFO");
  w.tag("fmt ").u32((std::uint32_t)fmt.size());
  w.bytes().insert(w.bytes().end(), fmt.bytes().begin(), fmt.bytes().end());
  w.tag("data").u32((std::uint32_t)in_data.size());
  w.bytes().insert(w.bytes().end(), in_data.begin(), in_data.end());
  if (in_data.size() & 1) w.u8(0);
  const std::uint32_t riff = (std::uint32_t)(w.size() - 8);
  for (int i = 0; i < 4; ++i) w.bytes()[4 + i] = (std::uint8_t)(riff >> (8 * i));
  return w.bytes();
}

// The importers' files (fuzz/MediaImportOne.h): WAVE files of every sample format the reader
// takes, plain and extensible, cut and lying forms; Ogg Vorbis streams from the writer's framer,
// mono and stereo, and a cut one.
void MediaImportSeeds(const std::string& dir) {
  const Bytes frames = vxbank::IndexedPcmSamples(64, 2);
  Write(dir, "pcm16.wav", WaveFile(1, 2, 44100, 16, frames));
  Write(dir, "pcm8.wav", WaveFile(1, 1, 8000, 8, Bytes(frames.begin(), frames.begin() + 60)));
  Write(dir, "pcm24.wav", WaveFile(1, 2, 48000, 24, Bytes(frames.begin(), frames.begin() + 96)));
  Write(dir, "float.wav", WaveFile(3, 1, 22050, 32, Bytes(frames.begin(), frames.begin() + 128)));
  Write(dir, "ext-51.wav", WaveFile(1, 6, 48000, 16, Bytes(frames.begin(), frames.begin() + 120), true, 0x60F));
  Write(dir, "ext-float.wav", WaveFile(3, 2, 48000, 32, frames, true, 0x3));
  const Bytes good = WaveFile(1, 2, 44100, 16, frames);
  Write(dir, "cut.wav", vxbank::Cut(good, good.size() - 7));
  Write(dir, "adpcm.wav", WaveFile(2, 1, 8000, 4, Bytes(32, 0x11)));
  vxbank::VorbisEncoded stereo = vxbank::EncodeVorbis(vxbank::ChordSignal(4000, 2, 22050, 330.0, 0.6), 2, 22050, 0.0f, 0x3);
  const Bytes ogg = vxbank::WriteOggVorbisStream(stereo, 4);
  Write(dir, "stereo.ogg", ogg);
  Write(dir, "cut.ogg", vxbank::Cut(ogg, ogg.size() / 2));
  Write(dir, "headers.ogg", vxbank::Cut(ogg, ogg.size() / 8));
  Write(dir, "mono.ogg", vxbank::WriteOggVorbisStream(vxbank::EncodeVorbis(vxbank::NoiseSignal(3000, 1, 0.4), 1, 11025, 0.0f, 0x4)));
}

// Scripts the host runs against the engine (fuzz/ScriptRunOne.h): the playable bank loaded and its
// event posted on the script's node, game syncs set, positions, a callback, errors.
void ScriptRunSeeds(const std::string& dir) {
  const std::string event = std::to_string(vxfuzz::kPlayableEvent), both = std::to_string(vxfuzz::kPlayAndStopEvent);
  WriteText(dir, "play.gd",
            "extends Node3D\nfunc _enter_tree() -> void:\n\tVexlo.load_bank(\"Playable\")\n"
            "\tVexlo.register_game_obj(self, \"Player\")\n"
            "func _ready():\n\tprint(\"posted: \", Vexlo.post_event_id(" + event + ", self))\n"
            "\tVexlo.set_3d_position(self, Transform3D(Basis(), Vector3(1, 2, 3)))\n"
            "func _process(delta):\n\tVexlo.render_audio()\n"
            "func _exit_tree():\n\tVexlo.stop_event(1, 100, 0)\n\tVexlo.unload_bank(\"Playable\")\n");
  WriteText(dir, "syncs.gd",
            "extends Node3D\nfunc _ready():\n\tVexlo.load_bank_id(" + std::to_string(vxfuzz::kPlayableBank) + ")\n"
            "\tVexlo.set_state(\"Mood\", \"Calm\")\n\tVexlo.set_switch(\"Surface\", \"Grass\", self)\n"
            "\tVexlo.set_rtpc_value(\"Speed\", 0.5, self)\n\tVexlo.post_trigger(\"Hit\", self)\n"
            "\tprint(Vexlo.get_rtpc_value(\"Speed\", self), $\"..\".get_name(), OS.get_name())\n"
            "func other(a, b: int = 1):\n\tVexlo.post_event_id_callback(" + both + ", 1, self, a)\n\tVexlo.render_audio()\n");
  WriteText(dir, "errors.gd",
            "extends Node3D\nfunc _ready():\n\tVexlo.post_event(\"NoSuchEvent\", $Nobody)\n\tVexlo.load_bank(\"Missing\")\n"
            "\tNoSingleton.call(1)\n\tVexlo.set_rtpc_value(\"x\", \"not a number\", self)\n\tVexlo.unload_bank_id(12345)\n"
            "\tvar x = 1\n\tif x:\n\t\tVexlo.render_audio()\n");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds folder\n");
    return 2;
  }
  const std::string root = argv[1];
  MediaSeeds(Folder(root, "media"));
  OpusSeeds(Folder(root, "opus_media"));
  VorbisCoreSeeds(Folder(root, "vorbis_core"));
  VorbisMediaSeeds(Folder(root, "vorbis_media"));
  AdpcmSeeds(Folder(root, "adpcm"));
  TextSeeds(Folder(root, "text_value"));
  ScenarioSeeds(Folder(root, "scenario"));
  ManifestSeeds(Folder(root, "manifest"));
  SceneSeeds(Folder(root, "scene"));
  RecipeSeeds(Folder(root, "recipe"));
  PackageSeeds(Folder(root, "package"));
  MidiSeeds(Folder(root, "midi"));
  MediaImportSeeds(Folder(root, "media_import"));
  ScriptRunSeeds(Folder(root, "script_run"));
  const std::string dir = Folder(root, "bank_load");
  Write(dir, "playable.bnk", Playable(false));
  Write(dir, "playable-streamed.bnk", Playable(true));
  // The compressed media a bank's sounds play, in the bank and streamed: Vorbis, vxm Opus, Ogg Opus
  // (each rendered a few frames by the play path, so the decoders run from a bank).
  {
    vxbank::VorbisVxm vorbis;
    vorbis.enc = vxbank::EncodeVorbis(vxbank::ChordSignal(6000, 2, 22050, 330.0, 0.6), 2, 22050, 0.0f, 0x3);
    vorbis.framesPerGroup = 2048;
    vxbank::VxmOpus opus;
    opus.enc = vxbank::EncodeOpus(vxbank::SineSignal(4000, 1, 440.0, 0.5), 1, 0x4);
    vxbank::OggOpusMedia ogg;
    ogg.enc = opus.enc;
    const struct {
      const char* name;
      Bytes media;
      std::uint32_t codec;
    } codecs[] = {{"vorbis", vxbank::WriteVorbisVxm(vorbis), kCodecVorbis},
                  {"opus", vxbank::WriteOpusVxm(opus), kCodecVxmOpus},
                  {"ogg-opus", vxbank::WriteOggOpusVxm(ogg), kCodecOggOpus}};
    for (const auto& c : codecs) {
      Write(dir, std::string("playable-") + c.name + ".bnk", Playable(false, c.media, c.codec));
      Write(dir, std::string("playable-") + c.name + "-streamed.bnk", Playable(true, c.media, c.codec));
    }
  }
  const Bytes full = Full();
  Write(dir, "full.bnk", full);
  Write(dir, "header.bnk", BankWriter(1).Build());
  Write(dir, "old.bnk", BankWriter(2).Version(140).Media(1, Bytes(4, 1)).Build());
  Write(dir, "aligned.bnk", BankWriter(3).Alignment(64).Media(1, Bytes(70, 1)).Media(2, Bytes(3, 2)).Build());
  Write(dir, "typed.bnk", BankWriter(4).BankType(30).Record(vxbank::Hirc_Event, vxbank::EventRecord(1, {})).Build());
  Write(dir, "cut-half.bnk", vxbank::Cut(full, full.size() / 2));
  Write(dir, "reordered.bnk", vxbank::Reorder(full, {"BKHD", "DATA", "HIRC", "DIDX"}));
  Write(dir, "lying-count.bnk", vxbank::WithBodyU32(full, "HIRC", 0, 0xFFFFFFFF));
  Write(dir, "lying-offset.bnk", vxbank::WithBodyU32(full, "DIDX", 4, 0x7FFFFFF0));
  Write(dir, "lying-size.bnk", vxbank::WithChunkSize(full, "STID", 0x100));
  Write(dir, "newer.bnk", BankWriter(5).Version(151).Build());
  {
    // A segment and a switch track with clips, automations and named cues.
    BankWriter w(6);
    w.Media(71, vxbank::ClickMedia());
    vxbank::TrackRecipe t;
    t.id = 72;
    vxbank::SourceRecord src;
    src.sourceID = 71;
    t.sources = {src};
    t.clips = {{0, 71, 0, 0.0, 0.0, 0.0, 100.0}, {1, 71, 0, 500.0, 10.0, -5.0, 100.0}};
    t.subTracks = 2;
    t.automations = {{1, 0, {{0.0f, -1.0f, 4}, {0.05f, 0.0f, 4}}}};
    t.node.parent = 73;
    t.trackType = 3;
    t.switchInfo.assoc = {1, 2};
    w.Record(vxbank::Hirc_MusicTrack, vxbank::MusicTrackRecord(t));
    vxbank::SegmentRecipe seg = vxbank::SegmentOf(73, {72}, 2, 133.0f, 100.0, 50.0);
    seg.cues.insert(seg.cues.begin() + 1, vxbank::CueRecipe{5, 900.0, "Drop"});
    w.Record(vxbank::Hirc_MusicSegment, vxbank::MusicSegmentRecord(seg));
    Write(dir, "music.bnk", w.Build());
  }
  return 0;
}
