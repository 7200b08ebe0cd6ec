/*
 * Holds the tables of plug-ins and codecs and creates instances from the functions stored in them.
 * Init fills the tables from the built-in codec and the static record list, and creation calls
 * then find their record by merged ID. An ID that is not found is reported to the monitor and
 * creates nothing. Term tells the hooks of the end before it empties the tables, after which
 * lookups fail until something is registered again.
 */
#include "bus/VxEffectsMgr.h"

#include <cstring>

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"
#include "voice/VxSrcMedia.h"
#include "voice/VxSrcMediaCodecPCM.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;
namespace Report = VX::SoundEngine::Report;

// Head of the chain of static records, linked through m_pNext. Init and Term both walk it, so the
// records must outlive the registry's use; while it is null, Init registers just the PCM codec.
VX::PluginRegistration* g_pVXPluginList = nullptr;

CVxEffectsMgr::RegisteredFXList CVxEffectsMgr::m_RegisteredFXList;
CVxEffectsMgr::RegisteredCodecList CVxEffectsMgr::m_RegisteredCodecList;
char* CVxEffectsMgr::m_szPluginDLLPath = nullptr;

// The untyped context must point to a CVxPBI, since the cast checks nothing. The node receives the
// PCM codec's creator as a function.
IVxSoftwareCodec* CreateSrcMediaNodePCM(void* in_pCtx) {
  return VxNew(VxMemID_Processing, CVxSrcMedia(static_cast<CVxPBI*>(in_pCtx), &CreateSrcMediaCodecPCM));
}

CVxVPLSrcNode* CVxEffectsMgr::AllocCodecSrc(CVxPBI* in_pCtx, VxUInt32 in_eSrcType, VxUInt32 in_ulCodecID) {
  const VxCodecDescriptor* pCodec = GetCodecDescriptor(in_ulCodecID);
  // This lookup posts through the voice instead of ReportNotFound, so one failure does not give
  // two messages.
  if (!pCodec) {
    // The voice's one message names its media and sound as well as the codec.
    VxPostMediaRefusal(in_pCtx, "its codec (plug-in ID %u) is not registered", (unsigned)in_ulCodecID);
    return nullptr;
  }
  VxCreateFileSourceCallback pCreate = in_eSrcType == SrcTypeFile ? pCodec->pFileSrcCreateFunc : pCodec->pBankSrcCreateFunc;
  return pCreate ? pCreate(in_pCtx) : nullptr;
}

// Streamed and in-memory media share one creator. The two null decoders make AllocFileCodec and
// AllocGrainCodec return null for PCM without an error message.
const VxCodecDescriptor g_VxCodecPCM = {CreateSrcMediaNodePCM, CreateSrcMediaNodePCM, nullptr, nullptr};

VXRESULT CVxEffectsMgr::Init(const char* in_szPluginDLLPath) {
  if (in_szPluginDLLPath) {
    VX_ASSERT(m_szPluginDLLPath == nullptr);
    // Re-initialised without a Term: the earlier copy is replaced rather than leaked.
    if (m_szPluginDLLPath) {
      VxFree(VxMemID_Object, m_szPluginDLLPath);
      m_szPluginDLLPath = nullptr;
    }
    const size_t uLen = strlen(in_szPluginDLLPath);
    // Two bytes beyond the length leave room for an added '/' and the terminator. A path of 3
    // characters takes 5 bytes: 4 are copied with the terminator, then '/' goes to index 3 and a
    // new terminator to index 4.
    char* pszPath = (char*)VxAlloc(VxMemID_Object, uLen + 2);
    if (!pszPath) return VX_InsufficientMemory;
    memcpy(pszPath, in_szPluginDLLPath, uLen + 1);
    // The length test keeps an empty path empty and avoids reading before the buffer.
    if (uLen > 0 && pszPath[uLen - 1] != '/') {
      pszPath[uLen] = '/';
      pszPath[uLen + 1] = '\0';
    }
    m_szPluginDLLPath = pszPath;
  }
  // Registered ahead of the list: as the first registration wins, a list record with the same
  // merged ID cannot replace the built-in codec.
  const VXRESULT eRes = RegisterCodec(VXCOMPANYID_CORVANE, 1, g_VxCodecPCM);
  if (eRes != VX_Success) return eRes;
  return RegisterPluginList(g_pVXPluginList);
}

VXRESULT CVxEffectsMgr::Term() {
  // The records' hooks are told of the end, so that what they registered at Init goes with it.
  for (VX::PluginRegistration* pReg = g_pVXPluginList; pReg; pReg = pReg->m_pNext) {
    // The table is asked because a record whose registration failed had its Register call skipped,
    // and so should not be told of an end.
    if (!pReg->m_pRegisterCallback || !m_RegisteredFXList.Exists(GetMergedID(pReg->m_eType, pReg->m_ulCompanyID, pReg->m_ulPluginID)))
      continue;
    CVxGlobalPluginContext context(GetMergedID(pReg->m_eType, pReg->m_ulCompanyID, pReg->m_ulPluginID));
    pReg->m_pRegisterCallback(&context, VxGlobalCallbackLocation_Term, pReg->m_pRegisterCallbackCookie);
  }
  // Must follow the loop above, which tests each record against this table.
  m_RegisteredFXList.Term();
  m_RegisteredCodecList.Term();
  if (m_szPluginDLLPath) {
    VxFree(VxMemID_Object, m_szPluginDLLPath);
    // Null again, so GetPluginDLLPath does not return freed memory and a later Init passes its
    // assertion.
    m_szPluginDLLPath = nullptr;
  }
  return VX_Success;
}

VXRESULT CVxEffectsMgr::RegisterPlugin(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                                       VxCreatePluginCallback in_pCreateFunc, VxCreateParamCallback in_pCreateParamFunc,
                                       VxGetDeviceListCallback in_pGetDeviceListFunc) {
  VX_ASSERT(in_eType);
  // Tested before merging, because an oversized ID would spill into the neighbouring field:
  // company 4096 with plug-in 0 gives 65536 plus the type, the same key as company 0 with plug-in
  // 1.
  if (!FitsMergedID(in_ulCompanyID, in_ulPluginID)) return VX_InvalidParameter;
  const VxUInt32 ulID = GetMergedID(in_eType, in_ulCompanyID, in_ulPluginID);
  if (m_RegisteredFXList.Exists(ulID)) return VX_Success;  // the first registration wins
  EffectTypeRecord* pRecord = m_RegisteredFXList.Set(ulID);
  if (!pRecord) return VX_InsufficientMemory;
  // A null create function is accepted here; it is Alloc that answers VX_Fail for such a record.
  pRecord->pCreateFunc = in_pCreateFunc;
  pRecord->pParamObjectCreator = in_pCreateParamFunc;
  pRecord->pDeviceEnumerator = in_pGetDeviceListFunc;
  return VX_Success;
}

VXRESULT CVxEffectsMgr::RegisterCodec(VxUInt32 in_ulCompanyID, VxUInt32 in_ulCodecID,
                                      const VxCodecDescriptor& in_CodecDescriptor) {
  if (!FitsMergedID(in_ulCompanyID, in_ulCodecID)) return VX_InvalidParameter;
  const VxUInt32 ulID = GetMergedID(VxPluginTypeCodec, in_ulCompanyID, in_ulCodecID);
  // Answered before the creators are checked, so a repeated registration succeeds whatever its
  // descriptor holds.
  if (m_RegisteredCodecList.Exists(ulID)) return VX_Success;
  VX_ASSERT(in_CodecDescriptor.pFileSrcCreateFunc != NULL);
  VX_ASSERT(in_CodecDescriptor.pBankSrcCreateFunc != NULL);
  // Refuses the descriptor even where the assertions do not halt, so a stored codec has both
  // source creators.
  if (!in_CodecDescriptor.pFileSrcCreateFunc || !in_CodecDescriptor.pBankSrcCreateFunc) return VX_InvalidParameter;
  VxCodecDescriptor* pDesc = m_RegisteredCodecList.Set(ulID);
  if (!pDesc) return VX_InsufficientMemory;
  *pDesc = in_CodecDescriptor;
  return VX_Success;
}

VXRESULT CVxEffectsMgr::RegisterPluginList(VX::PluginRegistration* in_pList) {
  for (VX::PluginRegistration* pReg = in_pList; pReg; pReg = pReg->m_pNext) {
    VXRESULT eRes;
    if (pReg->m_eType == VxPluginTypeCodec)
      eRes = RegisterCodec(pReg->m_ulCompanyID, pReg->m_ulPluginID, pReg->m_CodecDescriptor);
    else
      eRes = RegisterPlugin(pReg->m_eType, pReg->m_ulCompanyID, pReg->m_ulPluginID, pReg->m_pCreateFunc,
                            pReg->m_pCreateParamFunc, pReg->m_pGetDeviceListFunc);
    // A failure skips this record's callback and the walk goes on. A duplicate counts as a
    // success, so its callback runs although the table kept the earlier entry.
    if (eRes != VX_Success || !pReg->m_pRegisterCallback) continue;
    // A temporary context, so that what the callback posts is attributed to this plug-in.
    CVxGlobalPluginContext context(GetMergedID(pReg->m_eType, pReg->m_ulCompanyID, pReg->m_ulPluginID));
    pReg->m_pRegisterCallback(&context, VxGlobalCallbackLocation_Register, pReg->m_pRegisterCallbackCookie);
  }
  return VX_Success;
}

namespace {
// Posts the ID as the message's argument with no game object, since a registry lookup belongs to
// none.
void ReportNotFound(ErrorCode in_eCode, VxUInt32 in_ulID) {
  Report::PostU32(in_eCode, ErrorLevel_Error, in_ulID, MsgContext(0, VX_INVALID_GAME_OBJECT, 0));
}
}  // namespace

VXRESULT CVxEffectsMgr::Alloc(VxUInt32 in_ulID, VX::IVxPlugin*& out_pPlugin, VxPluginInfo& out_info) {
  // Cleared first, so the early returns leave the caller a null pointer and not a stale one.
  out_pPlugin = nullptr;
  EffectTypeRecord* pTypeRec = m_RegisteredFXList.Exists(in_ulID);
  if (!pTypeRec) {
    ReportNotFound(ErrorCode_PluginNotRegistered, in_ulID);
    return VX_PluginNotRegistered;
  }
  VX_ASSERT(pTypeRec->pCreateFunc != NULL);
  // A registration without a create function (the metadata plug-in) has no instance to create.
  if (!pTypeRec->pCreateFunc) return VX_Fail;
  out_pPlugin = pTypeRec->pCreateFunc(VxFXMemAlloc::GetLower());
  if (!out_pPlugin) return VX_Fail;
  // Reads the info from the instance itself, as the record holds none; ValidatePluginInfo can then
  // judge it. On the failing paths above, out_info is left untouched.
  const VXRESULT eInfo = out_pPlugin->GetPluginInfo(out_info);
  VX_ASSERT(eInfo == VX_Success);
  (void)eInfo;
  return VX_Success;
}

VXRESULT CVxEffectsMgr::AllocParams(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_ulID,
                                    VX::IVxPluginParam*& out_pParam) {
  out_pParam = nullptr;
  EffectTypeRecord* pTypeRec = m_RegisteredFXList.Exists(in_ulID);
  if (!pTypeRec) {
    ReportNotFound(ErrorCode_PluginNotRegistered, in_ulID);
    return VX_PluginNotRegistered;
  }
  // Having no parameter object is legitimate, so callers must test the pointer as well as the
  // result.
  if (!pTypeRec->pParamObjectCreator) return VX_Success;
  out_pParam = pTypeRec->pParamObjectCreator(in_pAllocator);
  return out_pParam ? VX_Success : VX_Fail;
}

// Null has two causes: an unregistered codec, which is reported, and a codec without a whole-file
// decoder, which is silent.
IVxFileCodec* CVxEffectsMgr::AllocFileCodec(VxUInt32 in_ulCodecID) {
  const VxCodecDescriptor* pDesc = m_RegisteredCodecList.Exists(in_ulCodecID);
  if (!pDesc) {
    ReportNotFound(ErrorCode_CodecNotRegistered, in_ulCodecID);
    return nullptr;
  }
  return pDesc->pFileDecoderCreator ? pDesc->pFileDecoderCreator() : nullptr;
}

// Deletes from the "Processing" category, so a codec's decoder creator must allocate there. The
// codec ID plays no part.
void CVxEffectsMgr::FreeFileCodec(VxUInt32 /*in_ulCodecID*/, IVxFileCodec* in_pCodec) {
  VxDelete(VxMemID_Processing, in_pCodec);
}

// Works like AllocFileCodec for the grain decoder; what it returns goes back through
// FreeGrainCodec.
IVxGrainCodec* CVxEffectsMgr::AllocGrainCodec(VxUInt32 in_ulCodecID) {
  const VxCodecDescriptor* pDesc = m_RegisteredCodecList.Exists(in_ulCodecID);
  if (!pDesc) {
    ReportNotFound(ErrorCode_CodecNotRegistered, in_ulCodecID);
    return nullptr;
  }
  return pDesc->pGrainDecoderCreator ? pDesc->pGrainDecoderCreator() : nullptr;
}

void CVxEffectsMgr::FreeGrainCodec(IVxGrainCodec* in_pCodec) { VxDelete(VxMemID_Processing, in_pCodec); }

VxUInt32 CVxEffectsMgr::ValidatePluginInfo(VxUInt32 /*in_ulID*/, VxPluginType in_eExpectedType,
                                           const VxPluginInfo& in_info) {
  // Both bounds are accepted versions. The version comes before the type, so a plug-in wrong in
  // both is reported as a version mismatch.
  if (in_info.uBuildVersion < VX_PLUGIN_BUILD_VERSION_MIN || in_info.uBuildVersion > VX_PLUGIN_BUILD_VERSION)
    return ErrorCode_PluginVersionMismatch;
  if (in_info.eType != in_eExpectedType) return ErrorCode_PluginExecutionInvalid;
  return ErrorCode_NoError;
}
