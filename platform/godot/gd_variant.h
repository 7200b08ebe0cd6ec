// The dynamic value of the binding layer and the containers built on it: Variant, Array
// (shared, ordered), Dictionary (shared, keeps insertion order), Callable (object + method, or a
// custom callable) and the packed arrays. Variants cross the C boundary by pointer, so their
// layout is part of the check word (internal::abi_word). Everything here may allocate.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/godot/gd_math.h"
#include "platform/godot/gd_string.h"
#include "platform/godot/gdx_interface.h"

namespace godot {

class Object;
class Variant;
class Dictionary;
class Array;

namespace host {
// Reaches what only the host may use (gd_host_helpers.h); not part of the binding's API.
struct Access;
} // namespace host

// The 64-bit identity of a live object; 0 is none. Lookup goes through the host.
class ObjectID {
public:
    ObjectID() = default;
    explicit ObjectID(uint64_t id) : m_id(id) {}
    uint64_t get_id() const { return m_id; }
    bool is_valid() const { return m_id != 0; }
    bool is_null() const { return m_id == 0; }
    operator uint64_t() const { return m_id; }
    bool operator==(const ObjectID &o) const { return m_id == o.m_id; }
    bool operator!=(const ObjectID &o) const { return m_id != o.m_id; }

private:
    uint64_t m_id = 0;
};

template <typename T>
class PackedArray {
public:
    PackedArray() = default;
    PackedArray(std::initializer_list<T> l) : m_items(l) {}
    int64_t size() const { return (int64_t)m_items.size(); }
    bool is_empty() const { return m_items.empty(); }
    void push_back(const T &v) { m_items.push_back(v); }
    bool append(const T &v) { m_items.push_back(v); return true; }
    void resize(int64_t n) { m_items.resize(n < 0 ? 0 : (size_t)n); }
    void clear() { m_items.clear(); }
    T get(int64_t i) const { return (i >= 0 && i < size()) ? m_items[(size_t)i] : T(); }
    void set(int64_t i, const T &v) { if (i >= 0 && i < size()) m_items[(size_t)i] = v; }
    const T &operator[](int64_t i) const { return m_items[(size_t)i]; }
    T &operator[](int64_t i) { return m_items[(size_t)i]; }
    T *ptrw() { return m_items.data(); }
    const T *ptr() const { return m_items.data(); }
    bool operator==(const PackedArray &o) const { return m_items == o.m_items; }
    const std::vector<T> &items() const { return m_items; }
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
};

using PackedByteArray = PackedArray<uint8_t>;
using PackedInt32Array = PackedArray<int32_t>;
using PackedInt64Array = PackedArray<int64_t>;
using PackedFloat32Array = PackedArray<float>;
using PackedFloat64Array = PackedArray<double>;
using PackedVector2Array = PackedArray<Vector2>;
using PackedVector3Array = PackedArray<Vector3>;
using PackedColorArray = PackedArray<Color>;

// A user-supplied call target. Reference counted; the last Callable that holds it deletes it.
// call() may run on any thread that emits or calls; it reports a failed call in r_call_error.
class CallableCustom {
public:
    virtual ~CallableCustom() = default;
    virtual void call(const Variant **args, int argc, Variant &r_return, GDExtensionCallError &r_call_error) const = 0;
    virtual String get_as_text() const { return "<custom>"; }
    virtual bool is_valid() const { return true; }
    virtual uint32_t hash() const { return (uint32_t)(uintptr_t)this; }
    // The object the call goes to, when there is one.
    virtual ObjectID get_object() const { return ObjectID(); }

private:
    friend class Callable;
    std::atomic<int> refcount{0};
};

class Callable {
public:
    Callable() = default;
    Callable(Object *object, const StringName &method);
    Callable(ObjectID object, const StringName &method) : m_object(object), m_method(method) {}
    explicit Callable(CallableCustom *custom);
    Callable(const Callable &o);
    Callable &operator=(const Callable &o);
    ~Callable();

    bool is_null() const { return m_custom == nullptr && (m_object.is_null() || m_method.is_empty()); }
    bool is_custom() const { return m_custom != nullptr; }
    // True when it names a live object that has the method, or holds a valid custom callable.
    bool is_valid() const;
    Object *get_object() const;
    ObjectID get_object_id() const { return m_object; }
    StringName get_method() const { return m_method; }
    CallableCustom *get_custom() const { return m_custom; }

    Variant callv(const Array &args) const;
    void callp(const Variant **args, int argc, Variant &r_return, int &r_error) const;
    template <typename... A>
    Variant call(const A &...args) const;
    // Queues the call for the main thread, which runs it at the end of the current frame (or when
    // the host flushes). Any thread may queue; the arguments are copied.
    void call_deferredp(const Variant **args, int argc) const;
    template <typename... A>
    void call_deferred(const A &...args) const;

    bool operator==(const Callable &o) const;
    bool operator!=(const Callable &o) const { return !(*this == o); }
    String get_as_text() const;

private:
    ObjectID m_object;
    StringName m_method;
    CallableCustom *m_custom = nullptr;
};

class Variant {
public:
    enum Type {
        NIL, BOOL, INT, FLOAT, STRING, VECTOR2, VECTOR2I, RECT2, RECT2I, VECTOR3, VECTOR3I, TRANSFORM2D,
        VECTOR4, VECTOR4I, PLANE, QUATERNION, AABB, BASIS, TRANSFORM3D, PROJECTION, COLOR, STRING_NAME,
        NODE_PATH, RID, OBJECT, CALLABLE, SIGNAL, DICTIONARY, ARRAY, PACKED_BYTE_ARRAY, PACKED_INT32_ARRAY,
        PACKED_INT64_ARRAY, PACKED_FLOAT32_ARRAY, PACKED_FLOAT64_ARRAY, PACKED_STRING_ARRAY,
        PACKED_VECTOR2_ARRAY, PACKED_VECTOR3_ARRAY, PACKED_COLOR_ARRAY, VARIANT_MAX
    };

    Variant() = default;
    Variant(const Variant &o) { copy_from(o); }
    Variant(Variant &&o) noexcept : m_type(o.m_type), m_data(o.m_data) { o.m_type = NIL; }
    Variant &operator=(const Variant &o) { if (this != &o) { clear(); copy_from(o); } return *this; }
    Variant &operator=(Variant &&o) noexcept {
        if (this != &o) { clear(); m_type = o.m_type; m_data = o.m_data; o.m_type = NIL; }
        return *this;
    }
    // Nil, booleans, integers and floats own nothing: they are dropped inline, without the call.
    ~Variant() { if (m_type > FLOAT) clear_owned(); }

    Variant(bool v) : m_type(BOOL) { m_data.b = v; }
    Variant(int v) : m_type(INT) { m_data.i = v; }
    Variant(unsigned v) : m_type(INT) { m_data.i = v; }
    Variant(long v) : m_type(INT) { m_data.i = v; }
    Variant(unsigned long v) : m_type(INT) { m_data.i = (int64_t)v; }
    Variant(long long v) : m_type(INT) { m_data.i = v; }
    Variant(unsigned long long v) : m_type(INT) { m_data.i = (int64_t)v; }
    Variant(short v) : m_type(INT) { m_data.i = v; }
    Variant(unsigned short v) : m_type(INT) { m_data.i = v; }
    Variant(signed char v) : m_type(INT) { m_data.i = v; }
    Variant(unsigned char v) : m_type(INT) { m_data.i = v; }
    Variant(float v) : m_type(FLOAT) { m_data.f = v; }
    Variant(double v) : m_type(FLOAT) { m_data.f = v; }
    Variant(const char *v);
    Variant(const String &v);
    Variant(const StringName &v);
    Variant(const NodePath &v);
    Variant(const Vector2 &v);
    Variant(const Vector3 &v);
    Variant(const Transform2D &v);
    Variant(const Basis &v);
    Variant(const Transform3D &v);
    Variant(const Object *v);
    Variant(const Callable &v);
    Variant(const Dictionary &v);
    Variant(const Array &v);
    Variant(const PackedByteArray &v);
    Variant(const PackedInt32Array &v);
    Variant(const PackedInt64Array &v);
    Variant(const PackedFloat32Array &v);
    Variant(const PackedFloat64Array &v);
    Variant(const PackedStringArray &v);
    Variant(const PackedVector2Array &v);
    Variant(const PackedVector3Array &v);
    Variant(const PackedColorArray &v);
    Variant(const Vector2i &v);
    Variant(const Vector3i &v);
    Variant(const Vector4 &v);
    Variant(const Vector4i &v);
    Variant(const Rect2 &v);
    Variant(const Rect2i &v);
    Variant(const Color &v);
    Variant(const Plane &v);
    Variant(const Quaternion &v);
    Variant(const godot::AABB &v);
    Variant(std::nullptr_t) {}

    Type get_type() const { return m_type; }
    static const char *get_type_name(Type t);
    bool is_nil() const { return m_type == NIL; }
    // Whether a value of type `from` may be handed to a parameter of type `to`.
    static bool can_convert(Type from, Type to);

    // Whether the value converts to an integer of [lo, hi] unchanged: a bool; an int in range; a
    // float whose whole part is in range (never NaN or an infinity); an Array whose every element
    // does (as a packed integer array takes them). Other types convert to 0 and pass. hi is the
    // largest value of an integer type (2^k - 1). The conversions below wrap what does not pass:
    // callers that take text or a script's values check with this first and refuse.
    bool integer_within(int64_t lo, uint64_t hi) const;
    operator bool() const;
    // The value's own type is read inline; conversions go through the out-of-line forms. A float
    // beyond int64 saturates and NaN gives 0 (a plain cast would be undefined).
    operator int64_t() const { return m_type == INT ? m_data.i : to_int64(); }
    operator int32_t() const { return (int32_t)(int64_t) * this; }
    operator uint32_t() const { return (uint32_t)(int64_t) * this; }
    operator uint64_t() const { return (uint64_t)(int64_t) * this; }
    operator int16_t() const { return (int16_t)(int64_t) * this; }
    operator uint16_t() const { return (uint16_t)(int64_t) * this; }
    operator int8_t() const { return (int8_t)(int64_t) * this; }
    operator uint8_t() const { return (uint8_t)(int64_t) * this; }
    operator double() const { return m_type == FLOAT ? m_data.f : to_double(); }
    operator float() const { return (float)(double)*this; }
    operator String() const;
    operator StringName() const;
    operator NodePath() const;
    operator Vector2() const;
    operator Vector3() const;
    operator Transform2D() const;
    operator Basis() const;
    operator Transform3D() const;
    operator Object *() const;
    operator Callable() const;
    operator Dictionary() const;
    operator Array() const;
    operator PackedByteArray() const;
    operator PackedInt32Array() const;
    operator PackedInt64Array() const;
    operator PackedFloat32Array() const;
    operator PackedFloat64Array() const;
    operator PackedStringArray() const;
    operator PackedVector2Array() const;
    operator PackedVector3Array() const;
    operator PackedColorArray() const;
    operator Vector2i() const;
    operator Vector3i() const;
    operator Vector4() const;
    operator Vector4i() const;
    operator Rect2() const;
    operator Rect2i() const;
    operator Color() const;
    operator Plane() const;
    operator Quaternion() const;
    operator godot::AABB() const;

    ObjectID get_object_id() const;
    String stringify() const;
    uint32_t hash() const;
    bool operator==(const Variant &o) const;
    bool operator!=(const Variant &o) const { return !(*this == o); }
    bool booleanize() const { return (bool)*this; }

private:
    void clear() {
        if (m_type > FLOAT) clear_owned();
        m_type = NIL;
        m_data.i = 0;
    }
    // Releases what the value owns (heap data, an object reference).
    void clear_owned();
    int64_t to_int64() const;
    double to_double() const;
    void copy_from(const Variant &o);

    Type m_type = NIL;
    union Data {
        bool b;
        int64_t i;
        double f;
        Vector2 v2;
        Vector3 v3;
        struct {
            uint64_t id;
            Object *ptr;
        } obj;
        uint8_t raw[16]; // the small fixed-size values: integer vectors, Rect2(i), Color, Plane, Quaternion
        void *heap; // String, StringName, NodePath, Transform2D, Basis, Transform3D, AABB, Callable, containers
        Data() : i(0) {}
    } m_data;
};

// Ordered, shared list of Variants: copies of an Array see the same items (duplicate() copies).
class Array {
public:
    Array();
    Array(const Array &o);
    Array &operator=(const Array &o);
    ~Array();
    static Array make() { return Array(); }
    template <typename... A>
    static Array make(const A &...args) { Array a; (a.push_back(Variant(args)), ...); return a; }

    int64_t size() const;
    bool is_empty() const { return size() == 0; }
    void push_back(const Variant &v);
    void append(const Variant &v) { push_back(v); }
    void insert(int64_t pos, const Variant &v);
    void remove_at(int64_t pos);
    void erase(const Variant &v);
    int64_t find(const Variant &v, int64_t from = 0) const;
    bool has(const Variant &v) const { return find(v) >= 0; }
    void clear();
    void resize(int64_t n);
    Variant get(int64_t i) const;
    void set(int64_t i, const Variant &v);
    const Variant &operator[](int64_t i) const;
    Variant &operator[](int64_t i);
    Variant front() const { return get(0); }
    Variant back() const { return get(size() - 1); }
    Array duplicate(bool deep = false) const;
    // First index whose element is not less than `value` under `less` (before = true), or the first
    // index whose element is greater (before = false).
    int64_t bsearch_custom(const Variant &value, const Callable &less, bool before = true) const;
    bool operator==(const Array &o) const;
    const void *id() const { return m_impl; }

private:
    struct Impl;
    Impl *m_impl;
};

template <typename T>
class TypedArray : public Array {
public:
    TypedArray() = default;
    TypedArray(const Array &a) : Array(a) {}
};

// Shared map that keeps insertion order; keys compare as Variants (exact, type included).
class Dictionary {
public:
    Dictionary();
    Dictionary(const Dictionary &o);
    Dictionary &operator=(const Dictionary &o);
    ~Dictionary();

    int64_t size() const;
    bool is_empty() const { return size() == 0; }
    bool has(const Variant &key) const;
    Variant get(const Variant &key, const Variant &def = Variant()) const;
    void set(const Variant &key, const Variant &value);
    Variant &operator[](const Variant &key);
    const Variant &operator[](const Variant &key) const;
    bool erase(const Variant &key);
    void clear();
    Array keys() const;
    Array values() const;
    Dictionary duplicate(bool deep = false) const;
    bool operator==(const Dictionary &o) const;
    const void *id() const { return m_impl; }

private:
    friend struct host::Access;
    friend class Variant;
    friend class String;
    Variant key_at(int64_t i) const;
    Variant value_at(int64_t i) const;
    struct Impl;
    Impl *m_impl;
};

template <typename... A>
Variant Callable::call(const A &...args) const {
    Variant vals[sizeof...(A) + 1] = {Variant(args)...};
    const Variant *ptrs[sizeof...(A) + 1];
    for (size_t i = 0; i < sizeof...(A); ++i) ptrs[i] = &vals[i];
    Variant ret;
    int err = 0;
    callp(ptrs, (int)sizeof...(A), ret, err);
    return ret;
}

template <typename... A>
void Callable::call_deferred(const A &...args) const {
    Variant vals[sizeof...(A) + 1] = {Variant(args)...};
    const Variant *ptrs[sizeof...(A) + 1];
    for (size_t i = 0; i < sizeof...(A); ++i) ptrs[i] = &vals[i];
    call_deferredp(ptrs, (int)sizeof...(A));
}

template <typename... A>
String vformat(const String &fmt, const A &...args) {
    Variant vals[sizeof...(A) + 1] = {Variant(args)...};
    return vformat_impl(fmt, vals, (int)sizeof...(A));
}

} // namespace godot

namespace std {
template <> struct hash<godot::Variant> { size_t operator()(const godot::Variant &v) const { return v.hash(); } };
} // namespace std
