// vexlo-host: loads an extension and runs a scenario file against it.
//   vexlo-host --extension libvexlo.so --project <dir> [--editor] [--user <dir>] scenario.txt
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/Scenario.h"

int main(int argc, char **argv) {
    vexlo_host::HostOptions options;
    std::string extension, scenario;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--extension" && i + 1 < argc) extension = argv[++i];
        else if (a == "--project" && i + 1 < argc) options.project_dir = argv[++i];
        else if (a == "--user" && i + 1 < argc) options.user_dir = argv[++i];
        else if (a == "--editor") options.editor = true;
        else if (a == "--help" || a == "-h") {
            std::printf("usage: vexlo-host --extension <lib> [--project <dir>] [--user <dir>] [--editor] <scenario>\n");
            return 0;
        } else scenario = a;
    }
    if (extension.empty()) { std::fprintf(stderr, "vexlo-host: no --extension given\n"); return 2; }
    std::string text;
    if (!scenario.empty()) {
        std::ifstream in(scenario);
        if (!in) { std::fprintf(stderr, "vexlo-host: cannot read scenario '%s'\n", scenario.c_str()); return 2; }
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    int failures = 0;
    {
        vexlo_host::Host host(options);
        if (!host.load_extension(extension)) {
            std::fprintf(stderr, "vexlo-host: %s\n", host.last_load_error().c_str());
            return 3;
        }
        failures = vexlo_host::run_scenario(host, text, scenario.empty() ? "scenario" : scenario);
        host.unload_extension();
    }
    if (failures) std::fprintf(stderr, "vexlo-host: %d failure(s)\n", failures);
    return failures ? 1 : 0;
}
