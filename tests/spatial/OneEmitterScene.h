// An engine with spatial audio, listener object 1 at the origin and emitter object 2 at
// (4, 0, 0) with radii 1 / 0: the emitter is bound to the listener after one frame and keeps one
// record of paths for its one position.
#pragma once

#include "SpatialAudioEngineFixture.h"
#include "spatial/VxSpatialAudioComponents.h"

namespace vxtest {

class OneEmitterScene : public SpatialAudioApi {
 protected:
  CVxSpatialAudioEmitter* MakeEmitter() {
    Register(1);
    EXPECT_EQ(VX_Success, VX::SpatialAudio::RegisterListener(1));
    Register(2);
    VxWorldTransform t;
    t.SetPosition(4.0, 0.0, 0.0);
    EXPECT_EQ(VX_Success, VX::SoundEngine::SetPosition(2, t));
    EXPECT_EQ(VX_Success, VX::SpatialAudio::SetGameObjectRadius(2, 1.0f, 0.0f));
    Frame();
    CVxSpatialAudioEmitter* p = Obj(2)->GetComponent<CVxSpatialAudioEmitter>();
    EXPECT_NE(nullptr, p);
    if (p) {
      EXPECT_EQ(1u, p->GetNumPositionRecords());
    }
    return p;
  }
};

}  // namespace vxtest
