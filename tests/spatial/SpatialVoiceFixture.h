// The scene of the spatial-audio voice tests: a registry with an emitter object, a room object
// and a listener, a sound node whose contexts are made on the emitter, spatial audio marked as
// running, and an object index that can hold one attenuation share set written by vxbank.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "containers/VxSound.h"
#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxRegisteredObj.h"
#include "playback/VxBehavioralCtx.h"
#include "soundengine/VxAudioLibIndex.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioVoice.h"
#include "support/RegistryScope.h"
#include "vxbank/VxbAttenuationWriter.h"

namespace vxtest {

class SpatialVoiceFixture : public ::testing::Test {
 protected:
  static constexpr VxGameObjectID kEmitter = 10;
  static constexpr VxGameObjectID kRoom = 20;  // a room's ID is its game object's
  static constexpr VxGameObjectID kListener = 30;
  static constexpr VxUniqueID kSoundID = 500;
  static constexpr VxUniqueID kRoomAux = 600;
  static constexpr VxUniqueID kReflectBus = 700;
  static constexpr VxUniqueID kOtherBus = 701;
  static constexpr VxUniqueID kAttenuationID = 77;

  void SetUp() override {
    ASSERT_TRUE(m_index.Init());
    m_pSavedIndex = g_pIndex;
    g_pIndex = &m_index;
    for (VxGameObjectID id : {kEmitter, kRoom, kListener}) ASSERT_EQ(VX_Success, m_scope.reg.RegisterObject(id, nullptr));
    m_bSavedInit = g_bSpatialAudioInitialized;
    g_bSpatialAudioInitialized = true;
  }
  void TearDown() override {
    for (auto& c : m_ctxs) c->Term(false);
    m_ctxs.clear();
    for (CVxSound* s : m_sounds) s->Release();
    DropAttenuation();
    g_bSpatialAudioInitialized = m_bSavedInit;
    m_index.Term();
    g_pIndex = m_pSavedIndex;
  }

  CVxRegisteredObj* Obj(VxGameObjectID in_id) { return m_scope.reg.GetObj(in_id); }
  CVxSpatialAudioComponent* Component(VxGameObjectID in_id = kEmitter) {
    return Obj(in_id)->CreateComponent<CVxSpatialAudioComponent>();
  }
  CVxSpatialAudioRoomComponent* RoomComponent() {
    CVxSpatialAudioRoomComponent* p = Obj(kRoom)->CreateComponent<CVxSpatialAudioRoomComponent>();
    p->SetAuxID(kRoomAux);
    return p;
  }

  // A context of a sound node of that ID on the object, with the parameters a playing sound has
  // read (listener-relative, emitter position, game-defined sends on); its spatial-audio voice
  // is not made yet (Start).
  CVxBehavioralCtx& Ctx(VxGameObjectID in_obj = kEmitter, VxUniqueID in_soundID = kSoundID) {
    CVxSound* pSound = CVxSound::Create(in_soundID);
    EXPECT_NE(nullptr, pSound);
    m_sounds.push_back(pSound);
    m_ctxs.emplace_back(new CVxBehavioralCtx(pSound, Obj(in_obj)));
    CVxBehavioralCtx& ctx = *m_ctxs.back();
    ctx.SetListenerRelativeRouting(true);
    VxSoundParams p = ctx.GetEffectiveParams();
    p.flags |= VxSoundParams::Flag_UseGameAuxSends;
    ctx.SetEffectiveParams(p);
    return ctx;
  }
  static void SetReflections(CVxBehavioralCtx& io_ctx, VxUniqueID in_bus, VxReal32 in_fVolumeDB) {
    VxSoundParams p = io_ctx.GetEffectiveParams();
    p.reflectionsBusID = in_bus;
    p.SetReflectionBusVolume(in_fVolumeDB);
    io_ctx.SetEffectiveParams(p);
  }
  static void SetGameDefinedSends(CVxBehavioralCtx& io_ctx, bool in_bOn) {
    VxSoundParams p = io_ctx.GetEffectiveParams();
    p.flags = (VxUInt16)(in_bOn ? (p.flags | VxSoundParams::Flag_UseGameAuxSends) : (p.flags & ~VxSoundParams::Flag_UseGameAuxSends));
    io_ctx.SetEffectiveParams(p);
  }
  static void SetPositionType(CVxBehavioralCtx& io_ctx, VxUInt16 in_uType, bool in_bDiffraction = false) {
    VxPositioningSettings& s = io_ctx.PosParams().settings;
    s.uBits = (VxUInt16)((s.uBits & ~7u) | in_uType);
    s.SetBit(VxPositioningSettings::kDiffraction, in_bDiffraction);
  }
  // Takes the share set out of the index again (nothing when there is none).
  void DropAttenuation() {
    if (!m_pAtt) return;
    m_pAtt->Release();
    m_pAtt = nullptr;
    VxReadWriteLock::AutoWriteLock lock(m_index.GetAttenuations().Lock());
    m_index.GetAttenuations().RemoveUnsafe(kAttenuationID);
  }
  // The share set in the index, named and enabled on the context.
  void UseAttenuation(CVxBehavioralCtx& io_ctx, const vxbank::AttenuationRecipe& in_recipe) {
    if (!m_pAtt) {
      bool bExists = false;
      m_pAtt = m_index.GetAttenuations().CreateInIndex<CVxAttenuation>(kAttenuationID, bExists);
      ASSERT_NE(nullptr, m_pAtt);
      const vxbank::Bytes rec = vxbank::AttenuationRecord(in_recipe);
      ASSERT_EQ(VX_Success, m_pAtt->SetInitialValues(rec.data(), (VxUInt32)rec.size()));
    }
    io_ctx.PosParams().attenuationID = kAttenuationID;
    io_ctx.PosParams().settings.SetBit(VxPositioningSettings::kAttenuationEnabled, true);
    ASSERT_EQ(m_pAtt, io_ctx.GetActiveAttenuation());
  }
  static std::vector<VxAuxSendValueEx> Sends(const CVxBehavioralCtx& in_ctx) {
    VxAuxSendValueArray arr;
    in_ctx.GetAuxSendsValues(arr);
    std::vector<VxAuxSendValueEx> out;
    for (VxUInt32 i = 0; i < arr.Length(); ++i) out.push_back(arr[i]);
    arr.Term();
    return out;
  }
  // An active room send toward the room of weight w and reverb level 1.
  static void AddRoomSend(CVxSpatialAudioComponent& io_cmpt, VxRoomID in_room, VxUniqueID in_bus, VxReal32 in_fWeight) {
    VxRoomRvbSend* p = io_cmpt.GetRoomSendsArray().GetOrAddSend(in_room);
    ASSERT_NE(nullptr, p);
    p->reverbAuxBus = in_bus;
    p->fReverbLevel = 1.0f;
    p->fWeight = in_fWeight;
  }

  RegistryScope m_scope;
  CVxAudioLibIndex m_index;
  CVxAudioLibIndex* m_pSavedIndex = nullptr;
  CVxAttenuation* m_pAtt = nullptr;
  bool m_bSavedInit = false;
  std::vector<CVxSound*> m_sounds;
  std::vector<std::unique_ptr<CVxBehavioralCtx>> m_ctxs;
};

}  // namespace vxtest
