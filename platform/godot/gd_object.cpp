#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/godot/godot.h"
#include "platform/godot/gd_host_helpers.h"

namespace godot {

namespace internal {

HostFunctions gdx;
GDXLibraryPtr library = nullptr;
bool g_ready = false;

namespace {
GDExtensionBinding::Callback g_initializer = nullptr;
GDExtensionBinding::Callback g_terminator = nullptr;
GDXInitializationLevel g_minimum_level = GDX_INITIALIZATION_CORE;
int g_current_level = 0;
// What each library registered, so that tearing one down leaves the others' records alone (a
// library linked into the host's own program shares these lists with the host).
struct RegisteredClass {
    std::string name;
    int level;
    GDXLibraryPtr library;
};
std::vector<RegisteredClass> g_registered;
struct OwnedBind {
    GDXLibraryPtr library;
    MethodBindBase *bind;
};
std::vector<OwnedBind> g_binds;
// The thread that loaded the library: the host's main thread.
uint64_t g_main_thread_caller_id = 0;

void call_method_bind(void *userdata, GDXObjectPtr instance, const GDXConstVariantPtr *args, int32_t argc,
                      GDXVariantPtr r_return, GDXCallError *r_error) {
    MethodBindBase *bind = static_cast<MethodBindBase *>(userdata);
    if (!r_return) {
        Variant ret;
        bind->call(static_cast<Object *>(instance), args, argc, ret, r_error);
        return;
    }
    // The result goes straight into the caller's Variant, which a failed call or a method
    // without a result leaves Nil. It is written only once the arguments have been read, so it
    // may be one of them.
    Variant &ret = *static_cast<Variant *>(r_return);
    bind->call(static_cast<Object *>(instance), args, argc, ret, r_error);
    if (r_error->error != GDX_CALL_OK || !bind->has_return) ret = Variant();
}

void ptrcall_method_bind(void *userdata, GDXObjectPtr instance, const GDXConstTypePtr *args, GDXTypePtr r_return) {
    static_cast<MethodBindBase *>(userdata)->ptrcall(static_cast<Object *>(instance), args, r_return);
}

void notification_thunk(GDXObjectPtr instance, int32_t what, GDXBool reversed) {
    static_cast<Object *>(instance)->notification(what, reversed != 0);
}

// Each thunk calls its virtual straight away: a frame calls _process of every node.
double delta_of(const GDXConstVariantPtr *args, int32_t argc) {
    return argc > 0 ? (double)*static_cast<const Variant *>(args[0]) : 0.0;
}
Node *node_of(GDXObjectPtr instance) { return static_cast<Node *>(static_cast<Object *>(instance)); }
void v_ready(GDXObjectPtr o, const GDXConstVariantPtr *, int32_t, GDXVariantPtr) { node_of(o)->_ready(); }
void v_process(GDXObjectPtr o, const GDXConstVariantPtr *a, int32_t c, GDXVariantPtr) { node_of(o)->_process(delta_of(a, c)); }
void v_physics(GDXObjectPtr o, const GDXConstVariantPtr *a, int32_t c, GDXVariantPtr) {
    node_of(o)->_physics_process(delta_of(a, c));
}
void v_enter(GDXObjectPtr o, const GDXConstVariantPtr *, int32_t, GDXVariantPtr) { node_of(o)->_enter_tree(); }
void v_exit(GDXObjectPtr o, const GDXConstVariantPtr *, int32_t, GDXVariantPtr) { node_of(o)->_exit_tree(); }

void initialize_level(void *, GDXInitializationLevel level) {
    g_current_level = level;
    if (g_initializer) g_initializer((ModuleInitializationLevel)level);
}
void deinitialize_level(void *, GDXInitializationLevel level) {
    g_current_level = level;
    if (g_terminator) g_terminator((ModuleInitializationLevel)level);
    ClassDB::deinitialize(level);
    if (level == g_minimum_level) {
        for (size_t i = g_binds.size(); i-- > 0;) {
            if (g_binds[i].library != library) continue;
            delete g_binds[i].bind;
            g_binds.erase(g_binds.begin() + (long)i);
        }
    }
}
} // namespace

GDXVirtualCall node_virtual_thunk(const char *name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "_ready") == 0) return &v_ready;
    if (std::strcmp(name, "_process") == 0) return &v_process;
    if (std::strcmp(name, "_physics_process") == 0) return &v_physics;
    if (std::strcmp(name, "_enter_tree") == 0) return &v_enter;
    if (std::strcmp(name, "_exit_tree") == 0) return &v_exit;
    return nullptr;
}

uint32_t abi_word() {
    uint32_t layout = (uint32_t)(sizeof(Variant) * 131u + sizeof(String) * 31u + sizeof(Array) * 7u + sizeof(Dictionary) * 5u +
                                 sizeof(Callable) * 3u + sizeof(Object) * 11u + sizeof(Node) * 13u + sizeof(Node3D) * 17u);
    return (GDX_INTERFACE_VERSION << 20) ^ (layout & 0xFFFFFu);
}

void release_bindings() {
    for (OwnedBind &b : g_binds) delete b.bind;
    g_binds.clear();
    g_registered.clear();
}

bool initialize_interface(GDXInterfaceGetProcAddress get_proc_address, GDXLibraryPtr lib) {
    if (!get_proc_address) return false;
    library = lib;
    g_main_thread_caller_id = (uint64_t)std::hash<std::thread::id>()(std::this_thread::get_id());
    bool ok = true;
    std::string missing;
#define LOAD(m_name)                                                                                   \
    gdx.m_name = reinterpret_cast<decltype(gdx.m_name)>(get_proc_address(#m_name));                    \
    if (!gdx.m_name) { ok = false; missing += " " #m_name; }
    LOAD(get_abi_word) LOAD(print) LOAD(print_error)
    LOAD(classdb_register_class) LOAD(classdb_unregister_class) LOAD(classdb_register_method)
    LOAD(classdb_register_property) LOAD(classdb_register_signal) LOAD(classdb_register_integer_constant)
    LOAD(classdb_instantiate) LOAD(classdb_is_parent_class)
    LOAD(object_register) LOAD(object_unregister) LOAD(object_get_instance_from_id) LOAD(object_destroy)
    LOAD(object_call) LOAD(object_has_method) LOAD(object_set) LOAD(object_get) LOAD(object_emit_signal)
    LOAD(object_connect) LOAD(object_disconnect) LOAD(object_is_connected) LOAD(object_get_signal_connection_list)
    LOAD(object_has_signal) LOAD(callable_call_deferred) LOAD(object_get_virtual) LOAD(object_notification)
    LOAD(global_register_singleton) LOAD(global_unregister_singleton) LOAD(global_get_singleton) LOAD(global_has_singleton)
    LOAD(engine_is_editor_hint)
    LOAD(project_settings_has) LOAD(project_settings_get) LOAD(project_settings_set) LOAD(project_settings_add_property_info)
    LOAD(project_settings_save) LOAD(project_settings_global_class_list) LOAD(project_settings_property_list) LOAD(project_settings_globalize_path)
    LOAD(file_open) LOAD(file_get_open_error) LOAD(file_close) LOAD(file_free) LOAD(file_get_error) LOAD(file_get_length)
    LOAD(file_get_position) LOAD(file_seek) LOAD(file_eof_reached) LOAD(file_get_buffer) LOAD(file_store_buffer)
    LOAD(file_exists) LOAD(resource_load) LOAD(resource_exists) LOAD(thread_set_safety_checks_enabled)
    LOAD(scene_get_edited_root) LOAD(scene_get_root) LOAD(editor_get_scale) LOAD(editor_save_scene) LOAD(display_mouse_position)
    LOAD(thread_node_access_allowed) LOAD(scene_get_process_delta) LOAD(editor_add_plugin) LOAD(editor_remove_plugin)
#undef LOAD
    if (!ok) {
        std::fprintf(stderr, "vexlo binding: the host lacks interface functions:%s\n", missing.c_str());
        if (gdx.print_error) gdx.print_error(("Host lacks interface functions:" + missing).c_str(), "initialize_interface", __FILE__, __LINE__, 0);
        return false;
    }
    uint32_t host_word = gdx.get_abi_word();
    if (host_word != abi_word()) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "Extension interface mismatch: host check word 0x%08x, extension 0x%08x. Rebuild the extension against this host.",
                      host_word, abi_word());
        gdx.print_error(msg, "initialize_interface", __FILE__, __LINE__, 0);
        return false;
    }
    g_ready = true;
    return true;
}

String enum_script_name(const char *qualified) {
    String q(qualified ? qualified : "");
    int64_t p = -1;
    for (int64_t i = q.length() - 2; i >= 0; --i) if (q[i] == ':' && q[i + 1] == ':') { p = i; break; }
    return p >= 0 ? q.substr(p + 2) : q;
}

bool check_call_args_converting(const GDXConstVariantPtr *args, int32_t argc, const Variant::Type *types,
                                int32_t expected, GDXCallError *r_error) {
    if (argc < expected) { *r_error = {GDX_CALL_ERROR_TOO_FEW_ARGUMENTS, expected, expected}; return false; }
    if (argc > expected) { *r_error = {GDX_CALL_ERROR_TOO_MANY_ARGUMENTS, expected, expected}; return false; }
    for (int32_t i = 0; i < argc; ++i) {
        Variant::Type t = static_cast<const Variant *>(args[i])->get_type();
        if (!Variant::can_convert(t, types[i])) { *r_error = {GDX_CALL_ERROR_INVALID_ARGUMENT, i, (int32_t)types[i]}; return false; }
    }
    r_error->error = GDX_CALL_OK;
    return true;
}

static std::vector<GDXPropertyInfo> to_c(const std::vector<PropertyInfo> &in, std::vector<std::string> &keep) {
    keep.reserve(in.size() * 3);
    std::vector<GDXPropertyInfo> out;
    for (const PropertyInfo &p : in) {
        keep.push_back(host::std_utf8(p.name));
        const char *n = keep.back().c_str();
        keep.push_back(host::std_utf8(p.class_name));
        const char *c = keep.back().c_str();
        keep.push_back(host::std_utf8(p.hint_string));
        const char *h = keep.back().c_str();
        out.push_back({(uint32_t)p.type, n, c, (uint32_t)p.hint, h, p.usage});
    }
    return out;
}

void register_method_bind(const char *class_name, const MethodDefinition &def, MethodBindBase *bind) {
    if (!g_ready) { delete bind; return; }
    g_binds.push_back({library, bind});
    std::vector<PropertyInfo> args;
    for (size_t i = 0; i < bind->arg_types.size(); ++i) {
        String n = i < def.args.size() ? def.args[i] : String("arg") + String::num_int64((int64_t)i);
        args.emplace_back(bind->arg_types[i], n, PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_DEFAULT, bind->arg_classes[i]);
    }
    std::vector<std::string> keep;
    keep.reserve(args.size() * 3 + 8);
    std::vector<GDXPropertyInfo> cargs = to_c(args, keep);
    std::string name = host::std_utf8(def.name), rclass = host::std_utf8(bind->return_class);
    GDXMethodInfo mi{};
    mi.name = name.c_str();
    mi.method_userdata = bind;
    mi.call = &call_method_bind;
    mi.ptrcall = bind->has_ptrcall ? &ptrcall_method_bind : nullptr;
    mi.argument_count = (int32_t)cargs.size();
    mi.arguments = cargs.data();
    mi.has_return = bind->has_return;
    mi.return_value = {(uint32_t)bind->return_type, "", rclass.c_str(), 0, "", PROPERTY_USAGE_DEFAULT};
    mi.is_static = 0;
    std::vector<GDXConstVariantPtr> defaults;
    for (const Variant &d : bind->default_arguments) defaults.push_back(&d);
    mi.default_argument_count = (int32_t)defaults.size();
    mi.default_arguments = defaults.data();
    gdx.classdb_register_method(library, class_name, &mi);
}

void register_class_record(const char *name, const char *parent, bool is_virtual, bool is_abstract,
                           GDXObjectPtr (*create)(void *), GDXVirtualCall (*get_virtual)(void *, const char *)) {
    if (!g_ready) return;
    GDXClassInfo info{};
    info.name = name;
    info.parent_name = parent;
    info.is_virtual = is_virtual;
    info.is_abstract = is_abstract;
    info.class_userdata = nullptr;
    info.create_instance = create;
    info.notification = &notification_thunk;
    info.get_virtual = get_virtual;
    if (gdx.classdb_register_class(library, &info)) g_registered.push_back({name, g_current_level, library});
}

void _predelete_and_delete(Object *o) {
    if (!o) return;
    o->notification(Object::NOTIFICATION_PREDELETE, true);
    // The destructors run from the most derived class down: casts answer for what is left.
    o->_set_class_settled(false);
    delete o;
}

} // namespace internal

// ---------------------------------------------------------------- InitObject

GDExtensionBinding::InitObject::InitObject(GDXInterfaceGetProcAddress get_proc_address, GDXLibraryPtr library,
                                           GDXInitialization *r_initialization)
    : m_get_proc_address(get_proc_address), m_library(library), m_initialization(r_initialization) {}
void GDExtensionBinding::InitObject::register_initializer(Callback initializer) const { internal::g_initializer = initializer; }
void GDExtensionBinding::InitObject::register_terminator(Callback terminator) const { internal::g_terminator = terminator; }
void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel level) const {
    internal::g_minimum_level = (GDXInitializationLevel)level;
}
GDXBool GDExtensionBinding::InitObject::init() const {
    if (!m_initialization || !internal::initialize_interface(m_get_proc_address, m_library)) return 0;
    m_initialization->minimum_initialization_level = internal::g_minimum_level;
    m_initialization->userdata = nullptr;
    m_initialization->initialize = &internal::initialize_level;
    m_initialization->deinitialize = &internal::deinitialize_level;
    return 1;
}

// ---------------------------------------------------------------- ClassDB

void ClassDB::add_property(const StringName &class_name, const PropertyInfo &info, const StringName &setter,
                           const StringName &getter) {
    if (!internal::g_ready) return;
    std::string n = host::std_utf8(info.name), c = host::std_utf8(info.class_name), h = host::std_utf8(info.hint_string);
    GDXPropertyInfo pi{(uint32_t)info.type, n.c_str(), c.c_str(), (uint32_t)info.hint, h.c_str(), info.usage};
    internal::gdx.classdb_register_property(internal::library, class_name.utf8().get_data(), &pi, setter.utf8().get_data(),
                                            getter.utf8().get_data());
}
void ClassDB::add_signal(const StringName &class_name, const MethodInfo &signal) {
    if (!internal::g_ready) return;
    std::vector<std::string> keep;
    std::vector<GDXPropertyInfo> args = internal::to_c(signal.arguments, keep);
    internal::gdx.classdb_register_signal(internal::library, class_name.utf8().get_data(), signal.name.utf8().get_data(),
                                          args.data(), (int32_t)args.size());
}
void ClassDB::bind_integer_constant(const StringName &class_name, const StringName &enum_name, const StringName &constant,
                                    int64_t value, bool is_bitfield) {
    if (!internal::g_ready) return;
    internal::gdx.classdb_register_integer_constant(internal::library, class_name.utf8().get_data(), enum_name.utf8().get_data(),
                                                    constant.utf8().get_data(), value, is_bitfield);
}
Object *ClassDB::instantiate(const StringName &class_name) {
    return internal::g_ready ? (Object *)internal::gdx.classdb_instantiate(class_name.utf8().get_data()) : nullptr;
}
bool ClassDB::class_exists(const StringName &class_name) { return is_parent_class(class_name, class_name); }
bool ClassDB::is_parent_class(const StringName &class_name, const StringName &parent) {
    return internal::g_ready && internal::gdx.classdb_is_parent_class(class_name.utf8().get_data(), parent.utf8().get_data());
}
void ClassDB::set_current_level(int level) { internal::g_current_level = level; }
void ClassDB::deinitialize(int level) {
    for (size_t i = internal::g_registered.size(); i-- > 0;) {
        if (internal::g_registered[i].level != level || internal::g_registered[i].library != internal::library) continue;
        internal::gdx.classdb_unregister_class(internal::library, internal::g_registered[i].name.c_str());
        internal::g_registered.erase(internal::g_registered.begin() + (long)i);
    }
}

// ---------------------------------------------------------------- Object

using internal::gdx;

Object::Object() {
    if (internal::g_ready) m_instance_id = gdx.object_register(this, "");
}
Object::~Object() {
    if (internal::g_ready && m_instance_id) gdx.object_unregister(m_instance_id);
}
bool Object::is_class(const String &name) const {
    String mine = get_class();
    if (mine == name) return true;
    if (!internal::g_ready) return false;
    return gdx.classdb_is_parent_class(mine.utf8().get_data(), name.utf8().get_data());
}
Variant Object::callv(const StringName &method, const Array &args) {
    Variant ret;
    if (!internal::g_ready) return ret;
    std::vector<const Variant *> ptrs;
    for (int64_t i = 0; i < args.size(); ++i) ptrs.push_back(&args[i]);
    GDXCallError err{GDX_CALL_OK, 0, 0};
    gdx.object_call(this, method.utf8().get_data(), (const GDXConstVariantPtr *)ptrs.data(), (int32_t)ptrs.size(), &ret, &err);
    return ret;
}
bool Object::has_method(const StringName &method) const {
    return internal::g_ready && gdx.object_has_method(const_cast<Object *>(this), method.utf8().get_data());
}
void Object::set(const StringName &property, const Variant &value) {
    if (internal::g_ready) gdx.object_set(this, property.utf8().get_data(), &value);
}
Variant Object::get(const StringName &property) const {
    Variant v;
    if (internal::g_ready) gdx.object_get(const_cast<Object *>(this), property.utf8().get_data(), &v);
    return v;
}
Error Object::emit_signalp(const StringName &signal, const Variant **args, int argc) {
    if (!internal::g_ready) return ERR_UNCONFIGURED;
    return (Error)gdx.object_emit_signal(this, signal.utf8().get_data(), (const GDXConstVariantPtr *)args, argc);
}
Error Object::connect(const StringName &signal, const Callable &callable, uint32_t flags) {
    if (!internal::g_ready) return ERR_UNCONFIGURED;
    Variant c(callable);
    return (Error)gdx.object_connect(this, signal.utf8().get_data(), &c, flags);
}
void Object::disconnect(const StringName &signal, const Callable &callable) {
    if (!internal::g_ready) return;
    Variant c(callable);
    gdx.object_disconnect(this, signal.utf8().get_data(), &c);
}
bool Object::is_connected(const StringName &signal, const Callable &callable) const {
    if (!internal::g_ready) return false;
    Variant c(callable);
    return gdx.object_is_connected(const_cast<Object *>(this), signal.utf8().get_data(), &c);
}
bool Object::has_signal(const StringName &signal) const {
    return internal::g_ready && gdx.object_has_signal(const_cast<Object *>(this), signal.utf8().get_data());
}
TypedArray<Dictionary> Object::get_signal_connection_list(const StringName &signal) const {
    Variant v = Array();
    if (internal::g_ready) gdx.object_get_signal_connection_list(const_cast<Object *>(this), signal.utf8().get_data(), &v);
    return TypedArray<Dictionary>(Array(v));
}
String Object::to_string() const { return "<" + get_class() + "#" + String::num_uint64(m_instance_id) + ">"; }

// ---------------------------------------------------------------- services

static String last_error_text;

void UtilityFunctions::print_internal(const String &text) { if (internal::g_ready) gdx.print(text.utf8().get_data()); }
void UtilityFunctions::print_error_internal(const String &text, bool warning) {
    if (internal::g_ready) gdx.print_error(text.utf8().get_data(), warning ? "push_warning" : "push_error", "", 0, warning);
}
void _err_print_error(const char *function, const char *file, int line, const String &error, bool, bool is_warning) {
    if (internal::g_ready) gdx.print_error(error.utf8().get_data(), function, file, line, is_warning);
    else std::fprintf(stderr, "%s: %s\n", is_warning ? "WARNING" : "ERROR", error.utf8().get_data());
}
void _err_print_error(const char *function, const char *file, int line, const char *error, bool editor_notify,
                      bool is_warning) {
    _err_print_error(function, file, line, String::utf8(error ? error : ""), editor_notify, is_warning);
}
void _err_print_error(const char *function, const char *file, int line, const char *error, const String &message,
                      bool editor_notify, bool is_warning) {
    String text = String::utf8(error ? error : "");
    if (!message.is_empty()) text += " " + message;
    _err_print_error(function, file, line, text, editor_notify, is_warning);
}

Engine *Engine::get_singleton() { return internal::g_ready ? Object::cast_to<Engine>((Object *)gdx.global_get_singleton("Engine")) : nullptr; }
bool Engine::is_editor_hint() const { return internal::g_ready && gdx.engine_is_editor_hint(); }
void Engine::register_singleton(const StringName &name, Object *object) { gdx.global_register_singleton(name.utf8().get_data(), object); }
void Engine::unregister_singleton(const StringName &name) { gdx.global_unregister_singleton(name.utf8().get_data()); }
bool Engine::has_singleton(const StringName &name) const { return gdx.global_has_singleton(name.utf8().get_data()); }
Object *Engine::get_singleton(const StringName &name) const { return (Object *)gdx.global_get_singleton(name.utf8().get_data()); }
void Engine::_bind_methods() {
    ClassDB::bind_method(D_METHOD("is_editor_hint"), &Engine::is_editor_hint);
    ClassDB::bind_method(D_METHOD("has_singleton", "name"), &Engine::has_singleton);
}

ProjectSettings *ProjectSettings::get_singleton() {
    return internal::g_ready ? Object::cast_to<ProjectSettings>((Object *)gdx.global_get_singleton("ProjectSettings")) : nullptr;
}
bool ProjectSettings::has_setting(const String &name) const { return gdx.project_settings_has(name.utf8().get_data()); }
Variant ProjectSettings::get_setting(const String &name, const Variant &default_value) const {
    if (!has_setting(name)) return default_value;
    Variant v;
    gdx.project_settings_get(name.utf8().get_data(), &v);
    return v;
}
void ProjectSettings::set_setting(const String &name, const Variant &value) { gdx.project_settings_set(name.utf8().get_data(), &value); }
void ProjectSettings::add_property_info(const Dictionary &hint) { Variant v(hint); gdx.project_settings_add_property_info(&v); }
Error ProjectSettings::save() { return (Error)gdx.project_settings_save(); }
TypedArray<Dictionary> ProjectSettings::get_global_class_list() {
    Variant v = Array();
    gdx.project_settings_global_class_list(&v);
    return TypedArray<Dictionary>(Array(v));
}
TypedArray<Dictionary> ProjectSettings::get_property_list() const {
    Variant v = Array();
    gdx.project_settings_property_list(&v);
    return TypedArray<Dictionary>(Array(v));
}
String ProjectSettings::globalize_path(const String &path) const {
    Variant v;
    gdx.project_settings_globalize_path(path.utf8().get_data(), &v);
    return v;
}
void ProjectSettings::_bind_methods() {
    ClassDB::bind_method(D_METHOD("has_setting", "name"), &ProjectSettings::has_setting);
    ClassDB::bind_method(D_METHOD("get_setting", "name", "default_value"), &ProjectSettings::get_setting, DEFVAL(Variant()));
    ClassDB::bind_method(D_METHOD("set_setting", "name", "value"), &ProjectSettings::set_setting);
    ClassDB::bind_method(D_METHOD("save"), &ProjectSettings::save);
    ClassDB::bind_method(D_METHOD("globalize_path", "path"), &ProjectSettings::globalize_path);
}

void Resource::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_path"), &Resource::get_path);
}
void MissingResource::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_original_class", "name"), &MissingResource::set_original_class);
    ClassDB::bind_method(D_METHOD("get_original_class"), &MissingResource::get_original_class);
    ClassDB::bind_method(D_METHOD("get_recorded_properties"), &MissingResource::get_recorded_properties);
    ADD_PROPERTY(PropertyInfo(Variant::STRING, "original_class"), "set_original_class", "get_original_class");
}
void Script::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_script_constant_map"), &Script::get_script_constant_map);
}

ResourceLoader *ResourceLoader::get_singleton() {
    return internal::g_ready ? Object::cast_to<ResourceLoader>((Object *)gdx.global_get_singleton("ResourceLoader")) : nullptr;
}
Ref<Resource> ResourceLoader::load(const String &path, const String &type_hint, CacheMode cache_mode) {
    Variant v;
    gdx.resource_load(path.utf8().get_data(), type_hint.utf8().get_data(), (int32_t)cache_mode, &v);
    return Ref<Resource>(v);
}
bool ResourceLoader::exists(const String &path, const String &) { return gdx.resource_exists(path.utf8().get_data()); }
void ResourceLoader::_bind_methods() {
    ClassDB::bind_method(D_METHOD("exists", "path", "type_hint"), &ResourceLoader::exists);
}

FileAccess::~FileAccess() { if (m_handle) gdx.file_free(m_handle); }
Ref<FileAccess> FileAccess::open(const String &path, ModeFlags flags) {
    if (!internal::g_ready) return Ref<FileAccess>();
    GDXFileHandle h = gdx.file_open(path.utf8().get_data(), (int32_t)flags);
    if (!h) return Ref<FileAccess>();
    Ref<FileAccess> f;
    f.instantiate();
    f->m_handle = h;
    return f;
}
Error FileAccess::get_open_error() { return internal::g_ready ? (Error)gdx.file_get_open_error() : ERR_UNCONFIGURED; }
bool FileAccess::file_exists(const String &path) { return internal::g_ready && gdx.file_exists(path.utf8().get_data()); }
uint64_t FileAccess::get_length() const { return m_handle ? gdx.file_get_length(m_handle) : 0; }
uint64_t FileAccess::get_position() const { return m_handle ? gdx.file_get_position(m_handle) : 0; }
void FileAccess::seek(uint64_t position) { if (m_handle) gdx.file_seek(m_handle, position); }
bool FileAccess::eof_reached() const { return !m_handle || gdx.file_eof_reached(m_handle); }
PackedByteArray FileAccess::get_buffer(int64_t length) const {
    PackedByteArray out;
    if (!m_handle || length <= 0) return out;
    out.resize(length);
    uint64_t got = gdx.file_get_buffer(m_handle, out.ptrw(), (uint64_t)length);
    out.resize((int64_t)got);
    return out;
}
bool FileAccess::store_buffer(const PackedByteArray &buffer) {
    if (!m_handle) return false;
    return gdx.file_store_buffer(m_handle, buffer.ptr(), (uint64_t)buffer.size()) == (uint64_t)buffer.size();
}
String FileAccess::get_as_text() const {
    if (!m_handle) return String();
    uint64_t len = get_length(), pos = get_position();
    const_cast<FileAccess *>(this)->seek(0);
    PackedByteArray b = get_buffer((int64_t)len);
    const_cast<FileAccess *>(this)->seek(pos);
    return String::utf8((const char *)b.ptr(), b.size());
}
bool FileAccess::store_string(const String &text) {
    CharString u = text.utf8();
    PackedByteArray b;
    b.resize(u.length());
    for (int64_t i = 0; i < u.length(); ++i) b[i] = (uint8_t)u.get_data()[i];
    return store_buffer(b);
}
Error FileAccess::get_error() const { return m_handle ? (Error)gdx.file_get_error(m_handle) : ERR_UNCONFIGURED; }
void FileAccess::close() { if (m_handle) gdx.file_close(m_handle); }
void FileAccess::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_length"), &FileAccess::get_length);
    ClassDB::bind_method(D_METHOD("get_position"), &FileAccess::get_position);
    ClassDB::bind_method(D_METHOD("seek", "position"), &FileAccess::seek);
    ClassDB::bind_method(D_METHOD("get_error"), &FileAccess::get_error);
    ClassDB::bind_method(D_METHOD("close"), &FileAccess::close);
}

void Thread::set_thread_safety_checks_enabled(bool enabled) {
    if (internal::g_ready) gdx.thread_set_safety_checks_enabled(enabled);
}

OS *OS::get_singleton() {
    return internal::g_ready ? Object::cast_to<OS>((Object *)gdx.global_get_singleton("OS")) : nullptr;
}
String OS::get_name() const {
#if defined(__APPLE__) && (defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE)
    return "iOS";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Linux";
#endif
}
bool OS::has_feature(const String &tag) const {
    bool editor = Engine::get_singleton() && Engine::get_singleton()->is_editor_hint();
    String platform = get_name().to_lower();
#if defined(__aarch64__) || defined(__arm64__)
    const char *arch = "arm64";
#else
    const char *arch = "x86_64";
#endif
    return tag == platform || tag == arch || tag == "64" || tag == "debug" || (editor && tag == "editor") ||
           (!editor && tag == "template") || (tag == "linuxbsd" && platform == "linux") ||
           (tag == "mobile" && platform == "ios") || (tag == "pc" && platform != "ios");
}
static uint64_t os_ticks_usec() {
    static const auto start = std::chrono::steady_clock::now();
    return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}
uint64_t OS::get_ticks_msec() const { return os_ticks_usec() / 1000; }
uint64_t OS::get_ticks_usec() const { return os_ticks_usec(); }
void OS::delay_usec(int32_t usec) const { std::this_thread::sleep_for(std::chrono::microseconds(usec < 0 ? 0 : usec)); }
void OS::delay_msec(int32_t msec) const { delay_usec(msec < 0 ? 0 : msec * 1000); }
int32_t OS::get_processor_count() const { unsigned n = std::thread::hardware_concurrency(); return n ? (int32_t)n : 1; }
uint64_t OS::get_thread_caller_id() const { return (uint64_t)std::hash<std::thread::id>()(std::this_thread::get_id()); }
uint64_t OS::get_main_thread_id() const { return internal::g_main_thread_caller_id; }
void OS::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_name"), &OS::get_name);
    ClassDB::bind_method(D_METHOD("has_feature", "tag_name"), &OS::has_feature);
    ClassDB::bind_method(D_METHOD("is_debug_build"), &OS::is_debug_build);
    ClassDB::bind_method(D_METHOD("get_ticks_msec"), &OS::get_ticks_msec);
    ClassDB::bind_method(D_METHOD("get_ticks_usec"), &OS::get_ticks_usec);
    ClassDB::bind_method(D_METHOD("get_processor_count"), &OS::get_processor_count);
    ClassDB::bind_method(D_METHOD("get_thread_caller_id"), &OS::get_thread_caller_id);
    ClassDB::bind_method(D_METHOD("get_main_thread_id"), &OS::get_main_thread_id);
}

} // namespace godot

namespace godot {
Object *ObjectDB::get_instance(uint64_t instance_id) {
    if (instance_id == 0 || !internal::interface_ready()) return nullptr;
    return (Object *)gdx.object_get_instance_from_id(instance_id);
}
} // namespace godot
