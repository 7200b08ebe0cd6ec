// A small extension used by the host tests: a singleton with methods, a property, an enum and a
// signal; a 3D node that logs its notifications; an area that logs what enters it. Built as a
// shared library that exports only its entry symbol.
#include <thread>
#include <vector>

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/editor_inspector_plugin.hpp>
#include <godot_cpp/classes/editor_plugin.hpp>
#include <godot_cpp/classes/editor_plugin_registration.hpp>
#include <godot_cpp/classes/editor_property.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/classes/thread.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

using namespace godot;

// Everything the probe observes ends up in this object's event log: nodes, areas and the editor
// plug-in call the free function note(), which forwards to the live instance through the static
// pointer, and get_events hands the log back. The other methods each exercise one part of the
// binding, such as argument conversion, settings, files, threads or signals.
class ProbeSingleton : public Object {
    GDCLASS(ProbeSingleton, Object)
public:
    // The values jump from 1 to 7, so a mode is not an index into a list of names.
    enum Mode { MODE_QUIET = 0, MODE_LOUD = 1, MODE_LAST = 7 };
    static ProbeSingleton *singleton;

    ProbeSingleton() { singleton = this; }
    // The pointer is cleared only if it still names this instance; destroying an older object
    // after a newer one was made leaves the newer one reachable.
    ~ProbeSingleton() override { if (singleton == this) singleton = nullptr; }

    int64_t add(int64_t a, int64_t b) { return a + b; }
    // Narrower integer parameters, and a packed integer array's elements.
    int64_t add_narrow(int32_t a, uint8_t b, const PackedInt32Array &c) {
        // Widening a first makes the whole sum 64-bit: 2147483647 + 255 gives 2147483902, which a
        // 32-bit addition could not hold.
        int64_t sum = (int64_t)a + b;
        for (int64_t i = 0; i < c.size(); ++i) sum += c[i];
        return sum;
    }
    Variant read_setting(const String &name) {
        ProjectSettings *ps = ProjectSettings::get_singleton();
        // Three results can be told apart: null when there is no ProjectSettings, the text
        // "missing" when the setting is absent, otherwise the stored value.
        return ps ? ps->get_setting(name, "missing") : Variant();
    }
    void define_setting(const String &name, const Variant &value) {
        ProjectSettings *ps = ProjectSettings::get_singleton();
        // An existing value wins, so the argument acts as a default; the property info below is
        // sent on each call either way.
        if (!ps->has_setting(name)) ps->set_setting(name, value);
        Dictionary info;
        info["name"] = name;
        // The type comes from the argument, not from the value already stored under that name.
        info["type"] = (int64_t)value.get_type();
        info["hint"] = (int64_t)PROPERTY_HINT_NONE;
        info["hint_string"] = "";
        info["usage"] = (int64_t)PROPERTY_USAGE_DEFAULT;
        ps->add_property_info(info);
    }
    // The file's text, or "error N" with FileAccess's open error.
    String read_file(const String &path) {
        Ref<FileAccess> f = FileAccess::open(path, FileAccess::READ);
        // A failed open gives a null Ref, so there is no object to ask; the reason has to come
        // from the static open error.
        if (f.is_null()) return "error " + String::num_int64(FileAccess::get_open_error());
        PackedByteArray b = f->get_buffer((int64_t)f->get_length());
        f->close();
        // close() ends the file access but f still holds the object, so its error can be read
        // afterwards.
        if (f->get_error() != OK) return "close error " + String::num_int64(f->get_error());
        // The length is passed because the byte array carries no terminating zero.
        return String::utf8((const char *)b.ptr(), b.size());
    }
    // Opens a missing file on another thread; returns [that thread's error, this thread's error].
    Array open_errors_across_threads(const String &missing, const String &present) {
        // This successful open comes first, so this thread's error is already set when the other
        // thread fails. If both threads shared one error value, the second element returned would
        // show the missing file's error instead.
        Ref<FileAccess> ok = FileAccess::open(present, FileAccess::READ);
        int64_t other = -1;
        std::thread t([&] {
            Ref<FileAccess> f = FileAccess::open(missing, FileAccess::READ);
            other = FileAccess::get_open_error();
        });
        // The lambda writes to a local captured by reference, so the thread must finish before
        // that local is read or goes out of scope.
        t.join();
        return Array::make(other, (int64_t)FileAccess::get_open_error());
    }
    // Emits threads * per_thread signals in all, so 3 and 4 give 12. Within one thread "n" rises
    // from 0, but the order between threads is not fixed. The call returns after the last
    // emission.
    void emit_from_threads(int64_t threads, int64_t per_thread) {
        std::vector<std::thread> pool;
        for (int64_t i = 0; i < threads; ++i)
            pool.emplace_back([this, i, per_thread] {
                // The switch applies to the calling thread, so each worker sets it for itself and
                // the caller's own setting stays as it was.
                Thread::set_thread_safety_checks_enabled(false);
                for (int64_t k = 0; k < per_thread; ++k) {
                    // A new Dictionary for each emission: copies share their contents, so a
                    // receiver that kept a reused one would see its entries change.
                    Dictionary d;
                    d["thread"] = i;
                    d["n"] = k;
                    emit_signal("ticked", d);
                }
            });
        // A std::thread that is still joinable when destroyed ends the program, so each one is
        // joined before the vector goes away.
        for (auto &t : pool) t.join();
    }
    // Queues two notes from another thread: one by method name, one through a Callable.
    void note_deferred_from_thread(const String &text) {
        // The text is captured by value, so the worker has its own String.
        std::thread t([this, text] {
            // Both calls only queue work, so events is not touched from this thread. For "x" the
            // queue receives "x" and then "x!".
            call_deferred("note", text);
            Callable(this, "note").call_deferred(text + "!");
        });
        // After the join both notes are queued, but they reach the log only when the message queue
        // is flushed.
        t.join();
    }
    void render_audio() { frames++; }
    int64_t get_frames() const { return frames; }
    void set_level(int64_t l) { level = l; }
    int64_t get_level() const { return level; }
    void set_mode(Mode m) { mode = m; }
    Mode get_mode() const { return mode; }
    void note(const String &event) { events.push_back(event); }
    // The returned Array shares its contents with the log: later notes appear in it, and
    // clear_events empties it too. A caller that needs a snapshot must duplicate it.
    Array get_events() const { return events; }
    void clear_events() { events.clear(); }
    void say(const String &text) { UtilityFunctions::print("[Probe] ", text); }
    // True for any non-null reference; the object is not kept after the call.
    bool holds(const Ref<RefCounted> &r) const { return r.is_valid(); }
    // For a non-zero value the macro reports an error and returns, so the warning is only reached
    // with 0 and reads "passed 0".
    void fail_check(int64_t v) { ERR_FAIL_COND(v != 0); UtilityFunctions::push_warning("passed ", v); }

protected:
    static void _bind_methods();

private:
    int64_t frames = 0;
    int64_t level = 3;
    Mode mode = MODE_QUIET;
    // No lock guards this array, so other threads should add to it through a deferred call, as
    // note_deferred_from_thread does.
    Array events;
};
ProbeSingleton *ProbeSingleton::singleton = nullptr;
// Gives the binding its conversion between Mode and Variant; it has to come before set_mode and
// get_mode are bound below.
VARIANT_ENUM_CAST(ProbeSingleton::Mode);

void ProbeSingleton::_bind_methods() {
    ClassDB::bind_method(D_METHOD("add", "a", "b"), &ProbeSingleton::add);
    ClassDB::bind_method(D_METHOD("add_narrow", "a", "b", "c"), &ProbeSingleton::add_narrow);
    ClassDB::bind_method(D_METHOD("read_setting", "name"), &ProbeSingleton::read_setting);
    ClassDB::bind_method(D_METHOD("define_setting", "name", "value"), &ProbeSingleton::define_setting);
    ClassDB::bind_method(D_METHOD("read_file", "path"), &ProbeSingleton::read_file);
    ClassDB::bind_method(D_METHOD("open_errors_across_threads", "missing", "present"), &ProbeSingleton::open_errors_across_threads);
    ClassDB::bind_method(D_METHOD("emit_from_threads", "threads", "per_thread"), &ProbeSingleton::emit_from_threads);
    ClassDB::bind_method(D_METHOD("note_deferred_from_thread", "text"), &ProbeSingleton::note_deferred_from_thread);
    // Deferred calls and Callables find this method by its name, so renaming it here also means
    // changing each "note" string used with them.
    ClassDB::bind_method(D_METHOD("note", "event"), &ProbeSingleton::note);
    ClassDB::bind_method(D_METHOD("render_audio"), &ProbeSingleton::render_audio);
    ClassDB::bind_method(D_METHOD("get_frames"), &ProbeSingleton::get_frames);
    ClassDB::bind_method(D_METHOD("set_level", "level"), &ProbeSingleton::set_level);
    ClassDB::bind_method(D_METHOD("get_level"), &ProbeSingleton::get_level);
    ClassDB::bind_method(D_METHOD("set_mode", "mode"), &ProbeSingleton::set_mode);
    ClassDB::bind_method(D_METHOD("get_mode"), &ProbeSingleton::get_mode);
    ClassDB::bind_method(D_METHOD("get_events"), &ProbeSingleton::get_events);
    ClassDB::bind_method(D_METHOD("clear_events"), &ProbeSingleton::clear_events);
    ClassDB::bind_method(D_METHOD("say", "text"), &ProbeSingleton::say);
    ClassDB::bind_method(D_METHOD("holds", "reference"), &ProbeSingleton::holds);
    ClassDB::bind_method(D_METHOD("fail_check", "value"), &ProbeSingleton::fail_check);
    // A property refers to its accessors by name, so they are bound before it.
    ADD_PROPERTY(PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
    // The hint labels 0 as Quiet and 1 as Loud; MODE_LAST has no label, though set_mode stores it
    // like the others.
    ADD_PROPERTY(PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Quiet,Loud"), "set_mode", "get_mode");
    // The single Dictionary parameter matches what emit_from_threads sends, with the keys "thread"
    // and "n".
    ADD_SIGNAL(MethodInfo("ticked", PropertyInfo(Variant::DICTIONARY, "data")));
    BIND_ENUM_CONSTANT(MODE_QUIET);
    BIND_ENUM_CONSTANT(MODE_LOUD);
    BIND_ENUM_CONSTANT(MODE_LAST);
}

// Text is dropped when no singleton exists, so nodes can report events before it is made or after
// it is destroyed.
static void note(const String &e) { if (ProbeSingleton::singleton) ProbeSingleton::singleton->note(e); }

// Logs lines of the form "name:event". Tree events are seen by two routes, the virtual methods and
// _notification; the second uses an "n_" prefix, so the log shows the order in which both arrive.
class ProbeNode : public Node3D {
    GDCLASS(ProbeNode, Node3D)
public:
    void _enter_tree() override { note(String(get_name()) + ":enter"); }
    void _ready() override { note(String(get_name()) + ":ready"); }
    void _exit_tree() override { note(String(get_name()) + ":exit"); }
    void _process(double delta) override {
        if (log_process) note(String(get_name()) + ":process");
        // Independent of log_process, so with both flags on a frame logs two lines. Four decimals
        // turn a delta of 1/60 into "0.0167".
        if (log_delta) note(String(get_name()) + ":process " + String::num(delta, 4));
        // The text is built now and only the append is deferred. This uses the singleton directly,
        // so the flag needs a live one, unlike the note() lines above.
        if (defer_notes) ProbeSingleton::singleton->call_deferred("note", String(get_name()) + ":deferred from process");
    }
    void _physics_process(double delta) override {
        if (log_process) note(String(get_name()) + ":physics");
        if (log_delta) note(String(get_name()) + ":physics " + String::num(delta, 4));
        if (defer_notes) ProbeSingleton::singleton->call_deferred("note", String(get_name()) + ":deferred from physics");
    }
    void _notification(int what) {
        // Deletion and transform changes are logged whatever log_notifications says, because they
        // are tested before the early return.
        if (what == NOTIFICATION_PREDELETE) note(String(get_name()) + ":predelete");
        // The engine sends this only while transform notification is on, which watch_transform
        // controls.
        if (what == NOTIFICATION_TRANSFORM_CHANGED) note(String(get_name()) + ":transform");
        if (!log_notifications) return;
        if (what == NOTIFICATION_ENTER_TREE) note(String(get_name()) + ":n_enter");
        if (what == NOTIFICATION_READY) note(String(get_name()) + ":n_ready");
        if (what == NOTIFICATION_EXIT_TREE) note(String(get_name()) + ":n_exit");
        if (what == NOTIFICATION_PROCESS) note(String(get_name()) + ":n_process");
        if (what == NOTIFICATION_PHYSICS_PROCESS) note(String(get_name()) + ":n_physics");
        if (what == NOTIFICATION_POST_ENTER_TREE) note(String(get_name()) + ":n_post_enter");
        if (what == NOTIFICATION_APPLICATION_PAUSED) note(String(get_name()) + ":n_paused");
        if (what == NOTIFICATION_APPLICATION_RESUMED) note(String(get_name()) + ":n_resumed");
        if (what == NOTIFICATION_APPLICATION_FOCUS_OUT) note(String(get_name()) + ":n_focus_out");
        if (what == NOTIFICATION_APPLICATION_FOCUS_IN) note(String(get_name()) + ":n_focus_in");
    }
    // Touches this node from another thread, with that thread's safety checks on or off.
    void touch_from_thread(bool checks) {
        std::thread t([this, checks] {
            Thread::set_thread_safety_checks_enabled(checks);
            // One call that changes the node and one that only looks something up, so both kinds
            // meet the thread check. If the change is accepted, processing stays on after the
            // thread ends.
            set_process(true);
            get_node_or_null(NodePath("nothing"));
        });
        t.join();
    }
    void set_log_process(bool v) { log_process = v; }
    bool get_log_process() const { return log_process; }
    void set_log_delta(bool v) { log_delta = v; }
    bool get_log_delta() const { return log_delta; }
    void set_log_notifications(bool v) { log_notifications = v; }
    bool get_log_notifications() const { return log_notifications; }
    void set_defer_notes(bool v) { defer_notes = v; }
    bool get_defer_notes() const { return defer_notes; }
    // No flag is kept here; the node's own setting is the state, and the getter reads it back.
    void set_watch_transform(bool v) { set_notify_transform(v); }
    bool get_watch_transform() const { return is_transform_notification_enabled(); }

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("set_log_process", "enable"), &ProbeNode::set_log_process);
        ClassDB::bind_method(D_METHOD("get_log_process"), &ProbeNode::get_log_process);
        ClassDB::bind_method(D_METHOD("set_watch_transform", "enable"), &ProbeNode::set_watch_transform);
        ClassDB::bind_method(D_METHOD("get_watch_transform"), &ProbeNode::get_watch_transform);
        ClassDB::bind_method(D_METHOD("set_log_delta", "enable"), &ProbeNode::set_log_delta);
        ClassDB::bind_method(D_METHOD("get_log_delta"), &ProbeNode::get_log_delta);
        ClassDB::bind_method(D_METHOD("set_log_notifications", "enable"), &ProbeNode::set_log_notifications);
        ClassDB::bind_method(D_METHOD("get_log_notifications"), &ProbeNode::get_log_notifications);
        ClassDB::bind_method(D_METHOD("set_defer_notes", "enable"), &ProbeNode::set_defer_notes);
        ClassDB::bind_method(D_METHOD("get_defer_notes"), &ProbeNode::get_defer_notes);
        ClassDB::bind_method(D_METHOD("touch_from_thread", "checks"), &ProbeNode::touch_from_thread);
        ADD_PROPERTY(PropertyInfo(Variant::BOOL, "log_process"), "set_log_process", "get_log_process");
        ADD_PROPERTY(PropertyInfo(Variant::BOOL, "log_delta"), "set_log_delta", "get_log_delta");
        ADD_PROPERTY(PropertyInfo(Variant::BOOL, "log_notifications"), "set_log_notifications", "get_log_notifications");
        ADD_PROPERTY(PropertyInfo(Variant::BOOL, "defer_notes"), "set_defer_notes", "get_defer_notes");
        ADD_PROPERTY(PropertyInfo(Variant::BOOL, "watch_transform"), "set_watch_transform", "get_watch_transform");
    }

private:
    // With all four flags off a node still logs enter, ready, exit and predelete.
    bool log_process = false;
    bool log_delta = false;
    bool log_notifications = false;
    bool defer_notes = false;
};

// A second level over ProbeNode, to show the order of notifications through the class chain.
class ProbeSubNode : public ProbeNode {
    GDCLASS(ProbeSubNode, ProbeNode)
public:
    // This hides ProbeNode's handler rather than overriding it. The binding calls the handler of
    // each class in the chain, so calling the parent's from here would log its lines twice.
    void _notification(int what) {
        if (!get_log_notifications()) return;
        if (what == NOTIFICATION_ENTER_TREE) note(String(get_name()) + ":sub_enter");
        if (what == NOTIFICATION_EXIT_TREE) note(String(get_name()) + ":sub_exit");
    }

protected:
    static void _bind_methods() {}
};

class ProbeArea : public Area3D {
    GDCLASS(ProbeArea, Area3D)
public:
    void _enter_tree() override {
        // The Callable looks its method up by name when the signal fires, so both handlers must be
        // bound in _bind_methods.
        connect("area_entered", Callable(this, "_on_area_entered"));
        connect("area_exited", Callable(this, "_on_area_exited"));
    }
    // If area B enters area A, A logs "A:entered:B"; a null argument is logged as "null" instead
    // of being dereferenced.
    void _on_area_entered(Area3D *area) { note(String(get_name()) + ":entered:" + (area ? String(area->get_name()) : String("null"))); }
    void _on_area_exited(Area3D *area) { note(String(get_name()) + ":exited:" + (area ? String(area->get_name()) : String("null"))); }

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("_on_area_entered", "area"), &ProbeArea::_on_area_entered);
        ClassDB::bind_method(D_METHOD("_on_area_exited", "area"), &ProbeArea::_on_area_exited);
    }
};

// An editor plug-in that brings an inspector plug-in: an editor for ProbeNode's log_process.
class ProbeInspector : public EditorInspectorPlugin {
    GDCLASS(ProbeInspector, EditorInspectorPlugin)
public:
    // The cast also succeeds for subclasses, so a ProbeSubNode is handled too.
    bool _can_handle(Object *object) const override { return Object::cast_to<ProbeNode>(object) != nullptr; }
    bool _parse_property(Object *, Variant::Type, const String &name, PropertyHint, const String &,
                         BitField<PropertyUsageFlags> usage, bool) override {
        // Returning false leaves the property to the inspector's usual editor; that covers other
        // names and a log_process without the editor usage flag.
        if (name != "log_process" || !(((int64_t)usage) & PROPERTY_USAGE_EDITOR)) return false;
        // The inspector takes over the new control, so it is not freed here.
        add_property_editor(name, memnew(EditorProperty));
        return true;
    }

protected:
    static void _bind_methods() {}
};

class ProbeEditorPlugin : public EditorPlugin {
    GDCLASS(ProbeEditorPlugin, EditorPlugin)
public:
    void _enter_tree() override {
        // A new inspector plug-in is made on each entry and dropped on exit; its class must be
        // registered by then, which probe_init does first.
        inspector.instantiate();
        add_inspector_plugin(inspector);
        note("editor plugin:enter");
    }
    void _exit_tree() override {
        // Unregistered while the reference is still held, since the call needs the same object
        // that was added.
        remove_inspector_plugin(inspector);
        inspector.unref();
        note("editor plugin:exit");
    }

protected:
    static void _bind_methods() {}

private:
    Ref<ProbeInspector> inspector;
};

// Owns the singleton from scene-level start to scene-level shutdown; the static pointer inside
// ProbeSingleton only refers to it.
static ProbeSingleton *g_probe = nullptr;

// Runs once for each level the engine brings up. Servers come before scene and scene before
// editor, so ProbeNode is already registered when the editor classes are added.
static void probe_init(ModuleInitializationLevel level) {
    if (level == MODULE_INITIALIZATION_LEVEL_CORE) UtilityFunctions::print("[Probe] core level"); // below the minimum: never
    if (level == MODULE_INITIALIZATION_LEVEL_SERVERS) UtilityFunctions::print("[Probe] servers level");
    if (level == MODULE_INITIALIZATION_LEVEL_EDITOR) {
        UtilityFunctions::print("[Probe] editor level");
        GDREGISTER_CLASS(ProbeInspector);
        GDREGISTER_CLASS(ProbeEditorPlugin);
        // The plug-in is added by its class, so that class has to be registered first.
        EditorPlugins::add_by_type<ProbeEditorPlugin>();
    }
    if (level != MODULE_INITIALIZATION_LEVEL_SCENE) return;
    GDREGISTER_CLASS(ProbeSingleton);
    // Created after its class is registered, because the binding needs the registration to
    // construct an extension object.
    g_probe = memnew(ProbeSingleton);
    Engine::get_singleton()->register_singleton("Probe", g_probe);
    GDREGISTER_CLASS(ProbeNode);
    // Registered after ProbeNode, since a parent class must be known before its subclass.
    GDREGISTER_CLASS(ProbeSubNode);
    GDREGISTER_CLASS(ProbeArea);
    UtilityFunctions::print("[Probe] scene level, editor hint ", Engine::get_singleton()->is_editor_hint());
}

static void probe_term(ModuleInitializationLevel level) {
    // Levels go down in reverse order, so an editor run prints 3, 2 and 1, and a run without the
    // editor level prints 2 and 1.
    UtilityFunctions::print("[Probe] down ", (int64_t)level);
    if (level == MODULE_INITIALIZATION_LEVEL_EDITOR) EditorPlugins::remove_by_type<ProbeEditorPlugin>();
    if (level != MODULE_INITIALIZATION_LEVEL_SCENE) return;
    // Unregistered before the delete below, so the engine is not left with a pointer to a freed
    // object.
    if (Engine::get_singleton()->has_singleton("Probe")) Engine::get_singleton()->unregister_singleton("Probe");
    // The destructor also clears ProbeSingleton::singleton, so any later note() is ignored.
    memdelete(g_probe);
    g_probe = nullptr;
}

// The host tests also link this file into their own program, under another entry name, to start
// it as a linked extension.
#ifndef PROBE_ENTRY
#define PROBE_ENTRY vexlo_library_init
#endif

// The one symbol the engine looks up by name. It only records the callbacks and the lowest level;
// probe_init and probe_term run later, when the engine reaches each level.
extern "C" GDExtensionBool GDE_EXPORT PROBE_ENTRY(GDExtensionInterfaceGetProcAddress get_proc_address,
                                                        GDExtensionClassLibraryPtr library,
                                                        GDExtensionInitialization *r_initialization) {
    GDExtensionBinding::InitObject init(get_proc_address, library, r_initialization);
    init.register_initializer(probe_init);
    init.register_terminator(probe_term);
    // Levels below this one are skipped, so the first callback is for servers.
    init.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SERVERS);
    return init.init();
}
