// Shared by the music bank tests: a bank test with the music engine started, and the music nodes
// the loaded banks hold, looked up by ID and category.
#pragma once

#include <gtest/gtest.h>

#include "bank/BankTestSupport.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "music/VxMusicEngine.h"
#include "soundengine/VxAudioLibIndex.h"

namespace vxtest {

class MusicBankTest : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  }
  // The node of the ID when it is of the category, else null (no reference kept: the bank holds it).
  template <class T>
  T* Node(VxUInt32 in_id, VxUInt32 in_category) {
    CVxIndexable* p = g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(in_id);
    if (!p) return nullptr;
    p->Release();
    return static_cast<CVxParameterNodeBase*>(p)->NodeCategory() == in_category ? static_cast<T*>(p) : nullptr;
  }
};

}  // namespace vxtest
