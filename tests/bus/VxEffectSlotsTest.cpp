// Effect slots: the bank record, override levels, rendered slots, bulk updates and what the owner
// is told.
#include <gtest/gtest.h>

#include <vector>

#include "bank/VxBankCursor.h"
#include "bus/VxEffectSlots.h"
#include "support/AssertRecorder.h"
#include "support/ByteBuilder.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

// Stands in for the owner of a slot set and keeps what it is told: slot numbers in call order, and
// a count of the calls made ahead of an update. The two are kept apart, so the tests check how
// many calls came but not how they interleave.
struct RecordingOwner : public IVxEffectSlotsOwner {
  std::vector<VxUInt32> updated;
  int before = 0;
  void UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj*) override { updated.push_back(in_uSlot); }
  void BeforeEffectsUpdate() override { ++before; }
};

// A plain copy of one slot's state. The braces in the expected lists follow this order: slot, ID,
// share set, bypass, rendered.
struct SlotView {
  VxUInt8 slot;
  VxUInt32 id;
  bool shareSet, bypass, rendered;
};
// Copies the slots in their stored order, which the expected lists take to be ascending by slot. A
// null slot set gives an empty list, just as a set without slots does, so tests that need the
// difference ask HasChunk() as well.
std::vector<SlotView> View(const VxOwnedEffectSlots& in_slots) {
  std::vector<SlotView> v;
  const VxEffectSlots* p = in_slots.Slots();
  for (VxUInt32 i = 0; p && i < p->Length(); ++i) {
    const VxEffectSlot& s = (*p)[i];
    v.push_back({s.key, s.id, s.bShareSet, s.bBypass, s.bRendered});
  }
  return v;
}
// EXPECT_EQ on vectors of SlotView compares element by element through this operator, so a field
// left out here would go unchecked in those tests.
bool operator==(const SlotView& a, const SlotView& b) {
  return a.slot == b.slot && a.id == b.id && a.shareSet == b.shareSet && a.bypass == b.bypass &&
         a.rendered == b.rendered;
}
std::ostream& operator<<(std::ostream& os, const SlotView& s) {
  // The slot is cast to int so that it prints as a number, not as a character. A bypassed, empty
  // slot 4 prints as {4,0,010}.
  return os << "{" << (int)s.slot << "," << s.id << "," << s.shareSet << s.bypass << s.rendered << "}";
}

class EffectSlots : public ::testing::Test {
 protected:
  // Declared first, so it is destroyed last, after m_slots has given its memory back.
  ScopedMemoryMgr m_mem;
  // Must be declared before m_slots, which is given its address and must not outlive it.
  RecordingOwner m_owner;
  VxOwnedEffectSlots m_slots{&m_owner};
};

// Builds a bank record: a count byte, then, unless the count is 0, one bypass byte and six bytes
// per entry (slot, 32-bit ID, flags). Bit 0 of the flags is bypass and bit 1 is share set; 0xF4
// sets bits that the reader must ignore. The rendered field is not written, as the record has no
// place for it.
Bytes SlotRecord(VxUInt8 in_bypassBits, const std::vector<SlotView>& in_entries) {
  ByteBuilder b;
  b.U8((VxUInt8)in_entries.size());
  if (in_entries.empty()) return b.b;
  b.U8(in_bypassBits);
  for (const SlotView& e : in_entries) b.U8(e.slot).U32(e.id).U8((e.bypass ? 1 : 0) | (e.shareSet ? 2 : 0) | 0xF4);
  return b.b;
}

TEST_F(EffectSlots, BankRecord) {
  {
    const Bytes rec = {0, 0xFF};  // count 0: the byte after it is not read
    VX::VxBankCursor c(rec.data(), (VxUInt32)rec.size());
    EXPECT_EQ(VX_Success, m_slots.SetInitialValues(c));
    EXPECT_EQ(1u, c.Remaining());
    EXPECT_FALSE(m_slots.HasChunk());
    EXPECT_FALSE(m_slots.GetBypassAll());
  }
  // The bypass byte is 0x80 here and 1 in the cut test; both turn bypass-all on, so the reader
  // must not look at the lowest bit alone.
  const Bytes rec = SlotRecord(0x80, {{1, 0x1111, true, false, false}, {4, 0, false, true, false}, {7, 0x77, false, true, false}});
  VX::VxBankCursor c(rec.data(), (VxUInt32)rec.size());
  ASSERT_EQ(VX_Success, m_slots.SetInitialValues(c));
  EXPECT_EQ(0u, c.Remaining());
  EXPECT_TRUE(m_slots.GetBypassAll());
  // The ID-0 bypassed entry stays as an empty, bypassed slot; other flag bits are ignored.
  const std::vector<SlotView> expected = {
      {1, 0x1111, true, false, false}, {4, 0, false, true, false}, {7, 0x77, false, true, false}};
  EXPECT_EQ(expected, View(m_slots));
  // Slot 4 is missing because it came with ID 0: a bypass alone is not announced as an effect.
  EXPECT_EQ((std::vector<VxUInt32>{1, 7}), m_owner.updated);
}

// Every cut of a record fails with the reader's error, reads nothing past the cut, leaves no
// entry beyond what was whole, and leaks nothing (the fixture's memory manager checks).
TEST_F(EffectSlots, BankRecordCutAtEveryByteAndLyingCount) {
  const Bytes rec = SlotRecord(1, {{1, 0x1111, true, false, false}, {3, 0x33, false, true, false}});
  for (size_t cut = 0; cut < rec.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A new set for each cut, so that entries read from an earlier, longer or shorter piece cannot
    // be counted.
    RecordingOwner owner;
    VxOwnedEffectSlots slots(&owner);
    // Holds exactly the bytes before the cut, in a buffer of its own, so nothing valid lies behind
    // them.
    std::vector<VxUInt8> copy(rec.begin(), rec.begin() + cut);
    VX::VxBankCursor c(copy.data(), (VxUInt32)copy.size());
    EXPECT_EQ(VX_BankReadError, slots.SetInitialValues(c));
    // Two header bytes, then six per entry. The record has 14 bytes: a cut at 7 gives (7 - 2) / 6
    // = 0 whole entries, and cuts from 8 to 13 give 1. Below 2 the header itself is cut, and the
    // subtraction would wrap around.
    const size_t whole = cut < 2 ? 0 : (cut - 2) / 6;
    EXPECT_EQ(whole, View(slots).size());
  }
  Bytes lying = rec;
  lying[0] = 200;  // more entries than the bytes hold
  VX::VxBankCursor c(lying.data(), (VxUInt32)lying.size());
  EXPECT_EQ(VX_BankReadError, m_slots.SetInitialValues(c));
  EXPECT_EQ(2u, View(m_slots).size());
  EXPECT_TRUE(m_slots.GetBypassAll());  // applied even after the failure
}

TEST_F(EffectSlots, OverrideLevels) {
  EXPECT_EQ(VX_Success, m_slots.SetFX(3, 0, false, SharedSetOverride_Bank));
  EXPECT_FALSE(m_slots.HasChunk());
  // Setting no effect makes no slot, but at this level it does make the chunk, since the level has
  // to be remembered there.
  EXPECT_EQ(VX_Success, m_slots.SetFX(3, 0, false, SharedSetOverride_Authoring));
  EXPECT_TRUE(m_slots.HasChunk());
  EXPECT_EQ(SharedSetOverride_Authoring, m_slots.ViewOverride());
  EXPECT_TRUE(View(m_slots).empty());

  ASSERT_EQ(VX_Success, m_slots.SetFX(3, 0x30, true, SharedSetOverride_SDK));
  EXPECT_EQ(SharedSetOverride_SDK, m_slots.ViewOverride());
  EXPECT_EQ(VX_Success, m_slots.SetFX(3, 0x99, false, SharedSetOverride_Authoring));  // refused as success
  EXPECT_EQ(VX_Success, m_slots.SetFX(3, 0x98, false, SharedSetOverride_Bank));
  EXPECT_EQ(0x30u, m_slots.GetFXID(3));
  EXPECT_EQ(1u, m_owner.updated.size());
  // The same effect again tells nobody.
  EXPECT_EQ(VX_Success, m_slots.SetFX(3, 0x30, true, SharedSetOverride_SDK));
  EXPECT_EQ(1u, m_owner.updated.size());
  // Clearing removes the slot that is left empty.
  EXPECT_EQ(VX_Success, m_slots.SetFX(3, 0, false, SharedSetOverride_SDK));
  EXPECT_TRUE(View(m_slots).empty());
  // One entry for setting the effect and one for clearing it; the refused and repeated calls added
  // none.
  EXPECT_EQ((std::vector<VxUInt32>{3, 3}), m_owner.updated);
}

// A slot is held if it is rendered itself or if the next higher slot that exists is rendered. With
// slots 2 and 5, slot 2 is held by 5, and so is the absent slot 3.
TEST_F(EffectSlots, RenderedSlotsStayFixed) {
  ASSERT_EQ(VX_Success, m_slots.SetFX(2, 0x20, true, SharedSetOverride_Bank));
  // Comes after slot 2 is filled, because from here on SetFX on slot 2 is refused.
  ASSERT_EQ(VX_Success, m_slots.SetAsRendered(5, true));
  EXPECT_EQ(VX_RenderedFX, m_slots.SetFX(2, 0x21, true, SharedSetOverride_Bank));
  EXPECT_EQ(0x20u, m_slots.GetFXID(2));
  EXPECT_EQ(VX_RenderedFX, m_slots.CheckForRendered(3));
  EXPECT_EQ(VX_RenderedFX, m_slots.SetFX(5, 0x50, true, SharedSetOverride_Bank));
  EXPECT_EQ(VX_RenderedFX, m_slots.SetBypass(5, true));
  EXPECT_TRUE(m_slots.IsAnyEffectRendered());

  // With slot 3 between them, slot 2 may change; only slot 3 is held by the rendered one.
  RecordingOwner owner;
  VxOwnedEffectSlots slots(&owner);
  ASSERT_EQ(VX_Success, slots.SetFX(2, 0x20, true, SharedSetOverride_Bank));
  ASSERT_EQ(VX_Success, slots.SetFX(3, 0x30, false, SharedSetOverride_Bank));
  ASSERT_EQ(VX_Success, slots.SetAsRendered(5, true));
  EXPECT_EQ(VX_Success, slots.SetFX(2, 0x21, true, SharedSetOverride_Bank));
  EXPECT_EQ(0x21u, slots.GetFXID(2));
  EXPECT_EQ(VX_RenderedFX, slots.SetFX(3, 0x31, false, SharedSetOverride_Bank));
  EXPECT_EQ(VX_Success, slots.CheckForRendered(2));
  EXPECT_EQ(VX_RenderedFX, slots.CheckForRendered(4));
  // No slot exists above 6, and a rendered slot below does not hold it.
  EXPECT_EQ(VX_Success, slots.CheckForRendered(6));
}

TEST_F(EffectSlots, RenderedOnASlotWithAnEffectClearsItAndWarns) {
  ReportRecorder reports;
  ASSERT_EQ(VX_Success, m_slots.SetFX(1, 0xABC, true, SharedSetOverride_Bank));
  // Drops the notification from SetFX, so that what follows comes from SetAsRendered alone.
  m_owner.updated.clear();
  EXPECT_EQ(VX_Success, m_slots.SetAsRendered(1, true));
  EXPECT_EQ(0u, m_slots.GetFXID(1));
  EXPECT_EQ((std::vector<VxUInt32>{1}), m_owner.updated);
  const std::vector<Report> all = reports.All();
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(149u, all[0].code);
  // The report carries the ID of the effect that was removed, so it has to be read before the slot
  // is cleared.
  EXPECT_EQ(0xABCu, all[0].objectID);
  EXPECT_EQ((std::vector<SlotView>{{1, 0, false, false, true}}), View(m_slots));
}

// A bulk update replaces the whole set: slots missing from the list lose their effect. The list
// must be in strictly ascending slot order, and a bad one is refused before a chunk is made. Each
// entry gives the ID first and the slot second, the reverse of SlotView.
TEST_F(EffectSlots, UpdateEffects) {
  {
    AssertRecorder rec;
    const VxEffectUpdate unsorted[] = {{0x10, 1, true}, {0x11, 0, true}};
    EXPECT_EQ(VX_InvalidParameter, m_slots.UpdateEffects(2, unsorted, SharedSetOverride_Bank, false));
    const VxEffectUpdate repeated[] = {{0x10, 1, true}, {0x11, 1, true}};
    EXPECT_EQ(VX_InvalidParameter, m_slots.UpdateEffects(2, repeated, SharedSetOverride_Bank, false));
    EXPECT_FALSE(m_slots.HasChunk());
  }
  ASSERT_EQ(VX_Success, m_slots.SetFX(1, 0x10, true, SharedSetOverride_Bank));
  ASSERT_EQ(VX_Success, m_slots.SetFX(4, 0x40, true, SharedSetOverride_Bank));
  ASSERT_EQ(VX_Success, m_slots.SetBypass(4, true));
  // Has to follow the calls on slot 4, which would be held by a rendered slot 9.
  ASSERT_EQ(VX_Success, m_slots.SetAsRendered(9, true));
  m_owner.updated.clear();
  m_owner.before = 0;

  // Slot 1 kept, 2 new, 4 cleared (stays: bypassed), 6 with ID 0 makes nothing, 9 rendered untouched.
  const VxEffectUpdate list[] = {{0x10, 1, true}, {0x20, 2, false}, {0, 6, false}, {0x90, 9, true}};
  EXPECT_EQ(VX_Success, m_slots.UpdateEffects(4, list, SharedSetOverride_Bank, false));
  EXPECT_EQ(1, m_owner.before);
  // Slot 1 already had this effect. Slot 4 is cleared although the next slot, 9, is rendered:
  // unlike SetFX, a bulk update passes over only the rendered slot itself.
  EXPECT_EQ((std::vector<VxUInt32>{2, 4}), m_owner.updated);
  EXPECT_EQ((std::vector<SlotView>{{1, 0x10, true, false, false},
                                   {2, 0x20, false, false, false},
                                   {4, 0, false, true, false},
                                   {9, 0, false, false, true}}),
            View(m_slots));

  // The empty list clears every non-rendered effect, one notification each.
  m_owner.updated.clear();
  EXPECT_EQ(VX_Success, m_slots.UpdateEffects(0, nullptr, SharedSetOverride_Bank, false));
  // Slot 4 had no effect left to lose, so it is not announced again.
  EXPECT_EQ((std::vector<VxUInt32>{1, 2}), m_owner.updated);
  EXPECT_EQ((std::vector<SlotView>{{4, 0, false, true, false}, {9, 0, false, false, true}}), View(m_slots));
  // Nothing changed and no force: no notification at all.
  m_owner.before = 0;
  EXPECT_EQ(VX_Success, m_slots.UpdateEffects(0, nullptr, SharedSetOverride_Bank, false));
  EXPECT_EQ(0, m_owner.before);
  // With force set, the owner gets the call ahead of the update even though no slot changes.
  EXPECT_EQ(VX_Success, m_slots.UpdateEffects(0, nullptr, SharedSetOverride_Bank, true));
  EXPECT_EQ(1, m_owner.before);
  // A weaker level after a stronger one is refused as success.
  const VxEffectUpdate one[] = {{0x70, 7, true}};
  ASSERT_EQ(VX_Success, m_slots.UpdateEffects(1, one, SharedSetOverride_SDK, false));
  // If the weaker level were let through, this empty list would clear slot 7.
  EXPECT_EQ(VX_Success, m_slots.UpdateEffects(0, nullptr, SharedSetOverride_Authoring, false));
  EXPECT_EQ(0x70u, m_slots.GetFXID(7));
}

TEST_F(EffectSlots, CopyBypassTakesTheOthersFlags) {
  RecordingOwner o2;
  VxOwnedEffectSlots other(&o2);
  ASSERT_EQ(VX_Success, m_slots.SetBypass(1, true));
  ASSERT_EQ(VX_Success, m_slots.SetBypass(2, true));
  ASSERT_EQ(VX_Success, other.SetBypass(2, true));
  ASSERT_EQ(VX_Success, other.SetBypass(5, true));
  ASSERT_EQ(VX_Success, other.SetBypassAll(true));
  VxEffectSlots mine;
  ASSERT_TRUE(mine.Copy(*m_slots.Slots()));
  // Flags are replaced, not merged: slot 1 loses its bypass, slot 2 keeps it, and slot 5 is made
  // to hold one. The result tells whether anything changed, hence false for the second copy.
  EXPECT_TRUE(mine.CopyBypass(*other.Slots()));
  EXPECT_TRUE(mine.GetBypassAll());
  EXPECT_FALSE(mine.GetBypassEffect(1));
  EXPECT_TRUE(mine.GetBypassEffect(2));
  EXPECT_TRUE(mine.GetBypassEffect(5));
  EXPECT_FALSE(mine.CopyBypass(*other.Slots()));
}

// Not a case of the fixture, because the failing hooks are chosen when the memory manager is
// constructed. After a failed allocation the set is as before, without a chunk, and the owner has
// heard nothing.
TEST(EffectSlotsMemory, ChunkOrSlotThatCannotBeHad) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  ASSERT_TRUE(mem.Owns());
  RecordingOwner owner;
  VxOwnedEffectSlots slots(&owner);
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_InsufficientMemory, slots.SetFX(1, 5, true, SharedSetOverride_Bank));
  EXPECT_EQ(VX_InsufficientMemory, slots.SetBypass(1, true));
  EXPECT_EQ(VX_InsufficientMemory, slots.SetBypassAll(true));
  FailingMemHooks::Disarm();
  EXPECT_FALSE(slots.HasChunk());
  EXPECT_TRUE(owner.updated.empty());
}

}  // namespace
