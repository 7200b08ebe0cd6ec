// The context of an effect on a bus instance: its node ID, the device and configuration its bus
// reaches, and the custom game data kept for its bus, game object and plug-in.
#include <gtest/gtest.h>

#include "bus/VxBusFXContext.h"
#include "bus/VxCustomPluginDataStore.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "tests/bus/BusTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbFxWriter.h"

using bustest::BusEngineTest;

namespace {

class BusFXContext : public BusEngineTest {};

TEST_F(BusFXContext, AnswersForItsBusInstance) {
  CVxBus* pTop = Bus(1);
  CVxBus* pChild = Bus(2, pTop);
  pTop->ChannelConfig(VxChannelConfig(6, 0x60F));
  const VxUInt32 plugin = (7u << 16) | (64u << 4) | 3u;  // company 64, effect 7
  CVxBusFXContext ctx(nullptr, 3, VX::CVxBusCtx(pChild, nullptr), plugin);
  EXPECT_EQ(2u, ctx.GetAudioNodeID());
  EXPECT_EQ(3u, ctx.GetSlotIndex());
  EXPECT_FALSE(ctx.IsSendModeEffect());
  EXPECT_EQ(1024u, ctx.GetMaxBufferLength());
  EXPECT_NE(nullptr, ctx.GlobalContext());
  VxChannelConfig parent;
  ASSERT_EQ(VX_Success, ctx.GetParentChannelConfig(parent));
  EXPECT_EQ(VxChannelConfig(6, 0x60F), parent);
  VxUInt32 device = 0, sink = 0;
  ASSERT_EQ(VX_Success, ctx.GetOutputID(device, sink));
  EXPECT_EQ(CVxOutputMgr::GetPrimaryDevice()->Settings().idDevice, device);
  VxChannelConfig sinkConfig;
  Vx3DAudioSinkCapabilities caps;
  EXPECT_EQ(VX_Success, ctx.GetSinkChannelConfig(sinkConfig, caps));
  EXPECT_TRUE(sinkConfig.IsValid());

  void* pData = nullptr;
  VxUInt32 uSize = 99;
  ctx.GetPluginCustomGameData(pData, uSize);
  EXPECT_EQ(0u, uSize);
  static char s_block[4] = {1, 2, 3, 4};
  ASSERT_EQ(VX_Success,
            VxCustomPluginDataStore::SetPluginCustomGameData(2, VX_INVALID_GAME_OBJECT, VxPluginTypeEffect, 64, 7, s_block,
                                                             4, false));
  ctx.GetPluginCustomGameData(pData, uSize);
  EXPECT_EQ(4u, uSize);
  ASSERT_NE(nullptr, pData);
  EXPECT_EQ(3, static_cast<char*>(pData)[2]);
  VxCustomPluginDataStore::TermPluginCustomGameData();
}

// A bus effect's media come on its first request: the media ID its definition names for the
// index, looked up in the loaded banks; an index without media, or a media no bank holds, is null.
TEST_F(BusFXContext, AnEffectOnABusFetchesItsMediaWhenItFirstAsks) {
  const vxbank::Bytes payload{1, 2, 3, 4, 5, 6};
  vxbank::BankWriter w(95);
  w.Media(601, payload);
  vxbank::FxRecordRecipe fx;
  fx.id = 950;
  fx.pluginID = (7u << 16) | (64u << 4) | 3u;
  fx.media = {601, 602};  // 602 in no bank
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  const vxbank::Bytes bank = w.Build();
  VxBankID bankID = 0;
  ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID));
  {
    CVxBus* pBus = Bus(3);
    ASSERT_EQ(VX_Success, pBus->SetFX(0, 950, true, 0));
    CVxBusFXContext ctx(nullptr, 0, VX::CVxBusCtx(pBus, nullptr), fx.pluginID);
    EXPECT_TRUE(ctx.DataArray().IsEmpty());
    VxUInt8* pData = nullptr;
    VxUInt32 uSize = 0;
    ctx.GetPluginMedia(0, pData, uSize);
    ASSERT_NE(nullptr, pData);
    EXPECT_EQ(vxbank::Bytes(pData, pData + uSize), payload);
    VxUInt8* pAgain = nullptr;
    ctx.GetPluginMedia(0, pAgain, uSize);
    EXPECT_EQ(pData, pAgain);
    EXPECT_EQ(1u, ctx.DataArray().Length());
    for (VxUInt32 index : {1u, 2u}) {
      SCOPED_TRACE(index);
      pData = reinterpret_cast<VxUInt8*>(&ctx);
      uSize = 5;
      ctx.GetPluginMedia(index, pData, uSize);
      EXPECT_EQ(nullptr, pData);
      EXPECT_EQ(0u, uSize);
    }
    EXPECT_EQ(1u, ctx.DataArray().Length());  // the failed requests leave no entry behind
  }
  // The context gave its reference back: the bank goes at once.
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(bankID, nullptr));
}

}  // namespace
