// The 3D audio bed mixer: an out-of-place object processor for busses that feed a 3D-audio
// output. The engine's 3D-audio mixer service decides, input object by input object, what is
// mixed into the bed (a channel mix in a fixed configuration) or the stereo passthrough mix and
// what travels on as a system audio object; the effect creates its output objects, copies the
// passed-on inputs into them and keeps the same output object for the same input from frame to
// frame. Audio thread; no lock. Execute allocates only its per-frame object lists (from the
// frame's temporary memory) and output objects through the host.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "bus/VxPluginServices.h"
#include "output/VxOutputRecords.h"
#include "plugins/effects/common/VxFxParamUtils.h"

class Vx3DAudioBedMixerFXParams;

class Vx3DAudioBedMixerFX : public VX::IVxOutOfPlaceObjectEffect {
 public:
  ~Vx3DAudioBedMixerFX() override;
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(const VxAudioObjects& in_input, const VxAudioObjects& out_output) override;

  VxUInt64 BedKey() const { return m_bedKey; }
  VxUInt64 PassthroughKey() const { return m_passthroughKey; }
  VxUInt32 NumMappings() const { return m_uNumMappings; }
  const Vx3DAudioSinkCapabilities& MixerCapabilities() const { return m_caps; }

 private:
  // An output object and the input it carries.
  struct MapStruct {
    VxUInt64 outputKey;
    VxUInt64 inputKey;
  };
  void FindBuiltInMixes(const VxAudioObjects& in_objects, VxAudioBuffer*& out_pBed, VxAudioBuffer*& out_pPassthrough) const;
  void CopySystemEligibleObjectsToOutput(VxAudioObjects& io_eligible, const VxAudioObjects& in_outputs);
  void CreateNewOutputObjects(const VxAudioObjects& in_eligible);
  // One output object of that configuration from the host; false when none could be made.
  bool CreateOutputObject(VxChannelConfig in_config, VxAudioBuffer*& out_pBuffer, VxAudioObject*& out_pObject);
  static void CopyToOutput(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object, VxAudioBuffer& io_buffer,
                           VxAudioObject& io_object);
  static void EndBuffer(VxAudioBuffer& io_buffer);
  bool RecordMapping(VxUInt64 in_outputKey, VxUInt64 in_inputKey);
  void ClearKeyMap() { m_uNumMappings = 0; }
  void TermMixes();
  void EndAll(const VxAudioObjects& in_outputs);

  MapStruct* m_pMap = nullptr;  // owned: room for the system-object limit
  VxUInt32 m_uMapCapacity = 0;
  VxUInt32 m_uNumMappings = 0;
  Vx3DAudioBedMixerFXParams* m_pParams = nullptr;     // borrowed from the host
  VX::CVxPluginService3DAudio* m_pService = nullptr;  // the engine's
  VX::CVxPluginService3DAudio::Mixer* m_pMixer = nullptr;  // owned, through the service
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;     // borrowed
  VX::IVxEffectPluginContext* m_pContext = nullptr;  // borrowed
  Vx3DAudioSinkCapabilities m_caps;                  // handed to the mixer
  VxChannelConfig m_outputConfig;
  Vx3DAudioSinkCapabilities m_outputCaps;
  VxUInt64 m_bedKey = ~0ULL;
  VxUInt64 m_passthroughKey = ~0ULL;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVx3DAudioBedMixerFX(VX::IVxPluginMemAlloc* in_pAllocator);
