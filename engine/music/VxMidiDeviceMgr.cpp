#include "music/VxMidiDeviceMgr.h"

#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxMidiDeviceMgr* CVxMidiDeviceMgr::s_pInstance = nullptr;

CVxMidiDeviceMgr* CVxMidiDeviceMgr::Create() {
  if (!s_pInstance) s_pInstance = VxNew(VxMemID_SoundEngine, CVxMidiDeviceMgr());
  return s_pInstance;
}

void CVxMidiDeviceMgr::Destroy() {
  if (s_pInstance) VxDelete(VxMemID_SoundEngine, s_pInstance);
  s_pInstance = nullptr;
}

CVxMidiDeviceMgr::~CVxMidiDeviceMgr() {
  while (m_ctxs.Length()) EndCtx(m_ctxs.Length() - 1);
  m_ctxs.Term();
}

void CVxMidiDeviceMgr::EndCtx(VxUInt32 in_uIndex) {
  const VxPlayingID playingID = m_ctxs.Data()[in_uIndex].playingID;
  m_ctxs.Erase(in_uIndex);
  if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(playingID);
}

template <class TFunc>
void CVxMidiDeviceMgr::ForMatching(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID,
                                   TFunc in_func) {
  // Back to front: a function may end the context it is given.
  for (VxUInt32 i = m_ctxs.Length(); i-- > 0;) {
    const Ctx& c = m_ctxs.Data()[i];
    if ((in_targetID == 0 || c.targetID == in_targetID) &&
        (in_gameObj == VX_INVALID_GAME_OBJECT || c.gameObj == in_gameObj) &&
        (in_playingID == 0 || c.playingID == in_playingID))
      in_func(i);
  }
}

void CVxMidiDeviceMgr::PostEvents(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID,
                                  const VxMIDIPost* in_pPosts, VxUInt32 in_uCount, bool in_bAbsoluteOffsets) {
  if (in_targetID == 0 || in_gameObj == VX_INVALID_GAME_OBJECT || !in_playingID) return;
  if (!g_pRegistryMgr || !g_pRegistryMgr->GetObj(in_gameObj)) return;
  Ctx* pCtx = nullptr;
  for (VxUInt32 i = m_ctxs.Length(); i-- > 0 && !pCtx;) {
    Ctx& c = m_ctxs.Data()[i];
    if (c.targetID == in_targetID && c.playingID == in_playingID && c.gameObj == in_gameObj) pCtx = &c;
  }
  if (!pCtx) {
    pCtx = m_ctxs.AddLast();
    if (!pCtx) return;
    *pCtx = Ctx{in_targetID, in_playingID, in_gameObj, 0, 0, false};
    // The context keeps the playing ID alive while its MIDI waits.
    if (g_pPlayingMgr) g_pPlayingMgr->AddItemActiveCount(in_playingID);
  }
  // An absolute tick already past, or more than an hour ahead, plays at the next buffer.
  const VxUInt64 uHour = (VxUInt64)VxAudioLibSettings::g_pipelineCoreFrequency * 3600u;
  const VxUInt64 uNow = g_pAudioMgr ? g_pAudioMgr->GetSampleTick() : 0;
  for (VxUInt32 i = 0; i < in_uCount && in_pPosts; ++i) {
    VxUInt64 uOffset = in_pPosts[i].uOffset;
    if (in_bAbsoluteOffsets) {
      uOffset -= uNow;
      if (uOffset > uHour) uOffset = 0;
    }
    uOffset = (VxUInt32)uOffset;
    if (uOffset > pCtx->uLastOffset) pCtx->uLastOffset = uOffset;
    ++pCtx->uQueued;
  }
}

void CVxMidiDeviceMgr::StopAll(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID) {
  ForMatching(in_targetID, in_gameObj, in_playingID, [this](VxUInt32 i) { EndCtx(i); });
}

void CVxMidiDeviceMgr::ExecuteAction(VxUInt32 in_eKind, VxUniqueID in_nodeID, VxGameObjectID in_gameObj,
                                     VxPlayingID in_playingID) {
  switch (in_eKind) {
    case 0: ForMatching(in_nodeID, in_gameObj, in_playingID, [this](VxUInt32 i) { EndCtx(i); }); break;
    case 1: ForMatching(in_nodeID, in_gameObj, in_playingID, [this](VxUInt32 i) { m_ctxs.Data()[i].bPaused = true; }); break;
    case 2: ForMatching(in_nodeID, in_gameObj, in_playingID, [this](VxUInt32 i) { m_ctxs.Data()[i].bPaused = false; }); break;
    default: break;
  }
}

VxUInt32 CVxMidiDeviceMgr::NumQueuedEvents(VxUniqueID in_targetID) const {
  VxUInt32 n = 0;
  for (VxUInt32 i = 0; i < m_ctxs.Length(); ++i)
    if (m_ctxs.Data()[i].targetID == in_targetID) n += m_ctxs.Data()[i].uQueued;
  return n;
}

bool CVxMidiDeviceMgr::IsPaused(VxUniqueID in_targetID, VxPlayingID in_playingID) const {
  for (VxUInt32 i = 0; i < m_ctxs.Length(); ++i) {
    const Ctx& c = m_ctxs.Data()[i];
    if (c.targetID == in_targetID && (!in_playingID || c.playingID == in_playingID)) return c.bPaused;
  }
  return false;
}
