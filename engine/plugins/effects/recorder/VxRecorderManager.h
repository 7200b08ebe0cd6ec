// The recorder manager: one per process while recorders or unfinished files exist. Recorders hand
// it 16-bit frames, which it keeps in 128 KiB blocks per file and writes one block at a time
// through standard streams from a global callback, at the start of every frame; a released file
// gets its last block, then its header with the true sizes. At engine termination every file is
// completed before the callback returns. Audio thread only; no lock.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/IVxPluginMemAlloc.h"
#include "output/VxWaveHeader.h"
#include "soundengine/VxGlobalPluginContext.h"

namespace VX {
class IVxStdStream;
}

class CVxRecorderManager {
 public:
  static constexpr VxUInt32 kBlockSize = 0x20000;

  // The instance, made with the allocator when absent (null when that fails). Allocates.
  static CVxRecorderManager* Instance(VX::IVxPluginMemAlloc* in_pAllocator);
  static CVxRecorderManager* Get() { return pInstance; }
  static void BehavioralExtension(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation,
                                  void* in_pCookie);

  void AddEffect() { ++m_uNumEffects; }
  // After the engine's termination no callback comes again: the last effect then frees the
  // manager (its files are complete by then).
  void RemoveEffect();
  // Takes the stream; its file starts with the header (sizes 0xFFFFFFFF). False when memory fails
  // (the stream is then the caller's).
  bool AddStream(VX::IVxStdStream* in_pStream, VxChannelConfig in_config, VxUInt32 in_uSampleRate, VxInt16 in_iFormat);
  // Appends bytes to the stream's file; false when no block can be had. Allocates a block when no
  // spare one is kept.
  bool Record(VX::IVxStdStream* in_pStream, const void* in_pData, VxUInt32 in_uSize);
  // The stream's recorder is gone: the file is completed over the next callbacks.
  void ReleaseStream(VX::IVxStdStream* in_pStream);
  void Execute(VxUInt32 in_eLocation);
  void Process();
  VxUInt32 NumStreams() const;

  // Made only by Instance (public for the allocator's placement).
  explicit CVxRecorderManager(VX::IVxPluginMemAlloc* in_pAllocator) : m_pAllocator(in_pAllocator) {}

 private:
  struct StreamData;
  StreamData* Find(VX::IVxStdStream* in_pStream) const;
  bool Write(StreamData& io_data, void* in_pBuffer, VxUInt32 in_uSize);
  void Finish(StreamData* in_pData);

  static CVxRecorderManager* pInstance;
  VX::IVxPluginMemAlloc* m_pAllocator;  // borrowed
  VxUInt32 m_uNumEffects = 0;
  bool m_bTerminated = false;  // the engine's termination was seen
  StreamData* m_pFirst = nullptr;  // newest first
};
