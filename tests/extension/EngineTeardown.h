// Takes down whatever of the engine an in-process extension test left running, in the order the
// modules depend on each other (Vexlo.shutdown leaves the early modules up on purpose, and a
// failed start may stop anywhere).
#pragma once

#include "comm/VxComm.h"
#include "extension/src/vexlo_gdextension.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicEngine.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/IVxStreamMgr.h"

namespace vxtest {

inline void tear_down_everything(Vexlo *vexlo) {
    VX::Comm::Term();
    VX::MusicEngine::Term();
    VX::SoundEngine::Term();
    vexlo->get_systems().file_io_handler().term();
    if (VX::IVxStreamMgr *mgr = VX::IVxStreamMgr::Get()) mgr->Destroy();
    VX::MemoryMgr::Term();
}

}  // namespace vxtest
