// The references' OpenAL Soft device: a loopback device rendering float stereo, HRTF off, with
// its context made current while it lives, and the linear resampler found by its name. Objects
// made in the context (sources, buffers, filters) must be deleted before it goes: delete them
// in the owner's destructor, which runs before its members'.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace vxbench {

class OpenALLoopback {
 public:
  OpenALLoopback(ALCint in_iRate, ALCint in_iMonoSources) {
    m_pDevice = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!m_pDevice) return;
    const ALCint attrs[] = {ALC_FREQUENCY, in_iRate, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_MONO_SOURCES, in_iMonoSources,
                            ALC_STEREO_SOURCES, 0, ALC_HRTF_SOFT, ALC_FALSE, 0};
    m_pCtx = alcCreateContext(m_pDevice, attrs);
    if (m_pCtx) alcMakeContextCurrent(m_pCtx);
  }
  ~OpenALLoopback() {
    if (m_pCtx) {
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(m_pCtx);
    }
    if (m_pDevice) alcCloseDevice(m_pDevice);
  }
  OpenALLoopback(const OpenALLoopback&) = delete;
  OpenALLoopback& operator=(const OpenALLoopback&) = delete;

  bool Ok() const { return m_pCtx != nullptr; }
  // Renders in_iFrames interleaved stereo frames.
  void Render(float* out_pFrames, ALCsizei in_iFrames) { alcRenderSamplesSOFT(m_pDevice, out_pFrames, in_iFrames); }

  // The linear resampler's index for AL_SOURCE_RESAMPLER_SOFT, or -1 when the implementation
  // names none.
  static ALint LinearResampler() {
    if (!alIsExtensionPresent("AL_SOFT_source_resampler")) return -1;
    ALint iFound = -1;
    const ALint n = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint i = 0; i < n; ++i) {
      const ALchar* psz = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
      if (psz && std::strstr(psz, "inear")) iFound = i;
    }
    return iFound;
  }

 private:
  ALCdevice* m_pDevice = nullptr;
  ALCcontext* m_pCtx = nullptr;
};

// Stops and deletes the sources, then deletes the filter and the buffers (zero names skipped):
// what a reference made in the loopback's context, deleted before the context goes.
inline void DeleteObjects(const std::vector<ALuint>& in_sources, ALuint in_filter, const ALuint* in_pBuffers,
                          size_t in_uBuffers) {
  if (!in_sources.empty()) {
    alSourceStopv((ALsizei)in_sources.size(), in_sources.data());
    alDeleteSources((ALsizei)in_sources.size(), in_sources.data());
  }
  if (in_filter) alDeleteFilters(1, &in_filter);
  for (size_t i = 0; i < in_uBuffers; ++i)
    if (in_pBuffers[i]) alDeleteBuffers(1, &in_pBuffers[i]);
}

}  // namespace vxbench
