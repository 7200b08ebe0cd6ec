// The records of the live edits of sounds, events and objects that choose their child by a path
// of switches and states: the object-proxy header, then the fields in wire order.
#pragma once

#include <new>

#include "gameobjects/VxAttenuation.h"
#include "proxies/VxParameterableProxyRecords.h"

namespace SoundProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 {
  MethodSetSource = 68,
  MethodSetSourceID = 69,
  MethodIsZeroLatency = 70,
  MethodSetNonCachable = 71,
};
// Source ID, plug-in ID, file name (none when empty), cache ID, source type (VxSrcType).
struct SetSource : ProxyCommandData::NamedRecord<CommandData, MethodSetSource, SetSource> {
  VxUInt32 m_sourceID = 0;
  VxUInt32 m_pluginID = 0;
  ProxyCommandData::String m_fileName;
  VxUInt32 m_cacheID = 0;
  VxUInt32 m_eSrcType = 0;
  VX_RECORD_FIELDS(m_sourceID, m_pluginID, m_fileName, m_cacheID, m_eSrcType)
};
typedef CommandData1<MethodSetSourceID, VxUInt32> SetSourceID;
typedef CommandData1<MethodIsZeroLatency, bool> IsZeroLatency;
typedef CommandData1<MethodSetNonCachable, bool> SetNonCachable;
}  // namespace SoundProxyCommandData

namespace EventProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 {
  MethodAdd = 14,
  MethodRemove = 15,
  MethodClear = 16,
  MethodSetPlayDirectly = 17,
};
typedef CommandData1<MethodAdd, VxUInt32> Add;
typedef CommandData1<MethodRemove, VxUInt32> Remove;
typedef CommandData0<MethodClear> Clear;
typedef CommandData1<MethodSetPlayDirectly, bool> SetPlayDirectly;
}  // namespace EventProxyCommandData

namespace MultiSwitchProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::Array;
enum Method : VxUInt16 {
  MethodSetValue = 1,
  MethodSetIntValue = 2,
  MethodSetDecisionTree = 1000,
  MethodSetArguments = 1001,
};
typedef ParameterableProxyCommandData::SetValueRecord<MethodSetValue, VxReal32> SetValue;
typedef ParameterableProxyCommandData::SetValueRecord<MethodSetIntValue, VxInt32> SetIntValue;
// The tree's depth, then its node table as a bank gives it (passed on unread).
struct SetDecisionTree : ProxyCommandData::NamedRecord<CommandData, MethodSetDecisionTree, SetDecisionTree> {
  VxUInt32 m_uDepth = 0;
  Array<VxUInt8> m_tree;
  VX_RECORD_FIELDS(m_uDepth, m_tree)
};
// The game-sync group of each level, root first, and each level's group type (1 state group,
// any other a switch group). The two arrays are one count apart from nothing: counts that differ
// are refused by whoever takes the record.
struct SetArguments : ProxyCommandData::NamedRecord<CommandData, MethodSetArguments, SetArguments> {
  Array<VxUInt32> m_args;
  Array<VxUInt8> m_groupTypes;
  VX_RECORD_FIELDS(m_args, m_groupTypes)
};
}  // namespace MultiSwitchProxyCommandData

namespace ProxyCommandData {
// An array of composites whose items own point arrays (attenuation curves, game-sync curves):
// every item's points and the items are freed with the array, also when the read stopped
// part-way.
template <class T>
struct CurveItemArray {
  CurveItemArray() {}
  ~CurveItemArray() { Clear(); }
  CurveItemArray(const CurveItemArray&) = delete;
  CurveItemArray& operator=(const CurveItemArray&) = delete;
  bool Serialize(CommandDataSerializer& io_s) const { return io_s.SerializeArray(m_pItems, m_uCount); }
  bool Deserialize(CommandDataSerializer& io_s) {
    Clear();
    VxUInt32 uCount = 0;
    if (!io_s.Get(uCount)) return false;
    if (uCount == 0) return true;
    if (uCount > io_s.GetRemaining()) return false;  // each item takes bytes
    m_pItems = static_cast<T*>(CommandDataSerializer::AllocArrayMem((VxUInt64)uCount * sizeof(T)));
    if (!m_pItems) return false;
    m_bOwned = true;
    for (VxUInt32 i = 0; i < uCount; ++i) new (&m_pItems[i]) T();
    m_uAllocated = uCount;
    for (VxUInt32 i = 0; i < uCount; ++i)
      if (!io_s.Get(m_pItems[i])) return false;
    m_uCount = uCount;
    return true;
  }
  void Clear() {
    if (m_bOwned) {
      for (VxUInt32 i = 0; i < m_uAllocated; ++i)
        CommandDataSerializer::FreeArrayMem(const_cast<VxRTPCGraphPoint*>(m_pItems[i].pArrayConversion));
      CommandDataSerializer::FreeArrayMem(m_pItems);
    }
    m_pItems = nullptr;
    m_uCount = m_uAllocated = 0;
    m_bOwned = false;
  }
  T* m_pItems = nullptr;
  VxUInt32 m_uCount = 0;
  VxUInt32 m_uAllocated = 0;
  bool m_bOwned = false;
};
}  // namespace ProxyCommandData

namespace AttenuationProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 { MethodSetAttenuationParams = 14 };
// Height-spread flag, cone flag, the cone's angles (degrees), outside volume and filter values,
// the 19 curve slots (255 none, 254 the project's), the curves, the game-sync curves.
struct SetAttenuationParams : ProxyCommandData::NamedRecord<CommandData, MethodSetAttenuationParams, SetAttenuationParams> {
  VxUInt8 m_uHeightSpread = 0;
  VxUInt8 m_uConeEnabled = 0;
  VxReal32 m_fInsideAngle = 0.0f;
  VxReal32 m_fOutsideAngle = 0.0f;
  VxReal32 m_fOutsideVolume = 0.0f;
  VxReal32 m_fLoPass = 0.0f;
  VxReal32 m_fHiPass = 0.0f;
  VxUInt8 m_slots[AttenuationCurveID_MaxCount] = {};
  ProxyCommandData::CurveItemArray<VxVexloGraphCurve> m_curves;
  ProxyCommandData::CurveItemArray<VxVexloRTPCreg> m_rtpcs;
  bool PutBody(CommandDataSerializer& io_s) const {
    if (!ProxyCommandData::PutFields(io_s, m_uHeightSpread, m_uConeEnabled, m_fInsideAngle, m_fOutsideAngle, m_fOutsideVolume, m_fLoPass,
                                     m_fHiPass))
      return false;
    for (VxUInt8 s : m_slots)
      if (!io_s.Put(s)) return false;
    return io_s.Put(m_curves) && io_s.Put(m_rtpcs);
  }
  bool GetBody(CommandDataSerializer& io_s) {
    if (!ProxyCommandData::GetFields(io_s, m_uHeightSpread, m_uConeEnabled, m_fInsideAngle, m_fOutsideAngle, m_fOutsideVolume, m_fLoPass,
                                     m_fHiPass))
      return false;
    for (VxUInt8& s : m_slots)
      if (!io_s.Get(s)) return false;
    return io_s.Get(m_curves) && io_s.Get(m_rtpcs);
  }
  // The engine's description of the whole set (pointing into this record).
  VxVexloAttenuation Description() const {
    VxVexloAttenuation a;
    a.bIsHeightSpreadEnabled = m_uHeightSpread != 0;
    a.bIsConeEnabled = m_uConeEnabled != 0;
    a.fInsideAngle = m_fInsideAngle;
    a.fOutsideAngle = m_fOutsideAngle;
    a.fOutsideVolume = m_fOutsideVolume;
    a.LoPass = m_fLoPass;
    a.HiPass = m_fHiPass;
    for (VxUInt32 i = 0; i < AttenuationCurveID_MaxCount; ++i) a.curveToUse[i] = m_slots[i];
    a.uNumCurves = m_curves.m_uCount;
    a.paCurves = m_curves.m_pItems;
    a.uNumRTPCReg = m_rtpcs.m_uCount;
    a.paRTPCReg = m_rtpcs.m_pItems;
    return a;
  }
};
}  // namespace AttenuationProxyCommandData
