// Scripts on scene nodes: the calls their lifecycle functions make, and lines outside the subset
// reported once with their place, their function skipped.
#include <algorithm>
#include <fstream>

#include "HostFixture.h"
#include "platform/godot/gd_host_helpers.h"

using namespace godot;
using vexlo_host::LogEntry;

namespace vxtest {
namespace {

class HostScriptRunner : public SceneHostFixture {
protected:
    // A scene of a Node3D root that carries the script, with a ProbeNode "Child" under it.
    // Each call writes files of new names: loads are cached by path.
    Node *scripted(const std::string &script) {
        const std::string n = std::to_string(++m_files);
        write("s" + n + ".gd", script);
        write("s" + n + ".tscn", "[gd_scene format=3]\n[ext_resource type=\"Script\" path=\"res://s" + n + ".gd\" id=\"1\"]\n"
                                 "[node name=\"Main\" type=\"Node3D\"]\nscript = ExtResource(\"1\")\n"
                                 "[node name=\"Child\" type=\"ProbeNode\" parent=\".\"]\n");
        host->call(probe, "clear_events");
        return host->change_scene_to_file("res://s" + n + ".tscn");
    }
    std::string script_file() const { return "res://s" + std::to_string(m_files) + ".gd"; }
    int m_files = 0;
    std::vector<std::string> notes() {
        std::vector<std::string> out;
        Array a = events();
        for (int64_t i = 0; i < a.size(); ++i) out.push_back(host::std_utf8(String(a[i])));
        return out;
    }
};

using Notes = std::vector<std::string>;

TEST_F(HostScriptRunner, EachCallFormRuns) {
    Node *main = scripted("extends Node3D\n"
                          "# a comment, and a variable the host does not run\n"
                          "var x := 1\n"
                          "func _enter_tree() -> void:\n"
                          "\tProbe.note(\"enter\")  # a trailing comment\n"
                          "\tpass\n"
                          "func _ready():\n"
                          "\t$Child.set_position(Vector3(1, 2, 3))\n"
                          "\tProbe.note($Child.get_name())\n"
                          "\tprint(\"sum \", Probe.add(2, 3), \" mode \", ProbeSingleton.MODE_LOUD)\n"
                          "\tself.relay(\"from self\", 4)\n"
                          "\tProbe.note(\n"
                          "\t\t\"over two lines\")\n"
                          "func _process(delta):\n"
                          "\tProbe.render_audio()\n"
                          "func relay(text, n: int = 0):\n"
                          "\tProbe.note(text)\n"
                          "\tprint(\"relayed \", n)\n"
                          "func _exit_tree():\n"
                          "\tProbe.note(\"exit\")\n");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    // _enter_tree before the child enters, _ready after the child is ready.
    EXPECT_EQ(notes(), (Notes{"enter", "Child:enter", "Child:ready", "Child", "from self", "over two lines"}));
    EXPECT_EQ(Object::cast_to<Node3D>(main->get_node_or_null(NodePath("Child")))->get_position(), Vector3(1, 2, 3));
    EXPECT_EQ(host->count_log(LogEntry::PRINT, "sum 5 mode 1"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::PRINT, "relayed 4"), 1u);
    // A script with _process is processed every frame.
    host->run_frames(3);
    EXPECT_EQ((int64_t)host->call(probe, "get_frames"), 3);
    host->call(probe, "clear_events");
    host->free_current_scene();
    EXPECT_EQ(notes(), (Notes{"Child:exit", "exit", "Child:predelete"}));
}

TEST_F(HostScriptRunner, ALineOutsideTheSubsetSkipsItsFunctionOnce) {
    struct Case {
        const char *line;
    } cases[] = {
        {"var y = 2"}, {"x = 2"}, {"if true:"}, {"return"}, {"Probe.add(1, 2) + 1"}, {"Probe.level"},
        {"Probe.add"}, {"$Child"}, {"frobnicate(1)"}, {"Probe.note(\"a\"); Probe.note(\"b\")"},
        // An unclosed bracket ends at its statement: the lines and functions after it are their own.
        {"Probe.note(\"unclosed\""}, {"Probe.note(Probe.add(1, 2)"}, {"print([1, 2"},
    };
    for (const Case &c : cases) {
        host->clear_log();
        Node *main = scripted(std::string("extends Node3D\n"
                                          "func _enter_tree():\n"
                                          "\tProbe.note(\"enter\")\n"
                                          "func _ready():\n"
                                          "\tProbe.note(\"before\")\n"
                                          "\t") + c.line + "\n"
                                          "\tProbe.note(\"after\")\n"
                                          "func _process(delta):\n"
                                          "\tProbe.render_audio()\n");
        ASSERT_NE(main, nullptr) << c.line;
        const int64_t frames = host->call(probe, "get_frames");
        host->run_frames(2);
        // One error, at the line, when the script loaded; _ready skipped whole; the others run.
        EXPECT_EQ(host->count_log(LogEntry::ERROR, script_file() + ":6 - Parse Error"), 1u) << c.line;
        EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 1u) << c.line;
        EXPECT_EQ(notes(), (Notes{"enter", "Child:enter", "Child:ready"})) << c.line;
        EXPECT_EQ((int64_t)host->call(probe, "get_frames") - frames, 2) << c.line;
        host->free_current_scene();
    }
}

// The error of an unclosed '(' quotes that statement alone, over the lines it spans.
TEST_F(HostScriptRunner, AnUnclosedBracketIsReportedAtItsStatement) {
    Node *main = scripted("extends Node3D\n"
                          "func _ready():\n"
                          "\tProbe.note(\"a\",\n"
                          "\t\t\"b\"\n"
                          "\tProbe.note(\"after\")\n"
                          "func _process(delta):\n"
                          "\tProbe.render_audio()\n");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, script_file() + ":3 - Parse Error: an unclosed '(' in 'Probe.note(\"a\",\n"
                                               "\t\t\"b\"'; only calls (Singleton.method(...), $Path.method(...), "
                                               "print(...)) run here. _ready() is skipped."),
              1u);
    const int64_t frames = host->call(probe, "get_frames");
    host->run_frames(2);
    EXPECT_EQ((int64_t)host->call(probe, "get_frames") - frames, 2);
}

TEST_F(HostScriptRunner, FunctionsCalledByNameReportTheirFaultWhenFirstCalled) {
    Node *main = scripted("extends Node3D\n"
                          "func helper():\n"
                          "\tvar z = 1\n");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u); // not a lifecycle function: nothing yet
    bool ok = false;
    host->call(main, "helper", {}, &ok);
    host->call(main, "helper", {}, &ok);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, script_file() + ":3 - Parse Error"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Nonexistent function"), 0u);
}

TEST_F(HostScriptRunner, ACallThatFailsEndsItsFunction) {
    struct Case {
        const char *line;
        const char *error;
    } cases[] = {
        {"Nobody.note(\"x\")", "Identifier \"Nobody\" not declared in the current scope."},
        {"$Missing.set_position(Vector3(0, 0, 0))", "Node not found: \"Missing\""},
        {"Probe.no_such_method()", "Nonexistent function 'no_such_method'"},
        {"Probe.add(1)", "Expected 2 argument(s), got 1"},
    };
    for (const Case &c : cases) {
        host->clear_log();
        Node *main = scripted(std::string("extends Node3D\nfunc _ready():\n\tProbe.note(\"before\")\n\t") + c.line +
                              "\n\tProbe.note(\"after\")\n");
        ASSERT_NE(main, nullptr) << c.line;
        EXPECT_GE(host->count_log(LogEntry::ERROR, c.error), 1u) << c.line;
        Notes n = notes();
        EXPECT_NE(std::find(n.begin(), n.end(), "before"), n.end()) << c.line;
        EXPECT_EQ(std::find(n.begin(), n.end(), "after"), n.end()) << c.line;
        host->free_current_scene();
    }
}

} // namespace
} // namespace vxtest
