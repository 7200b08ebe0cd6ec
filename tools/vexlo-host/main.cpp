// vexlo-host: loads an extension through its .gdextension file and runs a scenario file against
// it. See README.md in this folder for the options and the scenario language.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/apple/StandIn.h"
#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/Scenario.h"

namespace {

const char *kUsage =
    "usage: vexlo-host [--help] [--version] --extension <file.gdextension> [--project <dir>] [--user <dir>] [--editor] "
    "[--audio-out <file.wav>] [--audio-frames <n>] [--audio-clock] [--output-api <mask>] [--quit-after <n> | <scenario>]\n"
    "  --extension  the extension's .gdextension file (a path, a file name in the current folder or\n"
    "               the project folder, or res://...)\n"
    "  --project    the project folder res:// stands for; its project.godot is loaded\n"
    "  --user       the folder user:// stands for (default: a fresh temporary folder)\n"
    "  --editor     run as the editor (editor hint on, editor level run); default: an exported game\n"
    "  --audio-out  write what the audio device played (the output node's tap) to this WAVE file\n"
    "  --audio-frames  frames pulled from the audio device per game frame (default: the project's\n"
    "               samples per frame)\n"
    "  --quit-after without a scenario: run the project's main scene (application/run/main_scene)\n"
    "               for n frames, then quit as the game does\n"
    "  --audio-clock  clock mode: the audio device pulls on its own thread at the hardware rate\n"
    "               (default: one buffer pulled per game frame)\n"
    "  --output-api the iOS outputs the game allows, as the project setting\n"
    "               vexlo/ios_advanced_settings/audio_API: 1 AVAudioEngine, 2 the RemoteIO unit, 3 both\n"
    "  <scenario>   the scenario file to run (a scenario or --quit-after is needed)\n"
    "  --help       print this and exit\n"
    "  --version    print the version and exit\n"
    "An option's value may also follow it after '=' (--quit-after=60).\n";

bool is_dir(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool is_file(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int usage_error(const std::string &message) {
    std::fprintf(stderr, "vexlo-host: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// "--quit-after <n>": a frame count, 1 or more.
bool parse_quit_after(const char *text, int &out) {
    const std::string n = text ? text : "";
    if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) == 0) return false;
    out = std::stoi(n);
    return true;
}

// The game's run without a scenario: the main scene for that many frames, then the quit.
int run_project(vexlo_host::Host &host, int frames) { return host.run_main_scene(frames) ? 0 : 1; }

// The editor opens the project's main scene as its edited scene, when the project names one.
void open_edited_scene(vexlo_host::Host &host) {
    const godot::String main_scene = godot::ProjectSettings::get_singleton()->get_setting("application/run/main_scene", godot::String());
    if (!main_scene.is_empty()) host.open_scene_for_editing();
}

// --output-api: the project's iOS output mask replaced, as if project.godot said so.
void apply_output_api(vexlo_host::Host &host, const std::string &mask) {
    if (!mask.empty()) host.load_project_settings_text("[vexlo]\nios_advanced_settings/audio_API=" + mask + "\n", "--output-api");
}

// Which of the platform's outputs played, from the device's call log.
void print_audio_output() {
    const size_t units = VXAPPLE::StandIn::CountCalls("AudioOutputUnitStart(");
    const size_t engines = VXAPPLE::StandIn::CountCalls("AVAudioEngine.start()");
    const char *which = units && engines ? "AVAudioEngine and RemoteIO unit" : units ? "RemoteIO unit" : engines ? "AVAudioEngine" : "none";
    std::printf("audio-output: %s\n", which);
}

} // namespace

int main(int argc, char **argv) {
    vexlo_host::HostOptions options;
    std::string extension, scenario, output_api;
    bool have_scenario = false;
    int quit_after = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string given = argv[i];
        std::string a = given;
        // "--opt=value" is "--opt value", as the usual command-line tools take it.
        std::string inline_value;
        bool has_inline = false;
        const size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            inline_value = a.substr(eq + 1);
            a = a.substr(0, eq);
            has_inline = true;
        }
        auto value = [&](std::string &out) {
            if (has_inline) {
                has_inline = false;
                out = inline_value;
                return !out.empty();
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--extension") {
            if (!value(extension)) return usage_error("--extension needs a .gdextension file");
        } else if (a == "--project") {
            if (!value(options.project_dir)) return usage_error("--project needs a folder");
        } else if (a == "--user") {
            if (!value(options.user_dir)) return usage_error("--user needs a folder");
        } else if (a == "--audio-out") {
            if (!value(options.audio_out)) return usage_error("--audio-out needs a .wav file");
        } else if (a == "--audio-frames") {
            std::string n;
            if (!value(n) || n.empty() || n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0 ||
                std::stoul(n) > 8192)
                return usage_error("--audio-frames needs a frame count from 1 to 8192");
            options.audio_frames = (uint32_t)std::stoul(n);
        } else if (a == "--quit-after") {
            std::string n;
            if (!value(n) || !parse_quit_after(n.c_str(), quit_after))
                return usage_error("--quit-after needs a frame count (1 or more)");
        } else if (a == "--audio-clock") {
            options.audio_clock = true;
        } else if (a == "--output-api") {
            if (!value(output_api) || output_api.size() != 1 || output_api[0] < '0' || output_api[0] > '3')
                return usage_error("--output-api needs a mask from 0 to 3");
        } else if (a == "--editor") {
            options.editor = true;
        } else if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a == "--version") {
            std::printf("vexlo-host %s\n", VEXLO_VERSION);
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + given + "'");
        } else if (have_scenario) {
            return usage_error("one scenario at a time ('" + scenario + "' and '" + a + "' were given)");
        } else {
            scenario = a;
            have_scenario = true;
        }
        // An option that takes no value was given one ("--editor=yes").
        if (has_inline) return usage_error(a + " takes no value ('" + given + "' was given)");
    }
    if (extension.empty()) return usage_error("no --extension given");
    if (quit_after && have_scenario)
        return usage_error("--quit-after runs the project's main scene; a scenario runs its own frames (give one or the other)");
    // Loading the extension and unloading it again shows nothing: a run needs something to run.
    if (!quit_after && !have_scenario)
        return usage_error("nothing to run: give a scenario file, or --quit-after <n> to run the project's main scene for n frames");
    // The WAVE file is written when the run ends: a place it cannot go is told before the run.
    if (!options.audio_out.empty()) {
        const std::string &out = options.audio_out;
        const size_t slash = out.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
        if (is_dir(out)) return usage_error("--audio-out '" + out + "' is a folder, not a file");
        if (!is_dir(folder)) return usage_error("--audio-out '" + out + "': the folder '" + folder + "' does not exist");
        // Opened as the writer will open it; a file made only to find that out goes again.
        const bool existed = is_file(out);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return usage_error("--audio-out '" + out + "' cannot be written (" + std::strerror(errno) + ")");
        close(fd);
        if (!existed) unlink(out.c_str());
    }
    if (!options.project_dir.empty() && !is_dir(options.project_dir)) {
        std::fprintf(stderr, "vexlo-host: warning: the project folder '%s' does not exist; res:// is empty\n",
                     options.project_dir.c_str());
    }
    std::string text;
    if (have_scenario) {
        if (is_dir(scenario)) {
            std::fprintf(stderr, "vexlo-host: '%s' is a folder, not a scenario file\n", scenario.c_str());
            return 2;
        }
        std::ifstream in(scenario);
        if (!in || !is_file(scenario)) {
            std::fprintf(stderr, "vexlo-host: cannot read the scenario '%s'\n", scenario.c_str());
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    // A bare file name that is not in the current folder is looked for in the project.
    if (extension.find('/') == std::string::npos && !is_file(extension) && !options.project_dir.empty() &&
        is_file(options.project_dir + "/" + extension))
        extension = "res://" + extension;
    int failures = 0;
    // The game's audio device: the Apple stand-in in pump mode, one buffer a frame.
    options.audio_device = true;
    vexlo_host::AudioSummary audio;
    {
        vexlo_host::Host host(options);
        apply_output_api(host, output_api);
        // The host has printed the reason already.
        if (!host.load_extension(extension)) return 3;
        if (options.editor) open_edited_scene(host);
        if (have_scenario) failures = vexlo_host::run_scenario(host, text, scenario);
        else if (quit_after) failures = run_project(host, quit_after);
        host.unload_extension();
        audio = host.audio_summary();
    }
    print_audio_output();
    if (!options.audio_out.empty()) {
        if (!audio.written) {
            std::fprintf(stderr, "vexlo-host: could not write the audio to '%s'\n", options.audio_out.c_str());
            ++failures;
        } else if (audio.audible_frames == 0) {
            std::printf("audio-out: %s (%llu frames, %u channels at %u Hz): silent\n", options.audio_out.c_str(),
                        (unsigned long long)audio.frames, audio.channels, audio.sample_rate);
        } else {
            std::printf("audio-out: %s (%llu frames, %u channels at %u Hz): level %.1f dBFS RMS (peak %.3f) over %.2f s, "
                        "frequency %.1f Hz\n",
                        options.audio_out.c_str(), (unsigned long long)audio.frames, audio.channels, audio.sample_rate,
                        audio.rms_dbfs, audio.peak, audio.sample_rate ? (double)audio.audible_frames / audio.sample_rate : 0.0,
                        audio.frequency_hz);
        }
    }
    std::fflush(stdout);
    return failures ? 1 : 0;
}
