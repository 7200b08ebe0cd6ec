// The tool's records are input: an edit the engine object cannot take, or a record for an object
// the engine has none of, never reaches an assertion (the suite's hook fails the test on any).
// Each record goes through the framework's HandleExecute, the entry the command channel uses,
// and is either dropped and counted with its buffer still accepted, or refuses its buffer
// (counted as refused).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "events/VxDialogueEvent.h"
#include "proxies/EngineProxyTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxActionProxyRecords.h"
#include "proxies/VxParameterableProxyRecords.h"
#include "proxies/VxSoundEventProxyRecords.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/DeltaLogCapture.h"

using namespace vxtest;
namespace A = ActionProxyCommandData;
namespace M = MultiSwitchProxyCommandData;
namespace P = ParameterableProxyCommandData;

namespace {

constexpr VxUInt32 kToolID = 62;

class ProxyInput : public EngineProxyTest {};

template <class R>
Bytes FloatEdit(VxUInt32 in_propID, float in_value) {
  R rec;
  rec.m_propID = in_propID;
  rec.m_value = in_value;
  return RecordBytes(kToolID, rec);
}

}  // namespace

TEST_F(ProxyInput, RecordsTheEngineObjectCannotTakeAreDroppedOrRefusedAndCounted) {
  using namespace ObjectProxyStoreCommandData;
  struct Case {
    const char* what;
    VxUInt32 objectType;
    VxUniqueID engineID;
    VxUInt32 actionType;
    Bytes record;
    bool bAccepted;       // the buffer runs on (the record read whole)
    VxUInt32 uDropped;    // records dropped, the buffer accepted
    VxUInt32 uRefused;    // buffers refused
  } cases[] = {
      {"a dialogue event's float edit", ObjectType_DialogueEvent, 6200, 0,
       FloatEdit<M::SetValue>(CVxDialogueEvent::PropID_Probability, 5.0f), true, 1, 0},
      {"a dialogue event's float edit of another property", ObjectType_DialogueEvent, 6201, 0,
       FloatEdit<M::SetValue>(7, -1.0f), true, 1, 0},
      {"an action proxy with no action", ObjectType_Action, VX_INVALID_UNIQUE_ID, 0x0403,
       FloatEdit<A::SetValue>(1, 0.5f), false, 0, 1},
      {"a sound proxy with no engine object", ObjectType_Sound, VX_INVALID_UNIQUE_ID, 0,
       FloatEdit<P::SetValue>(1, 0.5f), false, 0, 1},
      {"a dialogue event proxy with no engine object", ObjectType_DialogueEvent, VX_INVALID_UNIQUE_ID, 0,
       FloatEdit<M::SetValue>(CVxDialogueEvent::PropID_Probability, 5.0f), false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CreateToolProxy(kToolID, c.objectType, c.engineID, c.actionType);
    // Without its engine object no proxy is kept: the record finds none and refuses its buffer.
    ASSERT_EQ(c.engineID != VX_INVALID_UNIQUE_ID, m_fw->FindObjectProxy(kToolID) != nullptr);
    const VxUInt32 uDropped = ObjectProxyConnected::NumDroppedRecords();
    const VxUInt32 uRefused = m_fw->NumRefusedBuffers();
    DeltaLogCapture log;
    EXPECT_EQ(c.bAccepted, Run(c.record).bAccepted);
    EXPECT_EQ(c.uDropped, ObjectProxyConnected::NumDroppedRecords() - uDropped);
    EXPECT_EQ(c.uRefused, m_fw->NumRefusedBuffers() - uRefused);
    EXPECT_TRUE(log.Records().empty()) << "nothing changed, nothing posted";
    ReleaseToolProxy(kToolID);
  }
}

// A replay host pumps the connection while the sound engine is not running: a tool's post then
// gets the engine's own answer for that (playing ID 0), never an assertion.
TEST(ProxyInputWithoutEngine, APostBeforeTheEngineRunsRepliesPlayingIDZero) {
  ScopedMemoryMgr mem;
  ASSERT_FALSE(VX::SoundEngine::IsInitialized());
  FrameworkScope fw;
  ASSERT_NE(nullptr, fw.operator->());
  const Executed opened = Execute(*fw, Message().Add(Handshake()).Get());
  ASSERT_TRUE(opened.bAccepted);
  RendererProxyCommandData::PostEvent post;
  post.m_eventID = 7;
  post.m_gameObj = 42;
  const Executed ex = Execute(*fw, Message().Add(post).Get());
  ASSERT_TRUE(ex.bAccepted);
  EXPECT_EQ(Bytes(4, 0), ex.reply);
  EXPECT_EQ(0u, fw->NumRefusedBuffers());
}
