// The context of an effect on a bus instance: its node ID, the device and configuration its bus
// reaches, and the custom game data kept for its bus, game object and plug-in.
#include <gtest/gtest.h>

#include "bus/VxBusFXContext.h"
#include "bus/VxCustomPluginDataStore.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"
#include "tests/bus/BusTestSupport.h"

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

}  // namespace
