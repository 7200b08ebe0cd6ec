// CVxAttenuation: an attenuation share set, the authored object that many sounds and busses share
// to say how level, filters, spread and focus follow distance, how obstruction, occlusion,
// diffraction and transmission act, and how a cone shapes the source. Up to 19 curves on fixed
// slots, the cone, and RTPC curves on its properties. Reference-counted (attenuations index); the
// contexts that use it register so that every change reaches them at once.
//
// Filled on the bank thread under the global lock; read and edited on the audio thread. No lock of
// its own.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "gamesync/VxConversionTable.h"
#include "gamesync/VxRtpcCurve.h"
#include "hierarchy/VxIndexable.h"

// The curve slots, in the order banks give them. "Linearised" slots hold volumes: their curve
// evaluates to linear gains.
enum VxAttenuationCurveID : VxUInt8 {
  AttenuationCurveID_VolumeDry = 0,
  AttenuationCurveID_VolumeAuxGameDef = 1,
  AttenuationCurveID_VolumeAuxUserDef = 2,
  AttenuationCurveID_LowPassFilter = 3,
  AttenuationCurveID_HighPassFilter = 4,
  AttenuationCurveID_Spread = 5,
  AttenuationCurveID_Focus = 6,
  AttenuationCurveID_ObstructionVolume = 7,
  AttenuationCurveID_ObstructionLPF = 8,
  AttenuationCurveID_ObstructionHPF = 9,
  AttenuationCurveID_OcclusionVolume = 10,
  AttenuationCurveID_OcclusionLPF = 11,
  AttenuationCurveID_OcclusionHPF = 12,
  AttenuationCurveID_DiffractionVolume = 13,
  AttenuationCurveID_DiffractionLPF = 14,
  AttenuationCurveID_DiffractionHPF = 15,
  AttenuationCurveID_TransmissionVolume = 16,
  AttenuationCurveID_TransmissionLPF = 17,
  AttenuationCurveID_TransmissionHPF = 18,
  AttenuationCurveID_MaxCount = 19
};

// Slot values that name no curve of the set's own.
constexpr VxUInt8 VX_ATTENUATION_CURVE_NONE = 255;     // no curve
constexpr VxUInt8 VX_ATTENUATION_CURVE_PROJECT = 254;  // the project's obstruction/occlusion curve

// What an attenuation asks of the contexts that use it. The behavioural context implements it;
// every call runs on the audio thread (or the bank thread under the global lock) and must not
// re-enter the attenuation's registration list.
class IVxAttenuationUser {
 public:
  // Re-read the attenuation: cone values, curve registrations.
  virtual void UpdateAttenuationInfo() = 0;
  // An RTPC curve of the attenuation starts or stops applying to the user.
  virtual void AddAttenuationRtpcCurveRef(const VxRtpcCurve* in_pCurve) = 0;
  virtual void RemoveAttenuationRtpcCurveRef(const VxRtpcCurve* in_pCurve) = 0;

 protected:
  ~IVxAttenuationUser() = default;
};

// The live-edit form of a whole attenuation (the authoring connection's record).
struct VxVexloGraphCurve {
  VxUInt8 eScaling = VxCurveScaling_None;
  VxUInt32 ulConversionArraySize = 0;
  const VxRTPCGraphPoint* pArrayConversion = nullptr;
};
struct VxVexloRTPCreg {
  VxUInt8 eScaling = VxCurveScaling_None;
  VxUInt32 ulConversionArraySize = 0;
  const VxRTPCGraphPoint* pArrayConversion = nullptr;
  VxUniqueID m_FXID = 0;  // must be 0 for an attenuation
  VxUInt32 RTPCID = 0;
  VxUInt8 rtpcType = 0;
  VxUInt8 rtpcAccum = 0;
  VxUInt32 paramID = 0;
  VxUInt32 RTPCCurveID = 0;
};
struct VxVexloAttenuation {
  bool bIsConeEnabled = false;
  VxReal32 fInsideAngle = 0.0f;   // degrees, full angle
  VxReal32 fOutsideAngle = 0.0f;  // degrees, full angle
  VxReal32 fOutsideVolume = 0.0f; // dB
  VxReal32 LoPass = 0.0f;
  VxReal32 HiPass = 0.0f;
  bool bIsHeightSpreadEnabled = false;
  VxUInt8 curveToUse[AttenuationCurveID_MaxCount] = {};
  VxUInt32 uNumCurves = 0;
  const VxVexloGraphCurve* paCurves = nullptr;
  VxUInt32 uNumRTPCReg = 0;
  const VxVexloRTPCreg* paRTPCReg = nullptr;
};

class CVxAttenuation : public CVxIndexable {
 public:
  // A new, empty set (memory category 2, structure): no curve on any slot, cone off. Null when
  // memory fails.
  static CVxAttenuation* Create(VxUniqueID in_uID);

  VxUInt32 IndexCategoryOf() const override { return INDEX_ATTENUATION; }

  // Reads the bank record (HIRC type 14): ID, height spread, cone (its five values only when
  // enabled), 19 slots, the curves, the RTPC curves. VX_BankReadError when the record ends early,
  // claims more curves than there are slots, or a slot names a curve the record does not carry;
  // VX_Fail with no curve at all; the RTPC curves' failure otherwise. Allocates (category 0 and 2).
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);
  // Replaces everything from a live edit and refreshes the registered contexts. Allocates.
  VXRESULT SetAttenuationParams(const VxVexloAttenuation& in_params);

  // ---- Curves (no allocation; Convert on the result writes its cursor: audio thread only) ----
  // The set's own curve on the slot: null for no curve, for a curve that holds no points, and for
  // a slot that asks for the project's curve (254: see UsesProject).
  const CVxConversionTable* GetCurve(VxUInt32 in_slot) const;
  // The slot asks for the project's obstruction/occlusion curve of its kind.
  bool UsesProject(VxUInt32 in_slot) const;
  // The curve a reader applies on the slot: the set's own, or for 254 on slots 7 to 18 the
  // project curve of the same kind when the project enables it; null otherwise (also for 254 on
  // slots 0 to 6, which have no project counterpart).
  const CVxConversionTable* GetEffectiveCurve(VxUInt32 in_slot) const;
  // The slot's raw value (curve index, 254 or 255).
  VxUInt8 CurveIndexOf(VxUInt32 in_slot) const { return in_slot < AttenuationCurveID_MaxCount ? m_curveToUse[in_slot] : VX_ATTENUATION_CURVE_NONE; }
  // The input of the dry-volume curve's last point: the distance beyond which nothing changes.
  // False (and 0) without a dry-volume curve.
  bool GetMaxRadius(VxReal32& out_fRadius) const;

  // ---- Cone (half-angles in radians; dB; filter values 0 to 100) ----
  bool IsConeEnabled() const { return (m_flags & kFlagConeEnabled) != 0; }
  bool IsHeightSpreadEnabled() const { return (m_flags & kFlagHeightSpread) != 0; }
  VxReal32 GetConeInsideAngle() const { return m_fConeInsideHalfAngle; }
  VxReal32 GetConeOutsideAngle() const { return m_fConeOutsideHalfAngle; }
  VxReal32 GetConeOutsideVolume() const { return m_fConeOutsideVolume; }
  VxReal32 GetConeLPF() const { return m_fConeLPF; }
  VxReal32 GetConeHPF() const { return m_fConeHPF; }

  // ---- RTPC curves (owner type attenuation, owner ID this set's) ----
  const VxRtpcCurveArray& GetRtpcCurves() const { return m_rtpcCurves; }
  // Adds or replaces a curve; a new one is referenced by every registered context, which then
  // re-reads the set. An identical curve already there: VX_Success, nobody told. Allocates.
  VXRESULT AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints);
  // Takes the curve out: every context drops it and re-reads the set; then it is destroyed.
  void RemoveRtpcCurve(VxUInt32 in_curveID);
  // Every context drops every curve; the array is emptied.
  void ClearRTPCs();
  VXRESULT ReserveRtpcCurves(VxUInt32 in_uCount) { return m_rtpcCurves.Reserve(in_uCount); }

  // ---- Contexts that use the set ----
  // Registers the context once (a second call moves it to the end). VX_Fail when the list cannot
  // grow (the first four need no allocation; beyond, category 0).
  VXRESULT AddPBI(IVxAttenuationUser* in_pCtx);
  void RemovePBI(IVxAttenuationUser* in_pCtx);
  // Every registered context re-reads the set.
  void UpdatePBIs();
  VxUInt32 NumPBIs() const { return m_PBIList.Length(); }

 protected:
  explicit CVxAttenuation(VxUniqueID in_uID);
  ~CVxAttenuation() override;
  void DestroyIndexable() override;

 private:
  static constexpr VxUInt8 kFlagConeEnabled = 1;
  static constexpr VxUInt8 kFlagHeightSpread = 2;

  void Term();
  void SetCone(bool in_bEnabled, VxReal32 in_fInsideDeg, VxReal32 in_fOutsideDeg, VxReal32 in_fVolume, VxReal32 in_fLPF,
               VxReal32 in_fHPF);
  // Stores curve i and linearises it when a volume slot names it.
  VXRESULT SetCurve(VxUInt32 in_i, const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints, VxUInt8 in_eScaling);
  bool IsNamedByVolumeSlot(VxUInt32 in_curve) const;
  void UnsetCurves();

  VxReal32 m_fConeInsideHalfAngle;
  VxReal32 m_fConeOutsideHalfAngle;
  VxReal32 m_fConeOutsideVolume;
  VxReal32 m_fConeLPF;
  VxReal32 m_fConeHPF;
  CVxConversionTable m_curves[AttenuationCurveID_MaxCount];  // used from 0 up, in bank order
  VxUInt8 m_curveToUse[AttenuationCurveID_MaxCount];
  VxUInt8 m_flags;
  VxRtpcCurveArray m_rtpcCurves;
  // Borrowed pointers: a context registers while it uses the set and leaves before it ends.
  VxArray<IVxAttenuationUser*, IVxAttenuationUser*, VxHybridAllocator<4 * sizeof(void*), 8, VxMemID_Object>> m_PBIList;
};
