/*
 * Stores a value of one of many engine types in a Variant, and implements the Array, Dictionary
 * and Callable it can hold. A type tag tells how the storage is read: small types sit in it
 * directly, larger ones in a heap box the Variant owns, objects as a pointer with an instance id.
 * The constructors, clear_owned and copy_from must agree on which types are boxed. Copies of an
 * Array or Dictionary share one counted Impl, so a change through one holder shows in the others.
 * Objects are looked up by id through the host interface once that is ready.
 */
#include "platform/godot/gd_variant.h"
#include "platform/godot/gd_host_helpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/godot/gd_binding.h"
#include "platform/godot/gd_object.h"

namespace godot {

// ---------------------------------------------------------------- Variant

#define HEAP(T) (*static_cast<T *>(m_data.heap))

// Gives null for a null object and for one that is not RefCounted, so callers count references
// only where there is a count.
static RefCounted *as_refcounted(Object *o) { return o ? Object::cast_to<RefCounted>(o) : nullptr; }

// A null pointer gives an empty String here and not Nil, because String's own constructor accepts
// null. Like the other boxing constructors, this one makes a private box that clear_owned deletes
// by type.
Variant::Variant(const char *v) : m_type(STRING) { m_data.heap = new String(v); }
Variant::Variant(const String &v) : m_type(STRING) { m_data.heap = new String(v); }
Variant::Variant(const StringName &v) : m_type(STRING_NAME) { m_data.heap = new StringName(v); }
Variant::Variant(const NodePath &v) : m_type(NODE_PATH) { m_data.heap = new NodePath(v); }
// Vector2 and Vector3 are members of the storage itself, so they need no case in clear_owned and
// are copied by the default branch of copy_from.
Variant::Variant(const Vector2 &v) : m_type(VECTOR2) { m_data.v2 = v; }
Variant::Variant(const Vector3 &v) : m_type(VECTOR3) { m_data.v3 = v; }
Variant::Variant(const Transform2D &v) : m_type(TRANSFORM2D) { m_data.heap = new Transform2D(v); }
Variant::Variant(const Basis &v) : m_type(BASIS) { m_data.heap = new Basis(v); }
Variant::Variant(const Transform3D &v) : m_type(TRANSFORM3D) { m_data.heap = new Transform3D(v); }
Variant::Variant(const Object *v) {
    if (!v) return; // a null object is Nil
    m_type = OBJECT;
    Object *o = const_cast<Object *>(v);
    m_data.obj.ptr = o;
    // The id is kept beside the pointer because the pointer alone cannot tell whether the object
    // has been freed since.
    m_data.obj.id = o->get_instance_id().get_id();
    // A RefCounted object is kept alive by this Variant; clear_owned gives the reference back.
    // Other objects are merely pointed at and may be freed while the Variant still holds them.
    if (RefCounted *rc = as_refcounted(o)) rc->reference();
}
Variant::Variant(const Callable &v) : m_type(CALLABLE) { m_data.heap = new Callable(v); }
// The box holds another handle to the same contents, so changes made through this Variant are
// visible through v, and the other way round.
Variant::Variant(const Dictionary &v) : m_type(DICTIONARY) { m_data.heap = new Dictionary(v); }
Variant::Variant(const Array &v) : m_type(ARRAY) { m_data.heap = new Array(v); }
Variant::Variant(const PackedByteArray &v) : m_type(PACKED_BYTE_ARRAY) { m_data.heap = new PackedByteArray(v); }
Variant::Variant(const PackedInt32Array &v) : m_type(PACKED_INT32_ARRAY) { m_data.heap = new PackedInt32Array(v); }
Variant::Variant(const PackedInt64Array &v) : m_type(PACKED_INT64_ARRAY) { m_data.heap = new PackedInt64Array(v); }
Variant::Variant(const PackedFloat32Array &v) : m_type(PACKED_FLOAT32_ARRAY) { m_data.heap = new PackedFloat32Array(v); }
Variant::Variant(const PackedFloat64Array &v) : m_type(PACKED_FLOAT64_ARRAY) { m_data.heap = new PackedFloat64Array(v); }
Variant::Variant(const PackedStringArray &v) : m_type(PACKED_STRING_ARRAY) { m_data.heap = new PackedStringArray(v); }
Variant::Variant(const PackedVector2Array &v) : m_type(PACKED_VECTOR2_ARRAY) { m_data.heap = new PackedVector2Array(v); }
Variant::Variant(const PackedVector3Array &v) : m_type(PACKED_VECTOR3_ARRAY) { m_data.heap = new PackedVector3Array(v); }
Variant::Variant(const PackedColorArray &v) : m_type(PACKED_COLOR_ARRAY) { m_data.heap = new PackedColorArray(v); }
Variant::Variant(const godot::AABB &v) : m_type(AABB) { m_data.heap = new godot::AABB(v); }
// Defines the constructor and the conversion for a type stored as raw bytes. The assertion keeps
// it within 16 bytes; a larger type must be boxed instead and needs its own case in clear_owned
// and copy_from. Converting from a Variant of another type copies nothing and returns r as its
// declaration left it, with no conversion between, say, Vector2 and Vector2i.
#define INLINE_VALUE(T, E)                                                                   \
    static_assert(sizeof(T) <= 16, "kept in the Variant itself");                              \
    Variant::Variant(const T &v) : m_type(E) { std::memcpy(m_data.raw, &v, sizeof(T)); }       \
    Variant::operator T() const {                                                            \
        T r;                                                                                 \
        if (m_type == E) std::memcpy(&r, m_data.raw, sizeof(T));                             \
        return r;                                                                            \
    }
INLINE_VALUE(Vector2i, VECTOR2I)
INLINE_VALUE(Vector3i, VECTOR3I)
INLINE_VALUE(Vector4, VECTOR4)
INLINE_VALUE(Vector4i, VECTOR4I)
INLINE_VALUE(Rect2, RECT2)
INLINE_VALUE(Rect2i, RECT2I)
INLINE_VALUE(Color, COLOR)
INLINE_VALUE(Plane, PLANE)
INLINE_VALUE(Quaternion, QUATERNION)
#undef INLINE_VALUE
Variant::operator godot::AABB() const { return m_type == AABB ? HEAP(godot::AABB) : godot::AABB(); }

// Gives up what the Variant owns and leaves it Nil, so a second call does nothing. A boxed type
// without a case here would leak. For Array and Dictionary, deleting the box drops one holder, and
// the contents go with the last one.
void Variant::clear_owned() {
    switch (m_type) {
    case STRING: delete &HEAP(String); break;
    case STRING_NAME: delete &HEAP(StringName); break;
    case NODE_PATH: delete &HEAP(NodePath); break;
    case TRANSFORM2D: delete &HEAP(Transform2D); break;
    case BASIS: delete &HEAP(Basis); break;
    case TRANSFORM3D: delete &HEAP(Transform3D); break;
    case CALLABLE: delete &HEAP(Callable); break;
    case DICTIONARY: delete &HEAP(Dictionary); break;
    case ARRAY: delete &HEAP(Array); break;
    case PACKED_BYTE_ARRAY: delete &HEAP(PackedByteArray); break;
    case PACKED_INT32_ARRAY: delete &HEAP(PackedInt32Array); break;
    case PACKED_INT64_ARRAY: delete &HEAP(PackedInt64Array); break;
    case PACKED_FLOAT32_ARRAY: delete &HEAP(PackedFloat32Array); break;
    case PACKED_FLOAT64_ARRAY: delete &HEAP(PackedFloat64Array); break;
    case PACKED_STRING_ARRAY: delete &HEAP(PackedStringArray); break;
    case PACKED_VECTOR2_ARRAY: delete &HEAP(PackedVector2Array); break;
    case PACKED_VECTOR3_ARRAY: delete &HEAP(PackedVector3Array); break;
    case PACKED_COLOR_ARRAY: delete &HEAP(PackedColorArray); break;
    case AABB: delete &HEAP(godot::AABB); break;
    case OBJECT: {
        // Only a live object is released; a freed one left a dangling pointer we must not touch.
        Object *o = nullptr;
        // While the interface is not ready, an object with an id is left alone: o stays null and
        // no reference is given back.
        if (m_data.obj.id && internal::interface_ready()) o = (Object *)internal::gdx.object_get_instance_from_id(m_data.obj.id);
        else if (!m_data.obj.id) o = m_data.obj.ptr;
        if (RefCounted *rc = as_refcounted(o)) {
            // unreference returns true when it gave up the last reference, which makes this
            // Variant responsible for deleting the object.
            if (rc->unreference()) memdelete(rc);
        }
        break;
    }
    default: break;
    }
    // The tag must change together with the storage, or the next clear_owned would delete the same
    // box twice.
    m_type = NIL;
    m_data.i = 0;
}

// Overwrites the tag and storage without freeing anything, so this Variant must own nothing when
// it is called and must not be o itself. Each boxed type gets a new box, because two Variants with
// the same box would both delete it.
void Variant::copy_from(const Variant &o) {
    m_type = o.m_type;
    switch (o.m_type) {
    case STRING: m_data.heap = new String(*static_cast<String *>(o.m_data.heap)); break;
    case STRING_NAME: m_data.heap = new StringName(*static_cast<StringName *>(o.m_data.heap)); break;
    case NODE_PATH: m_data.heap = new NodePath(*static_cast<NodePath *>(o.m_data.heap)); break;
    case TRANSFORM2D: m_data.heap = new Transform2D(*static_cast<Transform2D *>(o.m_data.heap)); break;
    case BASIS: m_data.heap = new Basis(*static_cast<Basis *>(o.m_data.heap)); break;
    case TRANSFORM3D: m_data.heap = new Transform3D(*static_cast<Transform3D *>(o.m_data.heap)); break;
    case CALLABLE: m_data.heap = new Callable(*static_cast<Callable *>(o.m_data.heap)); break;
    case DICTIONARY: m_data.heap = new Dictionary(*static_cast<Dictionary *>(o.m_data.heap)); break;
    case ARRAY: m_data.heap = new Array(*static_cast<Array *>(o.m_data.heap)); break;
// Generates one boxed copy case. AABB uses it as well, since it is boxed like the packed arrays.
#define COPY_PACKED(E, T) case E: m_data.heap = new T(*static_cast<T *>(o.m_data.heap)); break;
    COPY_PACKED(PACKED_BYTE_ARRAY, PackedByteArray)
    COPY_PACKED(PACKED_INT32_ARRAY, PackedInt32Array)
    COPY_PACKED(PACKED_INT64_ARRAY, PackedInt64Array)
    COPY_PACKED(PACKED_FLOAT32_ARRAY, PackedFloat32Array)
    COPY_PACKED(PACKED_FLOAT64_ARRAY, PackedFloat64Array)
    COPY_PACKED(PACKED_STRING_ARRAY, PackedStringArray)
    COPY_PACKED(PACKED_VECTOR2_ARRAY, PackedVector2Array)
    COPY_PACKED(PACKED_VECTOR3_ARRAY, PackedVector3Array)
    COPY_PACKED(PACKED_COLOR_ARRAY, PackedColorArray)
    COPY_PACKED(AABB, godot::AABB)
#undef COPY_PACKED
    case OBJECT: {
        // Goes through the conversion, which looks the id up again. If the object has been freed,
        // the copy becomes Nil while the source keeps its stale pointer and id.
        Object *obj = (Object *)o;
        if (!obj) { m_type = NIL; m_data.i = 0; break; }
        m_data.obj = o.m_data.obj;
        // The copy takes its own reference, matching the one it will give back in clear_owned.
        if (RefCounted *rc = as_refcounted(obj)) rc->reference();
        break;
    }
    // Types stored in place, and Nil, are complete once the storage is copied.
    default: m_data = o.m_data; break;
    }
}

const char *Variant::get_type_name(Type t) {
    // Indexed by the Type value, so the order must follow the enum exactly; a type added in the
    // middle needs its name at the same position.
    static const char *names[] = {"Nil", "bool", "int", "float", "String", "Vector2", "Vector2i", "Rect2", "Rect2i",
                                  "Vector3", "Vector3i", "Transform2D", "Vector4", "Vector4i", "Plane", "Quaternion",
                                  "AABB", "Basis", "Transform3D", "Projection", "Color", "StringName", "NodePath",
                                  "RID", "Object", "Callable", "Signal", "Dictionary", "Array", "PackedByteArray",
                                  "PackedInt32Array", "PackedInt64Array", "PackedFloat32Array", "PackedFloat64Array",
                                  "PackedStringArray", "PackedVector2Array", "PackedVector3Array", "PackedColorArray"};
    return (t >= 0 && t < VARIANT_MAX) ? names[t] : "<invalid>";
}

bool Variant::can_convert(Type from, Type to) {
    if (from == to || to == NIL) return true;
    // bool counts as a number here, so bool, int and float convert freely among themselves, as do
    // String, StringName and NodePath among themselves.
    auto is_num = [](Type t) { return t == BOOL || t == INT || t == FLOAT; };
    auto is_text = [](Type t) { return t == STRING || t == STRING_NAME || t == NODE_PATH; };
    if (is_num(from) && is_num(to)) return true;
    if (is_text(from) && is_text(to)) return true;
    if (to == OBJECT && from == NIL) return true;
    if (from == NIL) return to != OBJECT ? true : true;
    // Relies on the packed array types standing at the end of the enum, from PACKED_BYTE_ARRAY on.
    // A type added behind them would be accepted as a target for Array too.
    if (from == ARRAY && to >= PACKED_BYTE_ARRAY) return true;
    return false;
}

Variant::operator bool() const {
    switch (m_type) {
    case BOOL: return m_data.b;
    case INT: return m_data.i != 0;
    case FLOAT: return m_data.f != 0.0;
    case STRING: return !HEAP(String).is_empty();
    // An object is true only while the lookup still finds it, so a freed one counts as false.
    case OBJECT: return (Object *)*this != nullptr;
    case NIL: return false;
    // Types without a case above are true whatever they contain, so an empty Array is true.
    default: return true;
    }
}
namespace {
// 2^63 is exact as a double, while INT64_MAX is not and would round up to this value. Comparing
// with the constant makes the limit explicit.
constexpr double kTwoTo63 = 9223372036854775808.0;
}

// Tells whether the value, cut to an integer, lies in lo to hi. hi is unsigned so that the full
// range of uint64_t can be asked for as well as the signed ranges.
bool Variant::integer_within(int64_t lo, uint64_t hi) const {
    switch (m_type) {
    // Tests the type and not the value: the range must have room for both 0 and 1.
    case BOOL: return lo <= 0 && hi >= 1;
    // A negative value skips the upper test, because as an unsigned number -1 would be the largest
    // of all and fail it.
    case INT: return m_data.i >= lo && (m_data.i < 0 || (uint64_t)m_data.i <= hi);
    case FLOAT: {
        // NaN and the infinities fail both comparisons. Above 2^53 the type's largest value is
        // not a double: it rounds up to 2^k, the first value that does not fit.
        const double t = std::trunc(m_data.f);
        // With hi 255, 255.9 is cut to 255 and fits, while 256.0 does not. With hi INT64_MAX,
        // (double)hi is 2^63, so only the strict comparison rejects 2^63 itself.
        const bool fits_high = hi <= (1ull << 53) ? t <= (double)hi : t < (double)hi;
        return t >= (double)lo && fits_high;
    }
    case ARRAY: {
        const Array &a = HEAP(Array);
        // An Array fits when its elements do, nested Arrays included; an empty one fits any range.
        for (int64_t i = 0; i < a.size(); ++i)
            if (!a[i].integer_within(lo, hi)) return false;
        return true;
    }
    // Other types are not numbers to be measured here, so they pass and the range says nothing
    // about them.
    default: return true;
    }
}

int64_t Variant::to_int64() const {
    switch (m_type) {
    case BOOL: return m_data.b ? 1 : 0;
    case INT: return m_data.i;
    case FLOAT:
        // NaN is the one value that differs from itself. It and the two limits below must be
        // caught first, as casting a double that does not fit an int64_t is undefined behaviour.
        if (!(m_data.f == m_data.f)) return 0;
        if (m_data.f >= kTwoTo63) return INT64_MAX;
        // -2^63 is exactly INT64_MIN and may be cast, hence the strict comparison here against >=
        // at the upper end. 1e19 gives INT64_MAX.
        if (m_data.f < -kTwoTo63) return INT64_MIN;
        return (int64_t)m_data.f;
    case STRING: return HEAP(String).to_int();
    default: return 0;
    }
}
double Variant::to_double() const {
    switch (m_type) {
    case BOOL: return m_data.b ? 1.0 : 0.0;
    // Integers beyond 2^53 in size may be rounded: 9007199254740993 becomes 9007199254740992.
    case INT: return (double)m_data.i;
    case FLOAT: return m_data.f;
    case STRING: return HEAP(String).to_float();
    default: return 0.0;
    }
}
Variant::operator String() const {
    switch (m_type) {
    case STRING: return HEAP(String);
    case STRING_NAME: return String(HEAP(StringName));
    case NODE_PATH: return String(HEAP(NodePath));
    // Nil converts to an empty text, whereas stringify prints "<null>". The distinction carries
    // over to StringName and NodePath, which convert through this operator.
    case NIL: return String();
    default: return stringify();
    }
}
Variant::operator StringName() const { return m_type == STRING_NAME ? HEAP(StringName) : StringName((String) * this); }
Variant::operator NodePath() const { return m_type == NODE_PATH ? HEAP(NodePath) : NodePath((String) * this); }
Variant::operator Vector2() const { return m_type == VECTOR2 ? m_data.v2 : Vector2(); }
Variant::operator Vector3() const { return m_type == VECTOR3 ? m_data.v3 : Vector3(); }
Variant::operator Transform2D() const { return m_type == TRANSFORM2D ? HEAP(Transform2D) : Transform2D(); }
// A Transform3D also serves as a Basis and gives its rotation and scale part; other types give a
// default Basis.
Variant::operator Basis() const { return m_type == BASIS ? HEAP(Basis) : (m_type == TRANSFORM3D ? HEAP(Transform3D).basis : Basis()); }
Variant::operator Transform3D() const { return m_type == TRANSFORM3D ? HEAP(Transform3D) : Transform3D(); }
// Returns the object as it is now: a freed one is no longer found by its id, so callers get null
// instead of a dangling pointer.
Variant::operator Object *() const {
    if (m_type != OBJECT) return nullptr;
    if (m_data.obj.id == 0) return m_data.obj.ptr;
    // Without the interface there is no lookup, so the stored pointer is returned unchecked.
    if (!internal::interface_ready()) return m_data.obj.ptr;
    return (Object *)internal::gdx.object_get_instance_from_id(m_data.obj.id);
}
Variant::operator Callable() const { return m_type == CALLABLE ? HEAP(Callable) : Callable(); }
Variant::operator Dictionary() const { return m_type == DICTIONARY ? HEAP(Dictionary) : Dictionary(); }
Variant::operator Array() const {
    // An Array comes back as another handle to the same contents. The packed arrays below are
    // copied element by element into a new Array, so changing that result does not touch the
    // packed one; remaining types give an empty Array.
    if (m_type == ARRAY) return HEAP(Array);
    Array a;
    switch (m_type) {
#define TO_ARRAY(E, T) case E: for (const auto &x : HEAP(T)) a.push_back(Variant(x)); break;
    TO_ARRAY(PACKED_BYTE_ARRAY, PackedByteArray)
    TO_ARRAY(PACKED_INT32_ARRAY, PackedInt32Array)
    TO_ARRAY(PACKED_INT64_ARRAY, PackedInt64Array)
    TO_ARRAY(PACKED_FLOAT32_ARRAY, PackedFloat32Array)
    TO_ARRAY(PACKED_FLOAT64_ARRAY, PackedFloat64Array)
    TO_ARRAY(PACKED_STRING_ARRAY, PackedStringArray)
    TO_ARRAY(PACKED_VECTOR2_ARRAY, PackedVector2Array)
    TO_ARRAY(PACKED_VECTOR3_ARRAY, PackedVector3Array)
    TO_ARRAY(PACKED_COLOR_ARRAY, PackedColorArray)
#undef TO_ARRAY
    default: break;
    }
    return a;
}
// Defines the conversion to a packed array. An Array is converted element by element with the
// Variant conversion for ELEM, keeping length and order, so an element of the wrong type still
// takes a place in the result. Types other than T and Array give an empty one.
#define FROM_PACKED(E, T, ELEM)                                                              \
    Variant::operator T() const {                                                            \
        if (m_type == E) return HEAP(T);                                                     \
        T r;                                                                                 \
        if (m_type == ARRAY) { const Array &a = HEAP(Array); for (int64_t i = 0; i < a.size(); ++i) r.push_back((ELEM)a[i]); } \
        return r;                                                                            \
    }
FROM_PACKED(PACKED_BYTE_ARRAY, PackedByteArray, uint8_t)
FROM_PACKED(PACKED_INT32_ARRAY, PackedInt32Array, int32_t)
FROM_PACKED(PACKED_INT64_ARRAY, PackedInt64Array, int64_t)
FROM_PACKED(PACKED_FLOAT32_ARRAY, PackedFloat32Array, float)
FROM_PACKED(PACKED_FLOAT64_ARRAY, PackedFloat64Array, double)
FROM_PACKED(PACKED_STRING_ARRAY, PackedStringArray, String)
FROM_PACKED(PACKED_VECTOR2_ARRAY, PackedVector2Array, Vector2)
FROM_PACKED(PACKED_VECTOR3_ARRAY, PackedVector3Array, Vector3)
FROM_PACKED(PACKED_COLOR_ARRAY, PackedColorArray, Color)
#undef FROM_PACKED

ObjectID Variant::get_object_id() const { return m_type == OBJECT ? ObjectID(m_data.obj.id) : ObjectID(); }

static String vec3_text(const Vector3 &v) {
    return "(" + String::num(v.x) + ", " + String::num(v.y) + ", " + String::num(v.z) + ")";
}

// Gives the text used for printing, for formatting and, for several types, for hash and ==. A
// change of format here therefore also affects which values compare equal.
String Variant::stringify() const {
    switch (m_type) {
    case NIL: return "<null>";
    case BOOL: return m_data.b ? "true" : "false";
    case INT: return String::num_int64(m_data.i);
    case FLOAT: return String::num(m_data.f);
    case STRING: return HEAP(String);
    case STRING_NAME: return String(HEAP(StringName));
    case NODE_PATH: return String(HEAP(NodePath));
    case VECTOR2: return "(" + String::num(m_data.v2.x) + ", " + String::num(m_data.v2.y) + ")";
    case VECTOR3: return vec3_text(m_data.v3);
    // The typed local reads the value back out of the raw storage through the INLINE_VALUE
    // conversion; the cases for the other in-place types below do the same.
    case VECTOR2I: { Vector2i v = *this; return "(" + String::num_int64(v.x) + ", " + String::num_int64(v.y) + ")"; }
    case VECTOR3I: { Vector3i v = *this; return "(" + String::num_int64(v.x) + ", " + String::num_int64(v.y) + ", " + String::num_int64(v.z) + ")"; }
    case VECTOR4I: { Vector4i v = *this; return "(" + String::num_int64(v.x) + ", " + String::num_int64(v.y) + ", " + String::num_int64(v.z) + ", " + String::num_int64(v.w) + ")"; }
    case VECTOR4: { Vector4 v = *this; return "(" + String::num(v.x) + ", " + String::num(v.y) + ", " + String::num(v.z) + ", " + String::num(v.w) + ")"; }
    case QUATERNION: { Quaternion v = *this; return "(" + String::num(v.x) + ", " + String::num(v.y) + ", " + String::num(v.z) + ", " + String::num(v.w) + ")"; }
    case COLOR: { Color v = *this; return "(" + String::num(v.r) + ", " + String::num(v.g) + ", " + String::num(v.b) + ", " + String::num(v.a) + ")"; }
    case RECT2: { Rect2 v = *this; return "[P: " + Variant(v.position).stringify() + ", S: " + Variant(v.size).stringify() + "]"; }
    case RECT2I: { Rect2i v = *this; return "[P: " + Variant(v.position).stringify() + ", S: " + Variant(v.size).stringify() + "]"; }
    case PLANE: { Plane v = *this; return "[N: " + vec3_text(v.normal) + ", D: " + String::num(v.d) + "]"; }
    case AABB: { godot::AABB v = *this; return "[P: " + vec3_text(v.position) + ", S: " + vec3_text(v.size) + "]"; }
    // Prints the columns, which are the axes, as X, Y and Z. TRANSFORM3D follows the same order
    // and adds the origin as O.
    case BASIS: { const Basis &b = HEAP(Basis); return "[X: " + vec3_text(b.get_column(0)) + ", Y: " + vec3_text(b.get_column(1)) + ", Z: " + vec3_text(b.get_column(2)) + "]"; }
    case TRANSFORM3D: { const Transform3D &t = HEAP(Transform3D); return "[X: " + vec3_text(t.basis.get_column(0)) + ", Y: " + vec3_text(t.basis.get_column(1)) + ", Z: " + vec3_text(t.basis.get_column(2)) + ", O: " + vec3_text(t.origin) + "]"; }
    case TRANSFORM2D: {
        const Transform2D &t = HEAP(Transform2D);
        return "[X: " + Variant(t.columns[0]).stringify() + ", Y: " + Variant(t.columns[1]).stringify() + ", O: " + Variant(t.columns[2]).stringify() + "]";
    }
    // The object is looked up first, so a Variant that outlived its object prints a marker instead
    // of calling into freed memory.
    case OBJECT: { Object *o = (Object *)*this; return o ? o->to_string() : String("<Freed Object>"); }
    case CALLABLE: return HEAP(Callable).get_as_text();
    case DICTIONARY: {
        const Dictionary &d = HEAP(Dictionary);
        if (d.is_empty()) return "{  }";
        String s = "{ ";
        for (int64_t i = 0; i < d.size(); ++i) {
            if (i) s += ", ";
            Variant k = host::key_at(d, i), v = host::value_at(d, i);
            // Strings inside a container are quoted, so that "1" can be told from 1; a String on
            // its own prints bare. An entry with key "a" and value 1 gives { "a": 1 }.
            s += k.get_type() == STRING ? "\"" + (String)k + "\"" : k.stringify();
            s += ": ";
            s += v.get_type() == STRING ? "\"" + (String)v + "\"" : v.stringify();
        }
        return s + " }";
    }
    // Serves Array and the packed arrays through the Array conversion, which builds a temporary
    // copy for the packed ones. A type that has no case above and is no array prints as [].
    default: {
        Array a = *this;
        String s = "[";
        for (int64_t i = 0; i < a.size(); ++i) {
            if (i) s += ", ";
            s += a[i].get_type() == STRING ? "\"" + (String)a[i] + "\"" : a[i].stringify();
        }
        return s + "]";
    }
    }
}

// Mixes the type and then the value, 32 bits at a time. Since the type takes part, 1 and 1.0 hash
// apart, in line with the strict key comparison of Dictionary.
uint32_t Variant::hash() const {
    auto mix = [](uint32_t h, uint32_t v) { return (h ^ v) * 16777619u; };
    // A String and a StringName of the same text hash alike: they are one Dictionary key.
    uint32_t h = 2166136261u ^ (uint32_t)(m_type == STRING_NAME ? STRING : m_type);
    switch (m_type) {
    case BOOL: return mix(h, m_data.b);
    // Both halves are mixed in, so numbers that differ only above bit 31 get different inputs.
    case INT: return mix(mix(h, (uint32_t)m_data.i), (uint32_t)(m_data.i >> 32));
    case FLOAT: { uint64_t b; std::memcpy(&b, &m_data.f, 8); return mix(mix(h, (uint32_t)b), (uint32_t)(b >> 32)); }
    // Hashing through String gives StringName the same result as String. A NodePath keeps its own
    // type in h and is a separate key.
    case STRING: case STRING_NAME: case NODE_PATH: return mix(h, ((String) * this).hash());
    case VECTOR3: { uint32_t b[3]; std::memcpy(b, &m_data.v3, 12); return mix(mix(mix(h, b[0]), b[1]), b[2]); }
    case VECTOR2: { uint32_t b[2]; std::memcpy(b, &m_data.v2, 8); return mix(mix(h, b[0]), b[1]); }
    // Uses the low half of the id alone; objects that agree there merely collide, and == still
    // tells them apart.
    case OBJECT: return mix(h, (uint32_t)m_data.obj.id);
    // Hashes the printed text, so the cost grows with the size of a container.
    default: return mix(h, stringify().hash());
    }
}

// The loose comparison: an int equals a float of the same value and a String equals a StringName
// of the same text. Other pairs of different types are unequal, so 1 == 1.0 holds but true == 1
// does not. Dictionary adds a type check on top for its keys.
bool Variant::operator==(const Variant &o) const {
    if (m_type != o.m_type) {
        bool an = m_type == INT || m_type == FLOAT, bn = o.m_type == INT || o.m_type == FLOAT;
        if (an && bn) return (double)*this == (double)o;
        bool as = m_type == STRING || m_type == STRING_NAME, bs = o.m_type == STRING || o.m_type == STRING_NAME;
        if (as && bs) return (String) * this == (String)o;
        return false;
    }
    switch (m_type) {
    case NIL: return true;
    case BOOL: return m_data.b == o.m_data.b;
    case INT: return m_data.i == o.m_data.i;
    case FLOAT: return m_data.f == o.m_data.f;
    case STRING: return HEAP(String) == *static_cast<String *>(o.m_data.heap);
    case STRING_NAME: return HEAP(StringName) == *static_cast<StringName *>(o.m_data.heap);
    case NODE_PATH: return HEAP(NodePath) == *static_cast<NodePath *>(o.m_data.heap);
    case VECTOR2: return m_data.v2 == o.m_data.v2;
    case VECTOR3: return m_data.v3 == o.m_data.v3;
    case TRANSFORM2D: return HEAP(Transform2D) == *static_cast<Transform2D *>(o.m_data.heap);
    case BASIS: return HEAP(Basis) == *static_cast<Basis *>(o.m_data.heap);
    case TRANSFORM3D: return HEAP(Transform3D) == *static_cast<Transform3D *>(o.m_data.heap);
    // Compares identity without looking the object up, so two Variants of the same freed object
    // still compare equal.
    case OBJECT: return m_data.obj.id == o.m_data.obj.id && m_data.obj.ptr == o.m_data.obj.ptr;
    case CALLABLE: return HEAP(Callable) == *static_cast<Callable *>(o.m_data.heap);
    case DICTIONARY: return HEAP(Dictionary) == *static_cast<Dictionary *>(o.m_data.heap);
    case ARRAY: return HEAP(Array) == *static_cast<Array *>(o.m_data.heap);
    // Types without a case, such as Color, Rect2 and the packed arrays, are equal when their texts
    // are. Numbers print with enough digits to read back exactly, so different finite values give
    // different texts.
    default: return stringify() == o.stringify();
    }
}

// ---------------------------------------------------------------- Array

// Array and Dictionary share their contents between copies; the Impl's refs counts the holders.
template <class TImpl>
static void release_shared(TImpl *p) {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder. The
    // atomic step lets just one of several threads see it.
    if (p->refs.fetch_sub(1) == 1) delete p;
}
template <class TImpl>
static void assign_shared(TImpl *&mine, TImpl *other) {
    // Covers self-assignment and two handles that already share their contents; there is nothing
    // to count then.
    if (other != mine) {
        // The new contents are counted before the old ones are released. In a = a[0], with an
        // Array stored in a, releasing first could destroy the very contents being assigned. other
        // is a plain pointer copy, so it stays usable even if the handle it came from goes away.
        other->refs.fetch_add(1);
        release_shared(mine);
        mine = other;
    }
}

struct Array::Impl {
    // Starts at 1 for the handle that creates it, so the default constructor does not count itself
    // again.
    std::atomic<int> refs{1};
    std::vector<Variant> items;
};

Array::Array() : m_impl(new Impl) {}
Array::Array(const Array &o) : m_impl(o.m_impl) { m_impl->refs.fetch_add(1); }
Array &Array::operator=(const Array &o) {
    assign_shared(m_impl, o.m_impl);
    return *this;
}
Array::~Array() { release_shared(m_impl); }
int64_t Array::size() const { return (int64_t)m_impl->items.size(); }
void Array::push_back(const Variant &v) { m_impl->items.push_back(v); }
void Array::insert(int64_t pos, const Variant &v) {
    // A negative position counts from the end as it was before the insertion: in a, b, c,
    // inserting x at -1 gives a, b, x, c. A position equal to the size appends, and anything
    // further out is ignored.
    if (pos < 0) pos += size();
    if (pos < 0 || pos > size()) return;
    m_impl->items.insert(m_impl->items.begin() + pos, v);
}
void Array::remove_at(int64_t pos) {
    // Negative positions are ignored here and not counted from the end, as erase relies on it:
    // find returns -1 for a missing value, and nothing is removed.
    if (pos < 0 || pos >= size()) return;
    m_impl->items.erase(m_impl->items.begin() + pos);
}
void Array::erase(const Variant &v) { remove_at(find(v)); }
// Uses the loose ==, so searching for 1.0 finds an int 1. A negative from starts at the beginning.
int64_t Array::find(const Variant &v, int64_t from) const {
    for (int64_t i = from < 0 ? 0 : from; i < size(); ++i) if (m_impl->items[(size_t)i] == v) return i;
    return -1;
}
void Array::clear() { m_impl->items.clear(); }
// New places are filled with Nil, and a negative size empties the Array.
void Array::resize(int64_t n) { m_impl->items.resize(n < 0 ? 0 : (size_t)n); }
Variant Array::get(int64_t i) const { return (i >= 0 && i < size()) ? m_impl->items[(size_t)i] : Variant(); }
void Array::set(int64_t i, const Variant &v) { if (i >= 0 && i < size()) m_impl->items[(size_t)i] = v; }
const Variant &Array::operator[](int64_t i) const {
    // One shared Nil stands in for a missing element, so the returned reference is valid even when
    // the index is not.
    static const Variant nil;
    return (i >= 0 && i < size()) ? m_impl->items[(size_t)i] : nil;
}
Variant &Array::operator[](int64_t i) {
    if (i < 0 || i >= size()) {
        // A write out of range lands in this spare Variant and has no effect on the Array. It is
        // per thread, so threads do not share it, and it is reset on each use so that an earlier
        // write cannot be read back.
        thread_local Variant scratch;
        scratch = Variant();
        return scratch;
    }
    // The reference points into the vector and does not survive an operation that grows or shifts
    // it.
    return m_impl->items[(size_t)i];
}
// Without deep, nested Arrays and Dictionaries stay shared with the original, because copying
// their Variant copies a handle. With deep they are duplicated at each level; objects remain the
// same objects either way.
Array Array::duplicate(bool deep) const {
    Array r;
    for (const Variant &v : m_impl->items) {
        if (deep && v.get_type() == Variant::ARRAY) r.push_back(Array(v).duplicate(true));
        else if (deep && v.get_type() == Variant::DICTIONARY) r.push_back(Dictionary(v).duplicate(true));
        else r.push_back(v);
    }
    return r;
}
// Finds the insertion point for value by halving; the Array must already be sorted by less. before
// picks the place in front of equal elements, otherwise the place behind them: in 1, 3, 3, 5, the
// value 3 gives 1 with before and 3 without.
int64_t Array::bsearch_custom(const Variant &value, const Callable &less, bool before) const {
    int64_t lo = 0, hi = size();
    while (lo < hi) {
        int64_t mid = (lo + hi) / 2;
        bool go_right = before ? (bool)less.call(m_impl->items[(size_t)mid], value)
                               : !(bool)less.call(value, m_impl->items[(size_t)mid]);
        // Elements below lo are known to belong left of the value and those from hi on are not, so
        // the range shrinks until both meet at the answer.
        if (go_right) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}
bool Array::operator==(const Array &o) const {
    // Shared contents are equal without a walk. Otherwise elements are compared with the loose ==,
    // so 1 matches 1.0.
    if (m_impl == o.m_impl) return true;
    if (size() != o.size()) return false;
    for (int64_t i = 0; i < size(); ++i) if (!(m_impl->items[(size_t)i] == o.m_impl->items[(size_t)i])) return false;
    return true;
}

// ---------------------------------------------------------------- Dictionary

struct Dictionary::Impl {
    // Keys match exactly, type included (1 and 1.0 are two keys), except that a String and a
    // StringName of the same text are one key, as names are looked up with either.
    struct StrictEq {
        static bool text(Variant::Type t) { return t == Variant::STRING || t == Variant::STRING_NAME; }
        bool operator()(const Variant &a, const Variant &b) const {
            // The type test comes on top of the loose ==, which alone would merge 1 and 1.0. Keys
            // equal here must also hash alike, which is why Variant::hash treats String and
            // StringName as one type.
            return (a.get_type() == b.get_type() || (text(a.get_type()) && text(b.get_type()))) && a == b;
        }
    };
    std::atomic<int> refs{1};
    // Holds keys and values in the order of insertion, while index maps a key to its position
    // here. Whatever adds, removes or moves entries must update both.
    std::vector<std::pair<Variant, Variant>> entries;
    std::unordered_map<Variant, size_t, std::hash<Variant>, StrictEq> index;
    int64_t find(const Variant &key) const {
        auto it = index.find(key);
        return it == index.end() ? -1 : (int64_t)it->second;
    }
    // Rebuilds the positions from scratch, in time proportional to the number of entries.
    void reindex() {
        index.clear();
        for (size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);
    }
};

Dictionary::Dictionary() : m_impl(new Impl) {}
Dictionary::Dictionary(const Dictionary &o) : m_impl(o.m_impl) { m_impl->refs.fetch_add(1); }
Dictionary &Dictionary::operator=(const Dictionary &o) {
    assign_shared(m_impl, o.m_impl);
    return *this;
}
Dictionary::~Dictionary() { release_shared(m_impl); }
int64_t Dictionary::size() const { return (int64_t)m_impl->entries.size(); }
bool Dictionary::has(const Variant &key) const { return m_impl->find(key) >= 0; }
Variant Dictionary::get(const Variant &key, const Variant &def) const {
    int64_t i = m_impl->find(key);
    return i >= 0 ? m_impl->entries[(size_t)i].second : def;
}
// Assigning to an existing key keeps its place in the order; a new key goes to the end.
void Dictionary::set(const Variant &key, const Variant &value) { (*this)[key] = value; }
// Looking up a missing key adds it with a Nil value, so use has or get to ask without changing
// anything. The reference lasts until entries are next added or removed.
Variant &Dictionary::operator[](const Variant &key) {
    int64_t i = m_impl->find(key);
    if (i >= 0) return m_impl->entries[(size_t)i].second;
    m_impl->entries.emplace_back(key, Variant());
    // Runs after the entry is appended, so its position is the new size minus 1.
    m_impl->index.emplace(key, m_impl->entries.size() - 1);
    return m_impl->entries.back().second;
}
const Variant &Dictionary::operator[](const Variant &key) const {
    // The const lookup cannot insert, so a missing key yields a shared Nil, the same answer as for
    // a stored Nil.
    static const Variant nil;
    int64_t i = m_impl->find(key);
    return i >= 0 ? m_impl->entries[(size_t)i].second : nil;
}
bool Dictionary::erase(const Variant &key) {
    int64_t i = m_impl->find(key);
    if (i < 0) return false;
    m_impl->entries.erase(m_impl->entries.begin() + i);
    // The entries behind the removed one move down by one: with a, b, c, erasing b takes c from
    // position 2 to 1, and its old index would point past the end.
    m_impl->reindex();
    return true;
}
void Dictionary::clear() { m_impl->entries.clear(); m_impl->index.clear(); }
Array Dictionary::keys() const { Array a; for (auto &e : m_impl->entries) a.push_back(e.first); return a; }
Array Dictionary::values() const { Array a; for (auto &e : m_impl->entries) a.push_back(e.second); return a; }
// Positions follow insertion order, so counting i from 0 to size() visits the entries in that
// order; out of range gives Nil.
Variant Dictionary::key_at(int64_t i) const { return (i >= 0 && i < size()) ? m_impl->entries[(size_t)i].first : Variant(); }
Variant Dictionary::value_at(int64_t i) const { return (i >= 0 && i < size()) ? m_impl->entries[(size_t)i].second : Variant(); }
// deep applies to the values; keys are copied as they are, and the new Dictionary keeps the order
// of the old one.
Dictionary Dictionary::duplicate(bool deep) const {
    Dictionary r;
    for (auto &e : m_impl->entries) {
        const Variant &v = e.second;
        if (deep && v.get_type() == Variant::ARRAY) r[e.first] = Array(v).duplicate(true);
        else if (deep && v.get_type() == Variant::DICTIONARY) r[e.first] = Dictionary(v).duplicate(true);
        else r[e.first] = v;
    }
    return r;
}
bool Dictionary::operator==(const Dictionary &o) const {
    if (m_impl == o.m_impl) return true;
    if (size() != o.size()) return false;
    for (auto &e : m_impl->entries) {
        // Order does not matter: with equal sizes, finding each key of one side in the other is
        // enough. Keys must match strictly, values by the loose ==.
        if (!o.has(e.first) || !(o[e.first] == e.second)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- Callable

Callable::Callable(Object *object, const StringName &method) : m_object(object ? object->get_instance_id() : ObjectID()), m_method(method) {}
// Each Callable that holds custom adds one to its refcount, and the one that takes the count from
// 1 to 0 deletes it.
Callable::Callable(CallableCustom *custom) : m_custom(custom) { if (m_custom) m_custom->refcount.fetch_add(1); }
Callable::Callable(const Callable &o) : m_object(o.m_object), m_method(o.m_method), m_custom(o.m_custom) {
    if (m_custom) m_custom->refcount.fetch_add(1);
}
Callable &Callable::operator=(const Callable &o) {
    if (this == &o) return *this;
    // Counted before the old one is released: if both sides hold the same custom, releasing first
    // could delete it while it is still needed.
    if (o.m_custom) o.m_custom->refcount.fetch_add(1);
    if (m_custom && m_custom->refcount.fetch_sub(1) == 1) delete m_custom;
    m_object = o.m_object;
    m_method = o.m_method;
    m_custom = o.m_custom;
    return *this;
}
Callable::~Callable() { if (m_custom && m_custom->refcount.fetch_sub(1) == 1) delete m_custom; }
// Gives null for a custom callable, for a target that has been freed and before the interface is
// ready, so callers need a single test.
Object *Callable::get_object() const {
    if (m_custom || m_object.is_null() || !internal::interface_ready()) return nullptr;
    return (Object *)internal::gdx.object_get_instance_from_id(m_object.get_id());
}
// A custom callable judges for itself; otherwise the object must still exist and have the method.
bool Callable::is_valid() const {
    if (m_custom) return m_custom->is_valid();
    Object *o = get_object();
    return o && !m_method.is_empty() && o->has_method(m_method);
}
// Calls either the custom object or a method by name through the host. Success is reported as 0 in
// r_error, and r_return is left as it was if the target is gone.
void Callable::callp(const Variant **args, int argc, Variant &r_return, int &r_error) const {
    r_error = 0;
    if (m_custom) {
        GDExtensionCallError err{GDX_CALL_OK, 0, 0};
        m_custom->call(args, argc, r_return, err);
        r_error = err.error;
        return;
    }
    Object *o = get_object();
    if (!o) {
        r_error = GDX_CALL_ERROR_INSTANCE_IS_NULL;
        // get_object also returns null when the interface is not ready, and then there is no
        // print_error to call.
        if (internal::interface_ready()) internal::gdx.print_error(("Attempt to call function '" + String(m_method) + "' on a null instance.").utf8().get_data(), "Callable::call", __FILE__, __LINE__, 0);
        return;
    }
    GDXCallError err{GDX_CALL_OK, 0, 0};
    // The temporary UTF-8 text lives until the end of this statement, which keeps the name pointer
    // valid during the call.
    internal::gdx.object_call(o, m_method.utf8().get_data(), (const GDXConstVariantPtr *)args, argc, &r_return, &err);
    r_error = err.error;
}
void Callable::call_deferredp(const Variant **args, int argc) const {
    // Without the host's deferred call the request is dropped silently and not run at once.
    if (!internal::interface_ready() || !internal::gdx.callable_call_deferred) return;
    // The host takes the callable as a Variant, so this copy, which also counts as a holder of a
    // custom callable, is wrapped for the length of the call.
    Variant self(*this);
    internal::gdx.callable_call_deferred(&self, (const GDXConstVariantPtr *)args, argc);
}
Variant Callable::callv(const Array &args) const {
    std::vector<const Variant *> ptrs;
    // The pointers lead straight to the elements of args and not to copies, so no argument is
    // duplicated.
    for (int64_t i = 0; i < args.size(); ++i) ptrs.push_back(&args[i]);
    Variant ret;
    int err = 0;
    callp(ptrs.data(), (int)ptrs.size(), ret, err);
    // The error code is not passed on: a call whose target is gone returns Nil, like a method that
    // returns nothing.
    return ret;
}
bool Callable::operator==(const Callable &o) const {
    // Custom callables are equal only if they are the same instance, and one never equals a plain
    // callable.
    if (m_custom || o.m_custom) return m_custom == o.m_custom;
    return m_object == o.m_object && m_method == o.m_method;
}
String Callable::get_as_text() const {
    if (m_custom) return m_custom->get_as_text();
    Object *o = get_object();
    // Reads as class::method, or null::method once the object is gone.
    return (o ? o->get_class() : String("null")) + "::" + String(m_method);
}

} // namespace godot
