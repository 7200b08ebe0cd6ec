// The Quorvel synthesizer source: one two-oscillator voice per instance, its pitch a fixed
// frequency or the note of the MIDI event that started the voice; it never ends by itself. The
// scratch memory (16 bytes a processed sample) is taken from the host's allocator for each frame
// and given back before Execute returns. Audio thread only.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "music/VxMidiDeviceMgr.h"
#include "plugins/sources/quorvel/VxQuorvelDsp.h"

class CVxQuorvelParams;

class CVxQuorvel : public VX::IVxSourcePlugin {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSourcePluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  VxReal32 GetDuration() const override { return 0.0f; }
  void Execute(VxAudioBuffer* io_pBuffer) override;

  const CVxQuorvelDsp& Dsp() const { return m_dsp; }

 private:
  bool AllocateScratchBuf(VxUInt32 in_uFrames);
  void ReleaseScratchBuf();

  CVxQuorvelParams* m_pParams = nullptr;               // borrowed
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;       // borrowed
  VX::IVxSourcePluginContext* m_pSourceCtx = nullptr;  // borrowed
  VxMidiEventEx m_midiEvent{};
  bool m_bOversampling = true;
  VxReal32 m_fSampleRate = 0.0f;
  VxUInt32 m_uScratchSize = 0;
  VxReal32* m_pScratch = nullptr;
  CVxQuorvelDsp m_dsp;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxQuorvel(VX::IVxPluginMemAlloc* in_pAllocator);
