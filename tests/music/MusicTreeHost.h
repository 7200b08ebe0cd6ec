// What the music context tests run on: a stand-in for the music renderer's part in the context
// tree (it keeps the top-level contexts with their sequencers and runs them each frame), the
// transition manager, the playing manager with a callback recorder, and segments built from
// the bank writer's records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMatrixSequencer.h"
#include "music/VxMusicSegment.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "vxbank/VxbMusicWriter.h"

namespace vxtest {

// One music callback as the game receives it, with the frame it came in.
struct HeardSync {
  VxUInt32 frame;
  VxUInt32 type;
  VxInt32 positionMs;
  const char* cue;
};

class MusicTreeHost : public IVxMusicCtxOwner {
 public:
  static constexpr VxUInt32 kFrame = 1024;
  static constexpr VxPlayingID kPlayingID = 77;

  explicit MusicTreeHost(VxUInt32 in_uCallbackFlags = VX_MUSIC_SYNC_ALL) : m_uFlags(in_uCallbackFlags) {
    m_savedRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    m_savedFrame = VxAudioLibSettings::g_uNumSamplesPerFrame;
    m_savedMs = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
    VxAudioLibSettings::g_uNumSamplesPerFrame = kFrame;
    VxAudioLibSettings::g_msPerBufferTick = 20;
    g_pTransitionManager = &m_tm;
    g_pPlayingMgr = &m_playing;
    EXPECT_EQ(VX_Success, m_states.Init());
    g_pStateMgr = &m_states;
    s_pHost = this;
    VxMusicCtxOwner::Set(this);
    EXPECT_EQ(VX_Success, m_playing.AddPlayingID(kPlayingID, 42, 100, 0, &Record, this, m_uFlags));
  }
  ~MusicTreeHost() {
    // Whatever still plays stops at once and goes.
    for (CVxMatrixAwareCtx* p : std::vector<CVxMatrixAwareCtx*>(m_tops)) {
      p->AddRef();
      p->_Cancel();
      p->Release();
    }
    EXPECT_TRUE(m_tops.empty());
    VxMusicCtxOwner::Set(nullptr);
    m_tm.Term();
    m_playing.Term();
    m_states.Term();
    g_pStateMgr = nullptr;
    g_pPlayingMgr = nullptr;
    g_pTransitionManager = nullptr;
    s_pHost = nullptr;
    VxAudioLibSettings::g_pipelineCoreFrequency = m_savedRate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_savedFrame;
    VxAudioLibSettings::g_msPerBufferTick = m_savedMs;
  }

  // ---- What the renderer does ---------------------------------------------------------------
  VXRESULT AddChild(CVxMatrixAwareCtx* in_pCtx, UserParams& in_rUserParams, CVxRegisteredObj* in_pGameObj,
                    bool in_bPlayDirectly) override {
    if (m_bRefuse) return VX_Fail;
    CVxMatrixSequencer* pSeq =
        VxNew(VxMemID_Object, CVxMatrixSequencer(in_pCtx, in_rUserParams, in_pGameObj, in_bPlayDirectly));
    if (!pSeq) return VX_InsufficientMemory;
    in_pCtx->SetSequencer(pSeq);
    in_pCtx->SetRegisteredNotif(m_uFlags);
    m_tops.push_back(in_pCtx);
    m_seqs.push_back(pSeq);
    return VX_Success;
  }
  void RemoveChild(CVxMusicCtx* in_pCtx) override {
    for (size_t i = 0; i < m_tops.size(); ++i) {
      if (m_tops[i] != in_pCtx) continue;
      VxDelete(VxMemID_Object, m_seqs[i]);
      m_tops.erase(m_tops.begin() + i);
      m_seqs.erase(m_seqs.begin() + i);
      return;
    }
  }
  void PerformDelayedStateChange(void* in_pChange) override { performed.push_back(in_pChange); }
  void RescheduleDelayedStateChange(void* in_pChange) override { rescheduled.push_back(in_pChange); }

  // One audio frame: fades, then every top-level tree (a tree leaves the list when its last
  // reference goes, during its own frame).
  void Frame() {
    m_tm.ProcessTransitionsList(++m_uTick);
    for (CVxMatrixSequencer* p : std::vector<CVxMatrixSequencer*>(m_seqs))
      if (std::find(m_seqs.begin(), m_seqs.end(), p) != m_seqs.end()) p->Execute(kFrame);
    ++m_uFrame;
  }
  void Frames(VxUInt32 n) {
    for (VxUInt32 i = 0; i < n; ++i) Frame();
  }
  VxUInt32 FrameIndex() const { return m_uFrame; }
  const std::vector<CVxMatrixAwareCtx*>& Tops() const { return m_tops; }
  CVxMatrixSequencer* SequencerOf(size_t i) const { return m_seqs[i]; }
  void Refuse(bool in_b) { m_bRefuse = in_b; }
  // New fades start at tick 0 (there is no audio manager here): a test that follows one fade's
  // ramp from its creation restarts the ticks first.
  void RestartTicks() { m_uTick = 0; }

  std::vector<HeardSync> heard;
  std::vector<void*> performed;
  std::vector<void*> rescheduled;

  // The frames in which a callback type came.
  std::vector<VxUInt32> FramesOf(VxUInt32 in_eType) const {
    std::vector<VxUInt32> v;
    for (const HeardSync& h : heard)
      if (h.type == in_eType) v.push_back(h.frame);
    return v;
  }

 private:
  static void Record(VxUInt32 in_eType, void* in_pInfo) {
    if (!s_pHost || (in_eType & VX_MUSIC_SYNC_ALL) == 0) return;
    const auto* p = static_cast<VxMusicSyncCallbackInfo*>(in_pInfo);
    s_pHost->heard.push_back({s_pHost->m_uFrame, in_eType, p->segmentInfo.iCurrentPosition, p->pszUserCueName});
  }

  static inline MusicTreeHost* s_pHost = nullptr;
  CVxTransitionManager m_tm;
  CVxPlayingMgr m_playing;
  CVxStateMgr m_states;
  std::vector<CVxMatrixAwareCtx*> m_tops;  // borrowed: a tree lives on its children's references
  std::vector<CVxMatrixSequencer*> m_seqs;
  VxUInt32 m_uFlags;
  VxUInt32 m_uTick = 0;
  VxUInt32 m_uFrame = 0;
  bool m_bRefuse = false;
  VxUInt32 m_savedRate, m_savedFrame, m_savedMs;
};

// A segment read from the bank writer's record; released with the holder.
struct SegmentNode {
  explicit SegmentNode(const vxbank::SegmentRecipe& in_s) : p(CVxMusicSegment::Create(in_s.node.id)) {
    const vxbank::Bytes b = vxbank::MusicSegmentRecord(in_s);
    EXPECT_NE(nullptr, p);
    if (p) {
      EXPECT_EQ(VX_Success, p->SetInitialValues(b.data(), (VxUInt32)b.size(), nullptr));
    }
  }
  ~SegmentNode() {
    if (p) p->Release();
  }
  CVxMusicSegment* p;
};

}  // namespace vxtest
