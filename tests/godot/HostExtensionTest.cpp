// Loading an extension through the C boundary, its class records, calls by name and their errors.
#include "HostFixture.h"
#include "platform/godot/gd_host_helpers.h"

using namespace godot;
using vexlo_host::LogEntry;

namespace vxtest {
namespace {

using HostExtension = HostFixture;

TEST_F(HostExtension, RegistersClassesSingletonAndRunsLevelsInOrder) {
    EXPECT_EQ(host->class_list_of_library(), (std::vector<std::string>{"ProbeSingleton", "ProbeNode", "ProbeSubNode", "ProbeArea"}));
    EXPECT_EQ(host->class_parent("ProbeNode"), "Node3D");
    EXPECT_TRUE(host->class_exists("Area3D"));
    auto log = host->log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].text, "[Probe] servers level");
    EXPECT_EQ(log[1].text, "[Probe] scene level, editor hint false");
    EXPECT_EQ(host->method_arguments("ProbeSingleton", "add"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(host->class_signals("ProbeSingleton"), (std::vector<std::string>{"ticked"}));
}

TEST_F(HostExtension, EnumConstantsCarryTheirScriptEnumName) {
    int64_t v = -1;
    std::string e;
    ASSERT_TRUE(host->integer_constant("ProbeSingleton", "MODE_LAST", v, &e));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(e, "Mode");
    EXPECT_EQ(host->enum_constants("ProbeSingleton", "Mode"), (std::vector<std::string>{"MODE_QUIET", "MODE_LOUD", "MODE_LAST"}));
}

TEST_F(HostExtension, CallsPropertiesAndEnumArguments) {
    bool ok = false;
    EXPECT_EQ((int64_t)host->call(probe, "add", {Variant(40), Variant(2)}, &ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_EQ((int64_t)host->get(probe, "level"), 3);
    EXPECT_TRUE(host->set(probe, "level", 11));
    EXPECT_EQ((int64_t)host->call(probe, "get_level"), 11);
    EXPECT_TRUE(host->set(probe, "mode", 1));
    EXPECT_EQ((int64_t)host->get(probe, "mode"), 1);
    // An int given where a float is expected converts, as the engine does.
    EXPECT_EQ((int64_t)host->call(probe, "add", {Variant(1.0), Variant(2)}, &ok), 3);
}

// A typed call site's call: the same methods, each value in its type's own form, no Variants.
TEST_F(HostExtension, TypedCallsReachTheSameMethodsWithoutVariants) {
    using vexlo_host::Host;
    const Host::BoundMethod add = host->resolve_method(probe, "add");
    ASSERT_NE(add.ptrcall, nullptr);
    const int64_t a = 40, b = -2;
    const void *ab[] = {&a, &b};
    int64_t sum = 0;
    EXPECT_TRUE(host->ptrcall(add, probe, ab, &sum));
    EXPECT_EQ(sum, 38);

    // A String argument, an Array result, an enum both ways, a method without arguments.
    host->call(probe, "clear_events");
    const String text("typed");
    const void *one[] = {&text};
    EXPECT_TRUE(host->ptrcall(host->resolve_method(probe, "note"), probe, one, nullptr));
    Array events;
    EXPECT_TRUE(host->ptrcall(host->resolve_method(probe, "get_events"), probe, nullptr, &events));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ((String)events[0], "typed");
    const int64_t loud = 1;
    const void *mode[] = {&loud};
    EXPECT_TRUE(host->ptrcall(host->resolve_method(probe, "set_mode"), probe, mode, nullptr));
    int64_t got = -1;
    EXPECT_TRUE(host->ptrcall(host->resolve_method(probe, "get_mode"), probe, nullptr, &got));
    EXPECT_EQ(got, 1);
    EXPECT_EQ((int64_t)host->get(probe, "mode"), 1) << "the same state the Variant calls see";
    const int64_t frames = (int64_t)host->call(probe, "get_frames");
    EXPECT_TRUE(host->ptrcall(host->resolve_method(probe, "render_audio"), probe, nullptr, nullptr));
    EXPECT_EQ((int64_t)host->call(probe, "get_frames"), frames + 1);

    // Object references keep their count through Variants only: no typed form.
    const Host::BoundMethod holds = host->resolve_method(probe, "holds");
    EXPECT_TRUE(holds.valid());
    EXPECT_EQ(holds.ptrcall, nullptr);
    EXPECT_FALSE(host->ptrcall(holds, probe, nullptr, nullptr));
    EXPECT_FALSE(host->ptrcall(add, nullptr, ab, &sum)) << "no instance";
}

// The binding's call writes into the caller's result Variant: a result replaces what it held, a
// failed call or a method without a result leaves it Nil, and the result may be one of the
// arguments (it is written once they have been read).
TEST_F(HostExtension, ABoundCallWritesItsResultIntoTheCallersVariant) {
    using vexlo_host::Host;
    const Host::BoundMethod add = host->resolve_method(probe, "add");
    const Host::BoundMethod note = host->resolve_method(probe, "note");
    ASSERT_TRUE(add.valid() && note.valid());
    struct Case {
        const Host::BoundMethod &method;
        std::vector<Variant> args;
        bool ok;
        Variant expected;
    } cases[] = {
        {add, {Variant(40), Variant(-2)}, true, Variant(38)},
        {add, {Variant("x"), Variant(2)}, false, Variant()},
        {add, {Variant(1)}, false, Variant()},
        {note, {Variant("written")}, true, Variant()},
    };
    for (const Case &c : cases) {
        Variant ret("stale");
        std::vector<const Variant *> ptrs;
        for (const Variant &a : c.args) ptrs.push_back(&a);
        GDXCallError err{};
        c.method.call(c.method.userdata, probe, (const GDXConstVariantPtr *)ptrs.data(), (int32_t)ptrs.size(), &ret, &err);
        EXPECT_EQ(err.error == GDX_CALL_OK, c.ok) << c.args.size();
        EXPECT_EQ(ret.get_type(), c.expected.get_type()) << c.args.size();
        if (c.expected.get_type() == Variant::INT) {
            EXPECT_EQ((int64_t)ret, (int64_t)c.expected);
        }
    }
    // The result in the first argument's own Variant.
    Variant a(40), b(2);
    const Variant *ab[] = {&a, &b};
    GDXCallError err{};
    add.call(add.userdata, probe, (const GDXConstVariantPtr *)ab, 2, &a, &err);
    EXPECT_EQ(err.error, GDX_CALL_OK);
    EXPECT_EQ((int64_t)a, 42);
}

TEST_F(HostExtension, BadCallsAreReportedAndNotFatal) {
    struct Case {
        const char *method;
        std::vector<Variant> args;
        const char *message;
    } cases[] = {
        {"nope", {}, "Nonexistent function 'nope' in base 'ProbeSingleton'"},
        {"add", {Variant(1)}, "Expected 2 argument(s), got 1"},
        {"add", {Variant(1), Variant(2), Variant(3)}, "Expected 2 argument(s), got 3"},
        {"add", {Variant("x"), Variant(2)}, "Cannot convert argument 1 from String to int"},
        // Numbers the parameter's integer type cannot hold are refused, not wrapped (or, for
        // floats beyond int64, converted with undefined behaviour).
        {"add", {Variant(1e19), Variant(2)}, "'add' in base 'ProbeSingleton'. Argument 1 ("},
        {"add", {Variant(1), Variant(-1e300)}, "'add' in base 'ProbeSingleton'. Argument 2 ("},
        {"add", {Variant(std::nan("")), Variant(2)}, "'add' in base 'ProbeSingleton'. Argument 1 ("},
        {"add_narrow", {Variant(int64_t(3000000000)), Variant(1), Variant(Array())}, "Argument 1 (3000000000) is outside"},
        {"add_narrow", {Variant(1), Variant(300), Variant(Array())}, "Argument 2 (300) is outside"},
        {"add_narrow", {Variant(1), Variant(-1), Variant(Array())}, "Argument 2 (-1) is outside"},
        {"add_narrow", {Variant(1), Variant(1), Variant(Array::make(1, 3e9))}, "Argument 3 ("},
    };
    for (const Case &c : cases) {
        host->clear_log();
        bool ok = true;
        Variant r = host->call(probe, c.method, c.args, &ok);
        EXPECT_FALSE(ok) << c.method;
        EXPECT_EQ(r.get_type(), Variant::NIL);
        EXPECT_EQ(host->count_log(LogEntry::ERROR, c.message), 1u) << c.message;
    }
    host->clear_log();
    EXPECT_FALSE(host->set(probe, "no_such_property", 1));
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Invalid assignment of property or key 'no_such_property'"), 1u);
    EXPECT_EQ(host->instantiate("NoSuchClass"), nullptr);
    EXPECT_EQ(host->count_log(LogEntry::ERROR, "Cannot instantiate unknown class 'NoSuchClass'"), 1u);
    // The singleton still works afterwards, and the edges of each range pass.
    EXPECT_EQ((int64_t)host->call(probe, "add", {Variant(1), Variant(1)}), 2);
    EXPECT_EQ((int64_t)host->call(probe, "add_narrow", {Variant(-2147483647 - 1), Variant(255.5), Variant(Array::make(-1, 2))}),
              -2147483648LL + 255 + 1);
}

TEST_F(HostExtension, ConnectionListsFollowConnectAndDisconnect) {
    int calls = 0;
    Callable c = host::callable_from_function([&](const Variant **, int) -> Variant { ++calls; return Variant(); });
    EXPECT_EQ(probe->get_signal_connection_list("ticked").size(), 0);
    ASSERT_EQ(probe->connect("ticked", c), OK);
    EXPECT_TRUE(probe->is_connected("ticked", c));
    TypedArray<Dictionary> list = probe->get_signal_connection_list("ticked");
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(Dictionary(list[0])["callable"] == Variant(c));
    host->clear_log();
    EXPECT_NE(probe->connect("ticked", c), OK); // twice is an error, as in the engine
    EXPECT_TRUE(host->log_contains("already connected"));
    // A signal declared without arguments may still be emitted with some.
    probe->emit_signal("ticked", Dictionary(), 1);
    EXPECT_EQ(calls, 1);
    probe->disconnect("ticked", c);
    EXPECT_EQ(probe->get_signal_connection_list("ticked").size(), 0);
    ASSERT_EQ(probe->connect("ticked", c, Object::CONNECT_ONE_SHOT), OK);
    probe->emit_signal("ticked", Dictionary());
    probe->emit_signal("ticked", Dictionary());
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(probe->is_connected("ticked", c));
}

TEST_F(HostExtension, FailedConditionAndWarningsReachTheLog) {
    host->clear_log();
    host->call(probe, "fail_check", {Variant(1)});
    auto log = host->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, LogEntry::ERROR);
    EXPECT_EQ(log[0].text, "Condition \"v != 0\" is true.");
    EXPECT_EQ(log[0].function, "fail_check");
    host->clear_log();
    host->call(probe, "fail_check", {Variant(0)});
    ASSERT_EQ(host->log().size(), 1u);
    EXPECT_EQ(host->log()[0].kind, LogEntry::WARNING);
    EXPECT_EQ(host->log()[0].text, "passed 0");
}

TEST(HostLoading, MismatchedCheckWordFailsClearly) {
    vexlo_host::HostOptions o;
    o.echo = false;
    vexlo_host::Host host(o);
    vexlo_host::Host::set_abi_word_override(0x12345678);
    EXPECT_FALSE(host.load_extension(VEXLO_PROBE_MANIFEST));
    vexlo_host::Host::set_abi_word_override(0);
    EXPECT_TRUE(host.log_contains("Extension interface mismatch: host check word 0x12345678"));
    EXPECT_FALSE(host.extension_loaded());
    EXPECT_EQ(host.singleton("Probe"), nullptr);
}

TEST(HostLoading, UnloadRemovesClassesAndSingletonAndReloadWorks) {
    vexlo_host::HostOptions o;
    o.echo = false;
    vexlo_host::Host host(o);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host.load_extension(VEXLO_PROBE_MANIFEST));
        EXPECT_TRUE(host.class_exists("ProbeNode"));
        host.unload_extension();
        EXPECT_FALSE(host.class_exists("ProbeNode"));
        EXPECT_EQ(host.singleton("Probe"), nullptr);
    }
    EXPECT_EQ(host.count_log(LogEntry::ERROR, ""), 0u);
}

TEST(HostLoading, LevelsRunUpFromTheMinimumAndDownInReverse) {
    for (bool editor : {false, true}) {
        vexlo_host::HostOptions o;
        o.echo = false;
        o.editor = editor;
        vexlo_host::Host host(o);
        ASSERT_TRUE(host.load_extension(VEXLO_PROBE_MANIFEST));
        host.unload_extension();
        std::vector<std::string> lines;
        for (const LogEntry &e : host.log())
            if (e.kind == LogEntry::PRINT && e.text.rfind("[Probe] ", 0) == 0) lines.push_back(e.text);
        std::vector<std::string> expected = {"[Probe] servers level", "[Probe] scene level, editor hint false",
                                             "[Probe] down 2", "[Probe] down 1"};
        if (editor)
            expected = {"[Probe] servers level", "[Probe] scene level, editor hint true", "[Probe] editor level",
                        "[Probe] down 3", "[Probe] down 2", "[Probe] down 1"};
        EXPECT_EQ(lines, expected) << "editor " << editor;
    }
}

TEST(HostLoading, EditorStartRunsTheEditorLevelAndSetsTheHint) {
    vexlo_host::HostOptions o;
    o.echo = false;
    o.editor = true;
    vexlo_host::Host host(o);
    ASSERT_TRUE(host.load_extension(VEXLO_PROBE_MANIFEST));
    EXPECT_TRUE(host.log_contains("[Probe] scene level, editor hint true"));
}

// Feature tags as an exported game and as the editor report them.
TEST(HostLoading, OsFeatureTagsFollowTheEditorHint) {
#if defined(__x86_64__)
    const bool kX86 = true;
#else
    const bool kX86 = false;
#endif
    for (bool editor : {false, true}) {
        vexlo_host::HostOptions o;
        o.echo = false;
        o.editor = editor;
        vexlo_host::Host host(o);
        Object *os = host.singleton("OS");
        ASSERT_NE(os, nullptr);
        struct Case {
            const char *tag;
            bool expected;
        } cases[] = {{"editor", editor}, {"template", !editor}, {"linux", true}, {"x86_64", kX86},
                     {"arm64", !kX86},   {"64", true},          {"ios", false}, {"windows", false}};
        for (const Case &c : cases)
            EXPECT_EQ((bool)host.call(os, "has_feature", {Variant(c.tag)}), c.expected) << c.tag << " editor " << editor;
        EXPECT_EQ(String(host.call(os, "get_name")), String("Linux"));
    }
}

} // namespace
} // namespace vxtest
