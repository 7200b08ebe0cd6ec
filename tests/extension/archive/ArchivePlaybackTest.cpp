// libvexlo.a as an iOS game holds it: the archive linked whole into a shared library (as Godot's
// iOS exporter links it into the game's binary), loaded through its manifest by the host, plays
// a Godot project's sounds of every codec and a sound through a built-in effect, each heard as the
// shared libvexlo plays it. A codec or effect whose registration the archive lost plays nothing
// ("Codec plug-in not registered"), so its level and frequency miss the tone's.
//
// Each sound's reference is its media decoded by an independent decoder (the libraries' own for
// Vorbis and Opus; the tone itself for PCM and ADPCM), panned and measured here as the host
// measures the device (the encoders are deterministic: the bank written again here holds the same
// media). The run through the archive must then match the shared library's run exactly: the same
// engine code decoding the same media renders the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/apple/StandIn.h"
#include "soundengine/VxSoundEngine.h"
#include "support/OpusReference.h"
#include "support/VorbisDecodeReference.h"
#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/Scenario.h"
#include "vxbank/VxbAdpcmWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEffectBlocks.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbOpusWriter.h"
#include "vxbank/VxbVorbisWriter.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr std::uint32_t kRate = 48000;     // the media's rate and the host device's
constexpr double kSeconds = 0.5;
constexpr double kAmplitude = 0.5;         // of full scale
constexpr double kEffectGainDb = -6.0;     // the built-in gain effect's full-band gain
constexpr std::uint32_t kEffectID = 900;
constexpr double kAdpcmTolerance = 0.09;   // dB: see the test

// The codecs' plug-in IDs (company 0, codec in the high half).
constexpr std::uint32_t kPcm = 0x00010001, kAdpcm = 0x00020001, kVorbis = 0x00040001, kOggOpus = 0x00130001,
                        kVxmOpus = 0x00140001;

struct SoundCase {
    const char *name;    // the event is "Play_<name>"
    std::uint32_t codec;
    double hz;
    bool effect;         // played through the gain effect
};
const SoundCase kSounds[] = {
    {"Pcm", kPcm, 440.0, false},         {"Adpcm", kAdpcm, 550.0, false},    {"Vorbis", kVorbis, 660.0, false},
    {"VxmOpus", kVxmOpus, 500.0, false}, {"OggOpus", kOggOpus, 600.0, false}, {"GainEffect", kPcm, 440.0, true},
};

void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.name; }

std::uint32_t Id(const std::string &name) { return VX::SoundEngine::GetIDFromString(name.c_str()); }

std::vector<float> Tone(double hz) { return vxbank::SineSignal((std::uint32_t)(kSeconds * kRate), 1, hz, kAmplitude); }
std::vector<std::int16_t> Tone16(double hz) { return vxbank::SineSamples(hz, kAmplitude, kSeconds, kRate); }

// A sound's media, and its samples as an independent decoder gives them back (the tone itself for
// PCM; for ADPCM too, see kAdpcmTolerance; the libraries' own decoders for Vorbis and Opus).
struct MediaAndReference {
    vxbank::Bytes media;
    std::vector<float> decoded;
};
std::vector<float> Floats(const std::vector<std::int16_t> &in) {
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = (float)in[i] / 32768.0f;
    return out;
}
MediaAndReference Media(const SoundCase &c) {
    switch (c.codec) {
    case kAdpcm: return {vxbank::WriteAdpcmVxm(2, 1, kRate, Tone16(c.hz)), Floats(Tone16(c.hz))};
    case kVorbis: {
        vxbank::VorbisVxm m;
        m.enc = vxbank::EncodeVorbis(Tone(c.hz), 1, kRate, 0.5f);
        return {vxbank::WriteVorbisVxm(m), vxtest::StbVorbisReference(m.enc).planes.at(0)};
    }
    case kVxmOpus: {
        vxbank::VxmOpus m;
        m.enc = vxbank::EncodeOpus(Tone(c.hz), 1, 0x4);
        return {vxbank::WriteOpusVxm(m), vxtest::OpReadFloatReference(m.enc)};
    }
    case kOggOpus: {
        vxbank::OggOpusMedia m;
        m.enc = vxbank::EncodeOpus(Tone(c.hz), 1, 0x4);
        return {vxbank::WriteOggOpusVxm(m), vxtest::OpReadFloatReference(m.enc)};
    }
    default: return {vxbank::WriteMonoPcmVxm(Tone16(c.hz), kRate), Floats(Tone16(c.hz))};
    }
}

// The "Sounds" bank: every case's media held in the bank, its sound and the event playing it.
vxbank::Bytes SoundsBank(std::vector<std::vector<float>> *out_decoded = nullptr) {
    vxbank::BankWriter w(Id("Sounds"));
    vxbank::FxRecordRecipe gain;
    gain.id = kEffectID;
    gain.pluginID = vxbank::BuiltInEffectPluginID("gain");
    gain.block = vxbank::BuiltInEffectBlock("gain", {{"fullbandGain", kEffectGainDb}});
    w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(gain));
    std::uint32_t n = 0;
    for (const SoundCase &c : kSounds) {
        const std::uint32_t media = 500 + n, sound = 100 + n, action = 10 + n;
        ++n;
        const MediaAndReference m = Media(c);
        const vxbank::Bytes &bytes = m.media;
        if (out_decoded) out_decoded->push_back(m.decoded);
        w.Media(media, bytes);
        vxbank::SourceRecord src;
        src.sourceID = media;
        src.pluginID = c.codec;
        src.inMemorySize = (std::uint32_t)bytes.size();
        vxbank::NodeBaseRecipe node;
        if (c.effect) node.fx.entries.push_back(vxbank::FxEntryRecipe{0, kEffectID, false, true, false});
        w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(sound, src, vxbank::NodeBase(node)));
        w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(action, 0x0403, sound));
        w.Record(vxbank::Hirc_Event, vxbank::EventRecord(Id(std::string("Play_") + c.name), {action}));
    }
    return w.Build();
}

void WriteFile(const std::string &path, const vxbank::Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// A Godot project holding the add-on folder given (its manifest and library) and the bank.
class Project {
public:
    explicit Project(const std::string &addon_dir) {
        char tmpl[] = "/tmp/vexlo-archive-project-XXXXXX";
        const char *dir = mkdtemp(tmpl);
        m_dir = dir ? dir : "/tmp";
        const std::string cmd = "mkdir -p '" + m_dir + "/addons' '" + m_dir + "/GeneratedSoundBanks/iOS' && cp -r '" +
                                addon_dir + "' '" + m_dir + "/addons/'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot lay out the project: " << cmd;
        std::ofstream(m_dir + "/project.godot") << "config_version=5\n\n[application]\n\nconfig/name=\"Archive\"\n\n"
                                                   "[vexlo]\n\ncommon_user_settings/base_path=\"res://GeneratedSoundBanks\"\n";
        WriteFile(m_dir + "/GeneratedSoundBanks/iOS/Sounds.bnk", SoundsBank());
    }
    ~Project() {
        const std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
    const std::string &dir() const { return m_dir; }

private:
    std::string m_dir;
};

struct Heard {
    vexlo_host::AudioSummary audio;
    int failures = -1;
    std::string log;
};

// The game's run: the engine starts, loads the bank, plays the event once on a game object and
// renders until the tone is over; what the device played is measured.
Heard Play(const std::string &addon_dir, const SoundCase &c) {
    Project project(addon_dir);
    Heard heard;
    {
        vexlo_host::HostOptions o;
        o.project_dir = project.dir();
        o.echo = false;
        o.audio_device = true;
        o.audio_frames = 1024;
        vexlo_host::Host host(o);
        if (!host.load_extension("res://addons/vexlo/vexlo.gdextension")) {
            heard.log = host.last_load_error();
            return heard;
        }
        std::ostringstream s;
        s << "call Vexlo init\n"
             "expect_call true Vexlo is_initialized\n"
             "expect_call true Vexlo load_bank \"Sounds\"\n"
             "new Player Node3D root\n"
             "expect_call true Vexlo register_game_obj @Player \"Player\"\n"
             "hook Vexlo render_audio\n"
             "call Vexlo post_event \"Play_"
          << c.name
          << "\" @Player\n"
             // 0.5 s of tone in buffers of 1024 frames (21.3 ms), and time to spare.
             "frames 40\n"
             "expect_no_errors\n"
             "expect_call true Vexlo unregister_game_obj @Player\n"
             "expect_call true Vexlo unload_bank \"Sounds\"\n"
             "call Vexlo shutdown\n"
             "expect_call false Vexlo is_initialized\n"
             "free Player\n";
        heard.failures = vexlo_host::run_scenario(host, s.str(), c.name);
        heard.audio = host.audio_summary();
        for (const auto &e : host.log()) heard.log += e.text + "\n";
        host.unload_extension();
    }
    VXAPPLE::StandIn::Reset();
    return heard;
}

class ArchivePlayback : public ::testing::TestWithParam<SoundCase> {};

TEST_P(ArchivePlayback, SoundsAsTheSharedLibraryDoes) {
    const SoundCase &c = GetParam();
    const Heard shared = Play(VEXLO_SHARED_ADDON_DIR, c);
    const Heard archive = Play(VEXLO_ARCHIVE_ADDON_DIR, c);
    ASSERT_EQ(0, shared.failures) << shared.log;
    ASSERT_EQ(0, archive.failures) << archive.log;

    // The reference: the media's decoded samples, a mono sound panned to the centre of the stereo
    // device (each channel × √½), through the gain effect as its gain says, measured as the host
    // measures what the device played.
    std::vector<std::vector<float>> decoded;
    SoundsBank(&decoded);
    size_t index = 0;
    while (std::string(kSounds[index].name) != c.name) ++index;
    const std::vector<float> &mono = decoded.at(index);
    const double gain = std::sqrt(0.5) * (c.effect ? std::pow(10.0, kEffectGainDb / 20.0) : 1.0);
    std::vector<float> stereo;
    for (float v : mono) stereo.insert(stereo.end(), 2, (float)(v * gain));
    const vexlo_host::AudioSummary want = vexlo_host::Host::measure_audio(stereo, 2, kRate);
    // Against a decoder's own output the engine differs by float rounding (its mix and its
    // decoder's arithmetic, relative errors of 1e-5 at most: 1e-4 dB); against the tone, the IMA
    // ADPCM encoder's error (each sample within one quantiser step of the tone, its noise at least
    // 40 dB under a half-scale tone: 0.09 dB at most, added in phase).
    const double tolerance_db = c.codec == kAdpcm ? kAdpcmTolerance : 0.001;
    for (const Heard *h : {&shared, &archive}) {
        const char *which = h == &shared ? "shared library" : "archive";
        std::printf("%s through the %s: %llu frames heard, %.3f dBFS RMS (peak %.4f), %.3f Hz; the reference %llu frames, "
                    "%.3f dBFS, %.3f Hz\n",
                    c.name, which, (unsigned long long)h->audio.audible_frames, h->audio.rms_dbfs, h->audio.peak,
                    h->audio.frequency_hz, (unsigned long long)want.audible_frames, want.rms_dbfs, want.frequency_hz);
        EXPECT_EQ(2u, h->audio.channels) << which;
        EXPECT_EQ(want.audible_frames, h->audio.audible_frames) << which << "\n" << h->log;
        EXPECT_NEAR(want.rms_dbfs, h->audio.rms_dbfs, tolerance_db) << which << "\n" << h->log;
        // The same zero-crossing estimate over samples that differ by rounding (or, for ADPCM,
        // by the encoder's error, whose crossings move by a small fraction of a sample over 0.5 s).
        EXPECT_NEAR(want.frequency_hz, h->audio.frequency_hz, 0.001) << which;
    }
    // The same engine decoding the same media: the same samples, so the same figures.
    EXPECT_EQ(shared.audio.audible_frames, archive.audio.audible_frames);
    EXPECT_EQ(shared.audio.rms_dbfs, archive.audio.rms_dbfs);
    EXPECT_EQ(shared.audio.peak, archive.audio.peak);
    EXPECT_EQ(shared.audio.frequency_hz, archive.audio.frequency_hz);
}

INSTANTIATE_TEST_SUITE_P(EveryCodecAndEffect, ArchivePlayback, ::testing::ValuesIn(kSounds),
                         [](const ::testing::TestParamInfo<SoundCase> &i) { return std::string(i.param.name); });

} // namespace
