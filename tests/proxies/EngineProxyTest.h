// Shared by the object-proxy tests: an offline engine with the engine's proxy framework, the
// tool's handshake done and its notifications recorded, and records addressed to a tool-side
// proxy ID.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "hierarchy/VxIndexable.h"
#include "proxies/ProxyTestSupport.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"

namespace vxtest {

// One record addressed to the tool's proxy in_toolID, alone in a message.
template <class R>
Bytes RecordBytes(VxUInt32 in_toolID, R&& in_rec) {
  in_rec.m_objectID = in_toolID;
  return Message().Add(in_rec).Get();
}

// Messages' bytes one after the other.
inline Bytes Concat(std::initializer_list<Bytes> in_parts) {
  Bytes out;
  for (const Bytes& b : in_parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

class EngineProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    m_fw->SetNotificationChannel(&m_channel);
    ASSERT_TRUE(Run(Message().Add(Handshake()).Get()).bAccepted);
  }
  Executed Run(const Bytes& in_msg) { return Execute(*m_fw, in_msg); }
  // A proxy of the object type (and action type) for the engine object, under the tool's ID.
  void CreateToolProxy(VxUInt32 in_toolID, VxUInt32 in_type, VxUniqueID in_id, VxUInt32 in_actionType = 0) {
    ASSERT_TRUE(Run(Message().Add(CreateRecord(in_toolID, in_type, in_id, in_actionType)).Get()).bAccepted);
  }
  void ReleaseToolProxy(VxUInt32 in_toolID) { ASSERT_TRUE(Run(Message().Add(ReleaseRecord(in_toolID)).Get()).bAccepted); }
  // The object of the ID in the index, no reference kept (null when absent).
  template <class T>
  static T* IndexedIn(CVxIndexBase& in_index, VxUniqueID in_id) {
    CVxIndexable* p = in_index.AddRefIndexable(in_id);
    if (!p) return nullptr;
    p->Release();
    return static_cast<T*>(p);
  }

  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  RecordingChannel m_channel;  // outlives the framework that sends to it
  FrameworkScope m_fw;
};

}  // namespace vxtest
