// CVxFxBase: an effect definition, the loaded description of one plug-in: its merged plug-in ID,
// its parameter object filled from the authored block, its media, the RTPC curves and state
// properties that drive its parameters, and the list of running instances made from it (each a
// PluginRTPCSub holding a clone of the parameter object), to which every later change is forwarded.
//
// Created and read on the bank thread under the global lock; edits and game-sync changes reach it
// on the audio thread. The definition's own lock guards only the instance list; the walks that
// forward changes rely on the engine's global serialisation.
#pragma once

#include "base/VxArray.h"
#include "base/VxKeyArray.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "bank/VxMediaTable.h"
#include "bus/VxFxBaseStateAware.h"
#include "bus/VxPluginTypes.h"
#include "gamesync/VxRtpcCurve.h"
#include "hierarchy/VxIndexable.h"

namespace VX {
class VxBankCursor;
}
class PluginRTPCSub;
struct VxModulatorProviderInfo;
struct VxModulatorTriggerParams;
class CVxModulatorData;

// One authored value of a plug-in property and how game syncs combine with it.
struct PluginPropertyValue {
  VxUInt16 propertyID;
  VxUInt8 accum;  // VxRtpcAccum; 0: not driven
  VxReal32 value;
  bool operator==(const PluginPropertyValue& o) const { return propertyID == o.propertyID; }
};

// The media of one effect context, keyed by media index.
struct VxDataReference {
  VxUInt32 mediaID = 0;
  VxMediaRef ref;
};
typedef CVxKeyArray<VxUInt32, VxDataReference> VxDataReferenceArray;

class CVxFxBase : public CVxIndexable, public CVxFxBaseStateAware {
 public:
  static constexpr VxUInt32 kNoPlugin = 0xFFFFFFFF;

  VxUInt32 GetFXID() const { return m_fxID; }
  VX::IVxPluginParam* GetFXParam() const { return m_pParam; }
  virtual bool IsShareSet() const = 0;

  // Reads the definition record (the cursor at the object ID): u32 ID (skipped), u32 plug-in ID,
  // u32 block size, the block, u8 media count with (u8 index, u32 media ID) each, the RTPC curve
  // list, the state chunk, u16 property count with (varint ID, u8 accumulation, f32 value) each.
  // Stops at the first failure: VX_BankReadError when short or a count lies beyond the record,
  // VX_InsufficientMemory, or the parameter object's Init failure. Allocates.
  virtual VXRESULT SetInitialValues(VX::VxBankCursor& io_cursor);
  // The pointer form the bank reader calls; io_pData and io_uSize advance past what was read.
  VXRESULT SetInitialValues(const VxUInt8*& io_pData, VxUInt32& io_uSize);

  // Creates the plug-in's parameter object (upper allocator) and fills it from the block. When
  // the plug-in is unregistered (code 42 posted) or gives no parameter object, the ID is stored
  // alone and VX_Success returned; an Init failure leaves the definition as it was. Allocates.
  VXRESULT SetFX(VxUInt32 in_pluginID, const void* in_pBlock, VxUInt32 in_uBlockSize);
  // Installs a ready parameter object (the previous one is terminated).
  void SetFX(VxUInt32 in_pluginID, VX::IVxPluginParam* in_pParam);
  // One parameter edited: the definition's object, then the running instances (a float property
  // with its flag and size 4 only when its value changed; driven ones recomputed). Null data
  // changes nothing.
  void SetFXParam(VxInt16 in_paramID, const void* in_pData, VxUInt32 in_uSize, bool in_bPropertyFlag);

  VXRESULT SetNumParams(VxUInt32 in_uCount) { return m_props.Reserve(in_uCount); }
  VXRESULT InitPropertyValue(VxUInt16 in_propertyID, VxReal32 in_fValue, VxUInt8 in_accum);
  // True when the value changed (or the property is new, added undriven).
  bool SetPropertyValue(VxUInt16 in_propertyID, VxReal32 in_fValue, VxUInt8& out_accum);
  // A type on an absent property adds it at the type's base value (nothing for type 0).
  void SetValueAccumType(VxUInt16 in_propertyID, VxUInt8 in_accum);
  const PluginPropertyValue* FindProperty(VxUInt16 in_propertyID) const;
  VxUInt32 NumProperties() const { return m_props.Length(); }
  const PluginPropertyValue& PropertyAt(VxUInt32 i) const { return m_props[i]; }

  // Every running instance recomputes the property (or all driven properties).
  void CalculateProperty(VxUInt16 in_propertyID);
  void CalculateProperties();

  VXRESULT ReserveRtpcCurves(VxUInt32 in_uCount) { return m_curves.Reserve(in_uCount); }
  // A curve identical to one already there is success without any notification. Allocates.
  VXRESULT AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints);
  void RemoveRtpcCurve(VxUInt32 in_curveID);
  // Live edit: the curve list becomes the given one (the curves' points one after another in
  // in_pPoints). Unchanged curves stay and notify nobody; the others are removed or added.
  void UpdateRtpcCurves(const VxRtpcCurveParams* in_pCurves, VxUInt32 in_uNumCurves, const VxRTPCGraphPoint* in_pPoints,
                        VxUInt32 in_uNumPoints);
  const VxRtpcCurveArray& GetCurves() const { return m_curves; }
  // Asks the modulator manager to start every modulator that drives one of the curves.
  void TriggerModulators(const VxModulatorProviderInfo& in_provider, const VxModulatorTriggerParams& in_params,
                         CVxModulatorData* io_pData);

  // Live edit of the media list. Each media ID other than 0 is announced to the bank manager
  // with its content hash (in_pContentHashes, or 0 each when null); media whose content is ready
  // reset the running plug-ins that use them (when this definition has instances) and the mixing
  // graph is evaluated again. VX_InsufficientMemory leaves the list as it was.
  VXRESULT SetMediaID(VxUInt32 in_uCount, const VxUInt32* in_pMediaIDs, const VxUInt32* in_pContentHashes = nullptr);
  VxUInt32 NumMedia() const { return m_media.Length(); }
  VxUInt32 GetMediaID(VxUInt32 in_uIndex) const { return in_uIndex < m_media.Length() ? m_media[in_uIndex] : 0xFFFFFFFF; }
  bool IsUsingMedia(VxUInt32 in_mediaID) const { return m_media.Exists(in_mediaID) != nullptr; }
  // Fills (first call) or refreshes an effect context's media references from the bank manager.
  // VX_FormatNotReady when any entry has no data yet, VX_Fail when a refresh fails otherwise.
  // Media lock; allocates on the first fill.
  VXRESULT FetchDataArray(VxDataReferenceArray& io_array, bool in_bReevaluate);
  // Drops the references FetchDataArray took and empties the array.
  static void ReleaseDataArray(VxDataReferenceArray& io_array);

  // The instance list (the definition counts each instance as a reference). Null is ignored.
  void AddInstance(PluginRTPCSub* in_pSub);
  void RemoveInstance(PluginRTPCSub* in_pSub);
  PluginRTPCSub* FirstInstance() const { return m_pInstances; }

 protected:
  explicit CVxFxBase(VxUniqueID in_id) : CVxIndexable(in_id) {}
  ~CVxFxBase() override;
  VXRESULT ReadDefinition(VX::VxBankCursor& io_cursor);
  void SetFXID(VxUInt32 in_fxID) { m_fxID = in_fxID; }

 private:
  // The live swap of one media of the list (see SetMediaID).
  void UpdateAuthMedia(VxUInt32 in_mediaID, VxUInt32 in_uContentHash);
  typedef VxArray<PluginPropertyValue, const PluginPropertyValue&> Props;
  PluginPropertyValue* FindPropertyMutable(VxUInt16 in_propertyID);

  VxUInt32 m_fxID = kNoPlugin;
  VX::IVxPluginParam* m_pParam = nullptr;
  VxArray<VxUInt32, VxUInt32> m_media;
  VxRtpcCurveArray m_curves;
  Props m_props;
  CVxLock m_lock;
  PluginRTPCSub* m_pInstances = nullptr;
};
