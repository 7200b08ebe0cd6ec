#include "voice/VxVPLSrcNode.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "bank/VxBankMgr.h"
#include "bus/VxEffectsMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcFileADPCM.h"
#include "voice/VxSrcPhysModel.h"

namespace {
constexpr VxUInt32 kNotifPlayPosition = 0x100000;
constexpr VxUInt32 kCodecADPCM = 2;
}

void VxPostSourceError(const CVxPBI* in_pCtx, VxUInt32 in_eCode) {
  if (!in_pCtx) return;
  const CVxRegisteredObj* pObj = in_pCtx->GetGameObjectPtr();
  VX::Monitor::MsgContext ctx(in_pCtx->GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT, in_pCtx->GetSoundID());
  VxMonitor::Monitor_PostCode_VarArg((VX::Monitor::ErrorCode)in_eCode, VX::Monitor::ErrorLevel_Error, ctx,
                                     (unsigned)in_pCtx->GetSrcTypeInfo()->sourceID, 0u, 0u, 0u);
}

void VxPostMediaRefusal(const CVxPBI* in_pCtx, const char* in_pszWhy, ...) {
  if (!in_pCtx) return;
  char szWhy[160];
  va_list args;
  va_start(args, in_pszWhy);
  std::vsnprintf(szWhy, sizeof szWhy, in_pszWhy, args);
  va_end(args);
  char szText[256];
  std::snprintf(szText, sizeof szText, "Media %u of sound %u cannot be played: %s", (unsigned)in_pCtx->GetSrcTypeInfo()->sourceID,
                (unsigned)in_pCtx->GetSoundID(), szWhy);
  const CVxRegisteredObj* pObj = in_pCtx->GetGameObjectPtr();
  VxMonitor::Monitor_PostString(szText, VX::Monitor::ErrorLevel_Error,
                                VX::Monitor::MsgContext(in_pCtx->GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                                        in_pCtx->GetSoundID()));
}

const char* VxMediaParseFailureWords(VXRESULT in_eParse) {
  switch (in_eParse) {
    case VX_AudioFileHeaderTooLarge: return "its header runs past the media's end (VX_AudioFileHeaderTooLarge)";
    case VX_FileFormatMismatch: return "its format is not the codec's (VX_FileFormatMismatch)";
    case VX_InvalidFile: return "its header is malformed (VX_InvalidFile)";
    default: return "its header is malformed";
  }
}

void CVxVPLSrcNode::PostSourceError(VxUInt32 in_eCode) const { VxPostSourceError(m_pCtx, in_eCode); }

CVxVPLSrcNode* CVxVPLSrcNode::Create(VxUInt32 in_eSrcType, VxUInt32 in_uCodecID, CVxPBI* in_pCtx) {
  // A source plug-in generates the sound: its host node makes the plug-in from the sound's settings.
  if (in_eSrcType == SrcTypePlugin) return VxNew(VxMemID_Processing, CVxSrcPhysModel)(in_pCtx);
  if (in_eSrcType == SrcTypeNone || (in_uCodecID >> 16) == 0) {
    VxPostSourceError(in_pCtx, VX::Monitor::ErrorCode_SelectedMediaNotAvailable);
    return nullptr;
  }
  // ADPCM is decoded by its own source, streamed or in memory alike.
  if ((in_uCodecID >> 16) == kCodecADPCM) return VxNew(VxMemID_Processing, CVxSrcFileADPCM)(in_pCtx);
  // Every other codec, the built-in PCM one included, makes its source through its registration.
  return CVxEffectsMgr::AllocCodecSrc(in_pCtx, in_eSrcType, in_uCodecID);
}

VXRESULT CVxVPLSrcNode::TimeSkip(VxUInt32& io_uFrames) {
  VxVPLState state;
  state.SetRequestSize((VxUInt16)io_uFrames);
  GetBuffer(state);
  if (state.HasData()) {
    io_uFrames = state.uValidFrames;
    ReleaseBuffer();
  } else {
    io_uFrames = 0;
  }
  return state.result;
}

VXRESULT CVxVPLSrcNode::Seek() {
  if (m_pCtx && m_pCtx->RequiresSourceSeek()) return ChangeSourcePosition();
  return VX_Success;
}

VxReal32 CVxVPLSrcNode::GetPitch() const { return m_pCtx ? m_pCtx->GetEffectiveParams().Pitch() : 0.0f; }

void CVxVPLSrcNode::Term(VxCtxDestroyReason in_eReason) {
  if (m_pCtx) {
    if ((m_pCtx->GetRegisteredNotif() & kNotifPlayPosition) && g_pPositionRepository)
      g_pPositionRepository->RemoveSource(m_pCtx->GetPlayingID(), this);
    m_pCtx->Destroy(in_eReason);
  }
  StopStream();
}

void CVxVPLSrcNode::NotifySourceStarvation() {
  VX_ASSERT(!m_bWaitForBuffering);
  PostSourceError(VX::Monitor::ErrorCode_StreamingSourceStarving);
}

VXRESULT CVxVPLSrcNode::PrepareSourceSwitch(CVxVPLSrcNode* in_pNext) {
  VX_ASSERT(!SupportResampling());
  return in_pNext && in_pNext->SupportResampling() ? VX_NotCompatible : VX_Success;
}

void CVxVPLSrcNode::Start() {
  const VxReal32 fDuration = m_bSourceInitialized ? GetDuration() : 0.0f;
  VxReal32 fPitch = 0.0f;
  if (m_pCtx) {
    m_pCtx->CalcEffectiveParams();
    fPitch = m_pCtx->GetEffectiveParams().Pitch();
  }
  const VxReal32 fScaled = fDuration / std::pow(2.0f, fPitch / 1200.0f);
  if (!m_pCtx) return;
  m_pCtx->Play(fScaled);
  const VxSrcTypeInfo* pInfo = m_pCtx->GetSrcTypeInfo();
  // The instance holds the callback flags its playing ID was registered with (cancelling a
  // callback only clears flags): without the duration flag no callback can come, and the playing
  // manager's lock and lookups are not taken for each voice that starts.
  if (g_pPlayingMgr && (m_pCtx->GetRegisteredNotif() & VX_DURATION))
    g_pPlayingMgr->NotifyDuration(m_pCtx->GetPlayingID(), fDuration, fScaled, m_pCtx->GetSoundID(), pInfo->sourceID,
                                  pInfo->GetType() == SrcTypeFile);
  if ((m_pCtx->GetRegisteredNotif() & kNotifPlayPosition) && g_pPositionRepository)
    g_pPositionRepository->AddSource(m_pCtx->GetPlayingID(), this, m_pCtx->GetSoundID(), pInfo->sourceID);
}

void CVxVPLSrcNode::Stop() {
  if (m_pCtx) m_pCtx->Stop();
}

void CVxVPLSrcNode::Pause() {
  if (!m_pCtx) return;
  m_pCtx->Pause();
  if (g_pPositionRepository) g_pPositionRepository->SetRate(m_pCtx->GetPlayingID(), this, 0.0f);
}

void CVxVPLSrcNode::Resume(VxReal32 in_fRate) {
  if (!m_pCtx) return;
  m_pCtx->Resume();
  if (g_pPositionRepository) g_pPositionRepository->SetRate(m_pCtx->GetPlayingID(), this, in_fRate);
}

VXRESULT CVxVPLSrcNode::FetchStreamedData() {
  if (m_bSourceInitialized) return VX_Success;
  if (!m_pCtx) return VX_Fail;
  VxMediaRef& ref = m_pCtx->GetMediaRef();
  if (m_pCtx->GetSrcTypeInfo()->GetType() == SrcTypeMemory) {
    const VXRESULT e = g_pBankManager ? g_pBankManager->UpdateMediaRef(ref) : (ref.HasData() ? VX_Success : VX_Fail);
    if (e == VX_FormatNotReady) {
      m_bWaitForBuffering = true;
      return VX_FormatNotReady;
    }
    if (e != VX_Success) return e;
  }
  const VXRESULT e = StartStream(ref.pData, ref.uSize);
  if (e == VX_Success) m_bSourceInitialized = true;
  return e;
}

void CVxVPLSrcNode::EnterPreBufferingState() { m_bWaitForBuffering = m_pCtx && m_pCtx->RequiresPreBuffering(); }

bool CVxVPLSrcNode::StartWithFadeIn() const { return m_pCtx && m_pCtx->NeedsFadeIn(); }

VxReal32 CVxVPLSrcNode::GetNormalization() const {
  VxReal32 f = 1.0f;
  if (m_pAnalysisData) {
    f *= m_pAnalysisData->MediaGain();
    if (m_pCtx && m_pCtx->NormalizeLoudness()) f *= m_pAnalysisData->LoudnessNormalizationGain();
  }
  return f;
}

void CVxVPLSrcNode::RelocateAnalysisData(VxUInt8* in_pNew, VxUInt8* in_pOld) {
  VX_ASSERT(MustRelocateAnalysisDataOnMediaRelocation());
  if (m_pAnalysisData)
    m_pAnalysisData = reinterpret_cast<VxFileParser::AnalysisData*>(reinterpret_cast<VxUInt8*>(m_pAnalysisData) +
                                                                     (in_pNew - in_pOld));
}
