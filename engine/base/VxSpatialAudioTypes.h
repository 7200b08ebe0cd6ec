// Spatial-audio identifiers and the parameter records a game passes to the spatial-audio API
// (geometry sets and instances, rooms, portals). Plain records with their defaults; they borrow
// the arrays and names they point at and never allocate.
#pragma once

#include <type_traits>

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"

// A 64-bit spatial-audio object ID (geometry set, geometry instance, portal, room); all ones is
// the invalid ID. Comparisons are those of unsigned numbers, so the invalid ID sorts last.
struct VxSpatialAudioID {
  VxUInt64 id;

  static constexpr VxUInt64 kInvalid = ~0ULL;

  constexpr VxSpatialAudioID() : id(kInvalid) {}
  constexpr VxSpatialAudioID(VxUInt64 in_id) : id(in_id) {}

  constexpr bool IsValid() const { return id != kInvalid; }
  constexpr operator VxUInt64() const { return id; }

  constexpr bool operator==(const VxSpatialAudioID& in_rhs) const { return id == in_rhs.id; }
  constexpr bool operator!=(const VxSpatialAudioID& in_rhs) const { return id != in_rhs.id; }
  constexpr bool operator<(const VxSpatialAudioID& in_rhs) const { return id < in_rhs.id; }
  // Integer forms (exact matches for any integer type), so that comparing with a number is not
  // ambiguous between the two conversions.
  template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
  constexpr bool operator==(T in_rhs) const { return id == static_cast<VxUInt64>(in_rhs); }
  template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
  constexpr bool operator!=(T in_rhs) const { return id != static_cast<VxUInt64>(in_rhs); }
  template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
  constexpr bool operator<(T in_rhs) const { return id < static_cast<VxUInt64>(in_rhs); }
};

// A room's ID. A room is also a game object; the invalid room maps to the reserved game-object
// ID 2^64 - 4 (the outdoors) and back.
struct VxRoomID : public VxSpatialAudioID {
  static constexpr VxGameObjectID kInvalidRoomGameObjectID = ~0ULL - 3;  // 2^64 - 4

  constexpr VxRoomID() : VxSpatialAudioID() {}
  constexpr VxRoomID(VxUInt64 in_id) : VxSpatialAudioID(in_id) {}
  constexpr VxRoomID(const VxSpatialAudioID& in_id) : VxSpatialAudioID(in_id) {}

  constexpr VxGameObjectID AsGameObjectID() const { return IsValid() ? id : kInvalidRoomGameObjectID; }
  static constexpr VxRoomID FromGameObjectID(VxGameObjectID in_gameObjectID) {
    return in_gameObjectID == kInvalidRoomGameObjectID ? VxRoomID() : VxRoomID(in_gameObjectID);
  }
};

// Bucket hash of a spatial-audio ID: its low 32 bits.
inline VxUInt32 VxHash(const VxSpatialAudioID& in_key) { return static_cast<VxUInt32>(in_key.id); }
inline VxUInt32 VxHash(const VxRoomID& in_key) { return static_cast<VxUInt32>(in_key.id); }

// Marks a missing vertex or surface index; counts of vertices, triangles and surfaces stay below it.
constexpr VxUInt16 VX_SPATIAL_INVALID_INDEX = 0xFFFF;

struct VxVertex {
  VxReal32 X = 0.0f;
  VxReal32 Y = 0.0f;
  VxReal32 Z = 0.0f;
};

struct VxTriangle {
  VxUInt16 point0 = VX_SPATIAL_INVALID_INDEX;
  VxUInt16 point1 = VX_SPATIAL_INVALID_INDEX;
  VxUInt16 point2 = VX_SPATIAL_INVALID_INDEX;
  VxUInt16 surface = VX_SPATIAL_INVALID_INDEX;  // no surface when invalid
};

struct VxAcousticSurface {
  VxUInt32 textureID = 0;
  VxReal32 transmissionLoss = 1.0f;
  const char* strName = nullptr;  // borrowed
};

// One reflection path of an emitter position, as the queries give it back: its image source,
// its points from the emitter's side with the surface hit at each (the default surface at a
// diffraction point) and the bend there, and its level.
struct VxReflectionPathInfo {
  static constexpr VxUInt32 kMaxPoints = 8;
  VxVector64 imageSource{};
  VxVector64 pathPoint[kMaxPoints] = {};
  VxAcousticSurface surfaces[kMaxPoints];
  VxUInt32 numPathPoints = 0;
  VxUInt32 numReflections = 0;
  VxReal32 diffraction[kMaxPoints] = {};
  VxReal32 level = 1.0f;
  bool isOccluded = false;
};

// One diffraction path of an emitter position toward the listener: its nodes from the emitter's
// side with the angle, portal and room of each, the emitter's active room after the last node,
// the virtual position the emitter is heard from, and its diffraction, transmission loss (the
// direct path's only), length and obstruction.
struct VxDiffractionPathInfo {
  static constexpr VxUInt32 kMaxNodes = 8;
  VxVector64 nodes[kMaxNodes + 1] = {};
  VxReal32 angles[kMaxNodes] = {};
  VxSpatialAudioID portals[kMaxNodes];
  VxRoomID rooms[kMaxNodes + 1];
  VxWorldTransform virtualPos;
  VxUInt32 nodeCount = 0;
  VxReal32 diffraction = 0.0f;
  VxReal32 transmissionLoss = 0.0f;
  VxReal32 totLength = 0.0f;
  VxReal32 obstructionValue = 0.0f;
};

// A custom image source the game places, in the layout the reflection plug-in reads in place:
// where the virtual source stands and how it is heard (40 bytes)...
struct VxImageSourceParams {
  VxVector64 position{};  // world
  VxReal32 fDistanceScale = 1.0f;
  VxReal32 fLevel = 1.0f;
  VxReal32 fDiffraction = 0.0f;          // normalised bend of the path, [0, 1]
  VxUInt8 uDiffractionEmitterSide = 0;   // path points before the first reflection
  VxUInt8 uDiffractionListenerSide = 0;  // path points after the run of reflections
};
// ...and the acoustic textures of its reflections, in path order (20 bytes).
struct VxImageSourceTexture {
  static constexpr VxUInt32 kMaxTextures = 4;
  VxUInt32 uNumTexture = 1;
  VxUInt32 textureID[kMaxTextures] = {0, 0, 0, 0};
};
struct VxImageSourceSettings {
  VxImageSourceParams params;
  VxImageSourceTexture texture;
};

// A geometry set: borrowed arrays of triangles, vertices and surfaces.
struct VxGeometryParams {
  VxTriangle* Triangles = nullptr;
  VxUInt16 NumTriangles = 0;
  VxVertex* Vertices = nullptr;
  VxUInt16 NumVertices = 0;
  VxAcousticSurface* Surfaces = nullptr;
  VxUInt16 NumSurfaces = 0;
  bool bEnableDiffraction = false;
  bool bEnableDiffractionOnBoundaryEdges = false;
};

// Half sizes of a box along its side, up and front axes.
struct VxExtent {
  VxReal32 halfWidth = 0.0f;
  VxReal32 halfHeight = 0.0f;
  VxReal32 halfDepth = 0.0f;
};

// One placed instance of a geometry set.
struct VxGeometryInstanceParams {
  VxWorldTransform PositionAndOrientation;  // the origin facing +Z, top +Y
  VxVector Scale{1.0f, 1.0f, 1.0f};
  VxSpatialAudioID GeometrySetID;           // invalid by default
  VxRoomID RoomID;                          // invalid by default
  bool UseForReflectionAndDiffraction = true;
};

struct VxRoomParams {
  VxVector Front{0.0f, 0.0f, 1.0f};
  VxVector Up{0.0f, 1.0f, 0.0f};
  VxAuxBusID ReverbAuxBus = 0;
  VxReal32 ReverbLevel = 1.0f;
  VxReal32 TransmissionLoss = 1.0f;
  VxReal32 SelfSendLevel = 0.0f;   // aux send level of the room's game object to itself
  bool KeepRegistered = false;     // keep the room's game object registered
  VxSpatialAudioID GeometryInstanceID;  // the associated geometry instance; invalid by default
  VxUInt32 RoomPriority = 100;     // among overlapping rooms; 0 is refused
};

struct VxPortalParams {
  VxWorldTransform Transform;
  VxExtent Extent;
  bool bEnabled = false;
  VxRoomID FrontRoom;
  VxRoomID BackRoom;
};

static_assert(sizeof(VxSpatialAudioID) == 8 && sizeof(VxRoomID) == 8, "one 64-bit value");
static_assert(sizeof(VxVertex) == 12, "vertex layout");
static_assert(sizeof(VxTriangle) == 8, "triangle layout");
#if defined(__LP64__) || defined(_LP64)
static_assert(sizeof(VxAcousticSurface) == 16, "surface layout");
static_assert(offsetof(VxGeometryParams, NumTriangles) == 8 && offsetof(VxGeometryParams, Vertices) == 16 &&
                  offsetof(VxGeometryParams, NumVertices) == 24 && offsetof(VxGeometryParams, Surfaces) == 32 &&
                  offsetof(VxGeometryParams, NumSurfaces) == 40,
              "geometry parameter layout");
#endif
static_assert(sizeof(VxRoomParams) == 64, "room parameter layout");
static_assert(sizeof(VxPortalParams) == 80, "portal parameter layout");
