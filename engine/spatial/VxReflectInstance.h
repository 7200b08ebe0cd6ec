// What an emitter hands the reflection plug-in on each early-reflections bus: per bus a reflect
// instance owning one contiguous block of image sources (VxReflectGameData), rebuilt in place at
// every packaging and only grown, that the custom plug-in data store points the plug-in at. The
// sources: custom image sources set by the game (for every object, for the object's voices'
// buses, for one bus) and one per reflection path the ray engine found. Every name the block
// points to is a copy the instance owns, so geometry removed before the next packaging cannot
// leave the plug-in reading freed text. Audio thread only.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "spatial/VxImageSourceCollection.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"

class CVxSpatialAudioComponent;
class CVxSpatialAudioEmitter;
class VxReflectionPath;

// The reflection plug-in the block is addressed to: effect type 3, company 0, plug-in 171.
constexpr VxUInt32 kReflectPluginCompanyID = 0;
constexpr VxUInt32 kReflectPluginID = 171;

// The reflection paths of one emitter position, as the ray engine found them, with that position.
struct VxReflectionPathSet {
  const VxReflectionPath* pPaths = nullptr;
  VxUInt32 uNumPaths = 0;
  Vec3d emitterPos{0.0, 0.0, 0.0};
};

class CVxReflectInstance {
 public:
  explicit CVxReflectInstance(VxUInt32 in_auxBusID = 0) : m_AuxBusID(in_auxBusID) {}
  ~CVxReflectInstance();
  CVxReflectInstance(const CVxReflectInstance&) = delete;
  CVxReflectInstance& operator=(const CVxReflectInstance&) = delete;
  // Every field moves; the other is left with bus 0, no buffer and empty arrays.
  void Transfer(CVxReflectInstance& io_other);

  VxUInt32 Key() const { return m_AuxBusID; }
  void SetFromVexloProj(bool in_b) { m_bFromProject = in_b; }
  bool IsFromVexloProj() const { return m_bFromProject; }
  VxImageSourceCollection& GetCustomImageSources() { return m_customImageSources; }
  const VxImageSourceCollection& GetCustomImageSources() const { return m_customImageSources; }

  // Rebuilds the block: the voice-scope and global sources (authored buses only), the bus's own,
  // then one per reflection path of each position; sends it to the store, also when empty, and
  // records on the emitter's component which buses carry custom sources.
  void PackageReflectors(VxGameObjectID in_listenerID, VxGameObjectID in_emitterID, const VxImageSourceCollection& in_voiceScope,
                         const VxImageSourceCollection& in_global, const VxReflectionPathSet* in_pPositions,
                         VxUInt32 in_uNumPositions, const Vec3d& in_listenerPos,
                         CVxSpatialAudioComponent* in_pComponent);

  void ClearVirtualSources();
  // Room for n sources (and n name copies); VX_InsufficientMemory, nothing changed, when the
  // block cannot grow.
  VXRESULT ReserveVirtualSources(VxUInt32 in_n);
  // The next source with its defaults, or null when the block is full.
  VxReflectImageSource* AddVirtualSource();
  // A custom source: ID, parameters, textures, and a copy of the name.
  void UpdateImageSource(VxReflectImageSource& io_source, VxUInt32 in_srcID, const VxImageSourceSettings& in_settings,
                         const char* in_pszName);
  // One source per path: image position, bend, level, textures of the run of reflections, the
  // last surface's name (copied).
  VXRESULT AddPathSources(const VxReflectionPath* in_pPaths, VxUInt32 in_uNumPaths, const Vec3d& in_emitterPos,
                          const Vec3d& in_listenerPos);
  VxUInt32 NumActiveImageSources() const { return m_pGameData ? m_pGameData->uNumSources : 0; }
  void PreparePluginData(VxGameObjectID in_listenerID, void*& out_pData, VxUInt32& out_uSize);
  void SendPluginData(VxGameObjectID in_listenerID, VxGameObjectID in_emitterID);
  // Withdraws the block from the store and the bus from the component's image-source buses.
  void Term(VxGameObjectID in_emitterID, CVxSpatialAudioComponent* in_pComponent);

  const VxReflectGameData* GameData() const { return m_pGameData; }
  VxUInt32 NumNames() const { return m_names.Length(); }

 private:
  // Appends a copy of the name; the copy, or null without a name or memory.
  const char* KeepName(const char* in_psz);

  VxUInt32 m_AuxBusID;
  VxImageSourceCollection m_customImageSources;
  VxArray<char*, char*, VxArrayAllocatorNoAlign<VxMemID_Profiler>> m_names;  // owned copies (category 9)
  VxUInt32 m_uCapacity = 0;
  VxReflectGameData* m_pGameData = nullptr;  // owned, category 9
  bool m_bFromProject = false;
};

// An emitter's reflect instances, one per aux bus in ascending bus order, made on first use and
// removed only by Term; the image sources set for the emitter without a bus (its voices' own
// buses) and, shared by every emitter, those set without an emitter.
class CVxReflectInstanceCollection {
 public:
  CVxReflectInstanceCollection() = default;
  ~CVxReflectInstanceCollection() { FreeInstances(); }
  CVxReflectInstanceCollection(const CVxReflectInstanceCollection&) = delete;
  CVxReflectInstanceCollection& operator=(const CVxReflectInstanceCollection&) = delete;

  // Bus 0: the voice-scope sources; any other bus: that bus's instance (made when missing).
  VXRESULT SetCustomImageSource(VxUInt32 in_auxBusID, VxUInt32 in_srcID, const VxImageSourceSettings& in_settings,
                                const char* in_pszName);
  VXRESULT RemoveCustomImageSource(VxUInt32 in_auxBusID, VxUInt32 in_srcID);
  // Bus 0 clears the voice-scope sources and every bus's own.
  void ClearCustomImageSources(VxUInt32 in_auxBusID);
  const VxImageSourceCollection& GetVoiceScopeCustomImageSources() const { return m_voiceScope; }

  static VXRESULT SetGlobalCustomImageSource(VxUInt32 in_srcID, const VxImageSourceSettings& in_settings, const char* in_pszName) {
    return s_global.SetImageSource(in_srcID, in_settings, in_pszName);
  }
  static VXRESULT RemoveGlobalCustomImageSource(VxUInt32 in_srcID) { return s_global.RemoveImageSource(in_srcID); }
  static void ClearGlobalCustomImageSources() { s_global.Term(); }
  static const VxImageSourceCollection& GetGlobalCustomImageSources() { return s_global; }

  // The authored buses the emitter's voices send to become instances from the project; then
  // every instance packages its block.
  void PackageReflectors(CVxSpatialAudioEmitter& in_emitter, const VxReflectionPathSet* in_pPositions,
                         VxUInt32 in_uNumPositions);
  // Every instance withdraws its block; then the instances and the voice-scope sources go.
  void Term(VxGameObjectID in_emitterID, CVxSpatialAudioComponent* in_pComponent);

  CVxReflectInstance* Find(VxUInt32 in_auxBusID) const;
  VxUInt32 NumInstances() const { return m_instances.Length(); }
  // Instance i in ascending bus order; i must be below NumInstances.
  const CVxReflectInstance& Instance(VxUInt32 in_i) const { return *m_instances[in_i]; }

 private:
  CVxReflectInstance* FindOrCreate(VxUInt32 in_auxBusID);
  void FreeInstances();

  VxArray<CVxReflectInstance*, CVxReflectInstance*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_instances;  // owned
  VxImageSourceCollection m_voiceScope;
  static VxImageSourceCollection s_global;
};
