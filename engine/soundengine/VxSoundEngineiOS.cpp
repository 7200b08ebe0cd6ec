#include "soundengine/VxSoundEngineiOS.h"

#include "output/VxAudioSession.h"

namespace VX {
namespace SoundEngine {
namespace iOS {

void ChangeAudioSessionProperties(const VxAudioSessionProperties& in_properties) {
  VxAudioSession::Instance().ChangeAudioSessionProperties(in_properties);
}

}  // namespace iOS
}  // namespace SoundEngine
}  // namespace VX
