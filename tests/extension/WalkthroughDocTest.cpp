// docs/walkthrough.md runs as written: each file it shows is written under the name the line
// before it gives ("`~/my-game/main.gd`:"), each sh block runs in order, in a home folder where
// ~/vexlo is this checkout with its build, and the WAV the last command writes holds the
// recipe's tone, measured here from the file's samples.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/extension/DemoProject.h"
#include "tests/extension/ExtensionFixture.h"
#include "support/RunCommand.h"

#if defined(VEXLO_TESTS_WALKTHROUGH)
namespace vxtest {
namespace {

struct Block {
    std::string language, file, body; // file: the name given before it, "" for none
};

// The fenced blocks of a Markdown text, in order, each with the "`name`:" line before it if any.
std::vector<Block> blocks(const std::string &doc) {
    std::vector<Block> out;
    std::istringstream in(doc);
    std::string line, named, previous;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) != 0) {
            if (!line.empty()) previous = line;
            continue;
        }
        Block b;
        b.language = line.substr(3);
        if (previous.size() > 3 && previous.front() == '`' && previous.compare(previous.size() - 2, 2, "`:") == 0)
            b.file = previous.substr(1, previous.size() - 3);
        while (std::getline(in, line) && line.rfind("```", 0) != 0) b.body += line + "\n";
        out.push_back(b);
        previous.clear();
    }
    return out;
}

// A 32-bit float WAVE file's samples, interleaved.
bool read_float_wav(const std::string &path, std::vector<float> &samples, uint16_t &channels, uint32_t &rate) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    uint16_t format = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::string id = bytes.substr(at, 4);
        if (at + 8 + size > bytes.size()) return false;
        if (id == "fmt ") {
            std::memcpy(&format, bytes.data() + at + 8, 2);
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            std::memcpy(&rate, bytes.data() + at + 12, 4);
        } else if (id == "data") {
            samples.resize(size / 4);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 4);
        }
        at += 8 + size + (size & 1);
    }
    return format == 3 && channels > 0 && !samples.empty();
}

TEST(WalkthroughDoc, RunsAsWrittenToTheRecipesTone) {
    const std::string doc = read_text_file(std::string(VEXLO_SOURCE_DIR) + "/docs/walkthrough.md");
    const std::vector<Block> all = blocks(doc);
    ASSERT_GE(all.size(), 6u);

    // A home folder: ~/vexlo is this checkout (every entry linked), its build folder this build.
    TempProject home;
    const std::string vexlo = home.dir() + "/vexlo";
    ASSERT_EQ(0, mkdir(vexlo.c_str(), 0755));
    DIR *d = opendir(VEXLO_SOURCE_DIR);
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "build") continue;
        ASSERT_EQ(0, symlink((std::string(VEXLO_SOURCE_DIR) + "/" + name).c_str(), (vexlo + "/" + name).c_str())) << name;
    }
    closedir(d);
    ASSERT_EQ(0, symlink(VEXLO_BINARY_DIR, (vexlo + "/build").c_str()));

    size_t files = 0, commands = 0;
    std::string log;
    for (const Block &b : all) {
        if (!b.file.empty()) {
            ASSERT_EQ(0u, b.file.rfind("~/", 0)) << b.file;
            const std::string path = home.dir() + "/" + b.file.substr(2);
            ASSERT_EQ(0, std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()));
            std::ofstream(path) << b.body;
            ++files;
        } else if (b.language == "sh") {
            std::ofstream(home.dir() + "/step.sh") << "set -e\n" << b.body;
            int status = -1;
            const std::string out = RunCommand("cd '" + home.dir() + "' && HOME='" + home.dir() + "' bash step.sh", status);
            log += out;
            ASSERT_EQ(0, status) << b.body << "\n" << out;
            ++commands;
        }
    }
    EXPECT_EQ(files, 4u) << "the recipe, project.godot, main.gd and main.tscn";
    EXPECT_EQ(commands, 3u);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;

    // The recipe's tone, 440 Hz at 0.5, panned to the centre of two speakers: 0.5 cos(pi/4) on
    // each, an RMS of 0.25 (-12.04 dBFS), for the tone's one second.
    std::vector<float> s;
    uint16_t channels = 0;
    uint32_t rate = 0;
    ASSERT_TRUE(read_float_wav(home.dir() + "/my-game/beep.wav", s, channels, rate));
    ASSERT_EQ(channels, 2u);
    ASSERT_EQ(rate, 48000u);
    const size_t frames = s.size() / channels;
    size_t first = frames, last = 0;
    for (size_t f = 0; f < frames; ++f)
        if (std::fabs(s[f * 2]) > 1e-3f) {
            first = std::min(first, f);
            last = f;
        }
    ASSERT_LT(first, last);
    EXPECT_NEAR((double)(last - first + 1) / rate, 1.0, 0.01);
    for (uint16_t c = 0; c < channels; ++c) {
        double sum = 0, peak = 0;
        size_t crossings = 0;
        for (size_t f = first; f <= last; ++f) {
            const double v = s[f * channels + c];
            sum += v * v;
            peak = std::max(peak, std::fabs(v));
            if (f > first && (s[(f - 1) * channels + c] < 0) != (v < 0)) ++crossings;
        }
        const double seconds = (double)(last - first + 1) / rate;
        EXPECT_NEAR(20 * std::log10(std::sqrt(sum / (last - first + 1))), -12.04, 0.1) << "channel " << c;
        EXPECT_NEAR(peak, 0.5 * std::cos(M_PI / 4), 0.002) << "channel " << c;
        EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 1.0) << "channel " << c;
    }
}

} // namespace
} // namespace vxtest
#endif
