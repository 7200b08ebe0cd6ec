// Shared by the bank tests: an engine started for each test (no audio thread, no bank thread),
// a recorder of the error items the monitor delivers, loads of banks written by the bank writer,
// and counters of what a bank leaves behind (list, media table, index, memory).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bank/VxBankMgr.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "vxbank/VxbBankWriter.h"

namespace vxtest {

using vxbank::Bytes;

// The bank ID a bank's header names (0 when the header is not there).
inline VxUInt32 HeaderBankID(const Bytes& in_bank) {
  if (in_bank.size() < 16) return 0;
  return (VxUInt32)in_bank[12] | ((VxUInt32)in_bank[13] << 8) | ((VxUInt32)in_bank[14] << 16) |
         ((VxUInt32)in_bank[15] << 24);
}

// Bytes the engine holds in the categories a bank load allocates from.
inline VxUInt64 BankMemoryInUse() {
  VxUInt64 total = 0;
  for (VxMemID row : {VxMemID_Object, VxMemID_Event, VxMemID_Structure, VxMemID_Media}) {
    VX::MemoryMgr::CategoryStats s;
    VX::MemoryMgr::GetCategoryStats(row, s);
    total += s.uUsed;
  }
  return total;
}

class BankTest : public ::testing::Test {
 protected:
  BankTest() = default;
  // The memory manager started with the caller's settings (unless one runs already).
  explicit BankTest(VxMemSettings& io_memSettings) : m_mem(io_memSettings) {}
  void SetUp() override {
    m_engine.reset(new ScopedEngine());
    ASSERT_EQ(m_engine->Result(), VX_Success);
    ASSERT_NE(g_pBankManager, nullptr);
    m_reports.reset(new ReportRecorder());
  }
  void TearDown() override {
    m_reports.reset();
    m_engine.reset();
  }

  CVxBankMgr& Mgr() { return *g_pBankManager; }
  ReportRecorder& Reports() { return *m_reports; }

  // Loads the bytes from memory (a copy unless in_eFlag says MemoryView), keyed by the header's ID.
  VXRESULT Load(const Bytes& in_bank, VxBankLoadSource::Flag in_eFlag = VxBankLoadSource::MemoryCopy,
                CVxUsageSlot** out_ppSlot = nullptr) {
    VxBankLoadSource src;
    src.bankID = HeaderBankID(in_bank);
    src.pMemory = in_bank.data();
    src.uMemorySize = (VxUInt32)in_bank.size();
    src.eFlag = in_eFlag;
    return Mgr().LoadAndRegisterBank(src, out_ppSlot);
  }
  VXRESULT Unload(VxUInt32 in_bankID, const void* in_pView = nullptr) {
    return Mgr().UnloadBankNow(VxBankKey{in_bankID, 0, in_pView});
  }

  VxUInt32 NumBanks() { return Mgr().GetBankListRef().Length(); }
  VxUInt32 NumObjects() {
    VxUInt32 n = 0;
    // Acoustic textures are global settings, not a bank's objects: they stay until Term.
    for (VxUInt32 i = 0; i < CVxIndexable::INDEX_VIRTUALACOUSTICS; ++i) n += g_pIndex->GetIndex(i).Length();
    return n;
  }
  VxInt32 RefCountOf(VxUInt32 in_category, VxUInt32 in_id) {
    CVxIndexable* p = g_pIndex->GetIndex(in_category).AddRefIndexable(in_id);
    if (!p) return 0;
    const VxInt32 n = p->GetRefCount() - 1;
    p->Release();
    return n;
  }
  // Error codes the monitor delivered, in order.
  std::vector<VxUInt32> Codes() {
    std::vector<VxUInt32> out;
    for (const Report& r : Reports().All()) out.push_back(r.code);
    return out;
  }

  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
  std::unique_ptr<ScopedEngine> m_engine;
  std::unique_ptr<ReportRecorder> m_reports;
};

}  // namespace vxtest
