#include "tools/vexlo-host/Host.h"
#include "platform/godot/gd_host_helpers.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/apple/StandIn.h"
#include "tools/vexlo-host/Manifest.h"
#include "tools/vexlo-host/SceneLoader.h"
#include "tools/vexlo-host/SceneSaver.h"
#include "tools/vexlo-host/ScriptRunner.h"
#include "tools/vexlo-host/VariantText.h"

using namespace godot;

namespace vexlo_host {

namespace {

struct MethodRecord {
    std::string name;
    void *userdata = nullptr;
    GDXMethodCall call = nullptr;
    GDXMethodPtrCall ptrcall = nullptr;
    std::vector<PropertyInfo> args;
    bool has_return = false;
    std::vector<Variant> defaults; // of the last arguments
};
struct PropertyRecord {
    PropertyInfo info;
    std::string setter, getter;
};
struct ConstantRecord {
    std::string enum_name, name;
    int64_t value;
    bool bitfield;
};
struct ClassRecord {
    std::string name, parent;
    GDXLibraryPtr library = nullptr;
    bool is_virtual = false, is_abstract = false;
    void *userdata = nullptr;
    GDXObjectPtr (*create)(void *) = nullptr;
    GDXVirtualCall (*get_virtual)(void *, const char *) = nullptr;
    std::map<std::string, MethodRecord> methods;
    std::vector<PropertyRecord> properties;
    std::vector<std::pair<std::string, std::vector<PropertyInfo>>> signals;
    std::vector<ConstantRecord> constants;
};
struct Connection {
    Callable callable;
    uint32_t flags;
};
struct HostFile {
    FILE *f = nullptr;
    std::string path;
    int error = OK;
    uint64_t short_read_left = UINT64_MAX;
    bool error_after_close = false;
};

char g_host_library_token;
char g_linked_library_token; // the handle of an extension linked into this program

// Points the binding layer at a linked extension's handle for a while (no-op for a loaded one,
// which has its own copy of the binding layer).
struct LibraryScope {
    bool active;
    GDXLibraryPtr saved;
    LibraryScope(bool linked, GDXLibraryPtr library) : active(linked), saved(internal::library) {
        if (active) internal::library = library;
    }
    ~LibraryScope() {
        if (active) internal::library = saved;
    }
};
std::atomic<uint32_t> g_abi_override{0};
thread_local int t_open_error = OK;
thread_local bool t_safety_checks = true;

std::string std_of(const String &s) { return host::std_utf8(s); }

} // namespace

struct Host::Impl {
    HostOptions options;
    // The audio device: buffers pulled, the clock the pulls keep, and the summary at unload.
    // audio_mutex guards the pulls and the clock: the main thread pulls once per frame, the
    // device watch when the main thread has stopped pulling (see start_audio_watch).
    std::mutex audio_mutex;
    std::condition_variable audio_cv;
    std::thread audio_watch;
    bool audio_watch_stop = false;
    uint64_t audio_buffers = 0;
    uint64_t audio_watch_buffers = 0;
    std::chrono::steady_clock::time_point audio_clock;
    bool audio_clock_started = false;
    AudioSummary audio_summary;
    bool audio_summarised = false;
    mutable std::recursive_mutex mutex; // registries; never held while calling into library code
    std::map<std::string, ClassRecord> classes;
    std::vector<std::string> class_order;
    std::unordered_map<uint64_t, Object *> objects;
    std::unordered_map<const Object *, uint64_t> ids;
    static constexpr uint64_t kFirstID = 0x1000;
    uint64_t next_id = kFirstID;
    // Instances by ID for the lookups every Variant-to-object conversion makes, as an engine's
    // object database answers them: a table indexed by the ID (handed out in order, never
    // reused), under a spin lock of its own, so that a lookup does not take the registries'
    // mutex. Written together with `objects` (under the mutex, then the spin lock).
    std::vector<Object *> slots;
    mutable std::atomic_flag slots_busy = ATOMIC_FLAG_INIT;
    void lock_slots() const {
        for (int spins = 0; slots_busy.test_and_set(std::memory_order_acquire); ++spins)
            if (spins > 64) std::this_thread::yield();
    }
    void unlock_slots() const { slots_busy.clear(std::memory_order_release); }
    void set_slot(uint64_t id, Object *o) {
        if (id < kFirstID) return;
        const size_t i = (size_t)(id - kFirstID);
        lock_slots();
        if (i >= slots.size()) slots.resize(i + 1, nullptr);
        slots[i] = o;
        unlock_slots();
    }
    std::unordered_map<uint64_t, std::map<std::string, std::vector<Connection>>> connections;
    std::map<std::string, Object *> singletons;
    std::vector<std::string> singleton_order;
    std::vector<Object *> host_singletons;

    mutable std::mutex log_mutex;
    std::vector<LogEntry> log;
    std::function<void(const LogEntry &)> listener;
    bool echo = true;

    // Project settings, in insertion order.
    mutable std::mutex settings_mutex;
    std::vector<std::string> setting_order;
    std::map<std::string, Variant> settings;
    std::map<std::string, Dictionary> setting_info;
    std::string settings_file;
    Error save_failure = OK;
    Array global_classes;

    std::mutex files_mutex;
    FileFaults faults;

    // Calls queued by call_deferred and deferred connections, run on the main thread.
    struct DeferredCall {
        Callable callable;
        std::vector<Variant> args;
    };
    std::mutex deferred_mutex;
    std::vector<DeferredCall> deferred;

    // Property editors handed out by inspect(): a change of a property refreshes its editors.
    struct InspectedEditor {
        ObjectID editor, object;
        std::string property;
    };
    std::vector<InspectedEditor> inspected;

    bool editor = false;
    double mouse_x = 0, mouse_y = 0;
    std::map<std::string, Ref<Resource>> resource_cache;
    // "uid://..." -> the res:// path it names, read from the project's files (see scan_uids).
    std::map<std::string, std::string> uid_paths;
    bool uids_scanned = false;

    Node *root = nullptr;
    ObjectID edited_root;
    std::string edited_path; // the edited scene's file, when the host opened it
    ObjectID current_scene;
    std::thread::id main_thread = std::this_thread::get_id();
    double process_delta = 0, physics_delta = 0;
    double physics_time_left = 0; // of frame time not yet stepped by physics ticks
    std::function<void()> frame_hook;
    uint64_t frames = 0;

    bool autoloads_started = false;
    std::vector<std::string> editor_plugin_classes; // registered with EditorPlugins::add_by_type
    std::vector<ObjectID> editor_plugins;           // their nodes while the editor runs
    void *dl = nullptr;   // the loaded library, or the linked extension's handle
    bool linked = false;  // the extension is linked into this program (load_extension_entry)
    GDXInitialization init{};
    int init_level = -1;
    std::string load_error;
    std::string user_dir;
    bool own_user_dir = false;

    // ---------------------------------------------------------------- helpers

    void add_log(LogEntry::Kind kind, const std::string &text, const char *function = "", const char *file = "", int line = 0,
                 bool from_script_call = false) {
        LogEntry e{kind, text, function ? function : "", file ? file : "", line, "", "", 0};
        if (from_script_call) current_script_place(e.script_function, e.script_file, e.script_line);
        std::function<void(const LogEntry &)> l;
        {
            std::lock_guard<std::mutex> lock(log_mutex);
            log.push_back(e);
            l = listener;
            if (echo) {
                // Both streams are flushed at once, so a reader of the two sees them in order.
                if (kind == LogEntry::PRINT) {
                    std::printf("%s\n", text.c_str());
                    std::fflush(stdout);
                } else {
                    std::fflush(stdout);
                    std::fprintf(stderr, "%s: %s\n", kind == LogEntry::ERROR ? "ERROR" : "WARNING", text.c_str());
                    // The place is shown only when there is one: host-side reports have no file.
                    if (!e.file.empty())
                        std::fprintf(stderr, "   at: %s (%s:%d)\n", e.function.c_str(), e.file.c_str(), line);
                    if (!e.script_file.empty())
                        std::fprintf(stderr, "   GDScript backtrace (most recent call first):\n       [0] %s (%s:%d)\n",
                                     e.script_function.c_str(), e.script_file.c_str(), e.script_line);
                    std::fflush(stderr);
                }
            }
        }
        if (l) l(e);
    }
    void error(const std::string &text, const char *function = "", const char *file = "", int line = 0) {
        add_log(LogEntry::ERROR, text, function, file, line);
    }
    void warning(const std::string &text, const char *function = "") { add_log(LogEntry::WARNING, text, function); }

    // ---------------------------------------------------------------- uids

    // Where the editor records a file's uid: a text scene's or resource's own header, the
    // "<file>.uid" beside a script or shader (one line, "uid://..."), and an imported file's
    // "<file>.import" ([remap] uid="uid://..."). The editor's own cache under .godot/ is binary
    // and is not read: it is made from these.
    // Every file of the project (res://), as a path under it and its full path; the editor's own
    // folder .godot/ is left out.
    void each_project_file(const std::function<void(const std::string &file, const std::string &full)> &visit) const {
        if (options.project_dir.empty()) return;
        std::vector<std::string> dirs{""};
        while (!dirs.empty()) {
            const std::string rel = dirs.back();
            dirs.pop_back();
            DIR *d = opendir((options.project_dir + "/" + rel).c_str());
            if (!d) continue;
            while (dirent *e = readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == ".." || (rel.empty() && name == ".godot")) continue;
                const std::string file = rel.empty() ? name : rel + "/" + name;
                const std::string full = options.project_dir + "/" + file;
                struct stat st;
                if (stat(full.c_str(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) dirs.push_back(file);
                else visit(file, full);
            }
            closedir(d);
        }
    }

    void scan_uids() {
        uids_scanned = true;
        uid_paths.clear();
        each_project_file([&](const std::string &file, const std::string &full) {
            auto ends = [&](const char *x) {
                const size_t n = std::strlen(x);
                return file.size() > n && file.compare(file.size() - n, n, x) == 0;
            };
            std::string uid, target = "res://" + file;
            if (ends(".uid")) {
                std::ifstream in(full);
                std::getline(in, uid);
                uid = trim(uid);
                target.resize(target.size() - 4);
            } else if (ends(".tscn") || ends(".tres")) {
                std::ifstream in(full);
                std::string head;
                std::getline(in, head);
                uid = text_file_uid(head);
            } else if (ends(".import")) {
                std::ifstream in(full);
                std::string line;
                while (std::getline(in, line) && uid.empty())
                    if (line.rfind("uid=\"uid://", 0) == 0) uid = line.substr(5, line.find('"', 5) - 5);
                target.resize(target.size() - 7);
            }
            if (uid.rfind("uid://", 0) == 0) uid_paths[uid] = target;
        });
    }
    // The path a uid names; files written since the last look are found by looking again.
    std::string resolve_uid(const std::string &uid) {
        for (int pass = 0; pass < 2; ++pass) {
            if (!uids_scanned || pass == 1) scan_uids();
            auto it = uid_paths.find(uid);
            if (it != uid_paths.end()) return it->second;
        }
        return "";
    }

    std::string class_of(const Object *o) const { return o ? std_of(o->get_class()) : std::string(); }

    const ClassRecord *find_class(const std::string &name) const {
        auto it = classes.find(name);
        return it == classes.end() ? nullptr : &it->second;
    }
    bool is_parent(const std::string &cls, const std::string &parent) const {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (const ClassRecord *c = find_class(cls); c; c = find_class(c->parent))
            if (c->name == parent) return true;
        return false;
    }
    bool find_method(const std::string &cls, const std::string &method, MethodRecord &out) const {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (const ClassRecord *c = find_class(cls); c; c = find_class(c->parent)) {
            auto it = c->methods.find(method);
            if (it != c->methods.end()) { out = it->second; return true; }
        }
        return false;
    }
    bool find_property(const std::string &cls, const std::string &prop, PropertyRecord &out) const {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (const ClassRecord *c = find_class(cls); c; c = find_class(c->parent))
            for (const PropertyRecord &p : c->properties)
                if (std_of(p.info.name) == prop) { out = p; return true; }
        return false;
    }
    bool find_signal(const std::string &cls, const std::string &sig) const {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (const ClassRecord *c = find_class(cls); c; c = find_class(c->parent))
            for (auto &s : c->signals) if (s.first == sig) return true;
        return false;
    }
    // The object's class's signals and those its script declares.
    bool object_has_signal(const Object *o, const std::string &sig) const {
        return find_signal(class_of(o), sig) || script_declares_signal(o, sig);
    }
    Object *object_from_id(uint64_t id) const {
        if (id < kFirstID) return nullptr;
        const size_t i = (size_t)(id - kFirstID);
        lock_slots();
        Object *o = i < slots.size() ? slots[i] : nullptr;
        unlock_slots();
        return o;
    }
    bool alive(const Object *o) const {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return o && ids.count(o);
    }

    void call_method(Object *o, const std::string &method, const Variant **args, int argc, Variant *ret, GDXCallError *err) {
        err->error = GDX_CALL_OK;
        if (!alive(o)) {
            err->error = GDX_CALL_ERROR_INSTANCE_IS_NULL;
            error("Attempt to call function '" + method + "' on a null instance.", "object_call");
            return;
        }
        std::string cls = class_of(o);
        MethodRecord m;
        if (!find_method(cls, method, m)) {
            // A script attached to the object answers the calls its class does not.
            Variant sr;
            if (call_script_function(o, method, args, argc, sr)) {
                if (ret) *ret = sr;
                return;
            }
            err->error = GDX_CALL_ERROR_INVALID_METHOD;
            error("Invalid call. Nonexistent function '" + method + "' in base '" + cls + "'.", "object_call");
            return;
        }
        Variant r;
        m.call(m.userdata, o, (const GDXConstVariantPtr *)args, argc, &r, err);
        if (err->error == GDX_CALL_ERROR_TOO_FEW_ARGUMENTS || err->error == GDX_CALL_ERROR_TOO_MANY_ARGUMENTS) {
            error("Invalid call to function '" + method + "' in base '" + cls + "'. Expected " + std::to_string(m.args.size()) +
                      " argument(s), got " + std::to_string(argc) + ".", "object_call");
        } else if (err->error == GDX_CALL_ERROR_INVALID_ARGUMENT) {
            int a = err->argument;
            std::string got = a < argc ? Variant::get_type_name(args[a]->get_type()) : "?";
            if (a < argc && Variant::can_convert(args[a]->get_type(), (Variant::Type)err->expected)) {
                // A number the parameter's integer type cannot hold (it would wrap).
                error("Invalid argument in function '" + method + "' in base '" + cls + "'. Argument " + std::to_string(a + 1) +
                          " (" + host::std_utf8(String(*args[a])) + ") is outside the range of its integer type.",
                      "object_call");
            } else {
                error("Invalid type in function '" + method + "' in base '" + cls + "'. Cannot convert argument " +
                          std::to_string(a + 1) + " from " + got + " to " +
                          Variant::get_type_name((Variant::Type)err->expected) + ".",
                      "object_call");
            }
        } else if (err->error == GDX_CALL_ERROR_INSTANCE_IS_NULL) {
            error("Invalid call to function '" + method + "': the instance is not a " + cls + ".", "object_call");
        }
        if (ret) *ret = r;
    }

    bool set_property(Object *o, const std::string &prop, const Variant &value) {
        if (prop == "script") return attach_script(o, value);
        // "metadata/<name>", as scenes store an object's metadata.
        if (prop.rfind("metadata/", 0) == 0 && prop.size() > 9) {
            o->set_meta(StringName(String::utf8(prop.c_str() + 9)), value);
            return true;
        }
        std::string cls = class_of(o);
        PropertyRecord p;
        if (!find_property(cls, prop, p) || p.setter.empty()) {
            // A stand-in for a class the host does not have keeps what the scene gave it.
            if (auto *node = Object::cast_to<MissingNode>(o)) { node->record_property(StringName(String::utf8(prop.c_str())), value); return true; }
            if (auto *res = Object::cast_to<MissingResource>(o)) { res->record_property(StringName(String::utf8(prop.c_str())), value); return true; }
            error("Invalid assignment of property or key '" + prop + "' with value of type '" +
                  Variant::get_type_name(value.get_type()) + "' on a base object of type '" + cls + "'.", "object_set");
            return false;
        }
        const Variant *args[1] = {&value};
        GDXCallError err{};
        call_method(o, p.setter, args, 1, nullptr, &err);
        return err.error == GDX_CALL_OK;
    }
    bool get_property(Object *o, const std::string &prop, Variant &out) {
        if (prop == "script") {
            out = attached_script(o);
            return true;
        }
        if (prop.rfind("metadata/", 0) == 0 && o->has_meta(StringName(String::utf8(prop.c_str() + 9)))) {
            out = o->get_meta(StringName(String::utf8(prop.c_str() + 9)));
            return true;
        }
        std::string cls = class_of(o);
        PropertyRecord p;
        if (!find_property(cls, prop, p) || p.getter.empty()) {
            // An object read from text (an input-map event) answers with the properties written.
            String text_class;
            Dictionary text_props;
            Variant key = String::utf8(prop.c_str());
            if (host::get_text_object(Object::cast_to<Resource>(o), text_class, text_props) && text_props.has(key)) {
                out = text_props[key];
                return true;
            }
            if (auto *node = Object::cast_to<MissingNode>(o)) text_props = node->get_recorded_properties();
            else if (auto *res = Object::cast_to<MissingResource>(o)) text_props = res->get_recorded_properties();
            if (text_props.has(key)) {
                out = text_props[key];
                return true;
            }
            error("Invalid access to property or key '" + prop + "' on a base object of type '" + cls + "'.", "object_get");
            return false;
        }
        GDXCallError err{};
        call_method(o, p.getter, nullptr, 0, &out, &err);
        return err.error == GDX_CALL_OK;
    }

    int emit(Object *o, const std::string &sig, const Variant **args, int argc) {
        if (!alive(o)) return ERR_INVALID_PARAMETER;
        std::vector<Connection> targets;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (!object_has_signal(o, sig)) {
                error("Can't emit non-existing signal \"" + sig + "\".", "emit_signalp");
                return ERR_UNAVAILABLE;
            }
            auto it = connections.find(ids[o]);
            if (it != connections.end()) {
                auto s = it->second.find(sig);
                if (s != it->second.end()) {
                    targets = s->second;
                    // One-shot connections go before they run.
                    auto &list = s->second;
                    list.erase(std::remove_if(list.begin(), list.end(), [](const Connection &c) { return c.flags & Object::CONNECT_ONE_SHOT; }), list.end());
                }
            }
        }
        for (const Connection &c : targets) {
            if (c.flags & Object::CONNECT_DEFERRED) { queue_deferred(c.callable, args, argc); continue; }
            Variant r;
            int e = 0;
            c.callable.callp(args, argc, r, e);
        }
        return OK;
    }

    void queue_deferred(const Callable &callable, const Variant **args, int argc) {
        DeferredCall call{callable, {}};
        for (int i = 0; i < argc; ++i) call.args.push_back(*args[i]);
        std::lock_guard<std::mutex> lock(deferred_mutex);
        deferred.push_back(std::move(call));
    }
    // Runs the queue, including calls queued while it runs. Calls on objects freed since they
    // were queued are dropped silently.
    size_t flush_deferred() {
        size_t ran = 0;
        for (;;) {
            std::vector<DeferredCall> batch;
            {
                std::lock_guard<std::mutex> lock(deferred_mutex);
                batch.swap(deferred);
            }
            if (batch.empty()) return ran;
            for (const DeferredCall &c : batch) {
                if (!c.callable.is_custom() && !c.callable.get_object()) continue;
                std::vector<const Variant *> ptrs;
                for (const Variant &v : c.args) ptrs.push_back(&v);
                Variant r;
                int e = 0;
                c.callable.callp(ptrs.data(), (int)ptrs.size(), r, e);
                ++ran;
            }
        }
    }

    // ---------------------------------------------------------------- settings

    void setting_set(const std::string &name, const Variant &v) {
        std::lock_guard<std::mutex> lock(settings_mutex);
        if (!settings.count(name)) setting_order.push_back(name);
        if (v.get_type() == Variant::NIL) {
            settings.erase(name);
            setting_order.erase(std::remove(setting_order.begin(), setting_order.end(), name), setting_order.end());
            return;
        }
        settings[name] = v;
    }

    bool parse_settings(const std::string &text, const std::string &file_name) {
        bool ok = true;
        std::istringstream in(text);
        std::string line, section;
        int line_no = 0;
        std::string pending_key, pending_value;
        int pending_line = 0;
        auto commit = [&](const std::string &key, const std::string &value, int at) {
            Variant v;
            String err;
            if (!parse_variant(String::utf8(value.c_str()), v, err)) {
                error(file_name + ":" + std::to_string(at) + ": malformed value for '" + key + "': " + std_of(err), "load_project_settings");
                ok = false;
                return;
            }
            setting_set(section.empty() ? key : section + "/" + key, v);
        };
        auto balanced = [](const std::string &s) { return literal_balanced(s); };
        // "[name]" alone on a line, as section headers are written (values never are).
        auto section_header = [](const std::string &l) {
            if (l.size() < 3 || l[0] != '[' || l.back() != ']') return false;
            if (!std::isalpha((unsigned char)l[1]) && l[1] != '_') return false;
            for (size_t k = 1; k + 1 < l.size(); ++k) {
                char ch = l[k];
                if (!std::isalnum((unsigned char)ch) && ch != '_' && ch != '/' && ch != '.' && ch != '-') return false;
            }
            return true;
        };
        while (std::getline(in, line)) {
            ++line_no;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!pending_key.empty() && section_header(line)) {
                // A value left open (a missing quote or bracket) ends where the next section
                // starts, so one typo costs one setting, not the rest of the file.
                error(file_name + ":" + std::to_string(pending_line) + ": unterminated value for '" + pending_key + "'",
                      "load_project_settings");
                ok = false;
                pending_key.clear();
            }
            if (!pending_key.empty()) {
                pending_value += "\n" + line;
                if (balanced(pending_value)) { commit(pending_key, pending_value, pending_line); pending_key.clear(); }
                continue;
            }
            std::string t = std_of(String::utf8(line.c_str()).strip_edges());
            if (t.empty() || t[0] == ';' || t[0] == '#') continue;
            if (t[0] == '[') {
                if (t.back() != ']') {
                    error(file_name + ":" + std::to_string(line_no) + ": malformed section line '" + t + "'", "load_project_settings");
                    ok = false;
                    continue;
                }
                section = t.substr(1, t.size() - 2);
                continue;
            }
            size_t eq = t.find('=');
            if (eq == std::string::npos || eq == 0) {
                error(file_name + ":" + std::to_string(line_no) + ": malformed line '" + t + "' (expected key=value)", "load_project_settings");
                ok = false;
                continue;
            }
            std::string key = std_of(String::utf8(t.substr(0, eq).c_str()).strip_edges());
            std::string value = t.substr(eq + 1);
            if (!balanced(value)) { pending_key = key; pending_value = value; pending_line = line_no; continue; }
            commit(key, value, line_no);
        }
        if (!pending_key.empty()) {
            error(file_name + ":" + std::to_string(pending_line) + ": unterminated value for '" + pending_key + "'", "load_project_settings");
            ok = false;
        }
        return ok;
    }

    std::string settings_text() {
        std::lock_guard<std::mutex> lock(settings_mutex);
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
        std::vector<std::pair<std::string, std::string>> top;
        for (const std::string &name : setting_order) {
            auto it = settings.find(name);
            if (it == settings.end()) continue;
            std::string text = std_of(write_variant(it->second));
            size_t slash = name.find('/');
            if (slash == std::string::npos) top.emplace_back(name, text);
            else sections[name.substr(0, slash)].emplace_back(name.substr(slash + 1), text);
        }
        std::string out = "; Engine configuration file.\n\n";
        for (auto &kv : top) out += kv.first + "=" + kv.second + "\n";
        for (auto &sec : sections) {
            out += "\n[" + sec.first + "]\n\n";
            for (auto &kv : sec.second) out += kv.first + "=" + kv.second + "\n";
        }
        return out;
    }

    // ---------------------------------------------------------------- paths

    // An exported game reads its resources from a pack it cannot write.
    bool res_read_only() const { return !editor && options.exported; }

    std::string globalize(const std::string &path) const {
        if (path.rfind("res://", 0) == 0) return options.project_dir + "/" + path.substr(6);
        if (path.rfind("user://", 0) == 0) return user_dir + "/" + path.substr(7);
        return path;
    }
};

// ---------------------------------------------------------------- the C functions

namespace {

Host::Impl *g_rt = nullptr;
Host *g_host = nullptr;

uint32_t h_get_abi_word() { uint32_t o = g_abi_override.load(); return o ? o : internal::abi_word(); }
void h_print(const char *text) { if (g_rt) g_rt->add_log(LogEntry::PRINT, text ? text : ""); }
void h_print_error(const char *text, const char *function, const char *file, int32_t line, GDXBool warning) {
    // What an extension prints during a script's call names the script's place, as Godot does.
    if (g_rt) g_rt->add_log(warning ? LogEntry::WARNING : LogEntry::ERROR, text ? text : "", function, file, line, true);
}

GDXBool h_register_class(GDXLibraryPtr lib, const GDXClassInfo *info) {
    if (!g_rt || !info || !info->name) return 0;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    std::string name = info->name, parent = info->parent_name ? info->parent_name : "";
    if (g_rt->classes.count(name)) { g_rt->error("Class '" + name + "' is already registered.", "classdb_register_class"); return 0; }
    if (!parent.empty() && !g_rt->classes.count(parent)) {
        g_rt->error("Cannot register class '" + name + "': its parent '" + parent + "' is not registered.", "classdb_register_class");
        return 0;
    }
    ClassRecord r;
    r.name = name;
    r.parent = parent;
    r.library = lib;
    r.is_virtual = info->is_virtual;
    r.is_abstract = info->is_abstract;
    r.userdata = info->class_userdata;
    r.create = info->create_instance;
    r.get_virtual = info->get_virtual;
    g_rt->classes[name] = r;
    g_rt->class_order.push_back(name);
    return 1;
}
void h_unregister_class(GDXLibraryPtr, const char *name) {
    if (!g_rt || !name) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    g_rt->classes.erase(name);
    g_rt->class_order.erase(std::remove(g_rt->class_order.begin(), g_rt->class_order.end(), std::string(name)), g_rt->class_order.end());
}
ClassRecord *class_for_registration(const char *cls, const char *what) {
    auto it = g_rt->classes.find(cls ? cls : "");
    if (it == g_rt->classes.end()) { g_rt->error(std::string("Cannot bind ") + what + " on unregistered class '" + (cls ? cls : "") + "'."); return nullptr; }
    return &it->second;
}
PropertyInfo from_c(const GDXPropertyInfo &p) {
    return PropertyInfo((Variant::Type)p.type, String::utf8(p.name ? p.name : ""), (PropertyHint)p.hint,
                        String::utf8(p.hint_string ? p.hint_string : ""), p.usage, String::utf8(p.class_name ? p.class_name : ""));
}
void h_register_method(GDXLibraryPtr, const char *cls, const GDXMethodInfo *mi) {
    if (!g_rt || !mi) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    ClassRecord *c = class_for_registration(cls, "a method");
    if (!c) return;
    MethodRecord m;
    m.name = mi->name;
    m.userdata = mi->method_userdata;
    m.call = mi->call;
    m.ptrcall = mi->ptrcall;
    m.has_return = mi->has_return;
    for (int i = 0; i < mi->argument_count; ++i) m.args.push_back(from_c(mi->arguments[i]));
    for (int i = 0; i < mi->default_argument_count && mi->default_arguments; ++i)
        m.defaults.push_back(*static_cast<const Variant *>(mi->default_arguments[i]));
    if (c->methods.count(m.name)) g_rt->error("Method '" + std::string(cls) + "::" + m.name + "' is already bound.");
    c->methods[m.name] = m;
}
void h_register_property(GDXLibraryPtr, const char *cls, const GDXPropertyInfo *pi, const char *setter, const char *getter) {
    if (!g_rt || !pi) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    ClassRecord *c = class_for_registration(cls, "a property");
    if (!c) return;
    PropertyRecord p{from_c(*pi), setter ? setter : "", getter ? getter : ""};
    for (const std::string &acc : {p.setter, p.getter}) {
        if (acc.empty()) continue;
        bool found = false;
        for (const ClassRecord *k = c; k && !found; k = g_rt->find_class(k->parent)) found = k->methods.count(acc) != 0;
        if (!found) g_rt->error("Invalid accessor '" + acc + "' for property '" + std_of(p.info.name) + "' of class '" + cls + "'.");
    }
    c->properties.push_back(p);
}
void h_register_signal(GDXLibraryPtr, const char *cls, const char *sig, const GDXPropertyInfo *args, int32_t argc) {
    if (!g_rt || !sig) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    ClassRecord *c = class_for_registration(cls, "a signal");
    if (!c) return;
    std::vector<PropertyInfo> a;
    for (int i = 0; i < argc; ++i) a.push_back(from_c(args[i]));
    c->signals.emplace_back(sig, a);
}
void h_register_constant(GDXLibraryPtr, const char *cls, const char *enum_name, const char *constant, int64_t value, GDXBool bitfield) {
    if (!g_rt || !constant) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    ClassRecord *c = class_for_registration(cls, "a constant");
    if (!c) return;
    c->constants.push_back({enum_name ? enum_name : "", constant, value, bitfield != 0});
}
GDXObjectPtr h_instantiate(const char *cls) {
    if (!g_rt || !cls) return nullptr;
    ClassRecord c;
    {
        std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
        const ClassRecord *r = g_rt->find_class(cls);
        if (!r) { g_rt->error(std::string("Cannot instantiate unknown class '") + cls + "'.", "classdb_instantiate"); return nullptr; }
        c = *r;
    }
    if (!c.create || c.is_abstract || c.is_virtual) {
        g_rt->error(std::string("Class '") + cls + "' cannot be instantiated.", "classdb_instantiate");
        return nullptr;
    }
    return c.create(c.userdata);
}
GDXBool h_is_parent_class(const char *cls, const char *parent) { return g_rt && cls && parent && g_rt->is_parent(cls, parent); }
uint64_t h_object_register(GDXObjectPtr o, const char *) {
    if (!g_rt || !o) return 0;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    uint64_t id = g_rt->next_id++;
    g_rt->objects[id] = (Object *)o;
    g_rt->ids[(Object *)o] = id;
    g_rt->set_slot(id, (Object *)o);
    return id;
}
void h_object_unregister(uint64_t id) {
    if (!g_rt) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    auto it = g_rt->objects.find(id);
    if (it == g_rt->objects.end()) return;
    Object *gone = it->second;
    g_rt->ids.erase(gone);
    g_rt->objects.erase(it);
    g_rt->set_slot(id, nullptr);
    g_rt->connections.erase(id);
    // Connections that target the freed object go too (a custom callable names its object).
    auto targets_gone = [id](const Connection &c) {
        return (c.callable.is_custom() ? c.callable.get_custom()->get_object() : c.callable.get_object_id()).get_id() == id;
    };
    for (auto &o : g_rt->connections)
        for (auto &s : o.second) s.second.erase(std::remove_if(s.second.begin(), s.second.end(), targets_gone), s.second.end());
    forget_script_object(id);
    for (auto s = g_rt->singletons.begin(); s != g_rt->singletons.end();) {
        if (s->second == gone) s = g_rt->singletons.erase(s);
        else ++s;
    }
}
GDXObjectPtr h_from_id(uint64_t id) { return g_rt ? g_rt->object_from_id(id) : nullptr; }
void h_destroy(GDXObjectPtr o) { if (o) memdelete((Object *)o); }
void h_call(GDXObjectPtr o, const char *method, const GDXConstVariantPtr *args, int32_t argc, GDXVariantPtr ret, GDXCallError *err) {
    GDXCallError local{};
    if (!err) err = &local;
    if (!g_rt) { err->error = GDX_CALL_ERROR_INSTANCE_IS_NULL; return; }
    g_rt->call_method((Object *)o, method ? method : "", (const Variant **)args, argc, (Variant *)ret, err);
}
GDXBool h_has_method(GDXObjectPtr o, const char *method) {
    if (!g_rt || !g_rt->alive((Object *)o)) return 0;
    MethodRecord m;
    return g_rt->find_method(g_rt->class_of((Object *)o), method ? method : "", m) ||
           script_has_function((Object *)o, method ? method : "");
}
GDXBool h_set(GDXObjectPtr o, const char *prop, GDXConstVariantPtr v) {
    return g_rt && g_rt->alive((Object *)o) && g_rt->set_property((Object *)o, prop ? prop : "", *(const Variant *)v);
}
GDXBool h_get(GDXObjectPtr o, const char *prop, GDXVariantPtr v) {
    return g_rt && g_rt->alive((Object *)o) && g_rt->get_property((Object *)o, prop ? prop : "", *(Variant *)v);
}
int32_t h_emit(GDXObjectPtr o, const char *sig, const GDXConstVariantPtr *args, int32_t argc) {
    return g_rt ? g_rt->emit((Object *)o, sig ? sig : "", (const Variant **)args, argc) : ERR_UNCONFIGURED;
}
int32_t h_connect(GDXObjectPtr o, const char *sig, GDXConstVariantPtr callable, uint32_t flags) {
    if (!g_rt || !g_rt->alive((Object *)o)) return ERR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    Object *obj = (Object *)o;
    if (!g_rt->object_has_signal(obj, sig)) {
        g_rt->error("In Object of type '" + g_rt->class_of(obj) + "': Attempt to connect nonexistent signal '" + sig + "'.", "connect");
        return ERR_INVALID_PARAMETER;
    }
    Callable c = *(const Variant *)callable;
    auto &list = g_rt->connections[g_rt->ids[obj]][sig];
    for (const Connection &x : list)
        if (x.callable == c) { g_rt->error(std::string("Signal '") + sig + "' is already connected to the given callable.", "connect"); return ERR_INVALID_PARAMETER; }
    list.push_back({c, flags});
    return OK;
}
void h_disconnect(GDXObjectPtr o, const char *sig, GDXConstVariantPtr callable) {
    if (!g_rt || !g_rt->alive((Object *)o)) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    Callable c = *(const Variant *)callable;
    auto &list = g_rt->connections[g_rt->ids[(Object *)o]][sig];
    auto it = std::find_if(list.begin(), list.end(), [&](const Connection &x) { return x.callable == c; });
    if (it == list.end()) { g_rt->error(std::string("Attempt to disconnect a nonexistent connection from signal '") + sig + "'.", "disconnect"); return; }
    list.erase(it);
}
GDXBool h_is_connected(GDXObjectPtr o, const char *sig, GDXConstVariantPtr callable) {
    if (!g_rt || !g_rt->alive((Object *)o)) return 0;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    Callable c = *(const Variant *)callable;
    auto &list = g_rt->connections[g_rt->ids[(Object *)o]][sig];
    return std::any_of(list.begin(), list.end(), [&](const Connection &x) { return x.callable == c; });
}
void h_connection_list(GDXObjectPtr o, const char *sig, GDXVariantPtr r) {
    Array a;
    if (g_rt && g_rt->alive((Object *)o)) {
        std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
        auto oc = g_rt->connections.find(g_rt->ids[(Object *)o]);
        if (oc != g_rt->connections.end()) {
            auto s = oc->second.find(sig);
            if (s != oc->second.end())
                for (const Connection &c : s->second) {
                    Dictionary d;
                    d["signal"] = String::utf8(sig);
                    d["callable"] = c.callable;
                    d["flags"] = (int64_t)c.flags;
                    a.push_back(d);
                }
        }
    }
    *(Variant *)r = a;
}
void h_call_deferred(GDXConstVariantPtr callable, const GDXConstVariantPtr *args, int32_t argc) {
    if (g_rt && callable) g_rt->queue_deferred(*(const Variant *)callable, (const Variant **)args, argc);
}
GDXBool h_has_signal(GDXObjectPtr o, const char *sig) { return g_rt && g_rt->alive((Object *)o) && g_rt->object_has_signal((Object *)o, sig ? sig : ""); }
GDXVirtualCall h_get_virtual(GDXObjectPtr o, const char *name) {
    if (!g_rt || !o) return nullptr;
    // An attached script's function replaces the class's, as scripts override virtuals.
    if (GDXVirtualCall fn = script_virtual((Object *)o, name)) return fn;
    std::string cls = g_rt->class_of((Object *)o);
    std::vector<std::pair<GDXVirtualCall (*)(void *, const char *), void *>> chain;
    {
        std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
        for (const ClassRecord *c = g_rt->find_class(cls); c; c = g_rt->find_class(c->parent))
            if (c->get_virtual) chain.emplace_back(c->get_virtual, c->userdata);
    }
    for (auto &g : chain)
        if (GDXVirtualCall fn = g.first(g.second, name)) return fn;
    return nullptr;
}
void h_notification(GDXObjectPtr o, int32_t what, GDXBool reversed) { if (o) ((Object *)o)->notification(what, reversed); }
void h_register_singleton(const char *name, GDXObjectPtr o) {
    if (!g_rt || !name) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    if (g_rt->singletons.count(name)) { g_rt->error(std::string("Singleton '") + name + "' is already registered.", "register_singleton"); return; }
    g_rt->singletons[name] = (Object *)o;
    g_rt->singleton_order.push_back(name);
}
void h_unregister_singleton(const char *name) {
    if (!g_rt || !name) return;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    if (!g_rt->singletons.erase(name)) g_rt->error(std::string("Singleton '") + name + "' is not registered.", "unregister_singleton");
}
GDXObjectPtr h_get_singleton(const char *name) {
    if (!g_rt || !name) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_rt->mutex);
    auto it = g_rt->singletons.find(name);
    return it == g_rt->singletons.end() ? nullptr : it->second;
}
GDXBool h_has_singleton(const char *name) { return h_get_singleton(name) != nullptr; }
GDXBool h_is_editor() { return g_rt && g_rt->editor; }

GDXBool h_settings_has(const char *name) {
    if (!g_rt || !name) return 0;
    std::lock_guard<std::mutex> lock(g_rt->settings_mutex);
    return g_rt->settings.count(name) != 0;
}
void h_settings_get(const char *name, GDXVariantPtr r) {
    if (!g_rt || !name) return;
    std::lock_guard<std::mutex> lock(g_rt->settings_mutex);
    auto it = g_rt->settings.find(name);
    *(Variant *)r = it == g_rt->settings.end() ? Variant() : it->second;
}
void h_settings_set(const char *name, GDXConstVariantPtr v) { if (g_rt && name) g_rt->setting_set(name, *(const Variant *)v); }
void h_settings_add_info(GDXConstVariantPtr v) {
    if (!g_rt) return;
    Dictionary d = *(const Variant *)v;
    std::string name = std_of(d.get("name", ""));
    if (name.empty()) { g_rt->error("Property info must have a \"name\" entry.", "add_property_info"); return; }
    std::lock_guard<std::mutex> lock(g_rt->settings_mutex);
    g_rt->setting_info[name] = d.duplicate();
}
int32_t h_settings_save() {
    if (!g_rt) return ERR_UNCONFIGURED;
    if (g_rt->save_failure != OK) return g_rt->save_failure;
    std::string file = g_rt->settings_file.empty() ? g_rt->options.project_dir + "/project.godot" : g_rt->settings_file;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return ERR_FILE_CANT_WRITE;
    out << g_rt->settings_text();
    return out.good() ? OK : ERR_FILE_CANT_WRITE;
}
void h_settings_global_classes(GDXVariantPtr r) {
    if (!g_rt) return;
    std::lock_guard<std::mutex> lock(g_rt->settings_mutex);
    *(Variant *)r = g_rt->global_classes.duplicate(true);
}
void h_settings_property_list(GDXVariantPtr r) {
    Array list;
    if (g_rt) {
        std::lock_guard<std::mutex> lock(g_rt->settings_mutex);
        for (const std::string &name : g_rt->setting_order) {
            auto it = g_rt->settings.find(name);
            if (it == g_rt->settings.end()) continue;
            Dictionary d;
            auto info = g_rt->setting_info.find(name);
            if (info != g_rt->setting_info.end()) d = info->second.duplicate();
            d["name"] = String::utf8(name.c_str());
            d["type"] = (int64_t)it->second.get_type();
            list.push_back(d);
        }
    }
    *(Variant *)r = list;
}
void h_globalize(const char *path, GDXVariantPtr r) { *(Variant *)r = String::utf8(g_rt ? g_rt->globalize(path ? path : "").c_str() : ""); }

bool matches(const std::string &pattern, const std::string &path) { return !pattern.empty() && path.find(pattern) != std::string::npos; }

GDXFileHandle h_file_open(const char *path, int32_t mode) {
    if (!g_rt || !path) { t_open_error = ERR_UNCONFIGURED; return nullptr; }
    std::string p = path;
    FileFaults faults;
    {
        std::lock_guard<std::mutex> lock(g_rt->files_mutex);
        faults = g_rt->faults;
    }
    if (matches(faults.fail_open_path, p)) { t_open_error = faults.fail_open_error; return nullptr; }
    const char *fm = mode == FileAccess::READ ? "rb" : mode == FileAccess::WRITE ? "wb" : mode == FileAccess::READ_WRITE ? "r+b" : mode == FileAccess::WRITE_READ ? "w+b" : nullptr;
    if (!fm) { t_open_error = ERR_INVALID_PARAMETER; g_rt->error("Invalid file open mode " + std::to_string(mode) + ".", "FileAccess::open"); return nullptr; }
    if (p.rfind("res://", 0) != 0 && p.rfind("user://", 0) != 0 && p[0] != '/') {
        t_open_error = ERR_FILE_BAD_PATH;
        return nullptr;
    }
    if (p.rfind("res://", 0) == 0 && mode != FileAccess::READ && g_rt->res_read_only()) {
        t_open_error = ERR_UNAVAILABLE;
        return nullptr;
    }
    std::string real = g_rt->globalize(p);
    FILE *f = std::fopen(real.c_str(), fm);
    if (!f) { t_open_error = errno == ENOENT ? ERR_FILE_NOT_FOUND : ERR_FILE_CANT_OPEN; return nullptr; }
    HostFile *h = new HostFile;
    h->f = f;
    h->path = p;
    if (matches(faults.short_read_path, p)) h->short_read_left = faults.short_read_bytes;
    h->error_after_close = matches(faults.error_after_close_path, p);
    t_open_error = OK;
    return h;
}
int32_t h_file_open_error() { return t_open_error; }
void h_file_close(GDXFileHandle fh) {
    HostFile *h = (HostFile *)fh;
    if (!h || !h->f) return;
    if (std::fclose(h->f) != 0) h->error = ERR_FILE_CANT_WRITE;
    h->f = nullptr;
    if (h->error_after_close) h->error = ERR_FILE_CANT_READ;
}
void h_file_free(GDXFileHandle fh) {
    HostFile *h = (HostFile *)fh;
    if (!h) return;
    if (h->f) std::fclose(h->f);
    delete h;
}
int32_t h_file_error(GDXFileHandle fh) { HostFile *h = (HostFile *)fh; return h ? h->error : ERR_UNCONFIGURED; }
uint64_t h_file_length(GDXFileHandle fh) {
    HostFile *h = (HostFile *)fh;
    if (!h || !h->f) return 0;
    struct stat st;
    if (fstat(fileno(h->f), &st) != 0) return 0;
    return (uint64_t)st.st_size;
}
uint64_t h_file_position(GDXFileHandle fh) { HostFile *h = (HostFile *)fh; return (h && h->f) ? (uint64_t)std::ftell(h->f) : 0; }
void h_file_seek(GDXFileHandle fh, uint64_t pos) {
    HostFile *h = (HostFile *)fh;
    if (!h || !h->f) return;
    std::fseek(h->f, (long)pos, SEEK_SET);
    if (h->error == ERR_FILE_EOF) h->error = OK;
}
GDXBool h_file_eof(GDXFileHandle fh) { HostFile *h = (HostFile *)fh; return !h || !h->f || h->error == ERR_FILE_EOF; }
uint64_t h_file_get_buffer(GDXFileHandle fh, uint8_t *dst, uint64_t len) {
    HostFile *h = (HostFile *)fh;
    if (!h || !h->f || !dst) return 0;
    uint64_t want = std::min(len, h->short_read_left);
    size_t got = std::fread(dst, 1, (size_t)want, h->f);
    if (h->short_read_left != UINT64_MAX) h->short_read_left -= got;
    if (got < len) h->error = ERR_FILE_EOF;
    return got;
}
uint64_t h_file_store_buffer(GDXFileHandle fh, const uint8_t *src, uint64_t len) {
    HostFile *h = (HostFile *)fh;
    if (!h || !h->f || (!src && len)) return 0;
    size_t put = std::fwrite(src, 1, (size_t)len, h->f);
    if (put < len) h->error = ERR_FILE_CANT_WRITE;
    return put;
}
GDXBool h_file_exists(const char *path) {
    if (!g_rt || !path) return 0;
    struct stat st;
    return stat(g_rt->globalize(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Ref<Resource> load_script(const std::string &path, const std::string &text, SkippedLines &skipped);

void h_resource_load(const char *path, const char *type_hint, int32_t cache_mode, GDXVariantPtr r) {
    *(Variant *)r = Variant();
    if (!g_rt || !path) return;
    std::string p = path;
    if (p.rfind("uid://", 0) == 0) {
        const std::string to = g_rt->resolve_uid(p);
        if (to.empty()) {
            g_rt->error("Unrecognized UID: \"" + p + "\": no scene, resource or .uid file of the project declares it.", "ResourceLoader::load");
            return;
        }
        p = to;
    }
    if (cache_mode != ResourceLoader::CACHE_MODE_IGNORE) {
        auto it = g_rt->resource_cache.find(p);
        if (it != g_rt->resource_cache.end()) { *(Variant *)r = Variant(it->second.ptr()); return; }
    }
    std::ifstream in(g_rt->globalize(p), std::ios::binary);
    if (!in) { g_rt->error("Cannot open file '" + p + "'.", "ResourceLoader::load"); g_rt->error("Failed loading resource: " + p + ".", "ResourceLoader::load"); return; }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Ref<Resource> res;
    std::string ext = std_of(String::utf8(p.c_str()).get_extension().to_lower());
    auto report = [](const std::string &text) { g_rt->error(text, "ResourceLoader::load"); };
    auto note = [](const std::string &text) { g_rt->warning(text, "ResourceLoader::load"); };
    TextLoadContext context{report, note, [](const std::string &uid) { return g_rt->resolve_uid(uid); }};
    if (ext == "gd") {
        SkippedLines skipped;
        res = load_script(p, text, skipped);
        if (res.is_valid() && !compile_script_functions(Object::cast_to<Script>(res.ptr()), p, text, skipped, note, report)) {
            report("Failed loading resource: " + p + ".");
            res = Ref<Resource>();
        }
    } else if (ext == "tscn" || ext == "tres") {
        res = ext == "tscn" ? Ref<Resource>(load_text_scene(p, text, context)) : load_text_resource(p, text, context);
        if (res.is_null()) report("Failed loading resource: " + p + ".");
    } else if (ext == "svg" || ext == "png") {
        Ref<Texture2D> t;
        t.instantiate();
        res = t;
    } else {
        // A binary resource (.res, .scn), a shader, a sound the engine imports...: the host runs
        // the game's audio without them. A placeholder of the type asked for keeps its place (it is
        // cached, so the file is told of once).
        const std::string type = type_hint && *type_hint ? type_hint : "Resource";
        note(p + " - Note: this host has no loader for ." + ext + " files: a placeholder (" + type +
             ") stands for it, and what it does is not done.");
        Ref<MissingResource> m;
        m.instantiate();
        m->set_original_class(String::utf8(type.c_str()));
        res = m;
    }
    if (res.is_null()) return;
    res->set_path(String::utf8(p.c_str()));
    if (cache_mode != ResourceLoader::CACHE_MODE_IGNORE) g_rt->resource_cache[p] = res;
    *(Variant *)r = Variant(res.ptr());
}
GDXBool h_resource_exists(const char *path) {
    if (g_rt && path && std::strncmp(path, "uid://", 6) == 0) {
        const std::string to = g_rt->resolve_uid(path);
        return !to.empty() && h_file_exists(to.c_str());
    }
    return h_file_exists(path);
}
void h_thread_checks(GDXBool enabled) { t_safety_checks = enabled != 0; }
GDXBool h_node_access_allowed() {
    return !g_rt || std::this_thread::get_id() == g_rt->main_thread || !t_safety_checks;
}
void h_editor_add_plugin(const char *cls) {
    if (!g_rt || !cls) return;
    auto &list = g_rt->editor_plugin_classes;
    if (std::find(list.begin(), list.end(), std::string(cls)) == list.end()) list.push_back(cls);
}
void h_editor_remove_plugin(const char *cls) {
    if (!g_rt || !cls) return;
    auto &list = g_rt->editor_plugin_classes;
    list.erase(std::remove(list.begin(), list.end(), std::string(cls)), list.end());
}
double h_process_delta(GDXBool physics) { return g_rt ? (physics ? g_rt->physics_delta : g_rt->process_delta) : 0.0; }
GDXObjectPtr h_edited_root() {
    if (!g_rt || !g_rt->editor) return nullptr;
    return g_rt->object_from_id(g_rt->edited_root.get_id());
}
GDXObjectPtr h_scene_root() { return g_rt ? g_rt->root : nullptr; }
double h_editor_scale() { return 1.0; }
int32_t h_editor_save_scene() { return Host::get() ? (int32_t)Host::get()->save_scene() : (int32_t)ERR_UNCONFIGURED; }
void h_mouse(double *x, double *y) { if (x) *x = g_rt ? g_rt->mouse_x : 0; if (y) *y = g_rt ? g_rt->mouse_y : 0; }

struct ProcEntry {
    const char *name;
    GDXInterfaceFunctionPtr fn;
};
#define P(n, f) {n, reinterpret_cast<GDXInterfaceFunctionPtr>(&f)}
const ProcEntry g_procs[] = {
    P("get_abi_word", h_get_abi_word), P("print", h_print), P("print_error", h_print_error),
    P("classdb_register_class", h_register_class), P("classdb_unregister_class", h_unregister_class),
    P("classdb_register_method", h_register_method), P("classdb_register_property", h_register_property),
    P("classdb_register_signal", h_register_signal), P("classdb_register_integer_constant", h_register_constant),
    P("classdb_instantiate", h_instantiate), P("classdb_is_parent_class", h_is_parent_class),
    P("object_register", h_object_register), P("object_unregister", h_object_unregister),
    P("object_get_instance_from_id", h_from_id), P("object_destroy", h_destroy), P("object_call", h_call),
    P("object_has_method", h_has_method), P("object_set", h_set), P("object_get", h_get),
    P("object_emit_signal", h_emit), P("object_connect", h_connect), P("object_disconnect", h_disconnect),
    P("object_is_connected", h_is_connected), P("object_get_signal_connection_list", h_connection_list),
    P("object_has_signal", h_has_signal), P("callable_call_deferred", h_call_deferred), P("object_get_virtual", h_get_virtual), P("object_notification", h_notification),
    P("global_register_singleton", h_register_singleton), P("global_unregister_singleton", h_unregister_singleton),
    P("global_get_singleton", h_get_singleton), P("global_has_singleton", h_has_singleton),
    P("engine_is_editor_hint", h_is_editor),
    P("project_settings_has", h_settings_has), P("project_settings_get", h_settings_get), P("project_settings_set", h_settings_set),
    P("project_settings_add_property_info", h_settings_add_info), P("project_settings_save", h_settings_save),
    P("project_settings_global_class_list", h_settings_global_classes), P("project_settings_property_list", h_settings_property_list), P("project_settings_globalize_path", h_globalize),
    P("file_open", h_file_open), P("file_get_open_error", h_file_open_error), P("file_close", h_file_close),
    P("file_free", h_file_free), P("file_get_error", h_file_error), P("file_get_length", h_file_length),
    P("file_get_position", h_file_position), P("file_seek", h_file_seek), P("file_eof_reached", h_file_eof),
    P("file_get_buffer", h_file_get_buffer), P("file_store_buffer", h_file_store_buffer), P("file_exists", h_file_exists),
    P("resource_load", h_resource_load), P("resource_exists", h_resource_exists),
    P("thread_set_safety_checks_enabled", h_thread_checks), P("scene_get_edited_root", h_edited_root),
    P("scene_get_root", h_scene_root), P("editor_get_scale", h_editor_scale), P("editor_save_scene", h_editor_save_scene), P("display_mouse_position", h_mouse),
    P("thread_node_access_allowed", h_node_access_allowed), P("scene_get_process_delta", h_process_delta),
    P("editor_add_plugin", h_editor_add_plugin), P("editor_remove_plugin", h_editor_remove_plugin),
};
#undef P

GDXInterfaceFunctionPtr host_get_proc_address(const char *name) {
    if (!name) return nullptr;
    for (const ProcEntry &e : g_procs) if (std::strcmp(e.name, name) == 0) return e.fn;
    return nullptr;
}

// The generated-ID scripts the editor tools read: "class_name X", nested "class Y:" blocks and
// "const NAME = <literal>" (literals may span lines). Anything else is skipped.
Ref<Resource> load_script(const std::string &path, const std::string &text, SkippedLines &skipped) {
    struct Level {
        int indent;
        Ref<Script> script;
        std::string name;
    };
    Ref<Script> top;
    top.instantiate();
    std::vector<Level> stack{{-1, top, ""}};
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        size_t ind = line.find_first_not_of(" \t");
        if (ind == std::string::npos || line[ind] == '#') continue;
        std::string t = line.substr(ind);
        while (stack.size() > 1 && (int)ind <= stack.back().indent) stack.pop_back();
        Ref<Script> cur = stack.back().script;
        if (t.rfind("class_name ", 0) == 0) {
            // "class_name Player extends CharacterBody3D" names the class on the line's start.
            std::string name = t.substr(11);
            name = name.substr(0, name.find_first_of(" \t#"));
            cur->set_global_name(String::utf8(name.c_str()).strip_edges());
            continue;
        }
        if (t.rfind("class ", 0) == 0 && t.back() == ':') {
            std::string name = std_of(String::utf8(t.substr(6, t.size() - 7).c_str()).strip_edges());
            Ref<Script> inner;
            inner.instantiate();
            Dictionary d = cur->get_script_constant_map();
            d[String::utf8(name.c_str())] = Variant(inner.ptr());
            stack.push_back({(int)ind, inner, name});
            continue;
        }
        if (t.rfind("const ", 0) == 0) {
            size_t eq = t.find('=');
            if (eq == std::string::npos) continue;
            std::string name = std_of(String::utf8(t.substr(6, eq - 6).c_str()).strip_edges());
            size_t colon = name.find(':');
            if (colon != std::string::npos) name = std_of(String::utf8(name.substr(0, colon).c_str()).strip_edges());
            std::string value = t.substr(eq + 1);
            int const_line = line_no;
            std::string more;
            while (!literal_balanced(value) && std::getline(in, more)) {
                ++line_no;
                value += "\n" + more;
            }
            Variant v;
            String err;
            if (literal_balanced(value) && !parse_variant(String::utf8(value.c_str()), v, err)) {
                // An expression (preload(...), arithmetic...): the constant is left out.
                skipped.emplace_back(const_line, "'" + t.substr(0, t.find('\n')) + "' is not a literal value");
                continue;
            }
            if (!literal_balanced(value)) {
                err = "unterminated value for '" + String::utf8(name.c_str()) + "'";
                std::string file = path.substr(path.find_last_of('/') + 1);
                g_rt->error(file + ":" + std::to_string(const_line) + ": " + std_of(err), "ResourceLoader::load");
                g_rt->error("Failed loading resource: " + path + ".", "ResourceLoader::load");
                return Ref<Resource>();
            }
            Dictionary d = cur->get_script_constant_map();
            d[String::utf8(name.c_str())] = v;
        }
    }
    return top;
}

} // namespace

// ---------------------------------------------------------------- SignalRecorder

size_t SignalRecorder::count() const { std::lock_guard<std::mutex> l(m_mutex); return m_emissions.size(); }
std::vector<Array> SignalRecorder::emissions() const { std::lock_guard<std::mutex> l(m_mutex); return m_emissions; }
bool SignalRecorder::wait_for(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> l(m_mutex);
    return m_cv.wait_for(l, timeout, [&] { return m_emissions.size() >= n; });
}
void SignalRecorder::record(const Array &args) {
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_emissions.push_back(args.duplicate());
    }
    m_cv.notify_all();
}

// ---------------------------------------------------------------- Host

Host *Host::get() { return g_host; }
void Host::set_abi_word_override(uint32_t word) { g_abi_override.store(word); }

Host::Host(const HostOptions &options) : m_impl(new Impl) {
    Impl &rt = *m_impl;
    rt.options = options;
    rt.editor = options.editor;
    rt.echo = options.echo;
    if (rt.options.project_dir.empty()) rt.options.project_dir = ".";
    if (!options.user_dir.empty()) rt.user_dir = options.user_dir;
    else {
        char tmpl[] = "/tmp/vexlo-host-user-XXXXXX";
        const char *d = mkdtemp(tmpl);
        rt.user_dir = d ? d : "/tmp";
        rt.own_user_dir = d != nullptr;
    }
    if (g_host) std::fprintf(stderr, "vexlo-host: a second Host replaces the first\n");
    g_host = this;
    g_rt = &rt;
    if (!internal::interface_ready()) internal::initialize_interface(&host_get_proc_address, &g_host_library_token);
    internal::register_engine_classes();
    auto add_singleton = [&](const char *name, Object *o) {
        rt.host_singletons.push_back(o);
        h_register_singleton(name, o);
    };
    add_singleton("Engine", memnew(Engine));
    add_singleton("ProjectSettings", memnew(ProjectSettings));
    add_singleton("ResourceLoader", memnew(ResourceLoader));
    add_singleton("SceneTree", memnew(SceneTree));
    add_singleton("EditorInterface", memnew(EditorInterface));
    add_singleton("OS", memnew(OS));
    std::string pf = rt.options.project_dir + "/project.godot";
    if (access(pf.c_str(), R_OK) == 0) load_project_settings(pf);
    rt.settings_file = pf;
    load_global_class_cache();
    if (rt.options.audio_device) {
        VXAPPLE::StandIn::Reset();
        VXAPPLE::StandIn::SetOSVersion(17, 0, 0);
        VXAPPLE::StandIn::SetRoute(VXAPPLE::StandIn::Route::Speaker);
        VXAPPLE::StandIn::SetOutputTap(rt.options.audio_out);
        VXAPPLE::StandIn::SetClockMode(rt.options.audio_clock);
        if (!rt.options.audio_clock) start_audio_watch();
    }
    rt.root = memnew(Node);
    rt.root->set_name("root");
    host::propagate_enter_tree(rt.root);
    host::propagate_ready(rt.root);
}

Host::~Host() {
    Impl &rt = *m_impl;
    unload_extension();
    stop_audio_watch();
    // Settings may hold objects (input-map events read from project.godot): they are released
    // while the object registry can still free them.
    {
        std::map<std::string, Variant> settings;
        std::map<std::string, Dictionary> info;
        {
            std::lock_guard<std::mutex> lock(rt.settings_mutex);
            settings.swap(rt.settings);
            info.swap(rt.setting_info);
        }
    }
    if (rt.root) {
        host::propagate_exit_tree(rt.root);
        memdelete(rt.root);
        rt.root = nullptr;
    }
    rt.resource_cache.clear();
    forget_all_scripts();
    for (auto it = rt.host_singletons.rbegin(); it != rt.host_singletons.rend(); ++it) memdelete(*it);
    rt.host_singletons.clear();
    if (rt.own_user_dir) {
        std::string cmd = "rm -rf '" + rt.user_dir + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
    {
        std::lock_guard<std::recursive_mutex> lock(rt.mutex);
        rt.classes.clear();
        rt.class_order.clear();
    }
    internal::release_bindings();
    if (g_rt == &rt) g_rt = nullptr;
    if (g_host == this) g_host = nullptr;
}

std::vector<std::string> Host::feature_tags() const {
    std::vector<std::string> tags = {"linux", "linuxbsd", "pc", "64", "single", "debug"};
#if defined(__aarch64__)
    tags.push_back("arm64");
#else
    tags.push_back("x86_64");
#endif
    if (m_impl->editor) {
        tags.push_back("editor");
    } else {
        tags.push_back("template");
        tags.push_back("template_debug");
    }
    return tags;
}

bool Host::load_extension(const std::string &manifest_path) {
    Impl &rt = *m_impl;
    auto fail = [&](const std::string &text) {
        rt.load_error = text;
        rt.error(rt.load_error, "load_extension");
        return false;
    };
    if (rt.dl) return fail("An extension is already loaded.");
    std::string file = rt.globalize(manifest_path);
    if (file.size() < 12 || file.compare(file.size() - 12, 12, ".gdextension") != 0)
        return fail("Extensions load through their .gdextension file, and '" + manifest_path + "' is not one.");
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        struct stat st;
        if (!in || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return fail("Can't open the extension file '" + manifest_path + "'.");
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    ExtensionManifest m;
    std::string why;
    if (!parse_manifest(text, manifest_path, m, why)) return fail(why);
    int order = 0;
    compare_versions(m.compatibility_minimum, kHostGodotVersion, order);
    if (order > 0)
        return fail("The extension " + manifest_path + " needs Godot " + m.compatibility_minimum +
                    " or later (compatibility_minimum); this host is Godot " + kHostGodotVersion + ".");
    if (!m.compatibility_maximum.empty() && compare_versions(m.compatibility_maximum, kHostGodotVersion, order) &&
        order < 0)
        return fail("The extension " + manifest_path + " works up to Godot " + m.compatibility_maximum +
                    " (compatibility_maximum); this host is Godot " + kHostGodotVersion + ".");
    std::string key, library = select_library(m, feature_tags(), &key);
    if (library.empty())
        return fail("No library in the [libraries] section of " + manifest_path + " fits this platform (" +
                    host_library_tag() + (rt.editor ? ", editor" : ", template") + ").");
    std::string library_file;
    if (library.rfind("res://", 0) == 0) {
        library_file = rt.globalize(library);
        // A manifest read from outside the project (an addon folder in a build tree): res:// is
        // the folder its own res:// path implies, so "res://addons/x/lib.so" next to
        // ".../addons/x/x.gdextension" is found beside it.
        struct stat lst;
        std::string rel = library.substr(6);
        size_t mslash = file.find_last_of('/'), lslash = rel.find_last_of('/');
        std::string mdir = mslash == std::string::npos ? std::string(".") : file.substr(0, mslash);
        std::string ldir = lslash == std::string::npos ? std::string() : rel.substr(0, lslash);
        if (stat(library_file.c_str(), &lst) != 0) {
            if (ldir.empty()) library_file = mdir + "/" + rel;
            else if (mdir.size() > ldir.size() && mdir.compare(mdir.size() - ldir.size(), ldir.size(), ldir) == 0 &&
                     mdir[mdir.size() - ldir.size() - 1] == '/')
                library_file = mdir.substr(0, mdir.size() - ldir.size()) + rel;
        }
    } else if (!library.empty() && library[0] == '/') library_file = library;
    else {
        size_t slash = file.find_last_of('/');
        library_file = (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/" + library;
    }
    struct stat st;
    if (stat(library_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail("The library " + library + " that " + manifest_path + " names for " + key + " does not exist.");
    void *dl = dlopen(library_file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) return fail(std::string("Can't open dynamic library: ") + dlerror());
    auto entry = reinterpret_cast<GDXInitializationFunction>(dlsym(dl, m.entry_symbol.c_str()));
    if (!entry) {
        dlclose(dl);
        return fail("The library " + library + " has no entry symbol '" + m.entry_symbol + "' (entry_symbol of " +
                    manifest_path + ").");
    }
    if (!start_entry(entry, dl, library)) {
        dlclose(dl);
        return false;
    }
    return true;
}

bool Host::load_extension_entry(GDExtensionInitializationFunction entry, const std::string &name) {
    Impl &rt = *m_impl;
    if (rt.dl) {
        rt.load_error = "An extension is already loaded.";
        rt.error(rt.load_error, "load_extension");
        return false;
    }
    if (!entry) {
        rt.load_error = "No entry function given for " + name + ".";
        rt.error(rt.load_error, "load_extension");
        return false;
    }
    rt.linked = true;
    bool ok = start_entry(entry, &g_linked_library_token, name);
    if (!ok) rt.linked = false;
    return ok;
}

bool Host::start_entry(GDExtensionInitializationFunction entry, void *library, const std::string &label) {
    Impl &rt = *m_impl;
    // An extension linked into this program shares the binding layer's state with the host: it
    // registers under its own library handle while it runs its levels, then the host's is back.
    LibraryScope scope(rt.linked, library);
    GDXInitialization init{};
    if (!entry(&host_get_proc_address, library, &init) || !init.initialize) {
        rt.load_error = "The extension's entry function failed: " + label;
        rt.error(rt.load_error, "load_extension");
        return false;
    }
    rt.dl = library;
    rt.init = init;
    int top = rt.editor ? GDX_INITIALIZATION_EDITOR : GDX_INITIALIZATION_SCENE;
    for (int level = init.minimum_initialization_level; level <= top; ++level) {
        init.initialize(init.userdata, (GDXInitializationLevel)level);
        rt.init_level = level;
    }
    // The editor makes one node of each editor plug-in class and puts it in its tree.
    if (rt.editor && rt.root) {
        for (const std::string &cls : std::vector<std::string>(rt.editor_plugin_classes)) {
            Object *o = instantiate(cls);
            EditorPlugin *plugin = Object::cast_to<EditorPlugin>(o);
            if (!plugin) {
                rt.error("Editor plug-in class '" + cls + "' is not an EditorPlugin.", "editor_add_plugin");
                if (o) free_object(o);
                continue;
            }
            plugin->set_name(String::utf8(cls.c_str()));
            rt.root->add_child(plugin);
            rt.editor_plugins.push_back(plugin->get_instance_id());
        }
    }
    return true;
}

std::vector<EditorPlugin *> Host::editor_plugins() const {
    std::vector<EditorPlugin *> out;
    for (ObjectID id : m_impl->editor_plugins)
        if (EditorPlugin *p = Object::cast_to<EditorPlugin>(m_impl->object_from_id(id.get_id()))) out.push_back(p);
    return out;
}

std::vector<EditorInspectorPlugin::Added> Host::inspect(Object *object) {
    std::vector<EditorInspectorPlugin::Added> all;
    for (EditorPlugin *p : editor_plugins())
        for (const Ref<EditorInspectorPlugin> &ip : host::inspector_plugins(p)) {
            std::vector<EditorInspectorPlugin::Added> some = inspect(ip.ptr(), object);
            all.insert(all.end(), some.begin(), some.end());
        }
    return all;
}

void Host::unload_extension() {
    Impl &rt = *m_impl;
    if (!rt.dl) {
        finish_audio();
        return;
    }
    // The edited scene goes first (its nodes are the extension's), then the editor's plug-ins,
    // then the scene, as when the game quits; then the levels run down.
    if (!rt.edited_path.empty()) {
        if (Object *o = rt.object_from_id(rt.edited_root.get_id())) memdelete(o);
        rt.edited_root = ObjectID();
        rt.edited_path.clear();
    }
    for (ObjectID id : rt.editor_plugins)
        if (Object *o = rt.object_from_id(id.get_id())) memdelete(o);
    rt.editor_plugins.clear();
    if (rt.root) {
        std::vector<Node *> kids;
        for (int i = 0; i < rt.root->get_child_count(true); ++i) kids.push_back(rt.root->get_child(i, true));
        for (Node *k : kids) memdelete(k);
    }
    // Calls still queued may hold the library's callables and objects: they are dropped unrun.
    {
        std::vector<Impl::DeferredCall> dropped;
        std::lock_guard<std::mutex> lock(rt.deferred_mutex);
        dropped.swap(rt.deferred);
    }
    {
        LibraryScope scope(rt.linked, rt.dl);
        for (int level = rt.init_level; level >= (int)rt.init.minimum_initialization_level; --level)
            if (rt.init.deinitialize) rt.init.deinitialize(rt.init.userdata, (GDXInitializationLevel)level);
    }
    rt.init_level = -1;
    std::vector<std::string> leaked;
    {
        std::lock_guard<std::recursive_mutex> lock(rt.mutex);
        for (auto it = rt.classes.begin(); it != rt.classes.end();) {
            if (it->second.library == rt.dl) {
                leaked.push_back(it->first);
                rt.class_order.erase(std::remove(rt.class_order.begin(), rt.class_order.end(), it->first), rt.class_order.end());
                it = rt.classes.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::string &c : leaked) rt.error("Class '" + c + "' was left registered when its extension unloaded.", "unload_extension");
    rt.resource_cache.clear();
    rt.editor_plugin_classes.clear();
    if (!rt.linked) dlclose(rt.dl);
    rt.linked = false;
    rt.dl = nullptr;
    finish_audio();
}

bool Host::extension_loaded() const { return m_impl->dl != nullptr; }
std::string Host::last_load_error() const { return m_impl->load_error; }

Object *Host::instantiate(const std::string &class_name) { return (Object *)h_instantiate(class_name.c_str()); }
Object *Host::singleton(const std::string &name) const { return (Object *)h_get_singleton(name.c_str()); }

Variant Host::call(Object *object, const std::string &method, const std::vector<Variant> &args, bool *r_ok) {
    std::vector<const Variant *> ptrs;
    for (const Variant &a : args) ptrs.push_back(&a);
    Variant ret;
    GDXCallError err{};
    m_impl->call_method(object, method, ptrs.data(), (int)ptrs.size(), &ret, &err);
    if (r_ok) *r_ok = err.error == GDX_CALL_OK;
    return ret;
}
Host::BoundMethod Host::resolve_method(Object *object, const std::string &method) const {
    BoundMethod b;
    MethodRecord m;
    if (m_impl->alive(object) && m_impl->find_method(m_impl->class_of(object), method, m)) {
        b.userdata = m.userdata;
        b.call = m.call;
        b.ptrcall = m.ptrcall;
        for (const PropertyInfo &a : m.args) b.arg_types.push_back(a.type);
        b.defaults = m.defaults;
    }
    return b;
}
namespace {
// A default argument in a typed call's form (see GDXMethodPtrCall); null for a type without one.
struct TypedDefault {
    int64_t i = 0;
    double d = 0;
    GDXBool b = 0;
    Object *o = nullptr;
    Variant v;
    String s;
    StringName sn;
    Vector2 v2;
    Vector3 v3;
    Array a;
    Dictionary dict;
    const void *from(const Variant &value, Variant::Type type) {
        switch (type) {
            case Variant::INT: i = (int64_t)value; return &i;
            case Variant::FLOAT: d = (double)value; return &d;
            case Variant::BOOL: b = (bool)value ? 1 : 0; return &b;
            case Variant::OBJECT: o = (Object *)value; return &o;
            case Variant::NIL: v = value; return &v;
            case Variant::STRING: s = (String)value; return &s;
            case Variant::STRING_NAME: sn = (StringName)value; return &sn;
            case Variant::VECTOR2: v2 = (Vector2)value; return &v2;
            case Variant::VECTOR3: v3 = (Vector3)value; return &v3;
            case Variant::ARRAY: a = (Array)value; return &a;
            case Variant::DICTIONARY: dict = (Dictionary)value; return &dict;
            default: return nullptr;
        }
    }
};
} // namespace
bool Host::ptrcall(const BoundMethod &method, Object *object, const void *const *args, int argc, void *r_return) {
    const int count = (int)method.arg_types.size(), defaults = (int)method.defaults.size();
    if (argc < 0 || argc > count || count - argc > defaults) return false;
    std::vector<TypedDefault> storage((size_t)(count - argc));
    std::vector<const void *> full(args, args + argc);
    for (int i = argc; i < count; ++i) {
        const void *p = storage[(size_t)(i - argc)].from(method.defaults[(size_t)(defaults - (count - i))],
                                                          method.arg_types[(size_t)i]);
        if (!p) return false;
        full.push_back(p);
    }
    return ptrcall(method, object, full.data(), r_return);
}
bool Host::ptrcall(const BoundMethod &method, Object *object, const void *const *args, void *r_return) {
    if (!method.ptrcall || !object) return false;
    method.ptrcall(method.userdata, object, args, r_return);
    return true;
}
Variant Host::call(const BoundMethod &method, Object *object, const Variant *const *args, int argc, bool *r_ok) {
    Variant ret;
    GDXCallError err{};
    if (method.valid()) method.call(method.userdata, object, (const GDXConstVariantPtr *)args, argc, &ret, &err);
    else err.error = GDX_CALL_ERROR_INVALID_METHOD;
    if (r_ok) *r_ok = err.error == GDX_CALL_OK;
    return ret;
}
bool Host::set(Object *object, const std::string &property, const Variant &value) {
    if (!m_impl->alive(object)) { m_impl->error("Cannot set '" + property + "' on a null instance."); return false; }
    return m_impl->set_property(object, property, value);
}
Variant Host::get(Object *object, const std::string &property, bool *r_ok) {
    Variant v;
    bool ok = m_impl->alive(object) && m_impl->get_property(object, property, v);
    if (r_ok) *r_ok = ok;
    return v;
}
std::shared_ptr<SignalRecorder> Host::record_signal(Object *object, const std::string &signal) {
    auto rec = std::make_shared<SignalRecorder>();
    Callable c = host::callable_from_function([rec](const Variant **args, int argc) {
        Array a;
        for (int i = 0; i < argc; ++i) a.push_back(*args[i]);
        rec->record(a);
        return Variant();
    }, "<recorder>");
    Variant cv(c);
    if (h_connect(object, signal.c_str(), &cv, 0) != OK) return nullptr;
    return rec;
}
void Host::free_object(Object *object) { if (m_impl->alive(object)) memdelete(object); }

bool Host::class_exists(const std::string &name) const { std::lock_guard<std::recursive_mutex> l(m_impl->mutex); return m_impl->find_class(name) != nullptr; }
std::string Host::class_parent(const std::string &name) const {
    std::lock_guard<std::recursive_mutex> l(m_impl->mutex);
    const ClassRecord *c = m_impl->find_class(name);
    return c ? c->parent : std::string();
}
std::vector<std::string> Host::class_list_of_library() const {
    std::lock_guard<std::recursive_mutex> l(m_impl->mutex);
    std::vector<std::string> out;
    for (const std::string &n : m_impl->class_order) {
        const ClassRecord *c = m_impl->find_class(n);
        if (c && c->library == m_impl->dl && m_impl->dl) out.push_back(n);
    }
    return out;
}
std::vector<std::string> Host::class_methods(const std::string &name) const {
    std::lock_guard<std::recursive_mutex> l(m_impl->mutex);
    std::vector<std::string> out;
    if (const ClassRecord *c = m_impl->find_class(name)) for (auto &m : c->methods) out.push_back(m.first);
    return out;
}
std::vector<std::string> Host::method_arguments(const std::string &cls, const std::string &method) const {
    MethodRecord m;
    std::vector<std::string> out;
    if (m_impl->find_method(cls, method, m)) for (auto &a : m.args) out.push_back(std_of(a.name));
    return out;
}
std::vector<PropertyInfo> Host::class_properties(const std::string &name) const {
    std::lock_guard<std::recursive_mutex> l(m_impl->mutex);
    std::vector<PropertyInfo> out;
    if (const ClassRecord *c = m_impl->find_class(name)) for (auto &p : c->properties) out.push_back(p.info);
    return out;
}
std::vector<std::string> Host::class_signals(const std::string &name) const {
    std::lock_guard<std::recursive_mutex> l(m_impl->mutex);
    std::vector<std::string> out;
    if (const ClassRecord *c = m_impl->find_class(name)) for (auto &s : c->signals) out.push_back(s.first);
    return out;
}
bool Host::integer_constant(const std::string &cls, const std::string &constant, int64_t &r_value, std::string *r_enum) const {
    std::lock_guard<std::recursive_mutex> l(m_impl->mutex);
    for (const ClassRecord *c = m_impl->find_class(cls); c; c = m_impl->find_class(c->parent))
        for (auto &k : c->constants)
            if (k.name == constant) { r_value = k.value; if (r_enum) *r_enum = k.enum_name; return true; }
    return false;
}
std::vector<std::string> Host::enum_constants(const std::string &cls, const std::string &enum_name) const {
    std::lock_guard<std::recursive_mutex> l(m_impl->mutex);
    std::vector<std::string> out;
    if (const ClassRecord *c = m_impl->find_class(cls)) for (auto &k : c->constants) if (k.enum_name == enum_name) out.push_back(k.name);
    return out;
}

Node *Host::root() const { return m_impl->root; }
void Host::set_edited_scene_root(Node *node) { m_impl->edited_root = node ? node->get_instance_id() : ObjectID(); }
void Host::set_frame_hook(std::function<void()> hook) { m_impl->frame_hook = std::move(hook); }
uint64_t Host::frame_count() const { return m_impl->frames; }

namespace {
void collect(Node *n, std::vector<Node *> &out) {
    out.push_back(n);
    for (int i = 0; i < n->get_child_count(true); ++i) collect(n->get_child(i, true), out);
}
// World-space bounds of the enabled box shapes under an area.
bool area_bounds(Area3D *a, std::vector<std::pair<Vector3, Vector3>> &boxes) {
    for (int i = 0; i < a->get_child_count(); ++i) {
        CollisionShape3D *cs = Object::cast_to<CollisionShape3D>(a->get_child(i));
        if (!cs || cs->is_disabled()) continue;
        Ref<BoxShape3D> box = cs->get_shape();
        if (box.is_null()) continue;
        Transform3D t = cs->get_global_transform();
        Vector3 h = box->get_size() * 0.5f;
        Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (int k = 0; k < 8; ++k) {
            Vector3 p = t.xform(Vector3((k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z));
            for (int ax = 0; ax < 3; ++ax) { lo[ax] = std::min(lo[ax], p[ax]); hi[ax] = std::max(hi[ax], p[ax]); }
        }
        boxes.emplace_back(lo, hi);
    }
    return !boxes.empty();
}
bool boxes_overlap(const std::vector<std::pair<Vector3, Vector3>> &a, const std::vector<std::pair<Vector3, Vector3>> &b) {
    for (auto &x : a)
        for (auto &y : b) {
            bool o = true;
            for (int ax = 0; ax < 3; ++ax) if (x.second[ax] <= y.first[ax] || y.second[ax] <= x.first[ax]) o = false;
            if (o) return true;
        }
    return false;
}
} // namespace

// ---- Scenes ----

Node *Host::change_scene_to_file(const std::string &path) {
    Impl &rt = *m_impl;
    Ref<PackedScene> packed = ResourceLoader::get_singleton()->load(String::utf8(path.c_str()), "PackedScene");
    if (packed.is_null()) {
        rt.error("Failed to load the scene '" + path + "'.", "change_scene_to_file");
        return nullptr;
    }
    Node *scene = packed->instantiate();
    if (!scene) {
        rt.error("Failed to instantiate the scene '" + path + "'.", "change_scene_to_file");
        return nullptr;
    }
    free_current_scene();
    rt.current_scene = scene->get_instance_id();
    rt.root->add_child(scene);
    return scene;
}

Node *Host::open_scene_for_editing(const std::string &path) {
    Impl &rt = *m_impl;
    std::string file = path;
    if (file.empty()) file = host::std_utf8((String)ProjectSettings::get_singleton()->get_setting("application/run/main_scene", String()));
    if (file.empty()) {
        rt.error("The project names no main scene (application/run/main_scene).", "open_scene_for_editing");
        return nullptr;
    }
    Ref<PackedScene> packed = ResourceLoader::get_singleton()->load(String::utf8(file.c_str()), "PackedScene",
                                                                    ResourceLoader::CACHE_MODE_IGNORE);
    Node *scene = packed.is_valid() ? packed->instantiate() : nullptr;
    if (!scene) {
        rt.error("Failed to open the scene '" + file + "'.", "open_scene_for_editing");
        return nullptr;
    }
    if (!rt.edited_path.empty())
        if (Object *old = rt.object_from_id(rt.edited_root.get_id())) memdelete(old);
    rt.edited_root = scene->get_instance_id();
    rt.edited_path = file;
    return scene;
}

Node *Host::edited_scene_root() const { return Object::cast_to<Node>(m_impl->object_from_id(m_impl->edited_root.get_id())); }

Error Host::save_scene() {
    Impl &rt = *m_impl;
    Node *root = edited_scene_root();
    if (!rt.editor || !root || rt.edited_path.empty()) {
        rt.error("There is no scene to save.", "save_scene");
        return ERR_UNCONFIGURED;
    }
    SceneSaveSource source;
    source.properties = [this](const String &cls) {
        std::vector<std::string> chain;
        for (std::string c = host::std_utf8(cls); !c.empty(); c = class_parent(c)) chain.insert(chain.begin(), c);
        std::vector<PropertyInfo> all;
        for (const std::string &c : chain)
            for (const PropertyInfo &p : class_properties(c)) all.push_back(p);
        return all;
    };
    source.connections = [&rt](Object *o) {
        std::vector<SavedConnection> out;
        std::lock_guard<std::recursive_mutex> lock(rt.mutex);
        auto it = rt.connections.find(rt.ids[o]);
        if (it == rt.connections.end()) return out;
        for (const auto &signal : it->second)
            for (const Connection &c : signal.second) out.push_back({StringName(signal.first.c_str()), c.callable, c.flags});
        return out;
    };
    // The uid the file had stays, so that other scenes naming it by uid still find it.
    const std::string file = globalize(rt.edited_path);
    String uid;
    {
        std::ifstream in(file);
        std::string first;
        if (std::getline(in, first)) {
            const size_t at = first.find("uid=\"");
            if (at != std::string::npos) uid = host::from_std(first.substr(at + 5, first.find('"', at + 5) - at - 5));
        }
    }
    const std::string text = host::std_utf8(write_text_scene(root, source, uid));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text) || !out.flush()) {
        rt.error("Error saving scene '" + rt.edited_path + "': cannot write " + file + ".", "save_scene");
        return ERR_FILE_CANT_WRITE;
    }
    // Later loads read the saved file, not the scene as it was.
    rt.resource_cache.erase(rt.edited_path);
    return OK;
}

// The global classes the project's scripts declare, as the editor finds them to write its cache:
// a .gd file's "class_name Name" line (with "extends Base" on it or on a line of its own).
static Array scan_global_classes(const Host::Impl &rt);

bool Host::load_global_class_cache() {
    Impl &rt = *m_impl;
    const std::string file = rt.options.project_dir + "/.godot/global_script_class_cache.cfg";
    std::ifstream in(file);
    if (rt.options.project_dir.empty()) return true;
    if (!in) {
        // A project the editor has not opened (or whose .godot/ was not kept) has no cache: the
        // game engine would find the classes from the scripts themselves, and so does the host.
        const Array classes = scan_global_classes(rt);
        std::lock_guard<std::mutex> l(rt.settings_mutex);
        for (int64_t i = 0; i < classes.size(); ++i) rt.global_classes.push_back(classes[i]);
        return true;
    }
    std::stringstream text;
    text << in.rdbuf();
    Array classes;
    std::string error;
    if (!read_global_class_cache(text.str(), classes, error)) {
        rt.error("res://.godot/global_script_class_cache.cfg: " + error + ".", "load_global_class_cache");
        return false;
    }
    std::lock_guard<std::mutex> l(rt.settings_mutex);
    for (int64_t i = 0; i < classes.size(); ++i)
        if (classes[i].get_type() == Variant::DICTIONARY) rt.global_classes.push_back(classes[i]);
    return true;
}

static Array scan_global_classes(const Host::Impl &rt) {
    std::vector<std::pair<std::string, Dictionary>> found; // by path, for an order that does not hang on the folder's
    rt.each_project_file([&](const std::string &file, const std::string &full) {
        if (file.size() < 4 || file.compare(file.size() - 3, 3, ".gd") != 0) return;
        std::ifstream in(full);
        std::string line, name, base;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
            std::istringstream words(line);
            std::string word, next;
            while (words >> word) {
                if (word[0] == '#') break;
                if (word == "class_name" && words >> next) name = next;
                else if (word == "extends" && words >> next) base = next;
            }
        }
        if (name.empty()) return;
        Dictionary d;
        d["class"] = StringName(String::utf8(name.c_str()));
        d["path"] = String::utf8(("res://" + file).c_str());
        d["base"] = StringName(String::utf8((base.empty() ? "RefCounted" : base).c_str()));
        d["language"] = StringName("GDScript");
        d["icon"] = String();
        found.emplace_back(file, d);
    });
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Array out;
    for (const auto &f : found) out.push_back(f.second);
    return out;
}

bool Host::class_is_engines(const std::string &name) const {
    std::lock_guard<std::recursive_mutex> l(m_impl->mutex);
    const ClassRecord *c = m_impl->find_class(name);
    return c && (!m_impl->dl || c->library != m_impl->dl);
}

void Host::start_autoloads() {
    Impl &rt = *m_impl;
    if (rt.autoloads_started || rt.editor) return;
    rt.autoloads_started = true;
    std::vector<std::pair<std::string, std::string>> entries; // name, value
    {
        std::lock_guard<std::mutex> lock(rt.settings_mutex);
        for (const std::string &key : rt.setting_order) {
            auto it = rt.settings.find(key);
            if (key.rfind("autoload/", 0) == 0 && key.size() > 9 && it != rt.settings.end())
                entries.emplace_back(key.substr(9), std_of(it->second.stringify()));
        }
    }
    for (const auto &entry : entries) {
        const std::string &name = entry.first;
        const std::string path = !entry.second.empty() && entry.second[0] == '*' ? entry.second.substr(1) : entry.second;
        const std::string ext = std_of(String::utf8(path.c_str()).get_extension().to_lower());
        const std::string what = "Autoload '" + name + "' (" + path + ") is not loaded: ";
        Node *node = nullptr;
        if (ext == "tscn" || ext == "scn") {
            Ref<PackedScene> packed = ResourceLoader::get_singleton()->load(String::utf8(path.c_str()), "PackedScene");
            node = packed.is_valid() ? packed->instantiate() : nullptr;
            if (!node) { rt.error(what + "its scene did not load.", "start_autoloads"); continue; }
        } else if (ext == "gd") {
            Ref<Script> script = ResourceLoader::get_singleton()->load(String::utf8(path.c_str()), "Script");
            if (script.is_null()) { rt.error(what + "its script did not load.", "start_autoloads"); continue; }
            const std::string base = script_base_class(script.ptr());
            const StringName cls(String::utf8(base.c_str()));
            if (base.empty() || (ClassDB::class_exists(cls) && !ClassDB::is_parent_class(cls, "Node"))) {
                rt.error(what + "its script does not extend a Node" + (base.empty() ? std::string() : " ('" + base + "')") + ".", "start_autoloads");
                continue;
            }
            if (!ClassDB::class_exists(cls)) {
                rt.warning(what + "its script extends '" + base + "', a class this host does not have (a script class, or one of the game engine's it lacks).", "start_autoloads");
                continue;
            }
            node = Object::cast_to<Node>(ClassDB::instantiate(cls));
            if (node) set(node, "script", Variant(script.ptr()));
        } else {
            rt.warning(what + "this host loads autoloads from .gd and .tscn files only.", "start_autoloads");
            continue;
        }
        if (!node) continue;
        // Under the root by its name, before the main scene, entering the tree and made ready
        // there as the game engine does at start-up.
        node->set_name(StringName(String::utf8(name.c_str())));
        rt.root->add_child(node);
    }
}

Node *Host::current_scene() const { return Object::cast_to<Node>(m_impl->object_from_id(m_impl->current_scene.get_id())); }

void Host::free_current_scene() {
    Node *scene = current_scene();
    m_impl->current_scene = ObjectID();
    if (!scene) return;
    // The whole scene is out of the tree before any of it is freed, as when the tree ends.
    if (Node *parent = scene->get_parent()) parent->remove_child(scene);
    memdelete(scene);
}

bool Host::run_main_scene(int frames) {
    Impl &rt = *m_impl;
    std::string main_scene;
    {
        std::lock_guard<std::mutex> lock(rt.settings_mutex);
        auto it = rt.settings.find("application/run/main_scene");
        if (it != rt.settings.end()) main_scene = std_of(it->second.stringify());
    }
    if (main_scene.empty()) {
        rt.error("Can't run project: no main scene defined in the project.", "run_main_scene");
        return false;
    }
    start_autoloads();
    if (!change_scene_to_file(main_scene)) return false;
    run_frames(frames);
    free_current_scene();
    return true;
}

void Host::inject_area_entered(Area3D *area, Area3D *other) {
    if (!m_impl->alive(area) || !m_impl->alive(other)) return;
    auto &st = host::overlap_state(area);
    if (std::find(st.begin(), st.end(), other->get_instance_id()) == st.end()) st.push_back(other->get_instance_id());
    area->emit_signal("area_entered", other);
}
void Host::inject_area_exited(Area3D *area, Area3D *other) {
    if (!m_impl->alive(area) || !m_impl->alive(other)) return;
    auto &st = host::overlap_state(area);
    st.erase(std::remove(st.begin(), st.end(), other->get_instance_id()), st.end());
    area->emit_signal("area_exited", other);
}

void Host::run_frames(int n, double delta) {
    Impl &rt = *m_impl;
    int ticks_per_second = 60;
    {
        std::lock_guard<std::mutex> lock(rt.settings_mutex);
        auto it = rt.settings.find("physics/common/physics_ticks_per_second");
        if (it != rt.settings.end() && it->second.get_type() == Variant::INT && (int64_t)it->second > 0)
            ticks_per_second = (int)(int64_t)it->second;
    }
    const double physics_step = 1.0 / ticks_per_second;
    const int max_steps = 8; // per frame, as the engine caps a slow frame's catch-up
    for (int f = 0; f < n; ++f) {
        std::vector<Node *> nodes;
        // The physics ticks this frame's time covers, at the fixed rate: overlaps found, then
        // _physics_process, then the calls deferred during the tick.
        rt.physics_time_left += delta;
        int steps = 0;
        while (rt.physics_time_left + 1e-9 >= physics_step && steps < max_steps) {
            rt.physics_time_left -= physics_step;
            ++steps;
            rt.physics_delta = physics_step;
            nodes.clear();
            collect(rt.root, nodes);
            deliver_transform_changes(nodes);
            detect_overlaps(nodes);
            nodes.clear();
            collect(rt.root, nodes);
            for (Node *node : nodes) {
                if (!rt.alive(node) || !node->is_inside_tree() || !node->is_physics_processing()) continue;
                node->notification(Node::NOTIFICATION_PHYSICS_PROCESS);
            }
            rt.flush_deferred();
        }
        if (steps == max_steps) rt.physics_time_left = 0;
        // Process, in tree order; then the frame hook and the deferred calls.
        rt.process_delta = delta;
        nodes.clear();
        collect(rt.root, nodes);
        deliver_transform_changes(nodes);
        nodes.clear();
        collect(rt.root, nodes);
        for (Node *node : nodes) {
            if (!rt.alive(node) || !node->is_inside_tree() || !node->is_processing()) continue;
            node->notification(Node::NOTIFICATION_PROCESS);
        }
        if (rt.frame_hook) rt.frame_hook();
        if (rt.options.audio_device) pump_audio();
        rt.flush_deferred();
        // Deferred frees.
        nodes.clear();
        collect(rt.root, nodes);
        std::vector<ObjectID> doomed;
        for (Node *node : nodes) if (node->is_queued_for_deletion()) doomed.push_back(node->get_instance_id());
        for (ObjectID id : doomed) if (Object *o = rt.object_from_id(id.get_id())) memdelete(o);
        rt.frames++;
    }
}

// ---- The audio device ----

uint32_t Host::audio_frames_per_buffer() const {
    const Impl &rt = *m_impl;
    if (rt.options.audio_frames) return rt.options.audio_frames;
    static const uint32_t kFrames[] = {256, 512, 1024, 2048};
    int64_t index = 2;
    std::lock_guard<std::mutex> lock(rt.settings_mutex);
    for (const char *key : {"vexlo/common_user_settings/samples_per_frame.iOS", "vexlo/common_user_settings/samples_per_frame"}) {
        auto it = rt.settings.find(key);
        if (it != rt.settings.end() && it->second.get_type() == Variant::INT) {
            index = (int64_t)it->second;
            break;
        }
    }
    return index >= 0 && index < 4 ? kFrames[index] : 1024;
}

uint64_t Host::audio_buffers_pulled() const {
    std::lock_guard<std::mutex> lock(m_impl->audio_mutex);
    return m_impl->audio_buffers;
}

uint64_t Host::audio_buffers_pulled_while_stalled() const {
    std::lock_guard<std::mutex> lock(m_impl->audio_mutex);
    return m_impl->audio_watch_buffers;
}

namespace {
std::chrono::steady_clock::duration buffer_duration(uint32_t frames) {
    const double rate = VXAPPLE::AVAudioSession::sharedInstance()->sampleRate();
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(frames / (rate > 0 ? rate : 48000.0)));
}
} // namespace

// The hardware does not wait for the game: while the main thread is held inside a call (a
// synchronous bank unload waiting for a voice to stop, a long load) the device goes on taking
// buffers at its own pace. Without that, pump mode would make the main thread the device's only
// clock, and a call that waits for the audio thread to render would wait for ever. The watch
// pulls only once the main thread's clock is well behind (a quarter of a second, or four buffers),
// so that frames that pull on time are never doubled.
void Host::start_audio_watch() {
    Impl &rt = *m_impl;
    rt.audio_watch_stop = false;
    rt.audio_watch = std::thread([this] {
        Impl &rt = *m_impl;
        for (;;) {
            const uint32_t frames = audio_frames_per_buffer();
            const auto period = buffer_duration(frames);
            const auto stall = std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(250), 4 * period);
            std::unique_lock<std::mutex> lock(rt.audio_mutex);
            rt.audio_cv.wait_for(lock, period, [&] { return rt.audio_watch_stop; });
            if (rt.audio_watch_stop) return;
            if (!rt.audio_clock_started || std::chrono::steady_clock::now() - rt.audio_clock < stall) continue;
            if (VXAPPLE::StandIn::Pump(frames) == 0) continue;
            ++rt.audio_buffers;
            ++rt.audio_watch_buffers;
            rt.audio_clock += period;
        }
    });
}

void Host::stop_audio_watch() {
    Impl &rt = *m_impl;
    if (!rt.audio_watch.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(rt.audio_mutex);
        rt.audio_watch_stop = true;
    }
    rt.audio_cv.notify_all();
    rt.audio_watch.join();
}

// One buffer through the device, then the wait the hardware would take to play it, so that the
// engine's audio thread (woken by the render blocks) refills the rings before the next pull.
// Once the device has played, its period passes whether or not an engine runs: the game's frame
// takes its time while the app has stopped its audio (suspended), and an engine that the audio
// thread starts during the period (on wake-up) is pulled before the period ends, as the
// hardware's next cycle would take it. Before the device ever played, a frame without an engine
// takes no time (the game has not opened its audio yet).
void Host::pump_audio() {
    Impl &rt = *m_impl;
    if (rt.options.audio_clock) return keep_audio_time();
    const uint32_t frames = audio_frames_per_buffer();
    const auto period = buffer_duration(frames);
    std::chrono::steady_clock::time_point until;
    {
        std::lock_guard<std::mutex> lock(rt.audio_mutex);
        if (!rt.audio_clock_started) {
            rt.audio_clock = std::chrono::steady_clock::now();
            rt.audio_clock_started = true;
        }
        const bool pulled = rt.audio_buffers > 0 ? VXAPPLE::StandIn::PumpWithin(frames, rt.audio_clock + period) > 0
                                                 : VXAPPLE::StandIn::Pump(frames) > 0;
        if (!pulled && rt.audio_buffers == 0) return;  // no engine runs yet
        if (pulled) ++rt.audio_buffers;
        rt.audio_clock += period;
        const auto now = std::chrono::steady_clock::now();
        if (rt.audio_clock < now) rt.audio_clock = now;  // a slow frame does not make the next ones hurry
        until = rt.audio_clock;
    }
    std::this_thread::sleep_until(until);
}

// Clock mode: the device thread pulls on its own; the game's frame takes one buffer's time.
void Host::keep_audio_time() {
    Impl &rt = *m_impl;
    const auto period = buffer_duration(audio_frames_per_buffer());
    std::chrono::steady_clock::time_point until;
    {
        std::lock_guard<std::mutex> lock(rt.audio_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!rt.audio_clock_started || rt.audio_clock < now) rt.audio_clock = now;
        rt.audio_clock_started = true;
        rt.audio_clock += period;
        until = rt.audio_clock;
    }
    std::this_thread::sleep_until(until);
}

void Host::finish_audio() {
    Impl &rt = *m_impl;
    if (!rt.options.audio_device || rt.audio_summarised) return;
    stop_audio_watch();
    VXAPPLE::StandIn::SetClockMode(false);
    const std::vector<float> samples = VXAPPLE::StandIn::OutputTapSamples();
    const uint32_t channels = VXAPPLE::StandIn::OutputTapChannels();
    rt.audio_summary = measure_audio(samples, channels,
                                     (uint32_t)VXAPPLE::AVAudioSession::sharedInstance()->sampleRate());
    rt.audio_summary.written = !rt.options.audio_out.empty() && VXAPPLE::StandIn::CloseTaps();
    if (rt.options.audio_out.empty()) VXAPPLE::StandIn::CloseTaps();
    rt.audio_summarised = true;
}

AudioSummary Host::audio_summary() const {
    const Impl &rt = *m_impl;
    if (rt.audio_summarised) return rt.audio_summary;
    return measure_audio(VXAPPLE::StandIn::OutputTapSamples(), VXAPPLE::StandIn::OutputTapChannels(),
                         (uint32_t)VXAPPLE::AVAudioSession::sharedInstance()->sampleRate());
}

AudioSummary Host::measure_audio(const std::vector<float> &samples, uint32_t channels, uint32_t sample_rate) {
    AudioSummary a;
    a.channels = channels;
    a.sample_rate = sample_rate;
    if (channels == 0) return a;
    a.frames = samples.size() / channels;
    // The audible part: from the first to the last frame with a sample above -80 dBFS.
    const float kFloor = 1e-4f;
    uint64_t first = a.frames, last = 0;
    for (uint64_t f = 0; f < a.frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            if (std::fabs(samples[f * channels + c]) > kFloor) {
                if (first == a.frames) first = f;
                last = f;
            }
    if (first == a.frames) return a;
    a.audible_frames = last - first + 1;
    double sum = 0;
    for (uint64_t f = first; f <= last; ++f)
        for (uint32_t c = 0; c < channels; ++c) {
            const double v = samples[f * channels + c];
            sum += v * v;
            a.peak = std::max(a.peak, std::fabs(v));
        }
    const double rms = std::sqrt(sum / (double)(a.audible_frames * channels));
    a.rms_dbfs = rms > 0 ? 20.0 * std::log10(rms) : -INFINITY;
    // Rising zero crossings of channel 0, interpolated, from the first to the last.
    double first_cross = -1, last_cross = -1;
    uint64_t crossings = 0;
    for (uint64_t f = first + 1; f <= last; ++f) {
        const double p = samples[(f - 1) * channels], q = samples[f * channels];
        if (p < 0 && q >= 0) {
            const double t = (double)(f - 1) + (-p) / (q - p);
            if (first_cross < 0) first_cross = t;
            last_cross = t;
            ++crossings;
        }
    }
    if (crossings >= 2 && sample_rate) a.frequency_hz = (double)(crossings - 1) * sample_rate / (last_cross - first_cross);
    return a;
}

// Transform notifications for nodes that asked for them.
void Host::deliver_transform_changes(const std::vector<Node *> &nodes) {
    Impl &rt = *m_impl;
    for (Node *node : nodes) {
        if (!rt.alive(node)) continue;
        if (Node3D *n3 = Object::cast_to<Node3D>(node)) {
            if (n3->take_transform_changed() && n3->is_transform_notification_enabled() && n3->is_inside_tree())
                n3->notification(Node3D::NOTIFICATION_TRANSFORM_CHANGED);
        }
    }
}

// Area overlaps from box shapes: exits first, then entries.
void Host::detect_overlaps(const std::vector<Node *> &nodes) {
    Impl &rt = *m_impl;
    std::vector<Area3D *> areas;
    for (Node *node : nodes) if (Area3D *a = Object::cast_to<Area3D>(node)) if (rt.alive(a) && a->is_inside_tree()) areas.push_back(a);
    std::vector<std::vector<std::pair<Vector3, Vector3>>> bounds(areas.size());
    for (size_t i = 0; i < areas.size(); ++i) area_bounds(areas[i], bounds[i]);
    for (size_t i = 0; i < areas.size(); ++i) {
        Area3D *a = areas[i];
        if (!rt.alive(a) || !a->is_monitoring()) continue;
        std::vector<ObjectID> now;
        for (size_t j = 0; j < areas.size(); ++j)
            if (j != i && rt.alive(areas[j]) && areas[j]->is_monitorable() && boxes_overlap(bounds[i], bounds[j]))
                now.push_back(areas[j]->get_instance_id());
        std::vector<ObjectID> before = host::overlap_state(a);
        for (ObjectID id : before)
            if (std::find(now.begin(), now.end(), id) == now.end())
                if (Area3D *o = Object::cast_to<Area3D>(rt.object_from_id(id.get_id()))) inject_area_exited(a, o);
        for (ObjectID id : now)
            if (std::find(before.begin(), before.end(), id) == before.end())
                if (Area3D *o = Object::cast_to<Area3D>(rt.object_from_id(id.get_id()))) inject_area_entered(a, o);
    }
}

size_t Host::flush_deferred() { return m_impl->flush_deferred(); }
size_t Host::deferred_count() const {
    std::lock_guard<std::mutex> l(m_impl->deferred_mutex);
    return m_impl->deferred.size();
}

bool Host::editor_hint() const { return m_impl->editor; }
void Host::set_editor_hint(bool on) { m_impl->editor = on; }
std::string Host::project_dir() const { return m_impl->options.project_dir; }

bool Host::class_takes_property(const std::string &class_name, const std::string &property) const {
    if (property == "script" || (property.rfind("metadata/", 0) == 0 && property.size() > 9)) return true;
    PropertyRecord p;
    return m_impl->find_property(class_name, property, p) && !p.setter.empty();
}

bool Host::class_has_signal(const std::string &class_name, const std::string &signal) const {
    return m_impl->find_signal(class_name, signal);
}
std::string Host::user_dir() const { return m_impl->user_dir; }
std::string Host::globalize(const std::string &path) const { return m_impl->globalize(path); }
bool Host::load_project_settings(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) { m_impl->error("Cannot open project settings '" + file + "'.", "load_project_settings"); return false; }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t slash = file.find_last_of('/');
    return m_impl->parse_settings(text, slash == std::string::npos ? file : file.substr(slash + 1));
}
bool Host::load_project_settings_text(const std::string &text, const std::string &file_name) {
    return m_impl->parse_settings(text, file_name);
}
bool Host::save_project_settings(const std::string &file) {
    if (!file.empty()) m_impl->settings_file = file;
    return h_settings_save() == OK;
}
void Host::set_save_failure(Error error) { m_impl->save_failure = error; }
Dictionary Host::setting_property_info(const std::string &name) const {
    std::lock_guard<std::mutex> l(m_impl->settings_mutex);
    auto it = m_impl->setting_info.find(name);
    return it == m_impl->setting_info.end() ? Dictionary() : it->second;
}
std::vector<std::string> Host::setting_names() const {
    std::lock_guard<std::mutex> l(m_impl->settings_mutex);
    return m_impl->setting_order;
}
void Host::add_global_class(const std::string &class_name, const std::string &path, const std::string &base) {
    Dictionary d;
    d["class"] = StringName(String::utf8(class_name.c_str()));
    d["path"] = String::utf8(path.c_str());
    d["base"] = StringName(String::utf8(base.c_str()));
    d["language"] = StringName("GDScript");
    d["icon"] = String();
    std::lock_guard<std::mutex> l(m_impl->settings_mutex);
    m_impl->global_classes.push_back(d);
}
void Host::set_file_faults(const FileFaults &faults) {
    std::lock_guard<std::mutex> l(m_impl->files_mutex);
    m_impl->faults = faults;
}
bool Host::thread_safety_checks_enabled() const { return t_safety_checks; }
void Host::set_mouse_position(double x, double y) { m_impl->mouse_x = x; m_impl->mouse_y = y; }

std::vector<EditorInspectorPlugin::Added> Host::inspect(EditorInspectorPlugin *plugin, Object *object) {
    Impl &rt = *m_impl;
    std::vector<EditorInspectorPlugin::Added> all;
    if (!plugin || !rt.alive(object) || !plugin->_can_handle(object)) return all;
    std::vector<PropertyRecord> props;
    {
        std::lock_guard<std::recursive_mutex> l(rt.mutex);
        std::vector<const ClassRecord *> chain;
        for (const ClassRecord *c = rt.find_class(rt.class_of(object)); c; c = rt.find_class(c->parent)) chain.push_back(c);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) props.insert(props.end(), (*it)->properties.begin(), (*it)->properties.end());
    }
    // Like the editor's inspector: once the value is written, every editor of that property of
    // that object shows it again (_update_property), also when another editor made the change.
    ObjectID object_id = object->get_instance_id();
    Callable on_change = host::callable_from_function([&rt, object_id](const Variant **args, int argc) -> Variant {
        if (argc < 1) return Variant();
        std::string property = std_of((String)*args[0]);
        std::vector<EditorProperty *> editors;
        for (const Impl::InspectedEditor &e : rt.inspected)
            if (e.object == object_id && e.property == property)
                if (EditorProperty *ep = Object::cast_to<EditorProperty>(rt.object_from_id(e.editor.get_id()))) editors.push_back(ep);
        for (EditorProperty *ep : editors) ep->update_property();
        return Variant();
    }, "<inspector>");
    rt.inspected.erase(std::remove_if(rt.inspected.begin(), rt.inspected.end(),
                                      [&](const Impl::InspectedEditor &e) { return !rt.object_from_id(e.editor.get_id()); }),
                       rt.inspected.end());
    for (const PropertyRecord &p : props) {
        if (!(p.info.usage & PROPERTY_USAGE_EDITOR)) continue;
        plugin->_parse_property(object, p.info.type, p.info.name, p.info.hint, p.info.hint_string, BitField<PropertyUsageFlags>((int64_t)p.info.usage), false);
        for (auto &a : plugin->take_added()) {
            if (EditorProperty *ep = Object::cast_to<EditorProperty>(a.editor)) {
                ep->set_object_and_property(object, a.property);
                rt.inspected.push_back({ep->get_instance_id(), object_id, std_of(a.property)});
                ep->connect("property_changed", on_change);
                ep->update_property(); // the first showing of the value
            }
            all.push_back(a);
        }
    }
    return all;
}

std::vector<LogEntry> Host::log() const { std::lock_guard<std::mutex> l(m_impl->log_mutex); return m_impl->log; }
void Host::clear_log() { std::lock_guard<std::mutex> l(m_impl->log_mutex); m_impl->log.clear(); }
size_t Host::count_log(LogEntry::Kind kind, const std::string &sub) const {
    std::lock_guard<std::mutex> l(m_impl->log_mutex);
    return (size_t)std::count_if(m_impl->log.begin(), m_impl->log.end(), [&](const LogEntry &e) { return e.kind == kind && e.text.find(sub) != std::string::npos; });
}
bool Host::log_contains(const std::string &sub) const {
    std::lock_guard<std::mutex> l(m_impl->log_mutex);
    return std::any_of(m_impl->log.begin(), m_impl->log.end(), [&](const LogEntry &e) { return e.text.find(sub) != std::string::npos; });
}
void Host::set_log_listener(std::function<void(const LogEntry &)> listener) { std::lock_guard<std::mutex> l(m_impl->log_mutex); m_impl->listener = std::move(listener); }
void Host::set_echo(bool echo) { std::lock_guard<std::mutex> l(m_impl->log_mutex); m_impl->echo = echo; }

} // namespace vexlo_host
