// The headless host: stands where the game engine would, loads an extension with dlopen, runs
// its initialisation levels, keeps the engine singletons, project settings, res:// and user://,
// a scene tree driven frame by frame, and a log of everything printed. One Host per process at a
// time. The C++ API below is what tests and the scenario runner drive.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/godot/godot.h"
#include "tools/vexlo-host/Manifest.h"

namespace vexlo_host {

struct LogEntry {
    enum Kind { PRINT, ERROR, WARNING } kind;
    std::string text;
    std::string function;
    std::string file;
    int line = 0;
    // An error or warning printed while a script statement ran: that statement's function, file
    // and line, as Godot's script backtrace names them (empty otherwise).
    std::string script_function;
    std::string script_file;
    int script_line = 0;
};

struct HostOptions {
    std::string project_dir;   // res:// root; its project.godot is loaded when present
    std::string user_dir;      // user:// root; a fresh temporary folder when empty
    bool editor = false;       // editor hint on, editor initialisation level run
    // Outside the editor, run as an exported game: res:// is read-only, as in an exported pack
    // (opens for writing fail with ERR_UNAVAILABLE). False: a game run from its project folder.
    bool exported = true;
    bool echo = true;          // print log entries to stdout/stderr as they happen
    // The Apple audio device stand-in, driven as the game's device would be: an iOS 17 device on
    // the speaker route in pump mode. Each frame, after the frame hook (where the scripts call
    // render_audio), the host pulls one engine buffer through the platform's audio engine and
    // waits out that buffer's duration, as the hardware would take it (once the device has
    // played, also in a frame in which no engine runs; an engine started during the frame's
    // period is pulled before it ends). The frames of one buffer
    // come from the project's "vexlo/common_user_settings/samples_per_frame" (its ".iOS" key
    // first) unless audio_frames is set.
    bool audio_device = false;
    uint32_t audio_frames = 0;
    // With the device: clock mode, the stand-in's own device thread pulling at the hardware rate
    // (the engine's audio thread is then paced by the platform alone); each frame only waits out
    // one buffer's duration.
    bool audio_clock = false;
    // With the device: the output node's audio written there as a 32-bit float WAVE file when the
    // extension unloads (empty: kept in memory only, see audio_summary).
    std::string audio_out;
};

// What the device played: its length and, over the frames that are not silent, the RMS level
// of every channel together and the frequency of the first channel (from its zero crossings).
struct AudioSummary {
    uint64_t frames = 0;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    uint64_t audible_frames = 0;
    double rms_dbfs = -INFINITY;
    double peak = 0;
    double frequency_hz = 0;
    bool written = false; // the WAVE file was written
};

// Faults FileAccess reports, for tests of I/O error paths. Paths match by substring.
struct FileFaults {
    std::string fail_open_path;        // opens of matching paths fail...
    godot::Error fail_open_error = godot::ERR_FILE_CANT_OPEN;
    std::string short_read_path;       // reads of matching files return at most short_read_bytes
    uint64_t short_read_bytes = 0;
    std::string error_after_close_path;// get_error() after close() reports ERR_FILE_CANT_READ
};

// Records the emissions of one signal; safe to wait on from the test thread while engine threads
// emit.
class SignalRecorder {
public:
    size_t count() const;
    std::vector<godot::Array> emissions() const;
    // Waits until at least n emissions arrived or the timeout passed.
    bool wait_for(size_t n, std::chrono::milliseconds timeout) const;
    void record(const godot::Array &args);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<godot::Array> m_emissions;
};

class Host {
public:
    explicit Host(const HostOptions &options = HostOptions());
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    static Host *get();

    // Loads an extension through its .gdextension file (a path, or res://...): reads the entry
    // symbol and the compatible versions, picks the library for this platform's feature tags,
    // checks it and runs the levels up to scene (editor when so started). Refuses, with one
    // error, a file that is not a manifest, a missing library or entry symbol, or a version
    // range that leaves this host out.
    bool load_extension(const std::string &manifest_path);
    // Starts an extension linked into this program from its entry function, as if loaded from a
    // library: the same levels up, and unload_extension runs them down. For tests that link the
    // extension's sources directly (to share one engine copy with the test).
    bool load_extension_entry(GDExtensionInitializationFunction entry, const std::string &name);
    // The feature tags [libraries] entries are matched against: platform, architecture,
    // "debug", and "editor" or "template".
    std::vector<std::string> feature_tags() const;
    // Frees the scene, runs the levels down and closes the library.
    void unload_extension();
    bool extension_loaded() const;
    std::string last_load_error() const;
    // A check word the host reports instead of its own (0 restores it): lets tests see a mismatch.
    static void set_abi_word_override(uint32_t word);

    // Objects.
    godot::Object *instantiate(const std::string &class_name);
    godot::Object *singleton(const std::string &name) const;
    // Calls by name; r_error (optional) is false when the host refused the call.
    godot::Variant call(godot::Object *object, const std::string &method, const std::vector<godot::Variant> &args = {},
                        bool *r_ok = nullptr);
    // A bound method looked up once, as a script's compiled call site keeps it; calls through it
    // skip the lookup by name and go straight to the binding's call (argument checks and
    // conversions included). Invalid (call null) when the class has no such method.
    struct BoundMethod {
        void *userdata = nullptr;
        GDXMethodCall call = nullptr;
        GDXMethodPtrCall ptrcall = nullptr; // the typed form, when the signature has one
        std::vector<godot::Variant::Type> arg_types;
        std::vector<godot::Variant> defaults; // of the last arguments, as the binding gave them
        bool valid() const { return call != nullptr; }
    };
    BoundMethod resolve_method(godot::Object *object, const std::string &method) const;
    // The object must be alive and of the class the method was resolved on.
    godot::Variant call(const BoundMethod &method, godot::Object *object, const godot::Variant *const *args, int argc,
                        bool *r_ok = nullptr);
    // The call a typed call site makes (a script whose argument types are known): no Variants,
    // each argument and the result in its type's own form (see GDXMethodPtrCall). False when the
    // method has no typed form or the object is null; nothing is checked.
    bool ptrcall(const BoundMethod &method, godot::Object *object, const void *const *args, void *r_return);
    // The same with argc arguments: those left out are the method's defaults, in their typed form,
    // as a call site that omits them passes them. False when too few are given for the defaults,
    // or a default has a type without a typed form here.
    bool ptrcall(const BoundMethod &method, godot::Object *object, const void *const *args, int argc, void *r_return);
    bool set(godot::Object *object, const std::string &property, const godot::Variant &value);
    godot::Variant get(godot::Object *object, const std::string &property, bool *r_ok = nullptr);
    // Whether objects of the class take the property: one of its registered properties (or an
    // ancestor's), its script or its metadata ("metadata/<name>").
    bool class_takes_property(const std::string &class_name, const std::string &property) const;
    // Whether objects of the class have the signal (their own or an ancestor's).
    bool class_has_signal(const std::string &class_name, const std::string &signal) const;
    std::shared_ptr<SignalRecorder> record_signal(godot::Object *object, const std::string &signal);
    void free_object(godot::Object *object);

    // Class records, for checks of what an extension registered.
    bool class_exists(const std::string &name) const;
    // A class the host itself registers (its stand-in of one of the game engine's), not an extension's.
    bool class_is_engines(const std::string &name) const;
    std::string class_parent(const std::string &name) const;
    std::vector<std::string> class_list_of_library() const; // classes the extension registered, in order
    std::vector<std::string> class_methods(const std::string &name) const;
    std::vector<std::string> method_arguments(const std::string &class_name, const std::string &method) const;
    std::vector<godot::PropertyInfo> class_properties(const std::string &name) const;
    std::vector<std::string> class_signals(const std::string &name) const;
    bool integer_constant(const std::string &class_name, const std::string &constant, int64_t &r_value,
                          std::string *r_enum = nullptr) const;
    std::vector<std::string> enum_constants(const std::string &class_name, const std::string &enum_name) const;

    // Scene tree.
    godot::Node *root() const;
    void set_edited_scene_root(godot::Node *node);
    // Runs n frames of `delta` seconds each. A frame first runs the physics ticks its time covers
    // at the fixed rate ("physics/common/physics_ticks_per_second", 60 by default; at most 8 a
    // frame): transform notifications, area overlaps, _physics_process, deferred calls. Then
    // transform notifications, _process, the per-frame hook, deferred calls and deferred frees.
    void run_frames(int n, double delta = 1.0 / 60.0);
    void set_frame_hook(std::function<void()> hook);
    // Deferred calls (call_deferred, CONNECT_DEFERRED) run on the main thread at the end of each
    // frame; flush_deferred runs them now (on the calling thread) and returns how many ran.
    size_t flush_deferred();
    size_t deferred_count() const;
    uint64_t frame_count() const;
    // The current scene, as the scene tree keeps it: loads a scene file (res://..., through
    // ResourceLoader) and puts its instance under the root, where it enters the tree and gets
    // ready at once; the current scene before it leaves the tree and is freed first. Null, with
    // the loader's errors printed, when the file does not load or instantiate.
    godot::Node *change_scene_to_file(const std::string &path);
    godot::Node *current_scene() const;
    // The current scene leaves the tree and is freed, as when the game quits.
    void free_current_scene();
    // Runs the project as the game engine does with --quit-after: "application/run/main_scene"
    // becomes the current scene, `frames` frames run, then the game quits: the scene leaves the
    // tree and is freed (the extension stays loaded until unload_extension). False, with an
    // error, when the project names no main scene or it does not load.
    // The project's autoloads are started first, as the game engine starts them.
    bool run_main_scene(int frames);
    // The project's autoloads ("autoload/<Name>" settings, in their order), as the game engine
    // starts them before its main scene: a scene instanced, or a node of the class a script
    // extends with the script attached, named <Name> and added under the root, where it enters
    // the tree and is made ready. A "*" entry is reached by scripts by its name. One that cannot
    // be made is named in one line (an error when its file does not load or it is no Node, a
    // warning when this host lacks what it extends) and left out. Once per host; not in the editor.
    void start_autoloads();
    void inject_area_entered(godot::Area3D *area, godot::Area3D *other);
    void inject_area_exited(godot::Area3D *area, godot::Area3D *other);

    // Settings, files, editor.
    bool editor_hint() const;
    void set_editor_hint(bool on);
    std::string project_dir() const;
    std::string user_dir() const;
    std::string globalize(const std::string &path) const;
    bool load_project_settings(const std::string &file); // reports malformed lines with their number
    // The same over text already read; file_name only names it in the messages.
    bool load_project_settings_text(const std::string &text, const std::string &file_name);
    bool save_project_settings(const std::string &file = std::string());
    void set_save_failure(godot::Error error); // next saves fail with this error (OK clears)
    godot::Dictionary setting_property_info(const std::string &name) const;
    std::vector<std::string> setting_names() const;
    void add_global_class(const std::string &class_name, const std::string &path, const std::string &base = "RefCounted");
    void set_file_faults(const FileFaults &faults);
    bool thread_safety_checks_enabled() const; // of the calling thread
    void set_mouse_position(double x, double y);
    // Runs an inspector plug-in over an object's properties like the editor does; returns the
    // editors it added (already told their object and property, and shown once with
    // _update_property). A change emitted by any editor refreshes the editors of that property.
    std::vector<godot::EditorInspectorPlugin::Added> inspect(godot::EditorInspectorPlugin *plugin, godot::Object *object);
    // The same with the inspector plug-ins of every editor plug-in running.
    std::vector<godot::EditorInspectorPlugin::Added> inspect(godot::Object *object);
    // The nodes of the editor plug-in classes (EditorPlugins::add_by_type), made when the
    // extension is loaded in the editor and freed before it unloads.
    std::vector<godot::EditorPlugin *> editor_plugins() const;
    // The editor's scene: a scene file (by default "application/run/main_scene") instanced as the
    // edited scene, outside the tree, as the editor keeps it: its nodes and scripts do not act.
    // Null, with the loader's errors, when it does not load. The one before it is freed.
    godot::Node *open_scene_for_editing(const std::string &path = std::string());
    godot::Node *edited_scene_root() const;
    // Writes the edited scene back to its file as text (see SceneSaver.h). The editor's errors
    // otherwise: ERR_UNCONFIGURED outside the editor or with no scene open, the file's error.
    godot::Error save_scene();
    // Reads the project's global script classes from .godot/global_script_class_cache.cfg (done
    // when the host starts); false, with an error, when the file is there but unreadable. Without
    // that file, the classes are those the project's .gd files declare with class_name lines.
    bool load_global_class_cache();

    // The audio device (HostOptions::audio_device): frames of one buffer, buffers pulled so far,
    // and what its output node played (filled when the extension unloads; also readable before).
    uint32_t audio_frames_per_buffer() const;
    uint64_t audio_buffers_pulled() const;
    // Of those, the buffers the device took on its own while the main thread was held inside a
    // call for longer than a quarter of a second (or four buffers), as real hardware goes on.
    uint64_t audio_buffers_pulled_while_stalled() const;
    AudioSummary audio_summary() const;
    // Measures interleaved samples (the figures of AudioSummary).
    static AudioSummary measure_audio(const std::vector<float> &samples, uint32_t channels, uint32_t sample_rate);

    // Log.
    std::vector<LogEntry> log() const;
    void clear_log();
    size_t count_log(LogEntry::Kind kind, const std::string &substring) const;
    bool log_contains(const std::string &substring) const;
    void set_log_listener(std::function<void(const LogEntry &)> listener);
    void set_echo(bool echo);

    struct Impl;

private:
    bool start_entry(GDExtensionInitializationFunction entry, void *library, const std::string &label);
    void deliver_transform_changes(const std::vector<godot::Node *> &nodes);
    void pump_audio();
    void keep_audio_time();
    void start_audio_watch();
    void stop_audio_watch();
    void finish_audio();
    void detect_overlaps(const std::vector<godot::Node *> &nodes);
    std::unique_ptr<Impl> m_impl;
};

} // namespace vexlo_host
