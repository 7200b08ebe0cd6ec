// The object model of the binding layer: Object (identity through the host, calls and signals by
// name), RefCounted and Ref<T>, memnew/memdelete, and the GDCLASS macro. The class record, the
// instance IDs, the signal connections and every by-name lookup live in the host; objects reach
// them through the C boundary, so host and extension share one object world.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "platform/godot/gd_variant.h"

namespace godot {

enum Error {
    OK = 0, FAILED = 1, ERR_UNAVAILABLE = 2, ERR_UNCONFIGURED = 3, ERR_UNAUTHORIZED = 4,
    ERR_PARAMETER_RANGE_ERROR = 5, ERR_OUT_OF_MEMORY = 6, ERR_FILE_NOT_FOUND = 7, ERR_FILE_BAD_DRIVE = 8,
    ERR_FILE_BAD_PATH = 9, ERR_FILE_NO_PERMISSION = 10, ERR_FILE_ALREADY_IN_USE = 11, ERR_FILE_CANT_OPEN = 12,
    ERR_FILE_CANT_WRITE = 13, ERR_FILE_CANT_READ = 14, ERR_FILE_UNRECOGNIZED = 15, ERR_FILE_CORRUPT = 16,
    ERR_FILE_MISSING_DEPENDENCIES = 17, ERR_FILE_EOF = 18, ERR_CANT_OPEN = 19, ERR_CANT_CREATE = 20,
    ERR_PARSE_ERROR = 43, ERR_INVALID_PARAMETER = 31, ERR_DOES_NOT_EXIST = 33, ERR_INVALID_DATA = 30,
    ERR_ALREADY_EXISTS = 32, ERR_METHOD_NOT_FOUND = 37, ERR_BUG = 47
};

class Object {
public:
    enum ConnectFlags { CONNECT_DEFERRED = 1, CONNECT_PERSIST = 2, CONNECT_ONE_SHOT = 4, CONNECT_REFERENCE_COUNTED = 8 };
    enum { NOTIFICATION_POSTINITIALIZE = 0, NOTIFICATION_PREDELETE = 1 };

    Object();
    virtual ~Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    static StringName get_class_static() { return StringName("Object"); }
    static StringName get_parent_class_static() { return StringName(); }
    virtual String get_class() const { return "Object"; }
    // True when the object's class is `name` or inherits it (asked of the host's class records).
    bool is_class(const String &name) const;
    ObjectID get_instance_id() const { return ObjectID(m_instance_id); }

    // Cast by class name: safe across the host and extension libraries, which each keep their own
    // type information. Every object is an Object: that cast asks nothing (the bound methods'
    // Object arguments take it on every call).
    // Each object remembers its last answer (an object's class is fixed from the end of its
    // construction to its deletion), so a cast repeated every frame asks the host once.
    template <typename T>
    static T *cast_to(Object *o) {
        if constexpr (std::is_same_v<T, Object>) return o;
        else return (o && o->is_class_remembered(cast_key<T>(), T::get_class_static())) ? static_cast<T *>(o) : nullptr;
    }
    template <typename T>
    static const T *cast_to(const Object *o) { return cast_to<T>(const_cast<Object *>(o)); }

    // By-name access through the host; unknown names print an error and return Nil / false.
    Variant callv(const StringName &method, const Array &args);
    template <typename... A>
    Variant call(const StringName &method, const A &...args) { return callv(method, Array::make(args...)); }
    bool has_method(const StringName &method) const;
    // Runs the method on the main thread at the end of the frame; skipped if this object is gone.
    template <typename... A>
    void call_deferred(const StringName &method, const A &...args) { Callable(this, method).call_deferred(args...); }
    void set(const StringName &property, const Variant &value);
    Variant get(const StringName &property) const;

    Error emit_signal(const StringName &signal) { return emit_signalp(signal, nullptr, 0); }
    template <typename... A>
    Error emit_signal(const StringName &signal, const A &...args) {
        Variant vals[] = {Variant(args)...};
        const Variant *ptrs[sizeof...(A)];
        for (size_t i = 0; i < sizeof...(A); ++i) ptrs[i] = &vals[i];
        return emit_signalp(signal, ptrs, (int)sizeof...(A));
    }
    Error emit_signalp(const StringName &signal, const Variant **args, int argc);
    Error connect(const StringName &signal, const Callable &callable, uint32_t flags = 0);
    void disconnect(const StringName &signal, const Callable &callable);
    bool is_connected(const StringName &signal, const Callable &callable) const;
    bool has_signal(const StringName &signal) const;
    // One Dictionary per connection: "signal", "callable", "flags".
    TypedArray<Dictionary> get_signal_connection_list(const StringName &signal) const;

    void set_meta(const StringName &name, const Variant &value) { m_meta.set(name, value); }
    Variant get_meta(const StringName &name, const Variant &def = Variant()) const { return m_meta.get(name, def); }
    bool has_meta(const StringName &name) const { return m_meta.has(name); }
    void remove_meta(const StringName &name) { m_meta.erase(name); }

    // Runs _notification of every class level: base first, or most derived first when reversed.
    void notification(int what, bool reversed = false) { _notificationv(what, reversed); }
    virtual void _notificationv(int, bool) {}
    // Counts calls; the headless editor reads it.
    void notify_property_list_changed() { m_property_list_changes++; }
    int get_property_list_change_count() const { return m_property_list_changes; }

    String to_string() const;

    // Between construction (memnew's POSTINITIALIZE) and deletion the class stays what it is.
    void _set_class_settled(bool settled) {
        m_class_settled = settled;
        m_cast_memo.store(0, std::memory_order_relaxed);
    }

protected:
    static void _bind_methods() {}
    void _notification(int) {}
    static void (Object::*_get_notification())(int) { return &Object::_notification; }
    static void (*_get_bind_methods())() { return &Object::_bind_methods; }
    friend class ClassDB;

private:
    // One key per cast target type (and library): its address, even, so the low bit is free.
    template <typename T>
    static const void *cast_key() {
        alignas(8) static const char key = 0;
        return &key;
    }
    bool is_class_remembered(const void *key, const StringName &name) const {
        const uintptr_t memo = m_cast_memo.load(std::memory_order_relaxed);
        if (m_class_settled && (memo & ~uintptr_t(1)) == reinterpret_cast<uintptr_t>(key)) return (memo & 1) != 0;
        const bool answer = is_class(name);
        if (m_class_settled) m_cast_memo.store(reinterpret_cast<uintptr_t>(key) | (answer ? 1u : 0u), std::memory_order_relaxed);
        return answer;
    }
    uint64_t m_instance_id = 0;
    Dictionary m_meta;
    int m_property_list_changes = 0;
    bool m_class_settled = false;
    // The last cast's key with its answer in the low bit; any thread may cast.
    mutable std::atomic<uintptr_t> m_cast_memo{0};
};

// Looks objects up by instance ID: null once the object is gone, so a holder can tell whether
// what it points at still lives.
class ObjectDB {
public:
    static Object *get_instance(uint64_t instance_id);
};

class RefCounted : public Object {
public:
    static StringName get_class_static() { return StringName("RefCounted"); }
    static StringName get_parent_class_static() { return StringName("Object"); }
    String get_class() const override { return "RefCounted"; }
    bool reference() { m_refcount.fetch_add(1); return true; }
    // True when this was the last reference (the caller deletes).
    bool unreference() { return m_refcount.fetch_sub(1) == 1; }
    int get_reference_count() const { return m_refcount.load(); }

private:
    std::atomic<int> m_refcount{0};
};

namespace internal {
// memnew and memdelete take any type; objects also get POSTINITIALIZE and PREDELETE.
template <typename T>
T *_post_initialize(T *o) {
    if constexpr (std::is_base_of_v<Object, T>) {
        o->notification(Object::NOTIFICATION_POSTINITIALIZE);
        o->_set_class_settled(true);
    }
    return o;
}
void _predelete_and_delete(Object *o);
template <typename T>
void _memdelete(T *p) {
    if constexpr (std::is_base_of_v<Object, T>) _predelete_and_delete(p);
    else delete p;
}
} // namespace internal

#define memnew(m_class) ::godot::internal::_post_initialize(new m_class)
#define memdelete(m_obj) ::godot::internal::_memdelete(m_obj)

// A counted reference to a RefCounted; the last one deletes the object.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(T *p) { set(p); }
    Ref(const Ref &o) { set(o.m_ptr); }
    template <typename U>
    Ref(const Ref<U> &o) { set(Object::cast_to<T>(o.ptr())); }
    Ref(const Variant &v) { set(Object::cast_to<T>((Object *)v)); }
    ~Ref() { unref(); }
    Ref &operator=(const Ref &o) { if (o.m_ptr != m_ptr) { T *p = o.m_ptr; unref(); set(p); } return *this; }
    template <typename U>
    Ref &operator=(const Ref<U> &o) { T *p = Object::cast_to<T>(o.ptr()); if (p != m_ptr) { unref(); set(p); } return *this; }
    void instantiate() { unref(); set(memnew(T)); }
    void unref() {
        if (m_ptr && m_ptr->unreference()) memdelete(m_ptr);
        m_ptr = nullptr;
    }
    bool is_valid() const { return m_ptr != nullptr; }
    bool is_null() const { return m_ptr == nullptr; }
    T *ptr() const { return m_ptr; }
    T *operator->() const { return m_ptr; }
    T &operator*() const { return *m_ptr; }
    operator Variant() const { return Variant((const Object *)m_ptr); }
    bool operator==(const Ref &o) const { return m_ptr == o.m_ptr; }
    bool operator!=(const Ref &o) const { return m_ptr != o.m_ptr; }

private:
    void set(T *p) { m_ptr = p; if (m_ptr) m_ptr->reference(); }
    T *m_ptr = nullptr;
};

} // namespace godot

// Declares a class of the binding layer or of an extension: its name, its parent, the
// notification chain and the hooks ClassDB uses.
#define GDCLASS(m_class, m_inherits)                                                                   \
private:                                                                                             \
    friend class ::godot::ClassDB;                                                                   \
                                                                                                     \
public:                                                                                              \
    using self_type = m_class;                                                                       \
    using parent_type = m_inherits;                                                                  \
    static ::godot::StringName get_class_static() { return ::godot::StringName(#m_class); }           \
    static ::godot::StringName get_parent_class_static() { return m_inherits::get_class_static(); }  \
    ::godot::String get_class() const override { return #m_class; }                                  \
    void _notificationv(int p_what, bool p_reversed) override {                                      \
        if (!p_reversed) m_inherits::_notificationv(p_what, p_reversed);                             \
        if (m_class::_get_notification() != m_inherits::_get_notification())                         \
            (this->*m_class::_get_notification())(p_what);                                           \
        if (p_reversed) m_inherits::_notificationv(p_what, p_reversed);                              \
    }                                                                                                \
                                                                                                     \
protected:                                                                                           \
    static void (::godot::Object::*_get_notification())(int) {                                       \
        return static_cast<void (::godot::Object::*)(int)>(&m_class::_notification);                 \
    }                                                                                                \
    static void (*_get_bind_methods())() { return &m_class::_bind_methods; }                         \
                                                                                                     \
private:
