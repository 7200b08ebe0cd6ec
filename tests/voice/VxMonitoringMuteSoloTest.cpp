// Monitoring mute and solo over a small graph: voices V1 and V2, busses B and C under the top
// bus A; V1 plays into B and sends to C, V2 plays into C (optionally B and C feed each other, a
// cycle). Each case runs one refresh and checks the three flags of every connection.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "voice/VoiceTestSupport.h"

using namespace vxtest;

namespace {

struct Flags {
  bool bMute, bSolo, bExplicit;
  bool operator==(const Flags& o) const { return bMute == o.bMute && bSolo == o.bSolo && bExplicit == o.bExplicit; }
};
std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << (f.bMute ? "mute " : "") << (f.bSolo ? "solo " : "") << (f.bExplicit ? "explicit" : "implicit");
}
const Flags kClear{false, false, false};
const Flags kMuted{true, false, false};    // muted by the clear, or implied
const Flags kMute{true, false, true};
const Flags kSolo{false, true, true};
const Flags kImplied{false, true, false};  // implied solo

class MuteSolo : public VoiceFixture {
 protected:
  struct Graph {
    VxVPL *pA, *pB, *pC;
    CVxVPLSrcCbxNode *pV1, *pV2;
    std::map<std::string, VxMixConnection*> conns;
  };
  Graph Build(bool in_bCycle) {
    Graph g;
    g.pA = Entry(1);
    g.pB = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(Bus(2), Obj(1)), g.pA);
    g.pC = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(Bus(3), Obj(1)), g.pA);
    g.pV1 = NewVoice();
    g.pV2 = NewVoice();
    EXPECT_EQ(VX_Success, g.pV1->AddOutputBus(g.pB, ConnectionType_Direct));
    EXPECT_EQ(VX_Success, g.pV1->AddOutputBus(g.pC, ConnectionType_UserDefSend));
    EXPECT_EQ(VX_Success, g.pV2->AddOutputBus(g.pC, ConnectionType_Direct));
    if (in_bCycle) {
      EXPECT_EQ(VX_Success, g.pB->AddOutputBus(g.pC, ConnectionType_UserDefSend));
      EXPECT_EQ(VX_Success, g.pC->AddOutputBus(g.pB, ConnectionType_UserDefSend));
      g.conns["B>C"] = g.pB->FindConnectionTo(g.pC);
      g.conns["C>B"] = g.pC->FindConnectionTo(g.pB);
    }
    g.conns["V1>B"] = g.pV1->FindConnectionTo(g.pB);
    g.conns["V1>C"] = g.pV1->FindConnectionTo(g.pC);
    g.conns["V2>C"] = g.pV2->FindConnectionTo(g.pC);
    g.conns["B>A"] = g.pB->FindConnectionTo(g.pA);
    g.conns["C>A"] = g.pC->FindConnectionTo(g.pA);
    return g;
  }
};

}  // namespace

TEST_F(MuteSolo, TheRefreshSetsEveryConnectionsFlags) {
  struct Case {
    const char* what;
    bool bCycle;
    bool bVoicesMuted, bBussesMuted;  // what the clear gives
    std::function<void(Graph&)> refresh;
    std::map<std::string, Flags> want;
  };
  const Case cases[] = {
      {"no mute, no solo", false, false, false, [](Graph&) {},
       {{"V1>B", kClear}, {"V1>C", kClear}, {"V2>C", kClear}, {"B>A", kClear}, {"C>A", kClear}}},
      {"one voice soloed", false, true, false, [](Graph& g) { g.pV1->SetMonitoringMuteSolo_Voice(false, true); },
       {{"V1>B", kSolo}, {"V1>C", kSolo}, {"V2>C", kMuted}, {"B>A", kImplied}, {"C>A", kImplied}}},
      {"a soloed bus", false, true, true,
       [](Graph& g) {
         g.pB->SetMonitoringMuteSolo_Bus(false, false, false, false, false);
         g.pC->SetMonitoringMuteSolo_Bus(false, true, false, false, false);
       },
       {{"V1>B", kMuted}, {"V1>C", kImplied}, {"V2>C", kImplied}, {"B>A", kMuted}, {"C>A", kSolo}}},
      {"an explicit mute survives the propagation", false, true, true,
       [](Graph& g) {
         g.pV1->SetMonitoringMuteSolo_Voice(true, false);
         g.pC->SetMonitoringMuteSolo_Bus(false, true, false, false, false);
       },
       {{"V1>B", kMute}, {"V1>C", kMute}, {"V2>C", kImplied}, {"B>A", kMuted}, {"C>A", kSolo}}},
      {"mute and solo on a voice: muted, the path below soloed", false, true, false,
       [](Graph& g) { g.pV1->SetMonitoringMuteSolo_Voice(true, true); },
       {{"V1>B", kMute}, {"V1>C", kMute}, {"V2>C", kMuted}, {"B>A", kImplied}, {"C>A", kImplied}}},
      {"direct only: a muted direct connection propagates nothing", false, true, false,
       [](Graph& g) { g.pV1->SetMonitoringMuteSolo_DirectOnly(true, true); },
       {{"V1>B", kMute}, {"V1>C", kMuted}, {"V2>C", kMuted}, {"B>A", kClear}, {"C>A", kClear}}},
      {"a feedback cycle ends", true, true, false, [](Graph& g) { g.pV2->SetMonitoringMuteSolo_Voice(false, true); },
       {{"V1>B", kMuted},
        {"V1>C", kMuted},
        {"V2>C", kSolo},
        {"B>A", kImplied},
        {"C>A", kImplied},
        {"B>C", kImplied},
        {"C>B", kImplied}}},
      {"a soloed bus in a cycle", true, true, true,
       [](Graph& g) { g.pC->SetMonitoringMuteSolo_Bus(false, true, false, false, false); },
       {{"V1>B", kImplied},  // B feeds C
        {"V1>C", kImplied},
        {"V2>C", kImplied},
        {"B>A", kImplied},  // muted upstream, then reached downstream through C > B
        {"C>A", kSolo},
        {"B>C", kImplied},
        {"C>B", kSolo}}},
  };
  for (const Case& c : cases) {
    Graph g = Build(c.bCycle);
    for (CVxVPL3dMixable* v : {(CVxVPL3dMixable*)g.pV1, (CVxVPL3dMixable*)g.pV2}) v->ClearMonitoringMuteSolo(c.bVoicesMuted);
    for (CVxVPL3dMixable* b : {(CVxVPL3dMixable*)g.pA, (CVxVPL3dMixable*)g.pB, (CVxVPL3dMixable*)g.pC})
      b->ClearMonitoringMuteSolo(c.bBussesMuted);
    c.refresh(g);
    for (const auto& kv : c.want) {
      VxMixConnection* p = g.conns[kv.first];
      ASSERT_NE(nullptr, p) << c.what << " " << kv.first;
      const Flags got{p->IsMonitoringMute(), p->IsMonitoringSolo(), p->IsMuteSoloExplicit()};
      EXPECT_EQ(kv.second, got) << c.what << ": " << kv.first;
    }
    m_voices.clear();
    CVxLEngine::Stop();
  }
}
