/*
 * Splits a bus's input objects each frame between a bed mix, an optional passthrough mix and
 * separate output objects. Init finds the 3D audio service and the sink's format, and Reset builds
 * the mixer and the key map from the parameters. Execute runs Reset again when parameters change,
 * makes missing mix objects, lets the mixer sort the inputs, then feeds the passed-on ones to
 * their outputs. The map ties output keys to input keys, which is how an input finds the same
 * output object in the next frame.
 */
#include "plugins/effects/bedmixer/Vx3DAudioBedMixerFX.h"

#include <cstring>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "memory/VxTempAlloc.h"
#include "plugins/effects/bedmixer/Vx3DAudioBedMixerFXParams.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "voice/VxAudioObject.h"

namespace {
// Marks a mix that has no output object yet; Execute creates one when it meets this value.
constexpr VxUInt64 kNoKey = ~0ULL;

// Arrays for a frame's list of objects, in the frame's temporary memory (their length follows
// the bus's object count: never on a worker's stack). False when the memory cannot be had.
bool MakeObjectList(VxUInt32 in_uCount, VxAudioObjects& out_list) {
  // The count stays 0 even on success: the arrays are only room, and whoever fills them sets the
  // number of entries.
  out_list.uNumObjects = 0;
  out_list.ppObjectBuffers = nullptr;
  out_list.ppObjects = nullptr;
  if (in_uCount == 0) return true;
  out_list.ppObjectBuffers = VX::TempAlloc::MalignTyped<VxAudioBuffer*>(
      VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, in_uCount, 8, "BedMixerBuffers");
  out_list.ppObjects = VX::TempAlloc::MalignTyped<VxAudioObject*>(VX::TempAlloc::Type_AudioRender,
                                                                  VX::TempAlloc::Lifetime_Current, in_uCount, 8,
                                                                  "BedMixerObjects");
  return out_list.ppObjectBuffers && out_list.ppObjects;
}
}  // namespace

VX::IVxPlugin* CreateVx3DAudioBedMixerFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<Vx3DAudioBedMixerFX>(in_pAllocator, __FILE__, __LINE__);
}

// Also works when Init failed or Reset never ran: a map or a mixer exists only once Reset has made
// it, with the allocator and service Init stored.
Vx3DAudioBedMixerFX::~Vx3DAudioBedMixerFX() {
  ClearKeyMap();
  if (m_pMap) m_pAllocator->Free(m_pMap);
  if (m_pMixer) m_pService->DestroyMixer(m_pMixer);
  TermMixes();
}

VXRESULT Vx3DAudioBedMixerFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                                   VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pAllocator = in_pAllocator;
  m_pContext = in_pContext;
  m_pParams = static_cast<Vx3DAudioBedMixerFXParams*>(in_pParams);
  VX::IVxGlobalPluginContext* pGlobal = in_pContext ? in_pContext->GlobalContext() : nullptr;
  m_pService = pGlobal ? static_cast<VX::CVxPluginService3DAudio*>(pGlobal->GetPluginService(VxPluginServiceType_3DAudio))
                       : nullptr;
  // Without the service there is nothing to make a mixer with, so the effect refuses to start.
  if (!m_pService) return VX_Fail;
  m_outputCaps.Clear();
  if (in_pContext->GetSinkChannelConfig(m_outputConfig, m_outputCaps) != VX_Success) return VX_Fail;
  m_caps.Clear();
  m_caps.bAcceptsMultichannelObjects = true;
  // Tells the host that the effect works on objects instead of one fixed channel layout.
  io_format.channelConfig.SetObject();
  return VX_Success;
}

VXRESULT Vx3DAudioBedMixerFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) { return VX::FX::VxFxDelete(in_pAllocator, this); }

VXRESULT Vx3DAudioBedMixerFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  out_rPluginInfo.eType = VxPluginTypeEffect;
  out_rPluginInfo.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
  out_rPluginInfo.bIsInPlace = false;
  out_rPluginInfo.bProcessesObjects = true;
  return VX_Success;
}

// Only forgets the keys; ending the buffers behind them is the job of EndAll.
void Vx3DAudioBedMixerFX::TermMixes() {
  m_bedKey = kNoKey;
  m_passthroughKey = kNoKey;
}

VXRESULT Vx3DAudioBedMixerFX::Reset() {
  TermMixes();
  ClearKeyMap();
  if (m_pMap) m_pAllocator->Free(m_pMap);
  m_pMap = nullptr;
  m_uMapCapacity = 0;
  if (m_pMixer) m_pService->DestroyMixer(m_pMixer);
  m_pMixer = nullptr;

  const Vx3DAudioBedMixerFXParamsStruct& p = m_pParams->m_params;
  VxChannelConfig bed;
  bed.Deserialize(p.uBedConfig);
  // An invalid bed setting means follow the sink. A sink that itself takes objects has no channel
  // layout to mix into, so the layout in its capabilities is used instead.
  if (!bed.IsValid())
    bed = m_outputConfig.eConfigType == VX_ChannelConfigType_Objects ? m_outputCaps.channelConfig : m_outputConfig;
  m_caps.channelConfig = bed;
  // Both modes read alike: 1 forces the feature on, 0 follows the sink and any other value turns
  // it off. With mode 0 and a sink offering no system objects, the limit below becomes 0, no map
  // is allocated and nothing travels separately.
  m_caps.bHasPassthroughMix = p.uPassthroughMode == 1 || (p.uPassthroughMode == 0 && m_outputCaps.bHasPassthroughMix);
  const bool bObjects =
      p.uSystemObjectsMode == 1 || (p.uSystemObjectsMode == 0 && m_outputCaps.uMaxSystemAudioObjects != 0);
  const VxUInt32 uLimit = bObjects ? p.uMaxSystemObjects : 0;
  m_caps.uMaxSystemAudioObjects = m_caps.uAvailableSystemAudioObjects = uLimit;
  if (uLimit) {
    m_pMap = static_cast<MapStruct*>(m_pAllocator->Malloc(uLimit * sizeof(MapStruct), __FILE__, __LINE__));
    if (!m_pMap) return VX_InsufficientMemory;
    m_uMapCapacity = uLimit;
  }
  m_pMixer = m_pService->CreateMixer(uLimit);
  if (!m_pMixer) return VX_InsufficientMemory;
  // Cleared only after everything was built: if an allocation above failed, the flags stay set and
  // the next Execute tries the reset again.
  m_pParams->m_params.uChangeFlags = 0;
  return VX_Success;
}

void Vx3DAudioBedMixerFX::EndBuffer(VxAudioBuffer& io_buffer) {
  io_buffer.eState = VX_NoMoreData;
  io_buffer.uValidFrames = 0;
}

void Vx3DAudioBedMixerFX::EndAll(const VxAudioObjects& in_outputs) {
  for (VxUInt32 i = 0; i < in_outputs.uNumObjects; ++i) EndBuffer(*in_outputs.ppObjectBuffers[i]);
}

void Vx3DAudioBedMixerFX::FindBuiltInMixes(const VxAudioObjects& in_objects, VxAudioBuffer*& out_pBed,
                                           VxAudioBuffer*& out_pPassthrough) const {
  out_pBed = out_pPassthrough = nullptr;
  for (VxUInt32 i = 0; i < in_objects.uNumObjects; ++i) {
    const VxUInt64 key = in_objects.ppObjects[i]->key;
    // A key that is not set matches nothing, so its buffer stays null and the mixer is called
    // without that mix.
    if (m_bedKey != kNoKey && key == m_bedKey) out_pBed = in_objects.ppObjectBuffers[i];
    if (m_passthroughKey != kNoKey && key == m_passthroughKey) out_pPassthrough = in_objects.ppObjectBuffers[i];
  }
}

void Vx3DAudioBedMixerFX::CopyToOutput(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object,
                                       VxAudioBuffer& io_buffer, VxAudioObject& io_object) {
  if (!io_buffer.HasData()) return;
  // The smaller channel and frame counts bound the copy. From 1024 valid frames into a buffer of
  // 512, 512 are copied and uValidFrames becomes 512.
  const VxUInt32 uChannels = in_buffer.NumChannels() < io_buffer.NumChannels() ? in_buffer.NumChannels() : io_buffer.NumChannels();
  const VxUInt32 uFrames = in_buffer.MaxFrames() < io_buffer.MaxFrames() ? in_buffer.MaxFrames() : io_buffer.MaxFrames();
  for (VxUInt32 c = 0; c < uChannels; ++c)
    std::memcpy(io_buffer.GetChannel(c), in_buffer.GetChannel(c), uFrames * sizeof(VxReal32));
  io_buffer.eState = in_buffer.eState;
  io_buffer.uValidFrames = (VxUInt16)(in_buffer.uValidFrames < uFrames ? in_buffer.uValidFrames : uFrames);
  io_object.CopyContents(in_object);
}

bool Vx3DAudioBedMixerFX::RecordMapping(VxUInt64 in_outputKey, VxUInt64 in_inputKey) {
  // Also covers a missing map, whose capacity is 0. On false the caller ends the output it has
  // just made, since no later frame could match it to its input.
  if (m_uNumMappings >= m_uMapCapacity) return false;
  m_pMap[m_uNumMappings++] = MapStruct{in_outputKey, in_inputKey};
  return true;
}

// Continues the outputs made in earlier frames. Entries it deals with leave io_eligible, so what
// remains are the inputs that still need an output object.
void Vx3DAudioBedMixerFX::CopySystemEligibleObjectsToOutput(VxAudioObjects& io_eligible, const VxAudioObjects& in_outputs) {
  for (VxUInt32 i = 0; i < in_outputs.uNumObjects; ++i) {
    const VxUInt64 key = in_outputs.ppObjects[i]->key;
    if (key == m_bedKey || key == m_passthroughKey) continue;
    VxUInt32 m = 0;
    while (m < m_uNumMappings && m_pMap[m].outputKey != key) ++m;
    if (m == m_uNumMappings) continue;  // not ours
    VxUInt32 j = 0;
    while (j < io_eligible.uNumObjects && io_eligible.ppObjects[j]->key != m_pMap[m].inputKey) ++j;
    // The mixer still lists, for one frame, an object whose input has gone (no samples): it ends.
    const bool bCarried = j < io_eligible.uNumObjects && io_eligible.ppObjectBuffers[j]->HasData();
    if (j < io_eligible.uNumObjects) {
      if (bCarried)
        CopyToOutput(*io_eligible.ppObjectBuffers[j], *io_eligible.ppObjects[j], *in_outputs.ppObjectBuffers[i],
                     *in_outputs.ppObjects[i]);
      // The last entry fills the gap: with three entries and j = 0, entry 2 moves to slot 0 and
      // the count drops to 2. Order is lost, but each search starts from 0 again.
      --io_eligible.uNumObjects;  // handled: out of the list
      io_eligible.ppObjectBuffers[j] = io_eligible.ppObjectBuffers[io_eligible.uNumObjects];
      io_eligible.ppObjects[j] = io_eligible.ppObjects[io_eligible.uNumObjects];
    }
    if (!bCarried) {
      EndBuffer(*in_outputs.ppObjectBuffers[i]);  // its input is no longer passed on
      // The mapping goes together with its output, by the same move of the last entry, which frees
      // a place for RecordMapping.
      m_pMap[m] = m_pMap[--m_uNumMappings];
    }
  }
}

bool Vx3DAudioBedMixerFX::CreateOutputObject(VxChannelConfig in_config, VxAudioBuffer*& out_pBuffer,
                                             VxAudioObject*& out_pObject) {
  out_pBuffer = nullptr;
  out_pObject = nullptr;
  // A request for one object, whose one-entry arrays are the caller's two pointers, so the host
  // writes straight into them.
  VxAudioObjects request;
  request.uNumObjects = 1;
  request.ppObjectBuffers = &out_pBuffer;
  request.ppObjects = &out_pObject;
  return m_pContext->CreateOutputObjects(in_config, request) == VX_Success && out_pBuffer && out_pObject;
}

void Vx3DAudioBedMixerFX::CreateNewOutputObjects(const VxAudioObjects& in_eligible) {
  for (VxUInt32 j = 0; j < in_eligible.uNumObjects; ++j) {
    if (!in_eligible.ppObjectBuffers[j]->HasData()) continue;  // its input has gone
    VxAudioBuffer* pBuffer;
    VxAudioObject* pObject;
    // No mapping is recorded on failure, so the input counts as new if the mixer lists it again
    // next frame.
    if (!CreateOutputObject(in_eligible.ppObjectBuffers[j]->GetChannelConfig(), pBuffer, pObject)) continue;
    if (RecordMapping(pObject->key, in_eligible.ppObjects[j]->key))
      CopyToOutput(*in_eligible.ppObjectBuffers[j], *in_eligible.ppObjects[j], *pBuffer, *pObject);
    else
      EndBuffer(*pBuffer);
  }
}

void Vx3DAudioBedMixerFX::Execute(const VxAudioObjects& in_input, const VxAudioObjects& out_output) {
  bool bReset = false;
  if (m_pParams->m_params.uChangeFlags) {
    // The old outputs must end before Reset, which forgets the keys and mappings that identify
    // them.
    EndAll(out_output);
    Reset();
    bReset = true;
  }
  if (!m_pMixer) return;
  if (in_input.uNumObjects == 0) {
    // With no input the mixes end too; their keys are dropped so that the next frame with input
    // creates new ones.
    TermMixes();
    EndAll(out_output);
    m_pMixer->CollectGarbage();
    return;
  }
  bool bCreated = false;
  // Writes the key only on success, so a failed creation is tried again in the next frame.
  auto create = [&](VxChannelConfig in_config, VxUInt64& out_key) {
    VxAudioBuffer* pBuffer;
    VxAudioObject* pObject;
    if (CreateOutputObject(in_config, pBuffer, pObject)) {
      out_key = pObject->key;
      bCreated = true;
    }
  };
  if (m_bedKey == kNoKey) create(m_caps.channelConfig, m_bedKey);
  if (m_caps.bHasPassthroughMix && m_passthroughKey == kNoKey) create(VxChannelConfig(2, 0x3), m_passthroughKey);

  VxAudioObjects outputs = out_output;
  // A mix just created must be in the list before FindBuiltInMixes searches it. The first call
  // passes no arrays and serves for the count, the second fills the arrays.
  if (bCreated) {
    VxAudioObjects count;
    m_pContext->GetOutputObjects(count);
    if (!MakeObjectList(count.uNumObjects, outputs)) return;
    outputs.uNumObjects = count.uNumObjects;
    m_pContext->GetOutputObjects(outputs);
  }
  VxAudioBuffer* pBed = nullptr;
  VxAudioBuffer* pPassthrough = nullptr;
  FindBuiltInMixes(outputs, pBed, pPassthrough);

  // Room for what may travel as system objects this frame; without memory everything is mixed.
  const VxUInt32 uLimit = m_caps.uMaxSystemAudioObjects;
  VxAudioObjects eligible;
  // Five inputs with a limit of 3 give room for 3; two inputs with a limit of 8 give room for 2.
  VxUInt32 uRoom = in_input.uNumObjects < uLimit ? in_input.uNumObjects : uLimit;
  if (!MakeObjectList(uRoom, eligible)) uRoom = 0;
  // A copy, so that this frame's room does not overwrite the configured limit in m_caps.
  Vx3DAudioSinkCapabilities caps = m_caps;
  caps.uAvailableSystemAudioObjects = uRoom;
  m_pMixer->TriageAndMix(pBed, pPassthrough, &eligible, caps, in_input, m_pContext->GetMixerCtx());
  for (VxAudioBuffer* p : {pBed, pPassthrough})
    if (p) {
      // A mix is marked ready even if no input went into it, and padded so that the output gets a
      // full frame.
      p->eState = VX_DataReady;
      p->ZeroPadToMaxFrames();
    }
  // After a reset the map is empty and no output carries an input yet, so every eligible object
  // gets a new one. Otherwise this must run first, or inputs that already have an output would get
  // a second.
  if (!bReset) CopySystemEligibleObjectsToOutput(eligible, outputs);
  CreateNewOutputObjects(eligible);
  m_pMixer->CollectGarbage();
}
