// Acoustic geometry from a triangle mesh: the distinct vertices (positions compared exactly, as a
// Dictionary keyed by Vector3 compares them: 0 and -0 are one position, and so are two NaNs) and
// the triangles over them, degenerate ones left out. Plain arrays in, plain arrays out, so that
// the singleton's set_geometry and the benchmark run the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/VxSpatialAudioTypes.h"

namespace vexlo {

struct GeometryBuild {
    enum Result {
        Built,
        IndexOutOfRange,   // a triangle names an input vertex that does not exist
        TooManyVertices,   // more distinct vertices than the engine's 16-bit count holds
        TooManyTriangles,  // more kept triangles than that
    };
    std::vector<VxVertex> vertices;
    std::vector<VxTriangle> triangles;
    size_t skipped_degenerate = 0;
    bool leftover_indices = false;  // the index count was not a multiple of three

    // The engine's counts are 16 bits wide.
    static constexpr size_t kMaxCount = 0xFFFF;

    // `positions` are (x, y, z) triples; `indices` three per triangle, the rest ignored. Every
    // triangle gets `surface`. Anything but Built leaves nothing fit to send.
    Result build(const float *positions, size_t num_positions, const int64_t *indices, size_t num_indices,
                 VxUInt16 surface);

private:
    std::vector<uint32_t> m_table;     // open addressing: distinct index + 1, 0 for empty
    std::vector<uint32_t> m_index_map; // new index of every input vertex
};

} // namespace vexlo
