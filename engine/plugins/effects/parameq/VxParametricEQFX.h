// The parametric EQ: three biquad bands and an output level over every channel of every audio
// object of a bus (a plain bus buffer is one object). Each (object, channel) pair keeps its
// filter memories in a hash table, so objects may come and go between frames; entries not seen
// for a frame are dropped in bulk once more than an eighth of the table went unseen. Audio thread
// only. Execute allocates only when more channels than ever before appear (the table and the
// per-frame lists grow through the plug-in allocator); it takes no lock.
#pragma once

#include "base/VxHashTable.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/VxPluginServices.h"
#include "dsp/VxBiquadTypes.h"
#include "plugins/effects/parameq/VxParametricEQFXParams.h"

class CVxParametricEQFX : public VX::IVxInPlaceObjectEffect {
 public:
  // A table value: the memories of bands 0, 1 and 2 of one (object, channel) pair.
  struct ChannelMemories {
    VX::VxBiquadMemories band[NUMBER_FILTER_MODULES];
  };
  static_assert(sizeof(ChannelMemories) == 48, "three histories of four floats");

  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(const VxAudioObjects& io_objects) override;

  // The band's section from its parameters (kind, gain, frequency, Q) at the plug-in's rate.
  void ComputeBiquadCoefs(VxBandNumber in_eBand, const EQModuleParams& in_params);
  // The table key of channel c of the object whose key is K.
  static VxUInt64 ChannelKey(VxUInt64 in_objectKey, VxUInt32 in_uChannel);

  // For inspection by tests.
  const VxHashTableBase<VxUInt64>& Table() const { return m_table; }
  const VX::VxBiquadCoefficients& BandCoefs(VxUInt32 in_b) const { return m_coefs[in_b]; }

 private:
  // Room for in_uChannels listed channels and in_uTableEntries unlisted keys; false when the
  // lists cannot grow. Allocates only when they must grow.
  bool ReserveLists(VxUInt32 in_uChannels, VxUInt32 in_uTableEntries);
  // Lists the channels of the objects with valid frames, adds their keys; false when the table
  // could not take a key.
  bool ListChannels(const VxAudioObjects& in_objects, VxUInt32& out_uListed);
  void RemoveUnlistedKeys(VxUInt32 in_uListed);
  void ApplyOutputLevel(const VxAudioObjects& io_objects, VxReal32 in_fNewLevel);

  static VX::IVxPluginServiceMixer* s_pMixer;          // process-wide, set by the first Init
  static VX::IVxPluginServiceHashTable* s_pHashTable;  // process-wide, set by the first Init

  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed from the host
  VxUInt32 m_uSampleRate = 48000;
  VxReal32 m_fPrevOutputLevel = 1.0f;  // linear
  bool m_bPrevOn[NUMBER_FILTER_MODULES] = {false, false, false};
  VxHashTableBase<VxUInt64> m_table = {};  // owned entries: key → ChannelMemories
  VX::VxBiquadCoefficients m_coefs[NUMBER_FILTER_MODULES];
  CVxParameterEQFXParams* m_pParams = nullptr;  // borrowed from the host

  // The frame's lists (owned, one block): a sample pointer, a key, a memories pointer per band
  // and a coefficients pointer per listed channel, then the unlisted keys.
  void* m_pLists = nullptr;
  VxUInt32 m_uListChannels = 0;
  VxUInt32 m_uListEntries = 0;
  VxReal32** m_ppSamples = nullptr;
  VxUInt64* m_pKeys = nullptr;
  VX::VxBiquadMemories** m_ppMems = nullptr;  // band b's for channel i at b × capacity + i
  VX::VxBiquadCoefficients** m_ppCoefs = nullptr;
  VxUInt64* m_pUnlisted = nullptr;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxParametricEQFX(VX::IVxPluginMemAlloc* in_pAllocator);
