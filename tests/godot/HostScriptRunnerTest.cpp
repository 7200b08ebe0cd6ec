// Scripts on scene nodes: the calls their lifecycle functions make, and statements outside the
// subset skipped, told once for the file with their place, their functions going on.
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

// A statement that is not a call is skipped (a block statement with the lines under it), told
// once for the file as a note at its line; the rest of its function runs.
TEST_F(HostScriptRunner, AStatementOutsideTheSubsetIsSkippedAndItsFunctionGoesOn) {
    struct Case {
        const char *lines;
    } cases[] = {
        {"var y = 2"}, {"var v := Input.get_action_strength(\"up\")"}, {"x = 2"}, {"return"}, {"Probe.add(1, 2) + 1"},
        {"Probe.level"}, {"Probe.add"}, {"$Child"}, {"frobnicate(1)"}, {"Probe.note(\"a\"); Probe.note(\"b\")"},
        {"preload(\"res://parts/sub.tscn\")"}, {"await get_tree().process_frame"},
        {"if true:\n\t\tProbe.note(\"then\")\n\telif false:\n\t\tProbe.note(\"elif\")\n\telse:\n\t\tProbe.note(\"else\")"},
        {"for c in get_children():\n\t\tProbe.note(\"loop\")\n\t\tif c:\n\t\t\tProbe.note(\"deeper\")"},
        {"match 1:\n\t\t1:\n\t\t\tProbe.note(\"one\")"},
        {"while false: Probe.note(\"never\")"},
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
                                          "\t") + c.lines + "\n"
                                          "\tProbe.note(\"after\")\n"
                                          "func _process(delta):\n"
                                          "\tProbe.render_audio()\n");
        ASSERT_NE(main, nullptr) << c.lines;
        const int64_t frames = host->call(probe, "get_frames");
        host->run_frames(2);
        EXPECT_EQ(host->count_log(LogEntry::WARNING, script_file() + ":6 - Note: "), 1u) << c.lines;
        EXPECT_EQ(host->count_log(LogEntry::WARNING, "The same for"), 0u) << c.lines;
        EXPECT_EQ(host->count_log(LogEntry::WARNING, ""), 1u) << c.lines;
        EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u) << c.lines;
        EXPECT_EQ(notes(), (Notes{"enter", "Child:enter", "Child:ready", "before", "after"})) << c.lines;
        EXPECT_EQ((int64_t)host->call(probe, "get_frames") - frames, 2) << c.lines;
        host->free_current_scene();
    }
}

// An unclosed '(' is told at its statement, quoting that statement alone over the lines it spans;
// the next statement and the functions after it run.
TEST_F(HostScriptRunner, AnUnclosedBracketIsToldAtItsStatement) {
    Node *main = scripted("extends Node3D\n"
                          "func _ready():\n"
                          "\tProbe.note(\"a\",\n"
                          "\t\t\"b\"\n"
                          "\tProbe.note(\"after\")\n"
                          "func _process(delta):\n"
                          "\tProbe.render_audio()\n");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, script_file() + ":3 - Note: 'Probe.note(\"a\",' is not a call (an unclosed '(' in "
                                                 "'Probe.note(\"a\",\n\t\t\"b\"')"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "after"), 0u);
    const int64_t frames = host->call(probe, "get_frames");
    host->run_frames(2);
    EXPECT_EQ((int64_t)host->call(probe, "get_frames") - frames, 2);
    EXPECT_EQ(notes(), (Notes{"Child:enter", "Child:ready", "after"}));
}

// One note for a script however many statements it skips, in whichever functions, and constants
// that are not literals among them: at the first one's line, naming the others' lines. The rest
// runs: literal constants are read, a function called by name runs its calls every time.
TEST_F(HostScriptRunner, SkippedStatementsAreToldOncePerFile) {
    Node *main = scripted("extends Node3D\n"
                          "const LEVEL := 3\n"
                          "const SCENE := preload(\"res://parts/sub.tscn\")\n"
                          "func helper():\n"
                          "\tvar z = 1\n"
                          "\tProbe.note(\"helped\")\n"
                          "\tfor i in 3:\n"
                          "\t\tProbe.note(\"looped\")\n"
                          "func _ready():\n"
                          "\tif z:\n"
                          "\t\tpass\n"
                          "\tProbe.note(\"ready\")\n");
    ASSERT_NE(main, nullptr);
    bool ok = false;
    host->call(main, "helper", {}, &ok);
    EXPECT_TRUE(ok);
    host->call(main, "helper", {}, &ok);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, script_file() + ":3 - Note: 'const SCENE := preload(\"res://parts/sub.tscn\")' is not a literal value"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "The same for 3 more in this file, at lines 5, 7, 10."), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, ""), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    EXPECT_EQ(notes(), (Notes{"Child:enter", "Child:ready", "ready", "helped", "helped"}));
    Dictionary constants = Ref<Script>(host->get(main, "script"))->get_script_constant_map();
    EXPECT_EQ((int64_t)constants.get("LEVEL", 0), 3);
    EXPECT_FALSE(constants.has("SCENE"));
}

// A call on a node of a class the host lacks (its placeholder) is skipped, told once for the
// file; a method the placeholder has (a Node's) still runs, and so does the rest of the function.
TEST_F(HostScriptRunner, CallsOnAPlaceholderAreSkippedOnceToldAndTheFunctionGoesOn) {
    write("ph.gd", "extends Node3D\n"
                   "func _ready():\n"
                   "\t$Anim.play(\"idle\")\n"
                   "\tProbe.note($Anim.get_name())\n"
                   "\t$Anim.seek(1.0)\n"
                   "\tProbe.note(\"after\")\n");
    write("ph.tscn", "[gd_scene format=3]\n[ext_resource type=\"Script\" path=\"res://ph.gd\" id=\"1\"]\n"
                     "[node name=\"Main\" type=\"Node3D\"]\nscript = ExtResource(\"1\")\n"
                     "[node name=\"Anim\" type=\"AnimationPlayer\" parent=\".\"]\n");
    host->call(probe, "clear_events");
    host->clear_log();
    ASSERT_NE(host->change_scene_to_file("res://ph.tscn"), nullptr);
    EXPECT_EQ(notes(), (Notes{"Anim", "after"}));
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://ph.gd:3 - Note: 'play' is called on a placeholder of class 'AnimationPlayer'"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://ph.gd:"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
}

// Calls the host cannot make, on a script variable (whose value it does not keep) or on one of
// the project's autoloads (which it does not load), are skipped and told; an unknown singleton
// that is no autoload is still an error.
TEST_F(HostScriptRunner, CallsOnVariablesAndAutoloadsAreSkippedAndTold) {
    ProjectSettings::get_singleton()->set_setting("autoload/Globals", "*res://globals.gd");
    Node *main = scripted("extends Node3D\n"
                          "@onready var child: Node3D = $Child\n"
                          "func _ready():\n"
                          "\tchild.set_position(Vector3(1, 2, 3))\n"
                          "\tfor item in [1, 2]: pass\n"
                          "\titem.get_name()\n"
                          "\tGlobals.add_score(1)\n"
                          "\tGlobals.reset()\n"
                          "\tProbe.note(\"after\")\n");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(notes(), (Notes{"Child:enter", "Child:ready", "after"}));
    EXPECT_EQ(host->count_log(LogEntry::WARNING, script_file() + ":4 - Note: 'child.set_position(Vector3(1, 2, 3))' is not a call ('child' is a variable"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "The same for 2 more in this file, at lines 5, 6."), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, script_file() + ":7 - Note: 'Globals.add_score(...)' calls the project's autoload 'Globals'"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, ""), 2u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    EXPECT_EQ(Object::cast_to<Node3D>(main->get_node_or_null(NodePath("Child")))->get_position(), Vector3(0, 0, 0));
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

// What an extension prints while a script's statement calls it names that statement, as Godot's
// script backtrace does: the function, the .gd file and its line; a call from the host itself
// names no script.
TEST_F(HostScriptRunner, AnErrorDuringAScriptsCallNamesItsStatement) {
    host->clear_log();
    Node *main = scripted("extends Node3D\nfunc _ready():\n\tProbe.note(\"before\")\n\tProbe.fail_check(1)\n"
                          "func helper():\n\tpass\n");
    ASSERT_NE(main, nullptr);
    std::vector<LogEntry> errors;
    for (const LogEntry &e : host->log())
        if (e.kind == LogEntry::ERROR) errors.push_back(e);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("_ready", errors[0].script_function);
    EXPECT_EQ(script_file(), errors[0].script_file);
    EXPECT_EQ(4, errors[0].script_line);
    // The extension's own place stays the entry's.
    EXPECT_NE(std::string::npos, errors[0].file.find("Probe.cpp")) << errors[0].file;
    host->clear_log();
    host->call(probe, "fail_check", {int64_t(1)});
    ASSERT_EQ(1u, host->count_log(LogEntry::ERROR, ""));
    EXPECT_TRUE(host->log()[0].script_file.empty());
    host->free_current_scene();
}

// A script names a generated ID by its path through the global script class (VX.BANKS.DEMO), as
// GDScript resolves an inner class's constant; a path the class does not hold is the engine's
// undeclared-identifier error and ends the function.
TEST_F(HostScriptRunner, AGlobalScriptClassesInnerConstantsAreValues) {
    write("ids.gd", "class_name VX\nextends Object\n\nclass BANKS:\n\tconst DEMO = 1842718300\n\n"
                    "\tclass INNER:\n\t\tconst DEEP = 7\n\n\tconst _dict = {\"Demo\": 1842718300}\n");
    host->add_global_class("VX", "res://ids.gd", "Object");
    host->clear_log();
    Node *main = scripted("extends Node3D\nfunc _ready():\n\tprint(\"demo \", VX.BANKS.DEMO, \" deep \", VX.BANKS.INNER.DEEP, \" \", "
                          "Probe.add(VX.BANKS.INNER.DEEP, 1))\n\tProbe.note(\"before\")\n\tProbe.note(VX.BANKS.NOPE)\n"
                          "\tProbe.note(\"after\")\n");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::PRINT, "demo 1842718300 deep 7 8"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Identifier \"VX.BANKS.NOPE\" not declared in the current scope."), 1u)
       ;
    Notes n = notes();
    EXPECT_NE(std::find(n.begin(), n.end(), "before"), n.end());
    EXPECT_EQ(std::find(n.begin(), n.end(), "after"), n.end());
    host->free_current_scene();
}

// A method of one of the game engine's classes that this host has only in part (a Control's
// queue_redraw) is skipped, told once for the file, and the function goes on to the calls after
// it (a later render_audio() runs); a method an extension's class lacks is still an error.
TEST_F(HostScriptRunner, AnEngineClassesMethodTheHostLacksIsSkippedOnceToldAndTheFunctionGoesOn) {
    write("ui.gd", "extends Node3D\n"
                   "func _ready():\n"
                   "\t$Ui.queue_redraw()\n"
                   "\tProbe.note(\"between\")\n"
                   "\t$Ui.update_minimum_size()\n"
                   "\tProbe.note(\"after\")\n"
                   "\tProbe.render_audio()\n");
    write("ui.tscn", "[gd_scene format=3]\n[ext_resource type=\"Script\" path=\"res://ui.gd\" id=\"1\"]\n"
                     "[node name=\"Main\" type=\"Node3D\"]\nscript = ExtResource(\"1\")\n"
                     "[node name=\"Ui\" type=\"Control\" parent=\".\"]\n");
    host->call(probe, "clear_events");
    host->clear_log();
    const int64_t frames = host->call(probe, "get_frames");
    ASSERT_NE(host->change_scene_to_file("res://ui.tscn"), nullptr);
    EXPECT_EQ(notes(), (Notes{"between", "after"}));
    EXPECT_EQ((int64_t)host->call(probe, "get_frames") - frames, 1);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://ui.gd:3 - Note: 'queue_redraw' is called on a Control, whose class this host has without that method"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::WARNING, "res://ui.gd:"), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
}

// Signals a script declares are its object's: they connect (from a scene's [connection] and
// from code), emit and are listed; one it does not declare is still refused.
TEST_F(HostScriptRunner, SignalsAScriptDeclaresConnectAndEmit) {
    write("sig.gd", "extends Node3D\n"
                    "signal hit(amount)\n"
                    "signal healed\n"
                    "func _on_hit(amount):\n"
                    "\tProbe.note(\"hit\")\n");
    write("sig.tscn", "[gd_scene format=3]\n[ext_resource type=\"Script\" path=\"res://sig.gd\" id=\"1\"]\n"
                      "[node name=\"Main\" type=\"Node3D\"]\nscript = ExtResource(\"1\")\n"
                      "[connection signal=\"hit\" from=\".\" to=\".\" method=\"_on_hit\"]\n");
    host->call(probe, "clear_events");
    host->clear_log();
    Node *main = host->change_scene_to_file("res://sig.tscn");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, ""), 0u);
    EXPECT_TRUE(main->has_signal("hit"));
    EXPECT_TRUE(main->has_signal("healed"));
    EXPECT_FALSE(main->has_signal("missed"));
    auto healed = host->record_signal(main, "healed");
    ASSERT_NE(healed, nullptr);
    main->emit_signal("hit", 3);
    main->emit_signal("healed");
    EXPECT_EQ(notes(), (Notes{"hit"}));
    EXPECT_EQ(healed->count(), 1u);
    EXPECT_EQ(host->record_signal(main, "missed"), nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Attempt to connect nonexistent signal 'missed'"), 1u);
}

// The project's autoloads start as the game engine starts them: before the main scene, under the
// root by name, in their order, made ready there; a "*" one is reached by its name from the
// scene's scripts. One that cannot be made is one line naming it, and the others still start.
TEST_F(HostScriptRunner, AutoloadsStartBeforeTheSceneAndAreReachedByName) {
    write("audio.gd", "extends Node\n"
                      "func _ready():\n"
                      "\tProbe.note(\"audio ready\")\n"
                      "func play(what):\n"
                      "\tProbe.note(what)\n");
    write("hud.tscn", "[gd_scene format=3]\n[node name=\"Whatever\" type=\"ProbeNode\"]\n");
    write("data.gd", "extends Resource\n");
    ProjectSettings *settings = ProjectSettings::get_singleton();
    settings->set_setting("autoload/Audio", "*res://audio.gd");
    settings->set_setting("autoload/Hud", "res://hud.tscn");
    settings->set_setting("autoload/Gone", "*res://gone.gd");
    settings->set_setting("autoload/Data", "*res://data.gd");
    host->clear_log();
    host->start_autoloads();
    Node *main = scripted("extends Node3D\nfunc _ready():\n\tAudio.play(\"played by the scene\")\n");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(notes(), (Notes{"Child:enter", "Child:ready", "played by the scene"}));
    std::vector<std::string> names;
    for (int i = 0; i < host->root()->get_child_count(); ++i) names.push_back(host::std_utf8(String(host->root()->get_child(i)->get_name())));
    EXPECT_EQ(names, (std::vector<std::string>{"Audio", "Hud", "Main"}));
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Autoload 'Gone' (res://gone.gd) is not loaded: its script did not load."), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Autoload 'Data' (res://data.gd) is not loaded: its script does not extend a Node ('Resource')."), 1u);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Autoload '"), 2u);
    host->call(probe, "clear_events");
    host->start_autoloads(); // once per run
    EXPECT_EQ(host->root()->get_child_count(), 3);
}

// A script that names a global class whose file is missing (the ID script's VX, its file not
// copied), or reads an inner class's constant through a name nothing declares, is refused at
// load as the game engine refuses it: the error names the file, and none of the script runs.
TEST_F(HostScriptRunner, AScriptNamingAMissingGlobalClassIsRefused) {
    host->add_global_class("VX", "res://vexlo/vx_ids.gd", "Object");
    struct Case {
        const char *line;
        const char *error;
    } cases[] = {
        {"Probe.note(str(VX.EVENTS.PLAY_HELLO))", ":5 - Parse Error: the global class \"VX\" is declared by res://vexlo/vx_ids.gd, which is missing"},
        {"Probe.add(VX.EVENTS.PLAY_HELLO, 1)", ":5 - Parse Error: the global class \"VX\" is declared by res://vexlo/vx_ids.gd, which is missing"},
        {"Probe.note(IDS.EVENTS.PLAY_HELLO)", ":5 - Parse Error: Identifier \"IDS\" not declared in the current scope"},
    };
    for (const Case &c : cases) {
        host->clear_log();
        Node *main = scripted(std::string("extends Node3D\nfunc _enter_tree():\n\tProbe.note(\"enter\")\nfunc _ready():\n\t") + c.line + "\n");
        ASSERT_NE(main, nullptr) << c.line;
        EXPECT_EQ(host->count_log(LogEntry::ERROR, script_file() + c.error), 1u) << c.line;
        EXPECT_EQ(notes(), (Notes{"Child:enter", "Child:ready"})) << c.line;
        host->free_current_scene();
    }
    // An engine enum or a built-in value's member the host cannot look up is no reason to refuse
    // the script: its line fails when it runs, and the lines before it ran.
    for (const char *line : {"Probe.note(Mesh.PrimitiveType.PRIMITIVE_POINTS)", "Probe.add(Vector3.ZERO.x, 1)",
                             "Probe.note(\"VX\")  # VX named in a string and a comment only"}) {
        host->clear_log();
        Node *main = scripted(std::string("extends Node3D\nfunc _ready():\n\tProbe.note(\"before\")\n\t") + line + "\n");
        ASSERT_NE(main, nullptr) << line;
        EXPECT_EQ(host->count_log(LogEntry::ERROR, "Parse Error"), 0u) << line;
        Notes n = notes();
        EXPECT_NE(std::find(n.begin(), n.end(), "before"), n.end()) << line;
        host->free_current_scene();
    }
}

} // namespace
} // namespace vxtest
