// The demo Godot project (demo/godot/) in a fresh folder, as scripts/demo.sh lays it out: the
// built add-on, the banks the bank writer wrote at build time in GeneratedSoundBanks/iOS/, and the
// ID script it generated beside them in vexlo/. Only where the demo's banks exist (a cross build
// has no bank writer to write them).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/extension/ExtensionFixture.h"

namespace vxtest {

inline std::string read_text_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

#if defined(VEXLO_TESTS_HAVE_DEMO_BANKS)
class DemoProject : public TempProject {
public:
    DemoProject() {
        const std::string banks = VEXLO_DEMO_BANKS;
        const std::string cmd = "cp -r '" + std::string(VEXLO_SOURCE_DIR) + "/demo/godot/.' '" + dir() + "/' && mkdir -p '" + dir() +
                                "/GeneratedSoundBanks/iOS' '" + dir() + "/vexlo' && cp '" + banks + "/'*.bnk '" + dir() +
                                "/GeneratedSoundBanks/iOS/' && cp '" + banks + "/vx_ids.gd' '" + dir() + "/vexlo/'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot copy the demo project";
        install_addon();
    }
};
#endif

}  // namespace vxtest
