// The scene that positioning tests of behavioural contexts share: the voice fixture (registry,
// lower engine, primary output) plus an object index and a game-sync manager, an emitter whose
// listeners and positions a test sets as the game would, and one attenuation share set in the
// index written by vxbank.
#pragma once

#include <initializer_list>
#include <vector>

#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxListener.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "voice/VoiceTestSupport.h"
#include "vxbank/VxbAttenuationWriter.h"

namespace vxtest {

class PositioningFixture : public VoiceFixture {
 protected:
  static constexpr VxGameObjectID kEmitter = 1;
  static constexpr VxUniqueID kAttenuationID = 77;

  void SetUp() override {
    VoiceFixture::SetUp();
    ASSERT_TRUE(m_index.Init());
    m_pSavedIndex = g_pIndex;
    g_pIndex = &m_index;
    ASSERT_EQ(VX_Success, m_gs.Init());
    m_pSavedGameSyncs = g_pGameSyncMgr;
    g_pGameSyncMgr = &m_gs;
    Obj(kEmitter);
  }
  void TearDown() override {
    DropContexts();
    if (m_pAtt) m_pAtt->Release();
    {
      VxReadWriteLock::AutoWriteLock lock(m_index.GetAttenuations().Lock());
      m_index.GetAttenuations().RemoveUnsafe(kAttenuationID);
    }
    m_index.Term();
    g_pIndex = m_pSavedIndex;
    VoiceFixture::TearDown();
    m_gs.Term();
    g_pGameSyncMgr = m_pSavedGameSyncs;
    CVxParamTarget::TermTargets();
  }
  // The test's contexts go before the index and the share set they may hold.
  virtual void DropContexts() {}

  // The listeners of the emitter (each a registered object with a listener component).
  void Listen(std::initializer_list<VxGameObjectID> in_ids) {
    VxListenerSet set;
    for (VxGameObjectID id : in_ids) {
      Obj(id);
      set.Set(id);
    }
    m_registry.UpdateListeners(kEmitter, set, VxListenerOp_Set);
    set.Term();
    if (CVxEmitter* pEmitter = Obj(kEmitter)->GetEmitter()) pEmitter->UpdateCachedPositions();
  }
  void Place(VxGameObjectID in_id, std::vector<VxChannelEmitter> in_positions, VxUInt32 in_eMulti = 1) {
    ASSERT_EQ(VX_Success, m_registry.SetPosition(in_id, in_positions.data(), (VxUInt32)in_positions.size(), in_eMulti,
                                                 VxSetPositionFlags_Default));
    CVxListener::OnBeginFrame();
    m_registry.UpdateGameObjectPositions();
    // The emitter's shared rays, as a playing voice keeps them fresh.
    if (CVxEmitter* pEmitter = Obj(kEmitter)->GetEmitter()) pEmitter->UpdateCachedPositions();
  }
  // A share set in the index under kAttenuationID.
  CVxAttenuation* Attenuation(const vxbank::AttenuationRecipe& in_recipe) {
    bool bExists = false;
    m_pAtt = m_index.GetAttenuations().CreateInIndex<CVxAttenuation>(kAttenuationID, bExists);
    EXPECT_NE(nullptr, m_pAtt);
    const vxbank::Bytes rec = vxbank::AttenuationRecord(in_recipe);
    EXPECT_EQ(VX_Success, m_pAtt->SetInitialValues(rec.data(), (VxUInt32)rec.size()));
    return m_pAtt;
  }

  CVxAudioLibIndex m_index;
  CVxAudioLibIndex* m_pSavedIndex = nullptr;
  CVxGameSyncMgr m_gs;
  CVxGameSyncMgr* m_pSavedGameSyncs = nullptr;
  CVxAttenuation* m_pAtt = nullptr;  // the index's reference, released at the end
};

}  // namespace vxtest
