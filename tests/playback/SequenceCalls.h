// The game's dynamic-sequence calls (open, commands, close), and the playlist edited under its
// lock, for tests that drive sequences through a running engine.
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

// The game's sequence calls, by the sequence they made.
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

// The game's open call, with the callback for item ends and the end of the event; the sequence
// it made, which the creator's reference keeps until its close (or the engine's end).
inline CVxDynamicSequence* Open(CVxDynamicSequence::DynamicSequenceType in_eType, VxGameObjectID in_go,
                                CVxPlayingMgr::CallbackFunc in_pfn, void* in_pCookie) {
  const VxPlayingID pid = VX::SoundEngine::DynamicSequence::Open(
      in_go, VX_END_OF_EVENT | VX_END_OF_DYNAMIC_SEQUENCE_ITEM, in_pfn, in_pCookie, in_eType);
  EXPECT_NE(0u, pid);
  CVxIndexable* pSeq = pid ? g_pIndex->GetDynamicSequences().AddRefIndexable(pid) : nullptr;
  EXPECT_NE(nullptr, pSeq);
  if (pSeq) pSeq->Release();  // borrowed: the creator's reference holds it
  return static_cast<CVxDynamicSequence*>(pSeq);
}
// A command through the game's call of its kind; the sequence's own command (resume waiting),
// which no game call writes, as its record.
inline void Command(CVxDynamicSequence* in_pSeq, VxUInt32 in_eCommand, VxInt32 in_iMs = 0, VxUInt32 in_eCurve = 4) {
  namespace DS = VX::SoundEngine::DynamicSequence;
  const VxPlayingID pid = in_pSeq->GetPlayingID();
  switch (in_eCommand) {
    case VxDynamicSequenceCommand_Play: EXPECT_EQ(VX_Success, DS::Play(pid, in_iMs, in_eCurve)); return;
    case VxDynamicSequenceCommand_Pause: EXPECT_EQ(VX_Success, DS::Pause(pid, in_iMs, in_eCurve)); return;
    case VxDynamicSequenceCommand_Resume: EXPECT_EQ(VX_Success, DS::Resume(pid, in_iMs, in_eCurve)); return;
    case VxDynamicSequenceCommand_Stop: EXPECT_EQ(VX_Success, DS::Stop(pid, in_iMs, in_eCurve)); return;
    case VxDynamicSequenceCommand_Break: EXPECT_EQ(VX_Success, DS::Break(pid)); return;
    case VxDynamicSequenceCommand_Close: EXPECT_EQ(VX_Success, DS::Close(pid)); return;
    default: break;
  }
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
inline void Close(CVxDynamicSequence* in_pSeq) { Command(in_pSeq, VxDynamicSequenceCommand_Close); }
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
