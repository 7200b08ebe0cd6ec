// Class registration for the binding layer and extensions: ClassDB, bound methods, properties,
// signals, integer constants and the GDREGISTER_CLASS / ADD_PROPERTY / ADD_SIGNAL /
// BIND_ENUM_CONSTANT macros. Records go to the host through the C boundary; only the call thunks
// stay in the registering library.
#pragma once

#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/godot/gd_object.h"
#include "platform/godot/gdx_interface.h"

namespace godot {

class Node;

// The engine's values, which the editor and saved files use as they stand.
enum PropertyHint {
    PROPERTY_HINT_NONE = 0, PROPERTY_HINT_RANGE = 1, PROPERTY_HINT_ENUM = 2, PROPERTY_HINT_ENUM_SUGGESTION = 3,
    PROPERTY_HINT_EXP_EASING = 4, PROPERTY_HINT_LINK = 5, PROPERTY_HINT_FLAGS = 6, PROPERTY_HINT_LAYERS_2D_RENDER = 7,
    PROPERTY_HINT_LAYERS_2D_PHYSICS = 8, PROPERTY_HINT_LAYERS_2D_NAVIGATION = 9, PROPERTY_HINT_LAYERS_3D_RENDER = 10,
    PROPERTY_HINT_LAYERS_3D_PHYSICS = 11, PROPERTY_HINT_LAYERS_3D_NAVIGATION = 12, PROPERTY_HINT_FILE = 13,
    PROPERTY_HINT_DIR = 14, PROPERTY_HINT_GLOBAL_FILE = 15, PROPERTY_HINT_GLOBAL_DIR = 16,
    PROPERTY_HINT_RESOURCE_TYPE = 17, PROPERTY_HINT_MULTILINE_TEXT = 18, PROPERTY_HINT_EXPRESSION = 19,
    PROPERTY_HINT_PLACEHOLDER_TEXT = 20, PROPERTY_HINT_COLOR_NO_ALPHA = 21, PROPERTY_HINT_OBJECT_ID = 22,
    PROPERTY_HINT_TYPE_STRING = 23, PROPERTY_HINT_NODE_PATH_TO_EDITED_NODE = 24, PROPERTY_HINT_OBJECT_TOO_BIG = 25,
    PROPERTY_HINT_NODE_PATH_VALID_TYPES = 26, PROPERTY_HINT_SAVE_FILE = 27, PROPERTY_HINT_GLOBAL_SAVE_FILE = 28,
    PROPERTY_HINT_INT_IS_OBJECTID = 29, PROPERTY_HINT_INT_IS_POINTER = 30, PROPERTY_HINT_ARRAY_TYPE = 31,
    PROPERTY_HINT_LOCALE_ID = 32, PROPERTY_HINT_LOCALIZABLE_STRING = 33, PROPERTY_HINT_NODE_TYPE = 34,
    PROPERTY_HINT_HIDE_QUATERNION_EDIT = 35, PROPERTY_HINT_PASSWORD = 36
};

enum PropertyUsageFlags {
    PROPERTY_USAGE_NONE = 0, PROPERTY_USAGE_STORAGE = 2, PROPERTY_USAGE_EDITOR = 4, PROPERTY_USAGE_INTERNAL = 8,
    PROPERTY_USAGE_CHECKABLE = 16, PROPERTY_USAGE_CHECKED = 32, PROPERTY_USAGE_GROUP = 64,
    PROPERTY_USAGE_CATEGORY = 128, PROPERTY_USAGE_SUBGROUP = 256, PROPERTY_USAGE_CLASS_IS_BITFIELD = 512,
    PROPERTY_USAGE_NO_INSTANCE_STATE = 1024, PROPERTY_USAGE_RESTART_IF_CHANGED = 2048,
    PROPERTY_USAGE_SCRIPT_VARIABLE = 4096, PROPERTY_USAGE_STORE_IF_NULL = 8192,
    PROPERTY_USAGE_DEFAULT = 6, PROPERTY_USAGE_NO_EDITOR = 2
};

// A set of flags of one enum, as bound signatures carry them.
template <typename T>
class BitField {
public:
    BitField() = default;
    BitField(T flag) : m_value((int64_t)flag) {}
    BitField(int64_t value) : m_value(value) {}
    bool has_flag(T flag) const { return (m_value & (int64_t)flag) == (int64_t)flag; }
    BitField &set_flag(T flag) { m_value |= (int64_t)flag; return *this; }
    void clear_flag(T flag) { m_value &= ~(int64_t)flag; }
    operator int64_t() const { return m_value; }

private:
    int64_t m_value = 0;
};

struct PropertyInfo {
    Variant::Type type = Variant::NIL;
    String name;
    String class_name;
    PropertyHint hint = PROPERTY_HINT_NONE;
    String hint_string;
    uint32_t usage = PROPERTY_USAGE_DEFAULT;
    PropertyInfo() = default;
    PropertyInfo(Variant::Type t, const String &n, PropertyHint h = PROPERTY_HINT_NONE, const String &hs = String(),
                 uint32_t u = PROPERTY_USAGE_DEFAULT, const String &cn = String())
        : type(t), name(n), class_name(cn), hint(h), hint_string(hs), usage(u) {}
};

struct MethodInfo {
    String name;
    std::vector<PropertyInfo> arguments;
    PropertyInfo return_val;
    MethodInfo() = default;
    template <typename... P>
    MethodInfo(const String &n, const P &...args) : name(n), arguments{args...} {}
};

struct MethodDefinition {
    String name;
    std::vector<String> args;
};
template <typename... A>
MethodDefinition D_METHOD(const char *name, const A &...args) { return MethodDefinition{name, {String(args)...}}; }

namespace internal {

// The enum names that VARIANT_ENUM_CAST records ("Class::Enum").
template <typename E>
struct EnumInfo {
    static const char *name() { return ""; }
};
// "Class::Enum" gives the enum name scripts see, "Enum".
String enum_script_name(const char *qualified);

template <typename T, typename = void>
struct TypeInfo {
    static Variant::Type type() { return Variant::NIL; }
    static String class_name() { return String(); }
};

#define GDX_TYPE_INFO(m_type, m_vt)                                                   \
    template <> struct TypeInfo<m_type> {                                             \
        static Variant::Type type() { return Variant::m_vt; }                         \
        static String class_name() { return String(); }                               \
    };
GDX_TYPE_INFO(bool, BOOL)
GDX_TYPE_INFO(int8_t, INT) GDX_TYPE_INFO(uint8_t, INT) GDX_TYPE_INFO(int16_t, INT) GDX_TYPE_INFO(uint16_t, INT)
GDX_TYPE_INFO(int32_t, INT) GDX_TYPE_INFO(uint32_t, INT) GDX_TYPE_INFO(int64_t, INT) GDX_TYPE_INFO(uint64_t, INT)
GDX_TYPE_INFO(float, FLOAT) GDX_TYPE_INFO(double, FLOAT)
GDX_TYPE_INFO(String, STRING) GDX_TYPE_INFO(StringName, STRING_NAME) GDX_TYPE_INFO(NodePath, NODE_PATH)
GDX_TYPE_INFO(Vector2, VECTOR2) GDX_TYPE_INFO(Vector3, VECTOR3) GDX_TYPE_INFO(Transform2D, TRANSFORM2D)
GDX_TYPE_INFO(Basis, BASIS) GDX_TYPE_INFO(Transform3D, TRANSFORM3D) GDX_TYPE_INFO(Callable, CALLABLE)
GDX_TYPE_INFO(Dictionary, DICTIONARY) GDX_TYPE_INFO(Array, ARRAY)
GDX_TYPE_INFO(PackedByteArray, PACKED_BYTE_ARRAY) GDX_TYPE_INFO(PackedInt32Array, PACKED_INT32_ARRAY)
GDX_TYPE_INFO(PackedInt64Array, PACKED_INT64_ARRAY) GDX_TYPE_INFO(PackedFloat32Array, PACKED_FLOAT32_ARRAY)
GDX_TYPE_INFO(PackedFloat64Array, PACKED_FLOAT64_ARRAY) GDX_TYPE_INFO(PackedStringArray, PACKED_STRING_ARRAY)
GDX_TYPE_INFO(PackedVector2Array, PACKED_VECTOR2_ARRAY) GDX_TYPE_INFO(PackedVector3Array, PACKED_VECTOR3_ARRAY)
#undef GDX_TYPE_INFO
template <> struct TypeInfo<Variant> {
    static Variant::Type type() { return Variant::NIL; }
    static String class_name() { return String(); }
};
template <typename T> struct TypeInfo<TypedArray<T>> {
    static Variant::Type type() { return Variant::ARRAY; }
    static String class_name() { return String(); }
};
template <typename T>
struct TypeInfo<T *, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static Variant::Type type() { return Variant::OBJECT; }
    static String class_name() { return T::get_class_static(); }
};
template <typename T>
struct TypeInfo<Ref<T>> {
    static Variant::Type type() { return Variant::OBJECT; }
    static String class_name() { return T::get_class_static(); }
};
template <typename T>
struct TypeInfo<T, std::enable_if_t<std::is_enum_v<T>>> {
    static Variant::Type type() { return Variant::INT; }
    static String class_name() { return String(EnumInfo<T>::name()).replace("::", "."); }
};

// Reads a bound argument of type T out of a Variant.
template <typename T, typename = void>
struct ArgCast {
    static T cast(const Variant &v) { return T(v); }
};
template <typename T>
struct ArgCast<T, std::enable_if_t<std::is_enum_v<T>>> {
    static T cast(const Variant &v) { return (T)(int64_t)v; }
};
template <typename T>
struct ArgCast<T *, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static T *cast(const Variant &v) { return Object::cast_to<T>((Object *)v); }
};
template <>
struct ArgCast<Variant> {
    static Variant cast(const Variant &v) { return v; }
};

// Whether an argument's value fits the bound parameter's integer type (or its packed array's
// elements); values that would wrap are refused before the call.
template <typename T, typename = void>
struct ArgRange {
    static bool ok(const Variant &) { return true; }
};
template <typename T>
struct ArgRange<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool ok(const Variant &v) {
        return v.integer_within((int64_t)std::numeric_limits<T>::min(), (uint64_t)std::numeric_limits<T>::max());
    }
};
template <>
struct ArgRange<PackedByteArray> {
    static bool ok(const Variant &v) { return ArgRange<uint8_t>::ok(v); }
};
template <>
struct ArgRange<PackedInt32Array> {
    static bool ok(const Variant &v) { return ArgRange<int32_t>::ok(v); }
};
template <>
struct ArgRange<PackedInt64Array> {
    static bool ok(const Variant &v) { return ArgRange<int64_t>::ok(v); }
};

template <typename T, typename = void>
struct RetCast {
    static Variant cast(const T &v) { return Variant(v); }
};
template <typename T>
struct RetCast<T, std::enable_if_t<std::is_enum_v<T>>> {
    static Variant cast(const T &v) { return Variant((int64_t)v); }
};
template <typename T>
struct RetCast<Ref<T>> {
    static Variant cast(const Ref<T> &v) { return Variant((const Object *)v.ptr()); }
};

// Typed calls (no Variants): an argument read from, and a result written to, the type's own form.
template <typename T, typename = void>
struct PtrArg {
    static constexpr bool supported = true;
    static const T &get(const void *p) { return *static_cast<const T *>(p); }
    static void put(const T &v, void *p) { *static_cast<T *>(p) = v; }
};
template <typename T>
struct PtrArg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool supported = true;
    static T get(const void *p) { return (T)*static_cast<const int64_t *>(p); }
    static void put(T v, void *p) { *static_cast<int64_t *>(p) = (int64_t)v; }
};
template <typename T>
struct PtrArg<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr bool supported = true;
    static T get(const void *p) { return (T)*static_cast<const int64_t *>(p); }
    static void put(T v, void *p) { *static_cast<int64_t *>(p) = (int64_t)v; }
};
template <>
struct PtrArg<bool> {
    static constexpr bool supported = true;
    static bool get(const void *p) { return *static_cast<const GDXBool *>(p) != 0; }
    static void put(bool v, void *p) { *static_cast<GDXBool *>(p) = v ? 1 : 0; }
};
template <typename T>
struct PtrArg<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr bool supported = true;
    static T get(const void *p) { return (T)*static_cast<const double *>(p); }
    static void put(T v, void *p) { *static_cast<double *>(p) = (double)v; }
};
template <typename T>
struct PtrArg<T *, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr bool supported = true;
    // The typed call site passes an instance of the declared class (or null).
    static T *get(const void *p) { return static_cast<T *>(*static_cast<Object *const *>(p)); }
    static void put(T *v, void *p) { *static_cast<Object **>(p) = v; }
};
// Object references need the reference count carried across: they go through Variants.
template <typename T>
struct PtrArg<Ref<T>> {
    static constexpr bool supported = false;
    static Ref<T> get(const void *) { return Ref<T>(); }
    static void put(const Ref<T> &, void *) {}
};

// Checks count and types of the arguments; fills r_error and returns false on a mismatch.
bool check_call_args_converting(const GDXConstVariantPtr *args, int32_t argc, const Variant::Type *types,
                                int32_t expected, GDXCallError *r_error);
// Arguments of exactly the declared types (the usual call) pass inline; the others go through the
// conversion rules.
inline bool check_call_args(const GDXConstVariantPtr *args, int32_t argc, const Variant::Type *types, int32_t expected,
                            GDXCallError *r_error) {
    if (argc == expected) {
        int32_t i = 0;
        while (i < argc && static_cast<const Variant *>(args[i])->get_type() == types[i]) ++i;
        if (i == argc) {
            r_error->error = GDX_CALL_OK;
            return true;
        }
    }
    return check_call_args_converting(args, argc, types, expected, r_error);
}

struct MethodBindBase {
    virtual ~MethodBindBase() = default;
    virtual void call(Object *o, const GDXConstVariantPtr *args, int32_t argc, Variant &r_ret, GDXCallError *r_error) = 0;
    virtual void ptrcall(Object *o, const GDXConstTypePtr *args, GDXTypePtr r_ret) = 0;
    bool has_ptrcall = false;
    std::vector<Variant::Type> arg_types;
    std::vector<String> arg_classes;
    bool has_return = false;
    Variant::Type return_type = Variant::NIL;
    String return_class;
    // The defaults of the last arguments, as bind_method's DEFVAL(...) gave them.
    std::vector<Variant> default_arguments;
};

template <typename C, typename M, typename R, typename... A>
struct MethodBindT : MethodBindBase {
    M method;
    explicit MethodBindT(M m) : method(m) {
        if constexpr (std::is_void_v<R>) has_ptrcall = (PtrArg<std::decay_t<A>>::supported && ... && true);
        else has_ptrcall = PtrArg<std::decay_t<R>>::supported && (PtrArg<std::decay_t<A>>::supported && ... && true);
        arg_types = {TypeInfo<std::decay_t<A>>::type()...};
        arg_classes = {TypeInfo<std::decay_t<A>>::class_name()...};
        has_return = !std::is_void_v<R>;
        if constexpr (!std::is_void_v<R>) {
            return_type = TypeInfo<std::decay_t<R>>::type();
            return_class = TypeInfo<std::decay_t<R>>::class_name();
        }
    }
    // The first argument whose value its parameter's integer type cannot hold, or -1.
    template <size_t... I>
    static int32_t first_out_of_range(const GDXConstVariantPtr *args, std::index_sequence<I...>) {
        const bool ok[] = {ArgRange<std::decay_t<A>>::ok(*static_cast<const Variant *>(args[I]))..., true};
        for (size_t i = 0; i < sizeof...(I); ++i)
            if (!ok[i]) return (int32_t)i;
        return -1;
    }
    template <size_t... I>
    void invoke(C *self, const GDXConstVariantPtr *args, Variant &r_ret, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (self->*method)(ArgCast<std::decay_t<A>>::cast(*static_cast<const Variant *>(args[I]))...);
        } else {
            r_ret = RetCast<std::decay_t<R>>::cast(
                (self->*method)(ArgCast<std::decay_t<A>>::cast(*static_cast<const Variant *>(args[I]))...));
        }
    }
    template <size_t... I>
    void invoke_ptr(C *self, const GDXConstTypePtr *args, GDXTypePtr r_ret, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (self->*method)(PtrArg<std::decay_t<A>>::get(args[I])...);
        } else {
            decltype(auto) v = (self->*method)(PtrArg<std::decay_t<A>>::get(args[I])...);
            if (r_ret) PtrArg<std::decay_t<R>>::put(v, r_ret);
        }
    }
    void ptrcall(Object *o, const GDXConstTypePtr *args, GDXTypePtr r_ret) override {
        if constexpr ((PtrArg<std::decay_t<A>>::supported && ... && true)) {
            if constexpr (!std::is_void_v<R>) {
                if constexpr (!PtrArg<std::decay_t<R>>::supported) return;
            }
            if (o) invoke_ptr(static_cast<C *>(o), args, r_ret, std::index_sequence_for<A...>{});
        }
    }
    void call(Object *o, const GDXConstVariantPtr *args, int32_t argc, Variant &r_ret, GDXCallError *r_error) override {
        constexpr int32_t kArgs = (int32_t)sizeof...(A);
        // Arguments left out are taken from the defaults, the last default for the last argument.
        GDXConstVariantPtr full[kArgs > 0 ? kArgs : 1];
        if (argc != kArgs) {
            const int32_t defaults = (int32_t)default_arguments.size();
            if (argc >= 0 && argc < kArgs && kArgs - argc <= defaults) {
                for (int32_t i = 0; i < kArgs; ++i)
                    full[i] = i < argc ? args[i] : &default_arguments[(size_t)(defaults - (kArgs - i))];
                args = full;
                argc = kArgs;
            }
        }
        if (!check_call_args(args, argc, arg_types.data(), kArgs, r_error)) return;
        const int32_t wide = first_out_of_range(args, std::index_sequence_for<A...>{});
        if (wide >= 0) {
            *r_error = {GDX_CALL_ERROR_INVALID_ARGUMENT, wide, (int32_t)arg_types[(size_t)wide]};
            return;
        }
        // The host calls a class's method only on an instance of that class (it finds the
        // method through the instance's class chain), so the instance is taken as it comes, as
        // the engine's own bindings do, instead of asking the host for its class by name.
        if (!o) { r_error->error = GDX_CALL_ERROR_INSTANCE_IS_NULL; return; }
        C *self = static_cast<C *>(o);
        invoke(self, args, r_ret, std::index_sequence_for<A...>{});
    }
};

template <typename C, typename R, typename... A>
MethodBindBase *make_method_bind(R (C::*m)(A...)) { return new MethodBindT<C, R (C::*)(A...), R, A...>(m); }
template <typename C, typename R, typename... A>
MethodBindBase *make_method_bind(R (C::*m)(A...) const) { return new MethodBindT<C, R (C::*)(A...) const, R, A...>(m); }

// Takes ownership of bind; its default_arguments are registered with it.
void register_method_bind(const char *class_name, const MethodDefinition &def, MethodBindBase *bind);
void register_class_record(const char *name, const char *parent, bool is_virtual, bool is_abstract,
                           GDXObjectPtr (*create)(void *), GDXVirtualCall (*get_virtual)(void *, const char *));

// Virtuals the host asks for by name; answered only where the class overrides them.
template <typename T>
GDXVirtualCall lookup_virtual(const char *name);

} // namespace internal

class ClassDB {
public:
    template <typename T>
    static void register_class(bool is_virtual = false) { register_impl<T>(is_virtual, false); }
    template <typename T>
    static void register_abstract_class() { register_impl<T>(false, true); }
    template <typename T>
    static void register_internal_class() { register_impl<T>(false, false); }

    // Defaults (DEFVAL(...)) stand for the last arguments, in order.
    template <typename M, typename... D>
    static void bind_method(const MethodDefinition &def, M method, const D &...defaults) {
        using C = typename member_class<M>::type;
        internal::MethodBindBase *bind = internal::make_method_bind(method);
        bind->default_arguments = {Variant(defaults)...};
        internal::register_method_bind(C::get_class_static().utf8().get_data(), def, bind);
    }
    template <typename M>
    static void bind_method(const char *name, M method) { bind_method(MethodDefinition{name, {}}, method); }

    static void add_property(const StringName &class_name, const PropertyInfo &info, const StringName &setter,
                             const StringName &getter);
    static void add_signal(const StringName &class_name, const MethodInfo &signal);
    static void bind_integer_constant(const StringName &class_name, const StringName &enum_name,
                                      const StringName &constant, int64_t value, bool is_bitfield = false);

    static Object *instantiate(const StringName &class_name);
    static bool class_exists(const StringName &class_name);
    static bool is_parent_class(const StringName &class_name, const StringName &parent);

    // Unregisters what the extension registered at `level`, newest first (called by the binding).
    static void deinitialize(int level);
    static void set_current_level(int level);

private:
    template <typename M> struct member_class;
    template <typename C, typename R, typename... A> struct member_class<R (C::*)(A...)> { using type = C; };
    template <typename C, typename R, typename... A> struct member_class<R (C::*)(A...) const> { using type = C; };

    template <typename T>
    static GDXObjectPtr create_instance(void *) { return static_cast<Object *>(memnew(T)); }
    template <typename T>
    static GDXVirtualCall get_virtual(void *, const char *name) { return internal::lookup_virtual<T>(name); }

    template <typename T>
    static void register_impl(bool is_virtual, bool is_abstract) {
        static_assert(std::is_base_of_v<Object, T>, "only Object classes can be registered");
        GDXObjectPtr (*create)(void *) = nullptr;
        if constexpr (!std::is_abstract_v<T>) {
            if (!is_abstract) create = &create_instance<T>;
        }
        internal::register_class_record(T::get_class_static().utf8().get_data(),
                                        T::get_parent_class_static().utf8().get_data(), is_virtual, is_abstract,
                                        create, &get_virtual<T>);
        if (T::_get_bind_methods() != T::parent_type::_get_bind_methods()) T::_bind_methods();
    }
};

} // namespace godot

// A bound method's default argument value.
#define DEFVAL(m_defval) ::godot::Variant(m_defval)
#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>()
#define GDREGISTER_VIRTUAL_CLASS(m_class) ::godot::ClassDB::register_class<m_class>(true)
#define GDREGISTER_ABSTRACT_CLASS(m_class) ::godot::ClassDB::register_abstract_class<m_class>()
#define ADD_PROPERTY(m_info, m_setter, m_getter) \
    ::godot::ClassDB::add_property(get_class_static(), m_info, m_setter, m_getter)
#define ADD_SIGNAL(m_signal) ::godot::ClassDB::add_signal(get_class_static(), m_signal)
#define BIND_ENUM_CONSTANT(m_constant)                                                              \
    ::godot::ClassDB::bind_integer_constant(                                                        \
        get_class_static(),                                                                         \
        ::godot::internal::enum_script_name(::godot::internal::EnumInfo<decltype(m_constant)>::name()), \
        #m_constant, (int64_t)m_constant)
#define BIND_CONSTANT(m_constant) ::godot::ClassDB::bind_integer_constant(get_class_static(), "", #m_constant, (int64_t)m_constant)
#define BIND_BITFIELD_FLAG(m_constant)                                                              \
    ::godot::ClassDB::bind_integer_constant(                                                        \
        get_class_static(),                                                                         \
        ::godot::internal::enum_script_name(::godot::internal::EnumInfo<decltype(m_constant)>::name()), \
        #m_constant, (int64_t)m_constant, true)
// Names an enum for bound signatures and BIND_ENUM_CONSTANT; use at global scope after the class.
#define VARIANT_ENUM_CAST(m_enum)                                   \
    namespace godot {                                               \
    namespace internal {                                            \
    template <> struct EnumInfo<m_enum> {                           \
        static const char *name() { return #m_enum; }               \
    };                                                              \
    }                                                               \
    }
#define VARIANT_BITFIELD_CAST(m_enum) VARIANT_ENUM_CAST(m_enum)
