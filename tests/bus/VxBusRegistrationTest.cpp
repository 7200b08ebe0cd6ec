// A curve added to an active bus reaches the mix-bus contexts of the lower engine: each context
// of that bus registers again and holds a reference to the new curve, so that its game
// parameter's changes reach the context.
#include <gtest/gtest.h>

#include "bus/VxMixBusCtx.h"
#include "gamesync/VxParamTarget.h"
#include "lower/LowerEngineTestSupport.h"
#include "lower/VxVPLMixBusNode.h"

namespace vxtest {
// The lower engine's fixture keeps these in its own test program.
std::atomic<int> ScriptedVoice::s_runs{0};
VXRESULT ScriptedVoice::s_eAddPipeline = VX_Success;

namespace {

TEST(BusRegistration, ACurveAddedToAnActiveBusReachesItsContexts) {
  LowerEngine le;
  ASSERT_EQ(VX_Success, le.InitResult());
  CVxBus* M = le.Bus(1);
  CVxBus* C = le.Bus(2, M);
  CVxRegisteredObj* pObj = le.Obj(10);
  bool bCreated = false;
  VxVPL* pEntry = CVxLEngine::CreateOrUpdateVPLRecursively(VX::CVxBusCtx(C, pObj), bCreated);
  ASSERT_NE(nullptr, pEntry);
  CVxMixBusCtx* pCtx = pEntry->GetMixBusCtx();
  ASSERT_NE(nullptr, pCtx);
  ASSERT_EQ(VX_Success, pCtx->Init());  // the bus is active from here
  EXPECT_EQ(0u, pCtx->CurveRefs().Length());
  VxRtpcCurveParams c;
  c.syncID = 77;
  c.accum = VxRtpcAccum_Additive;
  c.paramID = VxPropID_BusVolume;
  c.curveID = 3;
  c.numPoints = 2;
  const VxRTPCGraphPoint pts[2] = {{0.f, -6.f, VxCurveInterpolation_Linear}, {1.f, 0.f, VxCurveInterpolation_Linear}};
  ASSERT_EQ(VX_Success, C->AddRtpcCurve(c, pts));
  ASSERT_EQ(1u, pCtx->CurveRefs().Length());
  EXPECT_EQ(77u, pCtx->CurveRefs()[0]->syncID);
  pCtx->Term(false);
  CVxLEngine::DestroyAllVPLMixBusses();
  CVxParamTarget::TermTargets();  // the list of targets keeps its storage until the engine ends
}

}  // namespace
}  // namespace vxtest
