// The engine services the binding layer exposes to extensions: Engine (singletons, editor hint),
// ProjectSettings, FileAccess, ResourceLoader and resources, printing and error reporting, and the
// failed-condition macros. Each forwards to the host through the C boundary.
#pragma once

#include "platform/godot/gd_classdb.h"

namespace godot {

class Engine : public Object {
    GDCLASS(Engine, Object)
public:
    static Engine *get_singleton();
    bool is_editor_hint() const;
    void register_singleton(const StringName &name, Object *object);
    void unregister_singleton(const StringName &name);
    bool has_singleton(const StringName &name) const;
    Object *get_singleton(const StringName &name) const;

protected:
    static void _bind_methods();
};

class ProjectSettings : public Object {
    GDCLASS(ProjectSettings, Object)
public:
    static ProjectSettings *get_singleton();
    bool has_setting(const String &name) const;
    Variant get_setting(const String &name, const Variant &default_value = Variant()) const;
    void set_setting(const String &name, const Variant &value);
    // Settings are reached as properties too: get("vexlo/...").
    Variant get(const StringName &name) const { return get_setting(name); }
    void set(const StringName &name, const Variant &value) { set_setting(name, value); }
    void add_property_info(const Dictionary &hint);
    Error save();
    TypedArray<Dictionary> get_global_class_list();
    // Every setting, as the engine's Object::get_property_list gives them: a Dictionary each,
    // its "name", "type", "hint" and "hint_string".
    TypedArray<Dictionary> get_property_list() const;
    String globalize_path(const String &path) const;

protected:
    static void _bind_methods();
};

class Resource : public RefCounted {
    GDCLASS(Resource, RefCounted)
public:
    String get_path() const { return m_path; }
    void set_path(const String &p) { m_path = p; }
    // The id of a resource saved inside a scene ([sub_resource] id), kept across a load and a save.
    String get_scene_unique_id() const { return m_scene_unique_id; }
    void set_scene_unique_id(const String &id) { m_scene_unique_id = id; }

protected:
    static void _bind_methods();

private:
    friend struct host::Access;
    String m_path;
    String m_scene_unique_id;
    // What a saved file said of it, for an object read from text: its class and properties.
    String m_text_class;
    Dictionary m_text_properties;
};

// What stands for a resource of a class this platform does not have (read from a scene or a
// resource file): the class it was written as and the properties written for it, kept as they
// came so that nothing read is lost and a script can still read them back.
class MissingResource : public Resource {
    GDCLASS(MissingResource, Resource)
public:
    String get_original_class() const { return m_original_class; }
    void set_original_class(const String &c) { m_original_class = c; }
    Dictionary get_recorded_properties() const { return m_recorded; }
    void record_property(const StringName &name, const Variant &value) { m_recorded[String(name)] = value; }

protected:
    static void _bind_methods();

private:
    String m_original_class;
    Dictionary m_recorded;
};

// Input events, as project.godot's input map stores them.
class InputEvent : public Resource { GDCLASS(InputEvent, Resource) };
class InputEventFromWindow : public InputEvent { GDCLASS(InputEventFromWindow, InputEvent) };
class InputEventWithModifiers : public InputEventFromWindow { GDCLASS(InputEventWithModifiers, InputEventFromWindow) };
class InputEventKey : public InputEventWithModifiers { GDCLASS(InputEventKey, InputEventWithModifiers) };
class InputEventMouse : public InputEventWithModifiers { GDCLASS(InputEventMouse, InputEventWithModifiers) };
class InputEventMouseButton : public InputEventMouse { GDCLASS(InputEventMouseButton, InputEventMouse) };
class InputEventMouseMotion : public InputEventMouse { GDCLASS(InputEventMouseMotion, InputEventMouse) };
class InputEventJoypadButton : public InputEvent { GDCLASS(InputEventJoypadButton, InputEvent) };
class InputEventJoypadMotion : public InputEvent { GDCLASS(InputEventJoypadMotion, InputEvent) };
class InputEventScreenTouch : public InputEventFromWindow { GDCLASS(InputEventScreenTouch, InputEventFromWindow) };
class InputEventScreenDrag : public InputEventFromWindow { GDCLASS(InputEventScreenDrag, InputEventFromWindow) };
class InputEventAction : public InputEvent { GDCLASS(InputEventAction, InputEvent) };
class InputEventMIDI : public InputEvent { GDCLASS(InputEventMIDI, InputEvent) };

class Texture2D : public Resource {
    GDCLASS(Texture2D, Resource)
};

// A loaded script: its global class name and its constants (nested classes are scripts too).
class Script : public Resource {
    GDCLASS(Script, Resource)
public:
    Dictionary get_script_constant_map() { return m_constants; }
    StringName get_global_name() const { return m_global_name; }
    void set_script_constants(const Dictionary &d) { m_constants = d; }
    void set_global_name(const StringName &n) { m_global_name = n; }

protected:
    static void _bind_methods();

private:
    Dictionary m_constants;
    StringName m_global_name;
};

class ResourceLoader : public Object {
    GDCLASS(ResourceLoader, Object)
public:
    enum CacheMode { CACHE_MODE_IGNORE = 0, CACHE_MODE_REUSE = 1, CACHE_MODE_REPLACE = 2 };
    static ResourceLoader *get_singleton();
    Ref<Resource> load(const String &path, const String &type_hint = String(), CacheMode cache_mode = CACHE_MODE_REUSE);
    bool exists(const String &path, const String &type_hint = String());

protected:
    static void _bind_methods();
};

// An open file of the host. Open errors are kept per calling thread (get_open_error).
class FileAccess : public RefCounted {
    GDCLASS(FileAccess, RefCounted)
public:
    enum ModeFlags { READ = 1, WRITE = 2, READ_WRITE = 3, WRITE_READ = 7 };
    ~FileAccess() override;
    static Ref<FileAccess> open(const String &path, ModeFlags flags);
    static Error get_open_error();
    static bool file_exists(const String &path);
    uint64_t get_length() const;
    uint64_t get_position() const;
    void seek(uint64_t position);
    bool eof_reached() const;
    PackedByteArray get_buffer(int64_t length) const;
    bool store_buffer(const PackedByteArray &buffer);
    String get_as_text() const;
    bool store_string(const String &text);
    Error get_error() const;
    void close();
    bool is_open() const { return m_handle != nullptr; }

protected:
    static void _bind_methods();

private:
    GDXFileHandle m_handle = nullptr;
};

class Thread : public RefCounted {
    GDCLASS(Thread, RefCounted)
public:
    static void set_thread_safety_checks_enabled(bool enabled);
};

// What the operating system reports: its name, feature tags, clocks and thread identities.
class OS : public Object {
    GDCLASS(OS, Object)
public:
    static OS *get_singleton();
    // "Linux" on this host, "iOS" or "macOS" where the library runs there.
    String get_name() const;
    // The tags export presets and the .gdextension [libraries] section use: the platform
    // ("linux", "ios", ...), the architecture ("x86_64", "arm64"), "64", "debug", and "editor" in
    // the editor or "template" in an exported game.
    bool has_feature(const String &tag_name) const;
    bool is_debug_build() const { return true; }
    uint64_t get_ticks_msec() const;
    uint64_t get_ticks_usec() const;
    void delay_usec(int32_t usec) const;
    void delay_msec(int32_t msec) const;
    int32_t get_processor_count() const;
    uint64_t get_thread_caller_id() const;
    uint64_t get_main_thread_id() const;

protected:
    static void _bind_methods();
};

class UtilityFunctions {
public:
    template <typename... A>
    static void print(const Variant &first, const A &...rest) { print_internal(concat(first, rest...)); }
    template <typename... A>
    static void printerr(const Variant &first, const A &...rest) { print_error_internal(concat(first, rest...), false); }
    template <typename... A>
    static void push_error(const Variant &first, const A &...rest) { print_error_internal(concat(first, rest...), false); }
    template <typename... A>
    static void push_warning(const Variant &first, const A &...rest) { print_error_internal(concat(first, rest...), true); }
    static String str(const Variant &v) { return v.stringify(); }

    template <typename... A>
    static String concat(const A &...args) { String s; (s += ... += Variant(args).stringify()); return s; }

private:
    static void print_internal(const String &text);
    static void print_error_internal(const String &text, bool warning);
};

// The failure report: "ERROR: <text>" with the place, through the host. p_editor_notify would
// also show it in the editor's panel; here it only reaches the log.
void _err_print_error(const char *function, const char *file, int line, const String &error, bool p_editor_notify = false,
                      bool is_warning = false);
void _err_print_error(const char *function, const char *file, int line, const char *error, bool p_editor_notify = false,
                      bool is_warning = false);
void _err_print_error(const char *function, const char *file, int line, const char *error, const String &message,
                      bool p_editor_notify = false, bool is_warning = false);

} // namespace godot

#define GDX_FUNCTION_STR __FUNCTION__
#define ERR_FAIL_COND(m_cond)                                                                               \
    if (m_cond) {                                                                                           \
        ::godot::_err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true."); \
        return;                                                                                             \
    } else ((void)0)
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                   \
    if (m_cond) {                                                                                           \
        ::godot::_err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Returning: " #m_retval); \
        return m_retval;                                                                                    \
    } else ((void)0)
#define ERR_FAIL_COND_MSG(m_cond, m_msg)                                                                    \
    if (m_cond) {                                                                                           \
        ::godot::_err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true.", ::godot::String(m_msg)); \
        return;                                                                                             \
    } else ((void)0)
#define ERR_FAIL_NULL(m_param)                                                                              \
    if (!(m_param)) {                                                                                       \
        ::godot::_err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null."); \
        return;                                                                                             \
    } else ((void)0)
#define ERR_FAIL_NULL_V(m_param, m_retval)                                                                  \
    if (!(m_param)) {                                                                                       \
        ::godot::_err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null."); \
        return m_retval;                                                                                    \
    } else ((void)0)
#define ERR_PRINT(m_msg) ::godot::_err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, m_msg)
#define WARN_PRINT(m_msg) ::godot::_err_print_error(GDX_FUNCTION_STR, __FILE__, __LINE__, m_msg, false, true)
