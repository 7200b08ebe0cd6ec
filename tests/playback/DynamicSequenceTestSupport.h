// The whole engine rendering offline for the dynamic-sequence tests: sequences opened and driven
// through the queued records the game's calls write (open, commands, seek), their playlists
// edited under their lock, and the item ends and end-of-event callbacks recorded in order.
#pragma once

#include <cstring>
#include <vector>

#include "events/VxURenderer.h"
#include "playback/PlayTestSupport.h"
#include "playback/SequenceCalls.h"
#include "playback/VxDynamicSequence.h"

namespace vxtest {

// One callback as the game received it.
struct SequenceCall {
  VxUInt32 type;  // VX_END_OF_DYNAMIC_SEQUENCE_ITEM or VX_END_OF_EVENT
  VxPlayingID playingID;
  VxUniqueID node;
  void* info;
};


class DynamicSequenceEngineTest : public PlayEngineTest {
 protected:
  using Item = sequence::Item;
  CVxDynamicSequence* Open(CVxDynamicSequence::DynamicSequenceType in_eType, VxGameObjectID in_go = kObj) {
    return sequence::Open(in_eType, in_go, &Callback, this);
  }
  static void Command(CVxDynamicSequence* in_pSeq, VxUInt32 in_eCommand, VxInt32 in_iMs = 0, VxUInt32 in_eCurve = 4) {
    sequence::Command(in_pSeq, in_eCommand, in_iMs, in_eCurve);
  }
  static void Close(CVxDynamicSequence* in_pSeq) { sequence::Close(in_pSeq); }
  static void Append(CVxDynamicSequence* in_pSeq, const std::vector<Item>& in_items) { sequence::Append(in_pSeq, in_items); }
  static Item MakeItem(VxUniqueID in_node, VxInt32 in_iDelayMs = 0, VxUIntPtr in_info = 0) {
    return sequence::MakeItem(in_node, in_iDelayMs, in_info);
  }

  void SetUp() override {
    PlayEngineTest::SetUp();
    s_pCurrent = this;
  }
  // Playing IDs still open end with the engine, after the test's records are gone.
  void TearDown() override {
    s_pCurrent = nullptr;
    PlayEngineTest::TearDown();
  }

  static void Callback(VxUInt32 in_eType, void* in_pInfo) {
    DynamicSequenceEngineTest* pSelf = s_pCurrent;
    if (!pSelf || *static_cast<void**>(in_pInfo) != pSelf) return;
    if (in_eType == VX_END_OF_DYNAMIC_SEQUENCE_ITEM) {
      const auto* p = static_cast<VxDynamicSequenceItemCallbackInfo*>(in_pInfo);
      pSelf->m_calls.push_back({in_eType, p->playingID, p->audioNodeID, p->pCustomInfo});
    } else if (in_eType == VX_END_OF_EVENT) {
      const auto* p = static_cast<VxEventCallbackInfo*>(in_pInfo);
      pSelf->m_calls.push_back({in_eType, p->playingID, 0, nullptr});
    }
  }

  // The item ends reported so far, in order (node, custom info).
  std::vector<std::pair<VxUniqueID, VxUIntPtr>> ItemEnds() const {
    std::vector<std::pair<VxUniqueID, VxUIntPtr>> out;
    for (const SequenceCall& c : m_calls)
      if (c.type == VX_END_OF_DYNAMIC_SEQUENCE_ITEM) out.push_back({c.node, reinterpret_cast<VxUIntPtr>(c.info)});
    return out;
  }
  size_t EventEnds(VxPlayingID in_pid) const {
    size_t n = 0;
    for (const SequenceCall& c : m_calls) n += c.type == VX_END_OF_EVENT && c.playingID == in_pid;
    return n;
  }
  // The voices alive now, by the node their sound is.
  static std::vector<VxUniqueID> VoiceNodes() {
    std::vector<VxUniqueID> out;
    for (CVxPBI* p = CVxURenderer::FirstContext(); p; p = p->pNextItem) out.push_back(p->GetSoundID());
    return out;
  }

  // The creator's reference of a sequence not closed is the engine's to release at its end.
  std::vector<SequenceCall> m_calls;
  static inline DynamicSequenceEngineTest* s_pCurrent = nullptr;
};

}  // namespace vxtest
