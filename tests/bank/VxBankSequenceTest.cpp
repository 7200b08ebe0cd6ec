// Loads and unloads in any order keep the loaded-bank list, the media table's counts and the
// objects' references exact. Each sequence is checked after every step against a model computed
// from the set of banks that should be loaded.
#include <map>
#include <set>

#include "bank/BankTestSupport.h"

using namespace vxtest;
using vxbank::BankWriter;

namespace {

struct BankRecipe {
  VxUInt32 id;
  std::vector<VxUInt32> media;
  std::vector<VxUInt32> events;
  bool view;  // loaded in place
};

const BankRecipe kBanks[] = {
    {1, {9}, {70}, false},
    {2, {9, 10}, {70, 71}, false},
    {3, {10}, {71}, true},
};

const BankRecipe& RecipeOf(VxUInt32 in_id) {
  for (const BankRecipe& b : kBanks)
    if (b.id == in_id) return b;
  return kBanks[0];
}

Bytes Build(const BankRecipe& in_recipe) {
  BankWriter w(in_recipe.id);
  for (VxUInt32 m : in_recipe.media) w.Media(m, Bytes(8 + m + in_recipe.id, (VxUInt8)m));
  for (VxUInt32 e : in_recipe.events) w.Record(vxbank::Hirc_Event, vxbank::EventRecord(e, {}));
  return w.Build();
}

struct Step {
  char op;  // '+' load, '-' unload
  VxUInt32 bank;
};

}  // namespace

class BankSequence : public BankTest {
 protected:
  void Run(const std::vector<Step>& in_steps) {
    std::map<VxUInt32, Bytes> bytes;
    for (const BankRecipe& b : kBanks) bytes[b.id] = Build(b);
    std::set<VxUInt32> loaded;
    for (size_t i = 0; i < in_steps.size(); ++i) {
      const Step& s = in_steps[i];
      SCOPED_TRACE(std::string("step ") + std::to_string(i) + " " + s.op + std::to_string(s.bank));
      const BankRecipe& desc = RecipeOf(s.bank);
      const Bytes& b = bytes[s.bank];
      if (s.op == '+') {
        const VXRESULT expected = loaded.count(s.bank) ? VX_BankAlreadyLoaded : VX_Success;
        EXPECT_EQ(Load(b, desc.view ? VxBankLoadSource::MemoryView : VxBankLoadSource::MemoryCopy), expected);
        loaded.insert(s.bank);
      } else {
        const VXRESULT expected = loaded.count(s.bank) ? VX_Success : VX_UnknownBankID;
        EXPECT_EQ(Unload(s.bank, desc.view ? b.data() : nullptr), expected);
        loaded.erase(s.bank);
      }
      // The model: every loaded bank holds one reference on each of its media and events.
      std::map<VxUInt32, VxUInt32> mediaHolders, eventHolders;
      for (VxUInt32 id : loaded) {
        for (VxUInt32 m : RecipeOf(id).media) ++mediaHolders[m];
        for (VxUInt32 e : RecipeOf(id).events) ++eventHolders[e];
      }
      EXPECT_EQ(NumBanks(), loaded.size());
      EXPECT_EQ(Mgr().NumMediaEntries(), mediaHolders.size());
      for (VxUInt32 m : {9u, 10u}) {
        EXPECT_EQ(Mgr().MediaRefCount(m), mediaHolders[m]) << "media " << m;
        EXPECT_EQ(Mgr().NumMediaCopies(m), mediaHolders[m]) << "media " << m;
      }
      for (VxUInt32 e : {70u, 71u}) EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, e), (VxInt32)eventHolders[e]) << "event " << e;
      // The copy handed out is one of the loaded banks' (the largest: the highest bank ID here).
      for (VxUInt32 m : {9u, 10u}) {
        VxMediaRef ref;
        Mgr().GetMedia(m, SrcTypeMemory, ref);
        VxUInt32 best = 0;
        for (VxUInt32 id : loaded)
          for (VxUInt32 mm : RecipeOf(id).media)
            if (mm == m && id > best) best = id;
        EXPECT_EQ(ref.HasData(), best != 0);
        if (best) {
          EXPECT_EQ(ref.uSize, 8 + m + best);
        }
        Mgr().ReleaseMedia(ref);
      }
    }
    for (VxUInt32 id : loaded) Unload(id, RecipeOf(id).view ? bytes[id].data() : nullptr);
    EXPECT_EQ(NumBanks(), 0u);
    EXPECT_EQ(Mgr().NumMediaEntries(), 0u);
  }
};

TEST_F(BankSequence, LoadsAndUnloadsInAnyOrder) {
  const std::vector<std::vector<Step>> sequences = {
      {{'+', 1}, {'+', 2}, {'-', 1}, {'-', 2}},
      {{'+', 1}, {'+', 2}, {'-', 2}, {'-', 1}},
      {{'+', 2}, {'+', 3}, {'+', 1}, {'-', 2}, {'-', 3}, {'-', 1}},
      {{'+', 1}, {'+', 1}, {'-', 1}, {'-', 1}},
      {{'-', 2}, {'+', 3}, {'+', 2}, {'-', 3}, {'+', 3}, {'-', 2}, {'-', 3}},
      {{'+', 3}, {'+', 1}, {'+', 2}, {'-', 1}, {'+', 1}, {'-', 3}, {'-', 2}, {'-', 1}},
  };
  for (size_t i = 0; i < sequences.size(); ++i) {
    SCOPED_TRACE("sequence " + std::to_string(i));
    Run(sequences[i]);
  }
}
