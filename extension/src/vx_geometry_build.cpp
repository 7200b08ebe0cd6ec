#include "extension/src/vx_geometry_build.h"

#include <cmath>
#include <cstring>

namespace vexlo {

namespace {

// The bits a position is compared and hashed by: every zero is +0 and every NaN one NaN, so that
// what a Dictionary takes for one key is one vertex here.
inline uint32_t key_bits(float v) {
    if (v == 0.0f) return 0u;
    if (std::isnan(v)) return 0x7FC00000u;
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline uint32_t hash3(uint32_t x, uint32_t y, uint32_t z) {
    uint64_t h = (uint64_t)x * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t)y * 0xC2B2AE3D27D4EB4Full;
    h ^= (uint64_t)z * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return (uint32_t)(h ^ (h >> 32));
}

} // namespace

GeometryBuild::Result GeometryBuild::build(const float *positions, size_t num_positions, const int64_t *indices,
                                           size_t num_indices, VxUInt16 surface) {
    vertices.clear();
    triangles.clear();
    skipped_degenerate = 0;
    leftover_indices = num_indices % 3 != 0;

    // A table at most half full: a miss ends at an empty slot within a few probes.
    size_t capacity = 16;
    while (capacity < num_positions * 2) capacity <<= 1;
    m_table.assign(capacity, 0u);
    m_index_map.resize(num_positions);
    const size_t mask = capacity - 1;
    std::vector<uint32_t> keys;  // the normalised bits of each distinct vertex, three per vertex
    keys.reserve(num_positions * 3 < kMaxCount * 3 ? num_positions * 3 : kMaxCount * 3);
    vertices.reserve(num_positions < kMaxCount ? num_positions : kMaxCount);

    for (size_t i = 0; i < num_positions; ++i) {
        const float *p = positions + 3 * i;
        const uint32_t kx = key_bits(p[0]), ky = key_bits(p[1]), kz = key_bits(p[2]);
        size_t slot = hash3(kx, ky, kz) & mask;
        uint32_t found = 0;
        while (m_table[slot] != 0) {
            const uint32_t *k = keys.data() + 3 * (m_table[slot] - 1);
            if (k[0] == kx && k[1] == ky && k[2] == kz) {
                found = m_table[slot];
                break;
            }
            slot = (slot + 1) & mask;
        }
        if (!found) {
            if (vertices.size() == kMaxCount) return TooManyVertices;
            // Geometry keeps the caller's axes and values as given.
            vertices.push_back(VxVertex{p[0], p[1], p[2]});
            keys.push_back(kx);
            keys.push_back(ky);
            keys.push_back(kz);
            found = (uint32_t)vertices.size();
            m_table[slot] = found;
        }
        m_index_map[i] = found - 1;
    }

    const size_t num_triangles = num_indices / 3;
    triangles.reserve(num_triangles < kMaxCount ? num_triangles : kMaxCount);
    for (size_t k = 0; k < num_triangles; ++k) {
        VxUInt16 points[3];
        for (int c = 0; c < 3; ++c) {
            const int64_t input = indices[3 * k + c];
            if (input < 0 || (uint64_t)input >= num_positions) return IndexOutOfRange;
            points[c] = (VxUInt16)m_index_map[(size_t)input];
        }
        if (points[0] == points[1] || points[1] == points[2] || points[0] == points[2]) {
            ++skipped_degenerate;
            continue;
        }
        if (triangles.size() == kMaxCount) return TooManyTriangles;
        VxTriangle t;
        t.point0 = points[0];
        t.point1 = points[1];
        t.point2 = points[2];
        t.surface = surface;
        triangles.push_back(t);
    }
    return Built;
}

} // namespace vexlo
