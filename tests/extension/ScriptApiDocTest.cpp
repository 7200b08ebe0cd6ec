// docs/script-api.md lists every method of the Vexlo singleton and of CookieWrapper, each with
// its arguments' names, as the extension binds them.
#include <gtest/gtest.h>

#include "tests/extension/DocMembers.h"
#include "tests/extension/DemoProject.h"
#include "tests/extension/ExtensionFixture.h"

namespace vxtest {
namespace {

TEST(ScriptApiDoc, ListsEveryBoundMethodWithItsArguments) {
    TempProject project;
    ExtensionHost game(project, false);
    ASSERT_TRUE(game.load(ExtensionHost::InProcess));
    const std::string doc = read_text_file(std::string(VEXLO_SOURCE_DIR) + "/docs/script-api.md");
    ASSERT_FALSE(doc.empty());
    expect_documented_as_bound(*game.host, "docs/script-api.md", doc, {"Vexlo", "CookieWrapper"}, true);
}

} // namespace
} // namespace vxtest
