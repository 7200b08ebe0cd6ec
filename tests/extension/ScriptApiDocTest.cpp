// docs/script-api.md lists every method of the Vexlo singleton and of CookieWrapper, each with
// its arguments' names, as the extension binds them.
#include <gtest/gtest.h>

#include "tests/extension/DocMembers.h"
#include "tests/extension/DemoProject.h"
#include "tests/extension/ExtensionFixture.h"

namespace vxtest {
namespace {

TEST(ScriptApiDoc, ListsEveryBoundMethodWithItsArguments) {
    expect_document_as_bound("docs/script-api.md", true,
                             [](const vexlo_host::Host &) { return std::vector<std::string>{"Vexlo", "CookieWrapper"}; });
}

// The README's example of an error line is the line a render_audio() before init() prints.
TEST(ScriptApiDoc, TheReadmesErrorExampleIsTheLinePrinted) {
    const std::string readme = read_text_file(std::string(VEXLO_SOURCE_DIR) + "/README.md");
    const std::string lead = "Failures print in Godot's output as `";
    const size_t at = readme.find(lead);
    ASSERT_NE(at, std::string::npos);
    const std::string example = readme.substr(at + lead.size(), readme.find('`', at + lead.size()) - at - lead.size());
    ASSERT_NE(example.find("render_audio"), std::string::npos) << example;
    TempProject project;
    project.install_addon();
    ExtensionHost game(project, false);
    ASSERT_TRUE(game.load(ExtensionHost::FromManifest));
    game.host->clear_log();
    game.host->call(game.host->singleton("Vexlo"), "render_audio");
    EXPECT_EQ(game.errors(example), 1u) << "README: " << example << "\nprinted: " << game.log_text();
}

} // namespace
} // namespace vxtest
