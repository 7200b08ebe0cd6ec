// The image sources the reflection plug-in renders, in the layout it reads in place
// (VxReflectImageSource, 88 bytes, and the VxReflectGameData block), and the custom image sources
// the game sets through the API (VxImageSourceCollection: records sorted by ID, each with an owned
// copy of its name). Audio thread only.
#pragma once

#include <cstddef>

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxSpatialAudioTypes.h"
#include "base/VxTypes.h"

class CVxReflectInstance;

// The bytes of the parameters that travel (the padding does not).
constexpr size_t kImageSourceParamsBytes = 38;

struct VxImageSourceName {
  VxUInt32 uLength = 0;
  const char* pChars = nullptr;  // the engine's zero-terminated copy, null without a name
};

struct VxReflectImageSource {
  VxUInt32 uID = 0xFFFFFFFFu;
  VxImageSourceParams params;
  VxImageSourceTexture texture;
  VxImageSourceName name;
};

// The block the reflection plug-in reads: the listener, the count, then the sources.
struct VxReflectGameData {
  VxUInt64 listenerID;
  VxUInt32 uNumSources;
  VxReflectImageSource sources[1];
  // Room for one record is always counted.
  static VxUInt32 GetSize(VxUInt32 in_n) {
    return (VxUInt32)(offsetof(VxReflectGameData, sources) + sizeof(VxReflectImageSource) * (in_n ? in_n : 1));
  }
};

#if defined(__LP64__) || defined(_LP64)
static_assert(sizeof(VxImageSourceParams) == 40 && offsetof(VxImageSourceParams, uDiffractionListenerSide) == 37,
              "parameters layout");
static_assert(sizeof(VxImageSourceTexture) == 20, "texture layout");
static_assert(sizeof(VxReflectImageSource) == 88 && offsetof(VxReflectImageSource, params) == 8 &&
                  offsetof(VxReflectImageSource, texture) == 48 && offsetof(VxReflectImageSource, name) == 72 &&
                  offsetof(VxReflectImageSource, name.pChars) == 80,
              "image source layout");
static_assert(offsetof(VxReflectGameData, uNumSources) == 8 && offsetof(VxReflectGameData, sources) == 16,
              "game data layout");
#endif

// One custom image source: plain record moved by the array, the name freed by the collection.
struct VxImageSource {
  VxUInt32 uID = 0;
  VxImageSourceSettings settings;
  char* pszName = nullptr;  // owned (category 9), null without a name
};

class VxImageSourceCollection {
 public:
  VxImageSourceCollection() = default;
  ~VxImageSourceCollection() { Term(); }
  VxImageSourceCollection(const VxImageSourceCollection&) = delete;
  VxImageSourceCollection& operator=(const VxImageSourceCollection&) = delete;

  // Inserts or replaces the record (parameters, textures and a copy of the name); VX_Fail and
  // nothing changed when it cannot be stored.
  VXRESULT SetImageSource(VxUInt32 in_srcID, const VxImageSourceSettings& in_settings, const char* in_pszName);
  VXRESULT RemoveImageSource(VxUInt32 in_srcID);
  void ClearImageSources();
  // Each record in ascending ID order becomes one of the instance's sources (skipped when the
  // instance has no room left).
  void UpdateImageSources(CVxReflectInstance& io_instance) const;
  VxUInt32 Length() const { return m_sources.Length(); }
  const VxImageSource& operator[](VxUInt32 i) const { return m_sources[i]; }
  // Frees the names and the storage.
  void Term();
  // Takes the other's records; the other is left empty.
  void Transfer(VxImageSourceCollection& io_other) {
    Term();
    m_sources.Transfer(io_other.m_sources);
  }

 private:
  VxUInt32 LowerBound(VxUInt32 in_srcID) const;
  VxArray<VxImageSource, const VxImageSource&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_sources;
};

namespace VX {
namespace SpatialAudio {
// A zero-terminated copy in the category, null for null or on failure.
char* CopyName(const char* in_psz, VxMemID in_id);
}  // namespace SpatialAudio
}  // namespace VX
