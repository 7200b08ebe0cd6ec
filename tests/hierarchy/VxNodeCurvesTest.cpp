// A node's curve list replaced by a live edit (kept, changed, added and removed curves), the
// registrations that follow it down to the voices of playing children, and the fan-out of
// parameter-change notifications to every registered target.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxActivityChunk.h"
#include "monitor/VxDeltaMonitor.h"
#include "support/DeltaLogCapture.h"
#include "playback/VxPBI.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kParamA = 71, kParamB = 72;

// A node that counts the recomputations it asks of its voices; it plays while the test says so.
class LiveNode : public PlayNode {
 public:
  explicit LiveNode(VxUniqueID in_id, VxNodeCategory in_eCat = VxNodeCategory_Sound) : PlayNode(in_id, in_eCat) {}
  bool IsActiveOrPlaying() const override { return bActive; }
  // A voice that recomputes logs what changed: the delta lands in whatever record is open.
  void RecalcNotification(bool, bool) override {
    ++uRecalcs;
    VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, VxPropID_Volume, -3.0f, 0.0f);
  }
  void MusicNotification(VxReal32, VxUInt32 in_ePropID, CVxRegisteredObj*) override { music.push_back(in_ePropID); }
  void PositioningChangeNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj*) override {
    positioning.push_back({in_ePropID, in_fValue});
  }
  bool bActive = true;
  VxUInt32 uRecalcs = 0;
  std::vector<VxUInt32> music;
  std::vector<std::pair<VxUInt32, VxReal32>> positioning;
};

// One curve of a new list: its parameters and its points.
struct NewCurve {
  VxRtpcCurveParams params;
  std::vector<VxRTPCGraphPoint> points;
};
NewCurve Curve(VxUInt32 in_curveID, VxUInt32 in_prop, VxUInt32 in_param, VxReal32 in_fSlope) {
  NewCurve c{CurveOn(in_curveID, in_prop, in_param), {}};
  c.points = {{0.0f, 0.0f, VxCurveInterpolation_Linear}, {10.0f, 10.0f * in_fSlope, VxCurveInterpolation_Linear}};
  return c;
}

class NodeCurves : public HierarchyFixture {
 protected:
  void Update(CVxParameterNodeBase& io_node, const std::vector<NewCurve>& in_list, VxUInt32 in_uMissingPoints = 0) {
    std::vector<VxRtpcCurveParams> params;
    std::vector<VxRTPCGraphPoint> points;
    for (const NewCurve& c : in_list) {
      params.push_back(c.params);
      points.insert(points.end(), c.points.begin(), c.points.end());
    }
    io_node.UpdateRtpcCurves(params.data(), (VxUInt32)params.size(), points.data(), (VxUInt32)points.size() - in_uMissingPoints);
  }
  static std::vector<const VxRtpcCurve*> Curves(const CVxParameterNodeBase& in_node) {
    std::vector<const VxRtpcCurve*> v;
    for (VxUInt32 i = 0; i < in_node.RtpcCurves().Length(); ++i) v.push_back(in_node.RtpcCurves()[i]);
    return v;
  }
  static std::vector<VxUInt32> CurveIDs(const CVxParameterNodeBase& in_node) {
    std::vector<VxUInt32> v;
    for (const VxRtpcCurve* c : Curves(in_node)) v.push_back(c->curveID);
    return v;
  }
  VxReal32 Driven(const CVxParameterNodeBase& in_node, VxUInt32 in_prop) {
    VxReal32 f = 0.0f;
    in_node.GetPropAndRTPCAndStateAdd(f, in_prop, VxRTPCKey());
    return f;
  }
};

TEST_F(NodeCurves, ALiveEditKeepsTheUnchangedCurvesAndReplacesOnlyTheOthers) {
  LiveNode n(5);
  const std::vector<NewCurve> authored = {Curve(1, VxPropID_Volume, kParamA, 1.0f), Curve(2, VxPropID_Pitch, kParamA, 1.0f),
                                          Curve(3, VxPropID_LPF, kParamA, 1.0f)};
  Update(n, authored);
  ASSERT_EQ((std::vector<VxUInt32>{1, 2, 3}), CurveIDs(n));
  SetParam(kParamA, 4.0f);
  EXPECT_FLOAT_EQ(4.0f, Driven(n, VxPropID_Pitch));
  const std::vector<const VxRtpcCurve*> before = Curves(n);

  // The same list: nothing is removed, added or recomputed.
  n.uRecalcs = 0;
  Update(n, authored);
  EXPECT_EQ(before, Curves(n));
  EXPECT_EQ(0u, n.uRecalcs);

  // Curve 2 gets another slope: 1 and 3 stay as they are, 2 is made anew.
  Update(n, {authored[0], Curve(2, VxPropID_Pitch, kParamA, -1.0f), authored[2]});
  const std::vector<const VxRtpcCurve*> after = Curves(n);
  ASSERT_EQ(3u, after.size());
  EXPECT_EQ(before[0], after[0]);
  EXPECT_EQ(before[2], after[2]);
  EXPECT_EQ(2u, after[1]->curveID);
  EXPECT_FLOAT_EQ(-4.0f, Driven(n, VxPropID_Pitch));
  EXPECT_GT(n.uRecalcs, 0u);

  // Curve 1 goes, curve 4 comes between the others by its property, curve 5 at the end.
  Update(n, {Curve(2, VxPropID_Pitch, kParamA, -1.0f), authored[2], Curve(4, VxPropID_LPF, kParamB, 2.0f),
             Curve(5, VxPropID_HPF, kParamA, 3.0f)});
  EXPECT_EQ((std::vector<VxUInt32>{2, 3, 4, 5}), CurveIDs(n));
  EXPECT_EQ(after[2], Curves(n)[1]);
  EXPECT_FALSE(n.HasRTPC(VxPropID_Volume));
  EXPECT_FLOAT_EQ(0.0f, Driven(n, VxPropID_Volume));
  EXPECT_FLOAT_EQ(12.0f, Driven(n, VxPropID_HPF));

  // A list whose points run short changes nothing.
  {
    AssertRecorder asserts;
    Update(n, authored, 1);
    EXPECT_TRUE(asserts.Saw("numPoints <= in_numPoints"));
  }
  EXPECT_EQ((std::vector<VxUInt32>{2, 3, 4, 5}), CurveIDs(n));

  // An empty list removes every curve; with nothing else driven, the dynamic block goes.
  Update(n, {});
  EXPECT_TRUE(CurveIDs(n).empty());
  EXPECT_EQ(nullptr, n.DynamicParams());
}

TEST_F(NodeCurves, TheLastCurveOfAPositioningPropertyGivesTheValueBack) {
  LiveNode n(6);
  n.Props().SetVxProp(VxPropID_2DPanX + 1, VxPropValue(30.0f));
  Update(n, {Curve(1, VxPropID_Volume, kParamA, 1.0f), Curve(2, VxPropID_2DPanX + 1, kParamA, 1.0f),
             Curve(3, VxPropID_2DPanX + 1, kParamB, 1.0f), Curve(4, VxPropID_3DPanX + 1, kParamA, 1.0f)});
  // One of the two curves on the pan goes: another still drives it, nobody is told.
  n.RemoveRtpcCurve(2);
  EXPECT_TRUE(n.positioning.empty());
  EXPECT_TRUE(n.music.empty());
  n.RemoveRtpcCurve(3);
  n.RemoveRtpcCurve(4);
  n.RemoveRtpcCurve(1);
  EXPECT_EQ((std::vector<std::pair<VxUInt32, VxReal32>>{{VxPropID_2DPanX + 1, 30.0f}, {VxPropID_3DPanX + 1, 0.0f}}),
            n.positioning);
  EXPECT_EQ((std::vector<VxUInt32>{VxPropID_2DPanX + 1, VxPropID_3DPanX + 1, VxPropID_Volume}), n.music);
  // A node nothing plays under tells nobody.
  n.bActive = false;
  n.positioning.clear();
  Update(n, {Curve(5, VxPropID_2DPanX, kParamA, 1.0f)});
  Update(n, {});
  EXPECT_TRUE(n.positioning.empty());
}

// The last curve of a property going away on a playing node is logged as that property coming
// unset: one record of the unset kind for the node, naming the node and the property, holding
// what the voices recomputed. Anything short of the last curve, or a silent node, logs nothing.
TEST_F(NodeCurves, TheLastCurveOfAPropertyIsLoggedAsUnsetAroundTheRecalculation) {
  LiveNode n(0x01020304);
  Update(n, {Curve(1, VxPropID_Pitch, kParamA, 1.0f), Curve(2, VxPropID_Pitch, kParamB, 1.0f),
             Curve(3, VxPropID_LPF, kParamA, 1.0f), Curve(4, VxPropID_HPF, kParamA, 1.0f)});
  {
    vxtest::DeltaLogCapture log;
    n.RemoveRtpcCurve(1);  // curve 2 still drives the pitch
    EXPECT_TRUE(log.Records().empty());

    n.RemoveRtpcCurve(2);
    const std::vector<vxtest::objitems::Bytes> recs = log.Records();
    ASSERT_EQ(1u, recs.size());
    // Header (kind 4, reason 9), the node and the property, then the recalculated delta (type,
    // property, value, source: the node).
    const vxtest::objitems::Bytes& r = recs[0];
    ASSERT_EQ(2u + 5u + 10u, r.size());
    VxUInt32 nodeID = 0, source = 0;
    VxReal32 fValue = 0.0f;
    std::memcpy(&nodeID, r.data() + 2, 4);
    std::memcpy(&fValue, r.data() + 9, 4);
    std::memcpy(&source, r.data() + 13, 4);
    EXPECT_EQ(VxDeltaType_Unset, r[0]);
    EXPECT_EQ(VxDeltaType_GameParameter, r[1]);
    EXPECT_EQ(0x01020304u, nodeID);
    EXPECT_EQ(VxPropID_Pitch, r[6]);
    EXPECT_EQ(VxDeltaType_Property, r[7]);
    EXPECT_EQ(VxPropID_Volume, r[8]);
    EXPECT_EQ(-3.0f, fValue);
    EXPECT_EQ(0x01020304u, source);

    // A node nothing plays under records nothing.
    n.bActive = false;
    n.RemoveRtpcCurve(3);
    n.bActive = true;
    EXPECT_TRUE(log.Records().empty());
  }
  // Nor does a log that is off.
  vxtest::DeltaLogCapture log;
  VxDeltaMonitorEnabled::Disable();
  n.RemoveRtpcCurve(4);
  EXPECT_TRUE(log.Records().empty());
}

// A sound playing under an actor-mixer, its instance registered as a parameter target from the
// sound up. Curves given to the actor-mixer while it plays reach the instance's registrations.
class PlayingTree : public NodeCurves {
 protected:
  void SetUp() override {
    NodeCurves::SetUp();
    m_pSound = CVxSound::Create(20);
    ASSERT_NE(nullptr, m_pSound);
    m_pSound->SetParent(&m_mixer);
    m_pPBI = new CVxPBI(m_pSound, nullptr);
    CounterParameters p;
    p.pPBI = m_pPBI;
    p.pLimiters = m_pPBI->GetLimiterArray();
    ASSERT_EQ(VX_Success, m_pSound->IncrementPlayCount(p, true, false));
    m_pPBI->Init();  // stops at the missing playing ID, listed with its sound
    m_pPBI->RegisterParamTarget(m_pSound);
  }
  void TearDown() override {
    m_pPBI->Term(false);  // its count goes with it
    delete m_pPBI;
    CVxURenderer::GetGlobalLimiter()->Term();
    m_pSound->SetParent(nullptr);
    m_pSound->Release();
    NodeCurves::TearDown();
  }
  PlayNode m_mixer{30, VxNodeCategory_ActorMixer};
  CVxSound* m_pSound = nullptr;
  CVxPBI* m_pPBI = nullptr;
};

TEST_F(PlayingTree, CurvesAddedAboveWhilePlayingReachTheVoicesOfThePlayingChildren) {
  ASSERT_TRUE(m_mixer.IsPlaying());
  EXPECT_EQ(nullptr, m_mixer.FindParamTarget(m_pPBI));  // the mixer drives nothing yet
  Update(m_mixer, {Curve(1, VxPropID_Volume, kParamA, 1.0f), Curve(2, VxPropID_Pitch, kParamB, 1.0f)});
  const CVxParamTargetRegistration* r = m_mixer.FindParamTarget(m_pPBI);
  ASSERT_NE(nullptr, r);
  EXPECT_TRUE(r->params.IsSet(VxPropID_Volume));
  EXPECT_TRUE(r->params.IsSet(VxPropID_Pitch));
  EXPECT_EQ(2u, m_pPBI->CurveRefs().Length());
  // The volume curve is replaced by one on another property: the instance follows.
  Update(m_mixer, {Curve(2, VxPropID_Pitch, kParamB, 1.0f), Curve(3, VxPropID_HPF, kParamA, 1.0f)});
  r = m_mixer.FindParamTarget(m_pPBI);
  ASSERT_NE(nullptr, r);
  EXPECT_FALSE(r->params.IsSet(VxPropID_Volume));
  EXPECT_TRUE(r->params.IsSet(VxPropID_HPF));
  EXPECT_EQ(2u, m_pPBI->CurveRefs().Length());
  for (VxUInt32 i = 0; i < m_pPBI->CurveRefs().Length(); ++i) EXPECT_NE(1u, m_pPBI->CurveRefs()[i]->curveID);
  // All gone: the instance keeps no registration and no curve of the mixer.
  Update(m_mixer, {});
  EXPECT_EQ(nullptr, m_mixer.FindParamTarget(m_pPBI));
  EXPECT_EQ(0u, m_pPBI->CurveRefs().Length());
}

// A sound's reset of its voices' RTPC subscriptions takes them off every node; the update puts
// them back from the sound up. A node that nothing plays under changes nothing.
TEST_F(PlayingTree, ResettingAndUpdatingTheVoicesSubscriptions) {
  Update(m_mixer, {Curve(1, VxPropID_Volume, kParamA, 1.0f)});
  ASSERT_NE(nullptr, m_mixer.FindParamTarget(m_pPBI));
  const VxInt32 iRegistered = m_pPBI->m_iRegCount;
  ASSERT_GT(iRegistered, 0);
  m_pSound->ResetRTPC();
  EXPECT_EQ(nullptr, m_mixer.FindParamTarget(m_pPBI));
  EXPECT_EQ(0, m_pPBI->m_iRegCount);
  EXPECT_EQ(0u, m_pPBI->CurveRefs().Length());
  m_pSound->UpdateRTPC();
  EXPECT_NE(nullptr, m_mixer.FindParamTarget(m_pPBI));
  EXPECT_EQ(iRegistered, m_pPBI->m_iRegCount);
  EXPECT_EQ(1u, m_pPBI->CurveRefs().Length());
  m_mixer.ResetRTPC();  // the mixer holds no voice of its own
  EXPECT_EQ(iRegistered, m_pPBI->m_iRegCount);
  Update(m_mixer, {});
}

// A target that records the change notifications it hears.
class NotifiedTarget : public RecordingTarget {
 public:
  explicit NotifiedTarget(std::vector<int>* io_pLog, int in_iName) : m_pLog(io_pLog), m_iName(in_iName) {}
  void NotifyParamChanged(bool in_bLiveEdit, VxUInt32 in_paramID) override {
    m_pLog->push_back(m_iName);
    lastParam = in_paramID;
    bLiveEdit = in_bLiveEdit;
  }
  void NotifyParamsChanged(bool, const VxParamBitArray& in_params) override {
    m_pLog->push_back(-m_iName);
    lastSet = in_params;
  }
  VxUInt32 lastParam = 0;
  bool bLiveEdit = false;
  VxParamBitArray lastSet;

 private:
  std::vector<int>* m_pLog;
  int m_iName;
};

TEST_F(NodeCurves, ChangeNotificationsReachEveryRegisteredTargetWhateverItsMask) {
  LiveNode n(8);
  n.NotifyParamChanged(true, VxPropID_Pitch);  // no dynamic block: nobody to tell
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(1, VxPropID_Volume, kParamA), Identity()));
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(2, VxPropID_Pitch, kParamA), Identity()));
  std::vector<int> log;
  NotifiedTarget a(&log, 1), b(&log, 2);
  n.RegisterOnThisNode(&a, VxParamBitArray::Single(VxPropID_Volume));
  n.RegisterOnThisNode(&b, VxParamBitArray::Single(VxPropID_Pitch));
  n.NotifyParamChanged(true, VxPropID_LPF);  // a property neither registered for
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(VxPropID_LPF, a.lastParam);
  EXPECT_EQ(VxPropID_LPF, b.lastParam);
  EXPECT_TRUE(a.bLiveEdit);
  VxParamBitArray set = VxParamBitArray::Single(VxPropID_HPF);
  set.SetBit(70);
  n.NotifyParamsChanged(false, set);
  ASSERT_EQ(4u, log.size());
  EXPECT_TRUE(a.lastSet.IsSet(70));
  EXPECT_TRUE(b.lastSet.IsSet(VxPropID_HPF));
  // Registration order: both targets are of the global scope, the newer one first.
  EXPECT_EQ((std::vector<int>{log[0], log[1], -log[0], -log[1]}), log);
  n.UnregisterOnThisNode(&a);
  n.UnregisterOnThisNode(&b);
}

}  // namespace

// Evaluating the curves of a property while the delta log is on logs each curve's game
// parameter, its value and the curve's output, for the node being walked, inside the voice's
// brace; with the log off, or outside a brace, the value is the same and nothing is written.
TEST_F(NodeCurves, CurveEvaluationLogsEachCurveForTheNodeInsideTheVoicesBrace) {
  LiveNode n(0x0A0B);
  Update(n, {Curve(1, VxPropID_Pitch, kParamA, 2.0f), Curve(2, VxPropID_Pitch, kParamB, -1.0f)});
  SetParam(kParamA, 3.0f);
  SetParam(kParamB, 5.0f);
  EXPECT_FLOAT_EQ(6.0f - 5.0f, Driven(n, VxPropID_Pitch));  // additive: 2 x 3 and -1 x 5
  vxtest::DeltaLogCapture log;
  EXPECT_FLOAT_EQ(1.0f, Driven(n, VxPropID_Pitch));
  EXPECT_TRUE(log.Records().empty()) << "no voice's brace open";
  VxDeltaMonitorEnabled::OpenSoundBrace(77, 12);
  {
    VxDeltaMonitorObjBrace node(n.ID());
    EXPECT_FLOAT_EQ(1.0f, Driven(n, VxPropID_Pitch));
  }
  VxDeltaMonitorEnabled::CloseSoundBrace();
  const std::vector<vxtest::objitems::Bytes> recs = log.Records();
  ASSERT_EQ(1u, recs.size());
  const vxtest::objitems::Bytes& r = recs[0];
  ASSERT_EQ(5u + 2u * 18u, r.size());
  const struct {
    VxUInt32 param;
    float in, out;
  } want[] = {{kParamA, 3.0f, 6.0f}, {kParamB, 5.0f, -5.0f}};
  for (int i = 0; i < 2; ++i) {
    const size_t o = 5 + 18 * i;
    VxUInt32 object = 0, sync = 0;
    float in = 0.f, out = 0.f;
    std::memcpy(&out, r.data() + o + 2, 4);
    std::memcpy(&object, r.data() + o + 6, 4);
    std::memcpy(&sync, r.data() + o + 10, 4);
    std::memcpy(&in, r.data() + o + 14, 4);
    EXPECT_EQ(VxDeltaType_GameParameter, r[o]) << i;
    EXPECT_EQ(VxPropID_Pitch, r[o + 1]) << i;
    EXPECT_FLOAT_EQ(want[i].out, out) << i;
    EXPECT_EQ(0x0A0Bu, object) << i;
    EXPECT_EQ(want[i].param, sync) << i;
    EXPECT_FLOAT_EQ(want[i].in, in) << i;
  }
}
