// The effect proxies over whole messages: the plug-in swapped and a float property stored once;
// a parameter block handed over in place when aligned and as an aligned copy otherwise; media
// lists whose counts differ refused whole; the audio device's slots reached only through its own
// proxy; every record cut anywhere refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bus/VxAudioDevice.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxFxShareSet.h"
#include "proxies/EngineProxyTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxEffectProxyRecords.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/AssertRecorder.h"
#include "tests/bus/BusTestPlugins.h"

using namespace vxtest;
using namespace bustest;
namespace F = FxBaseProxyCommandData;
namespace D = AudioDeviceProxyCommandData;
namespace P = ParameterableProxyCommandData;
using namespace ObjectProxyStoreCommandData;

namespace {

// Tool objects and engine objects have separate IDs: records are addressed to kToolID, while the
// indexes are searched by kFxID.
constexpr VxUInt32 kToolID = 55;
constexpr VxUniqueID kFxID = 5500;

template <class R>
Bytes BytesOf(R&& in_rec) {
  return RecordBytes(kToolID, in_rec);
}
// in_f is a by-value parameter and the record only points at it, so the record has to be turned
// into bytes before this returns. The size of 4 is that of one float.
Bytes FloatParam(VxInt16 in_id, float in_f, bool in_bProperty) {
  F::SetFXParam rec;
  rec.m_param1.m_pData = &in_f;
  rec.m_param1.m_uSize = 4;
  rec.m_param2 = in_id;
  rec.m_param3 = in_bProperty;
  return BytesOf(rec);
}

// All tests speak through the single tool ID, so a test that needs a proxy of another type has to
// release the current one first.
class EffectProxy : public EngineProxyTest {
 protected:
  void SetUp() override {
    EngineProxyTest::SetUp();
    RegisterTestPlugins();
    // The log is reached through the class, not an instance, so it outlives a test and is emptied
    // for each one.
    RecordingParam::Log().clear();
  }
  void CreateProxy(VxUInt32 in_type, VxUniqueID in_id = kFxID) { CreateToolProxy(kToolID, in_type, in_id); }
  // The lookup is tied to kFxID: an object created under another in_id is not found through here.
  CVxFxBase* Fx(CVxIndexBase& in_index) { return IndexedIn<CVxFxBase>(in_index, kFxID); }
  CVxFxBase* ShareSet() { return Fx(g_pIndex->GetFxShareSet()); }
  // The calls the share set's own parameter object received.
  std::vector<ParamCall> DefinitionCalls() { return static_cast<RecordingParam*>(ShareSet()->GetFXParam())->Calls(); }
};

TEST_F(EffectProxy, TheSwappedPlugInTakesAFloatPropertyOnceAndRawBlocksEveryTime) {
  CreateProxy(ObjectType_FxShareSet);
  ASSERT_NE(nullptr, ShareSet());
  // The swap has to run before DefinitionCalls is used, which casts the share set's parameter
  // object to RecordingParam without a check.
  F::SetFX swap;
  swap.m_param1 = TestEffectID();
  ASSERT_TRUE(Run(BytesOf(swap)).bAccepted);
  EXPECT_EQ(TestEffectID(), ShareSet()->GetFXID());
  ASSERT_NE(nullptr, ShareSet()->GetFXParam());

  ASSERT_TRUE(Run(FloatParam(5, 2.0f, true)).bAccepted);
  ASSERT_NE(nullptr, ShareSet()->FindProperty(5));
  EXPECT_EQ(2.0f, ShareSet()->FindProperty(5)->value);
  ASSERT_EQ(1u, DefinitionCalls().size());
  EXPECT_EQ(2.0f, DefinitionCalls()[0].AsFloat());
  // The same ID and value again: the entry for 5 is reused, so the count stays at 1.
  ASSERT_TRUE(Run(FloatParam(5, 2.0f, true)).bAccepted);
  EXPECT_EQ(1u, ShareSet()->NumProperties());
  EXPECT_EQ(2.0f, ShareSet()->FindProperty(5)->value);
  // Not a property: never stored.
  ASSERT_TRUE(Run(FloatParam(6, 3.0f, false)).bAccepted);
  EXPECT_EQ(nullptr, ShareSet()->FindProperty(6));
}

TEST_F(EffectProxy, ABlockReachesThePlugInInPlaceWhenAlignedAndAsAnAlignedCopyOtherwise) {
  CreateProxy(ObjectType_FxShareSet);
  F::SetFX swap;
  swap.m_param1 = TestEffectID();
  ASSERT_TRUE(Run(BytesOf(swap)).bAccepted);
  // A set-state-value record of 26 bytes puts the next block at an offset of 2 modulo 4.
  P::SetStateValue shift;
  const Bytes shifted = BytesOf(shift);
  // The unaligned case rests on this size. Were it a multiple of 4, both cases would take the
  // aligned path.
  ASSERT_EQ(26u, shifted.size());
  const struct {
    bool bShifted;
  } cases[] = {{false}, {true}};
  VxInt16 id = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bShifted ? "unaligned" : "aligned");
    // The ID moves on before use, so the cases send 21 and 22 and neither meets a parameter the
    // other has set.
    const Bytes block = FloatParam(++id, 7.5f, false);
    const Bytes msg = c.bShifted ? Concat({shifted, block}) : block;
    // Where the float lies in the message: 8 + 4 = 12 when aligned, and 26 + 12 = 38 when shifted,
    // which leaves 2 modulo 4.
    const size_t uBlockAt = (c.bShifted ? shifted.size() : 0) + 8 + 4;  // header, count
    RecordingParam::Log().clear();
    ASSERT_TRUE(Run(msg).bAccepted);
    const std::vector<ParamCall> calls = DefinitionCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(7.5f, calls[0].AsFloat());
    EXPECT_EQ(0u, (uintptr_t)calls[0].data % 4);
    // This compares addresses, not values, so it holds only while Run reads msg's own buffer and
    // msg is still alive.
    const bool bInPlace = calls[0].data == msg.data() + uBlockAt;
    EXPECT_EQ(!c.bShifted, bInPlace);
  }
}

TEST_F(EffectProxy, MediaListsWhoseCountsDifferAreRefusedWholeAndIDZeroIsStored) {
  CreateProxy(ObjectType_FxShareSet);
  VxUInt32 ids[2] = {0, 0}, hashes[2] = {1, 2};
  F::SetMediaID media;
  media.m_mediaIDs.m_pItems = ids;
  media.m_mediaIDs.m_uCount = 2;
  media.m_hashes.m_pItems = hashes;
  media.m_hashes.m_uCount = 2;
  ASSERT_TRUE(Run(BytesOf(media)).bAccepted);
  EXPECT_EQ(0u, ShareSet()->GetMediaID(0));
  EXPECT_EQ(0u, ShareSet()->GetMediaID(1));
  VxUInt32 other[1] = {0};
  F::SetMediaID mismatch;
  mismatch.m_mediaIDs.m_pItems = other;
  mismatch.m_mediaIDs.m_uCount = 1;
  mismatch.m_hashes.m_pItems = hashes;
  mismatch.m_hashes.m_uCount = 2;
  F::SetNumParams next;
  next.m_param1 = 4;
  // Acceptance says that the message was read to its end, not that each setting was applied. The
  // refused list therefore shows only in the stored IDs below.
  ASSERT_TRUE(Run(Concat({BytesOf(mismatch), BytesOf(next)})).bAccepted);
  EXPECT_EQ(0u, ShareSet()->GetMediaID(1));  // still two entries
  // An index past the list reads as 0xFFFFFFFF, which tells a missing entry from a stored 0. Had
  // the one-entry list been taken, index 1 would read that way too.
  EXPECT_EQ(0xFFFFFFFFu, ShareSet()->GetMediaID(2));
}

TEST_F(EffectProxy, OnlyAnAudioDeviceProxyTakesTheSlotMethods) {
  CreateProxy(ObjectType_FxShareSet);
  D::SetFX slot;
  slot.m_param1 = 1;
  slot.m_param2 = 777;
  slot.m_param3 = true;
  {
    // The recorder lives only in this block, so it counts just the asserts raised by the refused
    // record.
    AssertRecorder asserts;
    EXPECT_FALSE(Run(BytesOf(slot)).bAccepted);
    EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";
  }
  // The audio device's proxy reuses kToolID, so the share set's proxy gives it up first.
  ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  CreateProxy(ObjectType_AudioDevice);
  CVxAudioDevice* pDevice = static_cast<CVxAudioDevice*>(Fx(g_pIndex->GetFxAudioDevice()));
  ASSERT_NE(nullptr, pDevice);
  // The same slot record that was refused above is taken now; only the proxy's type has changed.
  ASSERT_TRUE(Run(BytesOf(slot)).bAccepted);
  EXPECT_EQ(777u, pDevice->GetEffectID(1));
  D::SetBypassFX bypass;
  bypass.m_param1 = 1;
  bypass.m_param2 = true;
  ASSERT_TRUE(Run(BytesOf(bypass)).bAccepted);
  EXPECT_TRUE(pDevice->GetBypassEffect(1));
}

TEST_F(EffectProxy, EveryRecordCutAnywhereIsRefusedWithoutAReadPastIt) {
  VxUInt32 ids[1] = {0}, hashes[1] = {0};
  F::SetMediaID media;
  media.m_mediaIDs.m_pItems = ids;
  media.m_mediaIDs.m_uCount = 1;
  media.m_hashes.m_pItems = hashes;
  media.m_hashes.m_uCount = 1;
  D::SetFX slot;
  ProxyCommandData::WireValue<VxEffectUpdate> updates[1] = {};
  D::UpdateEffects effects;
  effects.m_param1.m_pItems = updates;
  effects.m_param1.m_uCount = 1;
  P::RemoveStateGroup state;
  const struct {
    VxUInt32 type;
    // Records are kept as finished bytes, so the loops below no longer depend on the arrays the
    // record structs point at.
    Bytes record;
  } records[] = {{ObjectType_FxCustom, FloatParam(1, 1.0f, true)}, {ObjectType_FxCustom, BytesOf(media)},
                 {ObjectType_FxCustom, BytesOf(state)},            {ObjectType_AudioDevice, BytesOf(slot)},
                 {ObjectType_AudioDevice, BytesOf(effects)}};
  VxUniqueID id = kFxID;
  // Each record gets a new object ID but the same tool ID, so nothing set by an earlier record
  // carries over.
  for (const auto& r : records) {
    ASSERT_TRUE(Run(Message().Add(CreateRecord(kToolID, r.type, ++id)).Get()).bAccepted);
    // Cuts run from 1 byte to one short of the whole; the empty message is left out.
    for (size_t cut = 1; cut < r.record.size(); ++cut) {
      SCOPED_TRACE(std::to_string(r.type) + ": " + std::to_string(cut) + " of " + std::to_string(r.record.size()));
      // The part is copied into a buffer of its own, so a read past the cut would leave that
      // buffer instead of finding the rest of the record.
      const Bytes part(r.record.begin(), r.record.begin() + cut);
      EXPECT_FALSE(Run(part).bAccepted);
    }
    // The whole record passes on the same proxy, which shows that the refusals came from the cuts
    // and not from the record or its target.
    EXPECT_TRUE(Run(r.record).bAccepted);
    ASSERT_TRUE(Run(Message().Add(ReleaseRecord(kToolID)).Get()).bAccepted);
  }
}

}  // namespace
