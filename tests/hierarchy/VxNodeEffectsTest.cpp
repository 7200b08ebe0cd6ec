// Effect slots of a node: rendered slots refuse new effects (and the command reports 212), the
// override level keeps bank data from replacing live edits, and a bypass that an RTPC drives is
// left to the RTPC (reason 109) while the stored value still changes.
#include <gtest/gtest.h>

#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/TestNode.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;

namespace {
// Reason and node of each parameter-changed item.
std::vector<std::pair<VxUInt32, VxUInt32>> ParamChanges(const RecordingSink& in_sink) {
  std::vector<std::pair<VxUInt32, VxUInt32>> out;
  for (const auto& item : in_sink.Items(VxMonitorData::MonitorDataParamChanged))
    out.push_back({ReadU32(item, 4), ReadU32(item, 16)});
  return out;
}
}  // namespace

TEST(NodeEffects, RenderedSlotsAndLevels) {
  ScopedMemoryMgr mem;
  TestNode n(5);
  ASSERT_EQ(VX_Success, n.SetFX(3, 100, true, 0));
  ASSERT_EQ(VX_Success, n.EffectSlots().SetAsRendered(2, true));
  struct Case {
    VxUInt32 slot;
    VXRESULT expected;
  };
  for (const Case& c : {Case{3, VX_Success}, Case{2, VX_RenderedFX}, Case{255, VX_InvalidParameter}}) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(c.expected, n.SetFX(c.slot, 200, true, 1));
  }
  EXPECT_EQ(200u, n.GetFX(3));
  // A live edit at level 1: bank data (level 0) no longer replaces the slots.
  EXPECT_EQ(VX_Success, n.SetFX(3, 300, true, 0));
  EXPECT_EQ(200u, n.GetFX(3));
  EXPECT_EQ(0u, n.GetFX(2));
}

TEST(NodeEffects, ABypassDrivenByAnRtpcIsLeftToIt) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataParamChanged));
  CVxRegisteredObj obj(3);
  TestNode parent(4), n(5);
  n.SetParent(&parent);

  // No RTPC: the voices are told and the change is reported with reason 106.
  n.BypassAllFX(true, &obj, false);
  monitor->DispatchAll();
  EXPECT_EQ((std::vector<bool>{true}), n.bypassAllTold);
  EXPECT_EQ((std::vector<std::pair<VxUInt32, VxUInt32>>{{106, 5}}), ParamChanges(sink));

  // The effect owner (the parent: the node does not override effects) drives bypass by RTPC.
  VxRtpcCurveParams p;
  p.syncID = 9;
  p.paramID = VxPropID_BypassAllFX;
  p.curveID = 1;
  p.numPoints = 2;
  const VxRTPCGraphPoint pts[] = {{0, 0, VxCurveInterpolation_Linear}, {1, 1, VxCurveInterpolation_Linear}};
  ASSERT_EQ(VX_Success, parent.AddRtpcCurve(p, pts));
  sink.Clear();
  n.BypassAllFX(false, &obj, false);
  monitor->DispatchAll();
  EXPECT_EQ((std::vector<bool>{true}), n.bypassAllTold);  // nobody told
  EXPECT_EQ((std::vector<std::pair<VxUInt32, VxUInt32>>{{106, 5}, {109, 5}}), ParamChanges(sink));
  EXPECT_FALSE(n.GetBypassAllFX(&obj));  // the stored value changed
  // A reset posts no 106.
  sink.Clear();
  n.BypassAllFX(true, &obj, true);
  monitor->DispatchAll();
  EXPECT_EQ((std::vector<std::pair<VxUInt32, VxUInt32>>{{109, 5}}), ParamChanges(sink));
  // A node that overrides effects is its own owner.
  n.SetOverrideBits((VxUInt64)3 << 48, true);
  n.BypassAllFX(false, &obj, true);
  EXPECT_EQ((std::vector<bool>{true, false}), n.bypassAllTold);
  monitor->Unregister(&sink);
}

TEST(NodeEffects, ResetsRestoreTheAuthoredBypassQuietly) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataParamChanged));
  CVxRegisteredObj obj(3);
  TestNode n(5);
  ASSERT_EQ(VX_Success, n.SetFX(2, 100, true, 0));
  ASSERT_EQ(VX_Success, n.SetFX(4, 101, true, 0));
  ASSERT_EQ(VX_Success, n.MainBypassFX(2, true));
  ASSERT_EQ(VX_Success, n.MainBypassAllFX(true));
  n.bypassTold.clear();
  n.bypassAllTold.clear();
  n.BypassFX(2, false, &obj, false);
  n.BypassFX(4, true, &obj, false);
  n.BypassAllFX(false, &obj, false);
  ASSERT_FALSE(n.GetBypassFX(2, &obj));
  monitor->DispatchAll();
  ASSERT_EQ(3u, ParamChanges(sink).size());
  sink.Clear();

  n.ResetBypassFX(2, &obj);
  EXPECT_TRUE(n.GetBypassFX(2, &obj));
  EXPECT_TRUE(n.GetBypassFX(4, &obj));  // untouched
  // The voices heard the slot's reset.
  ASSERT_EQ(3u, n.bypassTold.size());
  EXPECT_EQ((std::pair<VxUInt32, bool>{2, true}), n.bypassTold[2]);
  // All of them: bypass-all and every slot back to what the bank gave.
  n.ResetAllBypassFX(&obj);
  EXPECT_TRUE(n.GetBypassAllFX(&obj));
  EXPECT_FALSE(n.GetBypassFX(4, &obj));
  EXPECT_TRUE(n.GetBypassFX(2, &obj));
  monitor->DispatchAll();
  EXPECT_TRUE(ParamChanges(sink).empty());  // resets post no reason 106
  // The voices heard bypass-all, then re-read every slot once, slot by slot told nothing.
  EXPECT_EQ(std::vector<bool>({false, true}), n.bypassAllTold);
  EXPECT_EQ(3u, n.bypassTold.size());
  EXPECT_EQ(1, n.bypassRefreshes);
  // Nothing left to reset: no slot to re-read.
  n.ResetAllBypassFX(&obj);
  EXPECT_EQ(1, n.bypassRefreshes);
  monitor->Unregister(&sink);
}
