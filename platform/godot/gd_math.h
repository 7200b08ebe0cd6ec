// Vector and transform values of the binding layer (single precision, like the default engine
// build). Plain values, never allocate.
#pragma once

#include <cmath>
#include <cstdint>

namespace godot {

using real_t = float;

struct Vector2 {
    real_t x = 0, y = 0;
    Vector2() = default;
    Vector2(real_t ax, real_t ay) : x(ax), y(ay) {}
    Vector2 operator+(const Vector2 &o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2 &o) const { return {x - o.x, y - o.y}; }
    Vector2 operator*(real_t s) const { return {x * s, y * s}; }
    bool operator==(const Vector2 &o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2 &o) const { return !(*this == o); }
    real_t length() const { return std::sqrt(x * x + y * y); }
    real_t dot(const Vector2 &o) const { return x * o.x + y * o.y; }
};

struct Vector3 {
    real_t x = 0, y = 0, z = 0;
    enum Axis { AXIS_X, AXIS_Y, AXIS_Z };
    Vector3() = default;
    Vector3(real_t ax, real_t ay, real_t az) : x(ax), y(ay), z(az) {}
    real_t &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const real_t &operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    Vector3 operator+(const Vector3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(real_t s) const { return {x * s, y * s, z * s}; }
    Vector3 operator*(const Vector3 &o) const { return {x * o.x, y * o.y, z * o.z}; }
    Vector3 operator/(real_t s) const { return {x / s, y / s, z / s}; }
    Vector3 &operator+=(const Vector3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    bool operator==(const Vector3 &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3 &o) const { return !(*this == o); }
    real_t dot(const Vector3 &o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 cross(const Vector3 &o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    real_t length_squared() const { return dot(*this); }
    real_t length() const { return std::sqrt(length_squared()); }
    Vector3 normalized() const {
        real_t l2 = length_squared();
        if (l2 == 0) return {};
        real_t l = std::sqrt(l2);
        return {x / l, y / l, z / l};
    }
    Vector3 abs() const { return {std::fabs(x), std::fabs(y), std::fabs(z)}; }
    bool is_equal_approx(const Vector3 &o, real_t eps = 1e-5f) const {
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps && std::fabs(z - o.z) <= eps;
    }
};
inline Vector3 operator*(real_t s, const Vector3 &v) { return v * s; }

// A 3x3 matrix stored as three rows; column i holds the local axis i.
struct Basis {
    Vector3 rows[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    Basis() = default;
    Basis(const Vector3 &r0, const Vector3 &r1, const Vector3 &r2) { rows[0] = r0; rows[1] = r1; rows[2] = r2; }
    // Rotation of phi radians about a unit axis.
    Basis(const Vector3 &axis, real_t phi) {
        Vector3 a = axis.normalized();
        real_t c = std::cos(phi), s = std::sin(phi), t = 1 - c;
        rows[0] = {t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y};
        rows[1] = {t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x};
        rows[2] = {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c};
    }
    static Basis from_scale(const Vector3 &s) { return Basis({s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z}); }
    Vector3 &operator[](int i) { return rows[i]; }
    const Vector3 &operator[](int i) const { return rows[i]; }
    Vector3 get_column(int i) const { return {rows[0][i], rows[1][i], rows[2][i]}; }
    void set_column(int i, const Vector3 &v) { rows[0][i] = v.x; rows[1][i] = v.y; rows[2][i] = v.z; }
    Vector3 xform(const Vector3 &v) const { return {rows[0].dot(v), rows[1].dot(v), rows[2].dot(v)}; }
    Basis operator*(const Basis &o) const {
        Basis r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.rows[i][j] = rows[i].dot(o.get_column(j));
        return r;
    }
    bool operator==(const Basis &o) const { return rows[0] == o.rows[0] && rows[1] == o.rows[1] && rows[2] == o.rows[2]; }
    bool operator!=(const Basis &o) const { return !(*this == o); }
    real_t determinant() const { return rows[0].dot(rows[1].cross(rows[2])); }
    Basis transposed() const { return Basis(get_column(0), get_column(1), get_column(2)); }
    Basis inverse() const {
        real_t d = determinant();
        if (d == 0) return Basis();
        Basis r(rows[1].cross(rows[2]) / d, rows[2].cross(rows[0]) / d, rows[0].cross(rows[1]) / d);
        return r.transposed();
    }
    Vector3 get_scale() const {
        real_t sign = determinant() < 0 ? -1.0f : 1.0f;
        return Vector3(get_column(0).length(), get_column(1).length(), get_column(2).length()) * sign;
    }
    Basis scaled(const Vector3 &s) const { return from_scale(s) * *this; }
    // Gram-Schmidt on the columns.
    Basis orthonormalized() const {
        Vector3 x = get_column(0), y = get_column(1), z = get_column(2);
        x = x.normalized();
        y = (y - x * x.dot(y)).normalized();
        z = (z - x * x.dot(z) - y * y.dot(z)).normalized();
        Basis r;
        r.set_column(0, x); r.set_column(1, y); r.set_column(2, z);
        return r;
    }
};

struct Transform3D {
    Basis basis;
    Vector3 origin;
    Transform3D() = default;
    Transform3D(const Basis &b, const Vector3 &o) : basis(b), origin(o) {}
    Vector3 xform(const Vector3 &v) const { return basis.xform(v) + origin; }
    Transform3D operator*(const Transform3D &o) const { return {basis * o.basis, xform(o.origin)}; }
    bool operator==(const Transform3D &o) const { return basis == o.basis && origin == o.origin; }
    bool operator!=(const Transform3D &o) const { return !(*this == o); }
    Transform3D affine_inverse() const { Basis inv = basis.inverse(); return {inv, inv.xform(-origin)}; }
    Transform3D orthonormalized() const { return {basis.orthonormalized(), origin}; }
};

// Columns: x axis, y axis, origin.
struct Transform2D {
    Vector2 columns[3] = {Vector2(1, 0), Vector2(0, 1), Vector2(0, 0)};
    Transform2D() = default;
    Transform2D(const Vector2 &x, const Vector2 &y, const Vector2 &o) { columns[0] = x; columns[1] = y; columns[2] = o; }
    Transform2D(real_t rotation, const Vector2 &o) {
        real_t c = std::cos(rotation), s = std::sin(rotation);
        columns[0] = {c, s}; columns[1] = {-s, c}; columns[2] = o;
    }
    Vector2 get_origin() const { return columns[2]; }
    void set_origin(const Vector2 &o) { columns[2] = o; }
    Vector2 basis_xform(const Vector2 &v) const { return columns[0] * v.x + columns[1] * v.y; }
    Vector2 xform(const Vector2 &v) const { return basis_xform(v) + columns[2]; }
    Transform2D operator*(const Transform2D &o) const {
        return {basis_xform(o.columns[0]), basis_xform(o.columns[1]), xform(o.columns[2])};
    }
    bool operator==(const Transform2D &o) const { return columns[0] == o.columns[0] && columns[1] == o.columns[1] && columns[2] == o.columns[2]; }
    bool operator!=(const Transform2D &o) const { return !(*this == o); }
};

// Integer vectors and the other small value types, as the engine's files store them.
struct Vector2i {
    int32_t x = 0, y = 0;
    Vector2i() = default;
    Vector2i(int32_t ax, int32_t ay) : x(ax), y(ay) {}
    bool operator==(const Vector2i &o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2i &o) const { return !(*this == o); }
};
struct Vector3i {
    int32_t x = 0, y = 0, z = 0;
    Vector3i() = default;
    Vector3i(int32_t ax, int32_t ay, int32_t az) : x(ax), y(ay), z(az) {}
    bool operator==(const Vector3i &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3i &o) const { return !(*this == o); }
};
struct Vector4 {
    real_t x = 0, y = 0, z = 0, w = 0;
    Vector4() = default;
    Vector4(real_t ax, real_t ay, real_t az, real_t aw) : x(ax), y(ay), z(az), w(aw) {}
    bool operator==(const Vector4 &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
struct Vector4i {
    int32_t x = 0, y = 0, z = 0, w = 0;
    Vector4i() = default;
    Vector4i(int32_t ax, int32_t ay, int32_t az, int32_t aw) : x(ax), y(ay), z(az), w(aw) {}
    bool operator==(const Vector4i &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
struct Rect2 {
    Vector2 position, size;
    Rect2() = default;
    Rect2(const Vector2 &p, const Vector2 &s) : position(p), size(s) {}
    Rect2(real_t x, real_t y, real_t w, real_t h) : position(x, y), size(w, h) {}
    bool operator==(const Rect2 &o) const { return position == o.position && size == o.size; }
};
struct Rect2i {
    Vector2i position, size;
    Rect2i() = default;
    Rect2i(const Vector2i &p, const Vector2i &s) : position(p), size(s) {}
    Rect2i(int32_t x, int32_t y, int32_t w, int32_t h) : position(x, y), size(w, h) {}
    bool operator==(const Rect2i &o) const { return position == o.position && size == o.size; }
};
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    Color() = default;
    Color(float ar, float ag, float ab, float aa = 1.0f) : r(ar), g(ag), b(ab), a(aa) {}
    bool operator==(const Color &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
struct Plane {
    Vector3 normal;
    real_t d = 0;
    Plane() = default;
    Plane(real_t a, real_t b, real_t c, real_t ad) : normal(a, b, c), d(ad) {}
    bool operator==(const Plane &o) const { return normal == o.normal && d == o.d; }
};
struct Quaternion {
    real_t x = 0, y = 0, z = 0, w = 1;
    Quaternion() = default;
    Quaternion(real_t ax, real_t ay, real_t az, real_t aw) : x(ax), y(ay), z(az), w(aw) {}
    bool operator==(const Quaternion &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
struct AABB {
    Vector3 position, size;
    AABB() = default;
    AABB(const Vector3 &p, const Vector3 &s) : position(p), size(s) {}
    bool operator==(const AABB &o) const { return position == o.position && size == o.size; }
};

namespace Math {
constexpr double PI = 3.14159265358979323846;
inline bool is_equal_approx(real_t a, real_t b, real_t eps = 1e-5f) { return std::fabs(a - b) <= eps; }
} // namespace Math

} // namespace godot
