// The game's dynamic-sequence calls as the queued records they write (open, commands), and the
// playlist edited under its lock, for tests that drive sequences through a running engine.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "playback/VxDynamicSequence.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"

namespace vxtest {

// The game's sequence calls as the records they write (until the calls themselves exist).
namespace sequence {

using Item = CVxDynamicSequence::PlaylistItem;

template <class T>
T* Reserve(VxUInt16 in_eType, VxUInt32 in_uSize) {
  VxQueuedMsg* p = g_pAudioMgr->ReserveQueue(in_eType, in_uSize);
  EXPECT_NE(nullptr, p);
  if (!p) return nullptr;
  std::memset(p->PayloadBytes(), 0, p->size - 4u);
  return p->Payload<T>();
}

// What the game's open call does: a playing ID held by the sequence until its close (with the
// callback for item ends and the end of the event), the sequence in its index category, and the
// open record that binds the game object.
inline CVxDynamicSequence* Open(CVxDynamicSequence::DynamicSequenceType in_eType, VxGameObjectID in_go,
                                CVxPlayingMgr::CallbackFunc in_pfn, void* in_pCookie) {
  const VxPlayingID pid = VX::SoundEngine::GetNewPlayingID();
  EXPECT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(pid, in_go, 0, 0, in_pfn, in_pCookie,
                                                    VX_END_OF_EVENT | VX_END_OF_DYNAMIC_SEQUENCE_ITEM));
  CVxDynamicSequence* pSeq = CVxDynamicSequence::Create(pid, in_eType);
  EXPECT_NE(nullptr, pSeq);
  if (!pSeq) return nullptr;
  pSeq->SetID(pid);
  {
    VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetDynamicSequences().Lock());
    bool bExists = false;
    EXPECT_TRUE(g_pIndex->GetDynamicSequences().AddUnsafe(pSeq, bExists));
  }
  auto* pl = Reserve<VxQueuedMsg_OpenDynamicSequence>(QueuedMsgType_OpenDynamicSequence,
                                                      VxQueuedMsg::Sizeof_OpenDynamicSequence());
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->playingID = pid;
  pl->pDynamicSequence = pSeq;
  g_pAudioMgr->FinishQueueWrite();
  return pSeq;  // the creator's reference goes with the close (or the engine's end)
}
inline void Command(CVxDynamicSequence* in_pSeq, VxUInt32 in_eCommand, VxInt32 in_iMs = 0, VxUInt32 in_eCurve = 4) {
  in_pSeq->AddRef();
  auto* pl = Reserve<VxQueuedMsg_DynamicSequenceCmd>(QueuedMsgType_DynamicSequenceCmd,
                                                     VxQueuedMsg::Sizeof_DynamicSequenceCmd());
  pl->pDynamicSequence = in_pSeq;
  pl->eCommand = in_eCommand;
  pl->uTransitionDuration = in_iMs;
  pl->eFadeCurve = in_eCurve;
  g_pAudioMgr->FinishQueueWrite();
}
// The close: refused by the game's calls at once; the record takes the creator's reference.
inline void Close(CVxDynamicSequence* in_pSeq) {
  in_pSeq->Close();
  Command(in_pSeq, VxDynamicSequenceCommand_Close);
}
inline void Append(CVxDynamicSequence* in_pSeq, const std::vector<Item>& in_items) {
  CVxDynamicSequence::Playlist* pList = in_pSeq->LockPlaylist();
  for (const Item& it : in_items) pList->AddLast(it);
  in_pSeq->UnlockPlaylist();
}
inline Item MakeItem(VxUniqueID in_node, VxInt32 in_iDelayMs = 0, VxUIntPtr in_info = 0) {
  Item it;
  it.audioNodeID = in_node;
  it.delayMs = in_iDelayMs;
  it.pCustomInfo = reinterpret_cast<void*>(in_info);
  return it;
}

}  // namespace sequence

}  // namespace vxtest
