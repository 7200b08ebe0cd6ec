/*
 * Loads an effect definition from a bank record and keeps its parameter object, media list, curves
 * and property values in step with the running instances. A change is stored in the definition
 * first, then forwarded along the m_pInstances chain: raw parameter data goes to the instances as
 * it is, while a property with an accumulation type makes them recompute it. An instance holds a
 * reference on the definition from AddInstance to RemoveInstance, so the definition outlives it.
 * Only media IDs are kept here; the data references live in the array a caller hands to
 * FetchDataArray and later to ReleaseDataArray.
 */
#include "bus/VxFxBase.h"

#include <cstring>

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxPluginRTPCSub.h"
#include "events/VxURenderer.h"
#include "lower/VxLEngine.h"
#include "memory/VxFXMemAlloc.h"
#include "modulators/VxModulatorMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxFxBase::~CVxFxBase() {
  // Each listed instance counts as a reference, so the last release can come only once the list is
  // empty.
  VX_ASSERT(m_pInstances == nullptr);
  m_curves.Term();
  m_props.Term();
  m_media.Term();
  if (m_pParam) {
    m_pParam->Term(VxFXMemAlloc::GetUpper());
    m_pParam = nullptr;
  }
}

VXRESULT CVxFxBase::SetInitialValues(const VxUInt8*& io_pData, VxUInt32& io_uSize) {
  VX::VxBankCursor c(io_pData, io_uSize);
  const VXRESULT eRes = SetInitialValues(c);
  // Written back on failure too, so the caller's pointer then shows how far the read got.
  io_pData = c.Data();
  io_uSize = c.Remaining();
  return eRes;
}

VXRESULT CVxFxBase::SetInitialValues(VX::VxBankCursor& io_cursor) { return ReadDefinition(io_cursor); }

VXRESULT CVxFxBase::ReadDefinition(VX::VxBankCursor& c) {
  c.Read<VxUInt32>();  // the object ID, read by the bank reader
  const VxUInt32 pluginID = c.Read<VxUInt32>();
  const VxUInt32 uBlockSize = c.Read<VxUInt32>();
  if (c.Failed() || !c.Expect(uBlockSize, 1)) return VX_BankReadError;
  // Taken before ReadBytes moves the cursor past the block; SetFX reads the parameters through
  // this pointer.
  const VxUInt8* pBlock = c.Data();
  c.ReadBytes(uBlockSize);
  if (c.Failed()) return VX_BankReadError;
  // Without a plug-in the block has still been stepped over, so the media count below is read from
  // the right place.
  if (pluginID != kNoPlugin) {
    const VXRESULT eRes = SetFX(pluginID, pBlock, uBlockSize);
    if (eRes != VX_Success) return eRes;
  }

  const VxUInt8 uNumMedia = c.Read<VxUInt8>();
  // An entry takes 5 bytes, a u8 index and a u32 ID: 3 media need 15 more bytes in the record.
  if (c.Failed() || !c.Expect(uNumMedia, 5)) return VX_BankReadError;
  if (uNumMedia) {
    if (!m_media.Resize(uNumMedia)) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < uNumMedia; ++i) {
      const VxUInt8 uIndex = c.Read<VxUInt8>();
      VX_ASSERT(uIndex == i);
      (void)uIndex;
      m_media[i] = c.Read<VxUInt32>();
    }
    if (c.Failed()) return VX_BankReadError;
  }

  // From here on a failure returns with the plug-in and media already stored; nothing read so far
  // is rolled back.
  VXRESULT eRes = VX::RTPC::ReadRtpcCurves(c, *this);
  if (eRes != VX_Success) return eRes;
  eRes = ReadStateChunk(c);
  if (eRes != VX_Success) return eRes;

  const VxUInt16 uNumProps = c.Read<VxUInt16>();
  // 6 is the smallest entry: at least 1 byte of variable-size ID, 1 of accumulation and 4 of
  // value.
  if (c.Failed() || !c.Expect(uNumProps, 6)) return VX_BankReadError;
  if (uNumProps && m_props.ReserveExtra(uNumProps) != VX_Success) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < uNumProps; ++i) {
    const VxUInt16 propID = (VxUInt16)c.ReadVariableSize();
    const VxUInt8 accum = c.Read<VxUInt8>();
    const VxReal32 value = c.Read<VxReal32>();
    if (c.Failed()) return VX_BankReadError;
    eRes = InitPropertyValue(propID, value, accum);
    if (eRes != VX_Success) return eRes;
  }
  return VX_Success;
}

VXRESULT CVxFxBase::SetFX(VxUInt32 in_pluginID, const void* in_pBlock, VxUInt32 in_uBlockSize) {
  VX::IVxPluginParam* pParam = nullptr;
  const VXRESULT eAlloc = CVxEffectsMgr::AllocParams(VxFXMemAlloc::GetUpper(), in_pluginID, pParam);
  if (eAlloc == VX_Success && pParam) {
    // The new object is filled before it is installed, so a failed Init ends only the new object
    // and the current one stays in use.
    const VXRESULT eInit = pParam->Init(VxFXMemAlloc::GetUpper(), in_pBlock, in_uBlockSize);
    if (eInit != VX_Success) {
      pParam->Term(VxFXMemAlloc::GetUpper());
      return eInit;
    }
    SetFX(in_pluginID, pParam);
    return VX_Success;
  }
  // Unregistered (code 42 already posted) or without a parameter object: the ID alone.
  m_fxID = in_pluginID;
  return VX_Success;
}

// Takes over in_pParam, which must come from the upper allocator because Term is later given that
// one. It must not be the object already installed, since that is terminated first.
void CVxFxBase::SetFX(VxUInt32 in_pluginID, VX::IVxPluginParam* in_pParam) {
  if (m_pParam) m_pParam->Term(VxFXMemAlloc::GetUpper());
  m_fxID = in_pluginID;
  m_pParam = in_pParam;
}

void CVxFxBase::SetFXParam(VxInt16 in_paramID, const void* in_pData, VxUInt32 in_uSize, bool in_bPropertyFlag) {
  VX_ASSERT(in_pData);
  // Without a parameter object the edit stops here: neither the stored property nor the instances
  // change.
  if (!m_pParam || !in_pData) return;
  m_pParam->SetParam(in_paramID, in_pData, in_uSize);
  // For an undriven property at 3, setting 3 again ends at the return below, while setting 5 falls
  // through to the last loop, which hands the raw value to the instances.
  if (in_bPropertyFlag && in_uSize == sizeof(VxReal32)) {
    VxReal32 fValue;
    // Copied bytewise because in_pData is untyped and may not be aligned for a float.
    std::memcpy(&fValue, in_pData, sizeof(fValue));
    VxUInt8 accum = 0;
    if (!SetPropertyValue((VxUInt16)in_paramID, fValue, accum)) return;
    // A driven property is recomputed by each instance; passing the raw value on would overwrite
    // what curves and states contribute.
    if (accum != 0) {
      for (PluginRTPCSub* p = m_pInstances; p; p = p->pNextItem) p->CalculateProperty((VxUInt16)in_paramID);
      return;
    }
  }
  for (PluginRTPCSub* p = m_pInstances; p; p = p->pNextItem) p->SetPluginParam(in_paramID, in_pData, in_uSize);
}

PluginPropertyValue* CVxFxBase::FindPropertyMutable(VxUInt16 in_propertyID) {
  for (VxUInt32 i = 0; i < m_props.Length(); ++i)
    if (m_props[i].propertyID == in_propertyID) return &m_props[i];
  return nullptr;
}

const PluginPropertyValue* CVxFxBase::FindProperty(VxUInt16 in_propertyID) const {
  return const_cast<CVxFxBase*>(this)->FindPropertyMutable(in_propertyID);
}

// An existing entry is replaced whole, accumulation type included, so a repeated ID keeps its last
// value and never makes a second entry.
VXRESULT CVxFxBase::InitPropertyValue(VxUInt16 in_propertyID, VxReal32 in_fValue, VxUInt8 in_accum) {
  PluginPropertyValue* p = FindPropertyMutable(in_propertyID);
  if (!p) p = m_props.AddLast();
  if (!p) return VX_InsufficientMemory;
  *p = {in_propertyID, in_accum, in_fValue};
  return VX_Success;
}

bool CVxFxBase::SetPropertyValue(VxUInt16 in_propertyID, VxReal32 in_fValue, VxUInt8& out_accum) {
  PluginPropertyValue* p = FindPropertyMutable(in_propertyID);
  if (!p) {
    out_accum = 0;
    p = m_props.AddLast();
    if (p) *p = {in_propertyID, 0, in_fValue};
    // True even when the entry could not be added, so SetFXParam still forwards the value to the
    // instances.
    return true;
  }
  out_accum = p->accum;
  const bool bChanged = p->value != in_fValue;
  p->value = in_fValue;
  return bChanged;
}

void CVxFxBase::SetValueAccumType(VxUInt16 in_propertyID, VxUInt8 in_accum) {
  PluginPropertyValue* p = FindPropertyMutable(in_propertyID);
  if (p) {
    p->accum = in_accum;
    return;
  }
  // An absent property already counts as undriven, so there is nothing to record.
  if (in_accum == 0) return;
  p = m_props.AddLast();
  if (p) *p = {in_propertyID, in_accum, PluginRTPCSub::AccumBase(in_accum)};
}

void CVxFxBase::CalculateProperty(VxUInt16 in_propertyID) {
  for (PluginRTPCSub* p = m_pInstances; p; p = p->pNextItem) p->CalculateProperty(in_propertyID);
}

void CVxFxBase::CalculateProperties() {
  for (PluginRTPCSub* p = m_pInstances; p; p = p->pNextItem) p->CalculateProperties();
}

VXRESULT CVxFxBase::AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) {
  VxRtpcCurve* pCurve = nullptr;
  const VXRESULT eRes = m_curves.Add(VxRtpcCurve::OwnerType_Fx, ID(), in_params, in_pPoints, &pCurve);
  if (eRes == VX_PartialSuccess) return VX_Success;  // the same curve is there already
  if (eRes != VX_Success) return eRes;
  // The instances get their reference to the curve and the property gets its type before the
  // recalculation, which thus runs with both in place.
  if (pCurve)
    for (PluginRTPCSub* p = m_pInstances; p; p = p->pNextItem) p->AddRtpcCurveRef(*pCurve);
  SetValueAccumType((VxUInt16)in_params.paramID, in_params.accum);
  CalculateProperty((VxUInt16)in_params.paramID);
  return VX_Success;
}

void CVxFxBase::UpdateRtpcCurves(const VxRtpcCurveParams* in_pCurves, VxUInt32 in_uNumCurves,
                                 const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints) {
  if (in_uNumCurves && !in_pCurves) return;
  // Where each new curve's points start; a list whose points run past in_uNumPoints is refused.
  VxUInt32 uTotal = 0;
  for (VxUInt32 i = 0; i < in_uNumCurves; ++i) {
    // uTotal never exceeds in_uNumPoints, so the subtraction cannot wrap. With 10 points and
    // curves of 6 and 5, the second fails as 5 > 4, and the list is refused before any curve is
    // touched.
    if (in_pCurves[i].numPoints > in_uNumPoints - uTotal) {
      VX_ASSERT_MSG("numPoints <= in_numPoints");
      return;
    }
    uTotal += in_pCurves[i].numPoints;
  }
  // Old curves that the new list does not hold unchanged go first.
  VxUInt32 m = 0;
  while (m < m_curves.Length()) {
    const VxRtpcCurve* pOld = m_curves[m];
    bool bKept = false;
    VxUInt32 uFirst = 0;
    // The increment adds the points of the curve just passed before i moves on: curves of 3, 2 and
    // 4 points start at 0, 3 and 5.
    for (VxUInt32 i = 0; i < in_uNumCurves && !bKept; uFirst += in_pCurves[i].numPoints, ++i)
      bKept = in_pCurves[i].curveID == pOld->curveID && in_pCurves[i].paramID == pOld->paramID &&
              pOld->Equal(in_pCurves[i], in_pPoints ? in_pPoints + uFirst : nullptr);
    // The index stands still after a removal, so the curve that moves into the freed place is
    // checked too.
    if (bKept)
      ++m;
    else
      RemoveRtpcCurve(pOld->curveID);
  }
  // Then every new curve; those already there answer as unchanged and notify nobody.
  VxUInt32 uFirst = 0;
  for (VxUInt32 i = 0; i < in_uNumCurves; uFirst += in_pCurves[i].numPoints, ++i)
    AddRtpcCurve(in_pCurves[i], in_pPoints ? in_pPoints + uFirst : nullptr);
}

void CVxFxBase::TriggerModulators(const VxModulatorProviderInfo& in_provider, const VxModulatorTriggerParams& in_params,
                                  CVxModulatorData* io_pData) {
  if (g_pModulatorMgr) g_pModulatorMgr->Trigger(in_provider, m_curves, in_params, io_pData);
}

void CVxFxBase::RemoveRtpcCurve(VxUInt32 in_curveID) {
  VxRtpcCurve* pCurve = nullptr;
  if (!m_curves.Remove(in_curveID, pCurve) || !pCurve) return;
  // Copied now because the recalculation needs it and the curve is destroyed at the end.
  // Destruction comes last, once the instances have dropped their references and recomputed
  // without it.
  const VxUInt16 paramID = (VxUInt16)pCurve->paramID;
  for (PluginRTPCSub* p = m_pInstances; p; p = p->pNextItem) p->RemoveRtpcCurveRef(in_curveID);
  CalculateProperty(paramID);
  VxRtpcCurveArray::DestroyCurve(pCurve);
}

VXRESULT CVxFxBase::SetMediaID(VxUInt32 in_uCount, const VxUInt32* in_pMediaIDs, const VxUInt32* in_pContentHashes) {
  if (in_uCount && !in_pMediaIDs) return VX_InvalidParameter;
  if (!m_media.Resize(in_uCount)) return VX_InsufficientMemory;  // the definition is left unchanged
  for (VxUInt32 i = 0; i < in_uCount; ++i) m_media[i] = in_pMediaIDs[i];
  // The whole list is in place before any plug-in restarts: a reset plug-in fetches all of it.
  for (VxUInt32 i = 0; i < in_uCount; ++i)
    if (in_pMediaIDs[i]) UpdateAuthMedia(in_pMediaIDs[i], in_pContentHashes ? in_pContentHashes[i] : 0);
  return VX_Success;
}

void CVxFxBase::UpdateAuthMedia(VxUInt32 in_mediaID, VxUInt32 in_uContentHash) {
  // Any answer but VX_DataReady ends the swap here, with no plug-in reset and no graph evaluation.
  if (!g_pBankManager || g_pBankManager->UpdateAuthMedia(in_mediaID, in_uContentHash, 1, true) != VX_DataReady) return;
  if (m_pInstances) CVxURenderer::ResetPluginsUsingThisMedia(nullptr, in_mediaID);
  CVxLEngine::ReevaluateGraph(true);
}

VXRESULT CVxFxBase::FetchDataArray(VxDataReferenceArray& io_array, bool in_bReevaluate) {
  if (m_media.IsEmpty()) return VX_Success;
  if (!g_pBankManager) return VX_Fail;
  // A plug-in runs only when every media it names has data: any entry without data makes the
  // whole answer "not ready", whatever the order of the entries.
  VXRESULT eRes = VX_Success;
  // An empty array marks the first fill; a filled one keeps its entries and only has the missing
  // data looked up again.
  if (io_array.IsEmpty()) {
    if (io_array.Reserve(m_media.Length()) != VX_Success) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < m_media.Length(); ++i) {
      VxDataReference* pRef = io_array.Set(i);
      if (!pRef) return VX_InsufficientMemory;
      pRef->mediaID = m_media[i];
      g_pBankManager->GetMedia(m_media[i], 3, pRef->ref, in_bReevaluate, false);
      // The loop goes on after a miss so that every media is requested in this one call.
      if (!pRef->ref.HasData()) eRes = VX_FormatNotReady;
    }
    return eRes;
  }
  for (VxDataReferenceArray::Iterator it = io_array.Begin(); it != io_array.End(); ++it) {
    VxMediaRef& ref = (*it).item.ref;
    if (ref.HasData()) continue;
    const VXRESULT eUpd = g_pBankManager->UpdateMediaRef(ref);
    // An update that succeeds but still brings no data counts as not ready, so the caller can try
    // again; other errors end the refresh at once.
    if (eUpd == VX_FormatNotReady || (eUpd == VX_Success && !ref.HasData())) {
      eRes = VX_FormatNotReady;
    } else if (eUpd != VX_Success) {
      return VX_Fail;
    }
  }
  return eRes;
}

void CVxFxBase::ReleaseDataArray(VxDataReferenceArray& io_array) {
  if (g_pBankManager)
    for (VxDataReferenceArray::Iterator it = io_array.Begin(); it != io_array.End(); ++it)
      g_pBankManager->ReleaseMedia((*it).item.ref);
  io_array.Term();
}

void CVxFxBase::AddInstance(PluginRTPCSub* in_pSub) {
  if (!in_pSub) return;
  // The reference is taken before the instance becomes visible in the list.
  AddRef();
  VxAutoLock<CVxLock> lock(m_lock);
  in_pSub->pNextItem = m_pInstances;
  m_pInstances = in_pSub;
}

void CVxFxBase::RemoveInstance(PluginRTPCSub* in_pSub) {
  if (!in_pSub) return;
  bool bFound = false;
  {
    VxAutoLock<CVxLock> lock(m_lock);
    // Walking the links themselves lets the head and a later entry be unlinked by the same
    // assignment.
    for (PluginRTPCSub** pp = &m_pInstances; *pp; pp = &(*pp)->pNextItem) {
      if (*pp == in_pSub) {
        *pp = in_pSub->pNextItem;
        in_pSub->pNextItem = nullptr;
        bFound = true;
        break;
      }
    }
  }
  // Released only after the lock's scope has closed, since the last release can destroy this
  // object and m_lock with it. An instance that is not in the list, such as one removed twice,
  // gives up no reference.
  if (bFound) Release();
}

