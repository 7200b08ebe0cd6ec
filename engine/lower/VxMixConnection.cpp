#include "lower/VxMixConnection.h"

#include <atomic>
#include <cstring>

#include "bus/VxBusCtx.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxSpeakerVolumes.h"
#include "lower/VxVPL.h"
#include "lower/VxVolumeThreshold.h"
#include "memory/VxBlockRecycler.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "voice/VxVPL3dMixable.h"

namespace VxAudioLibSettings {
VxReal32 g_fVolumeThreshold = 1.0f / 65536.0f;
VxReal32 g_fVolumeThresholdDB = -96.3f;
}  // namespace VxAudioLibSettings

// ---- VxAudioMix ----

namespace {
VxSizeClassRecycler s_mixMatrices(VxMemID_Processing);
}  // namespace

void VxAudioMix::OpenMatrixPool() { s_mixMatrices.Open(); }

void VxAudioMix::CloseMatrixPool() { s_mixMatrices.Close(); }

VxUInt32 VxAudioMix::GetRequiredSize(VxUInt32 in_uInputs, VxUInt32 in_uOutputs) {
  return 2 * VX::SpeakerVolumes::Matrix::GetRequiredSize(in_uInputs, in_uOutputs);
}

VXRESULT VxAudioMix::Allocate(VxUInt32 in_uInputs, VxUInt32 in_uOutputs) {
  const VxUInt32 uRequired = GetRequiredSize(in_uInputs, in_uOutputs);
  if (uRequired == m_uSize) return VX_Success;
  Free();
  VX_ASSERT(!m_pMemory && "!pMemory");
  if (uRequired == 0) return VX_Success;
  m_pMemory = s_mixMatrices.Take(uRequired, __FILE__, __LINE__);
  if (!m_pMemory) return VX_Fail;
  m_uSize = uRequired;
  m_pNext = static_cast<VxReal32*>(m_pMemory);
  m_pPrev = reinterpret_cast<VxReal32*>(static_cast<VxUInt8*>(m_pMemory) + uRequired / 2);
  return VX_Success;
}

void VxAudioMix::Free() {
  if (m_pMemory) s_mixMatrices.Give(m_pMemory, m_uSize);
  m_pMemory = nullptr;
  m_uSize = 0;
  m_pNext = m_pPrev = nullptr;
}

void VxAudioMix::ClearNext(VxUInt32 in_uInputs, VxUInt32 in_uOutputs) {
  if (m_pNext) VX::SpeakerVolumes::Matrix::Zero(m_pNext, in_uInputs, in_uOutputs);
}
void VxAudioMix::ClearPrevious(VxUInt32 in_uInputs, VxUInt32 in_uOutputs) {
  if (m_pPrev) VX::SpeakerVolumes::Matrix::Zero(m_pPrev, in_uInputs, in_uOutputs);
}
void VxAudioMix::Transfer(VxAudioMix& io_other) {
  if (&io_other == this) return;
  Free();
  m_pMemory = io_other.m_pMemory;
  m_uSize = io_other.m_uSize;
  m_pNext = io_other.m_pNext;
  m_pPrev = io_other.m_pPrev;
  io_other.m_pMemory = nullptr;
  io_other.m_uSize = 0;
  io_other.m_pNext = io_other.m_pPrev = nullptr;
}

// ---- VxConnectedObject ----

namespace {
std::atomic<VxUInt64> s_objectKey{0};
}

VxUInt64 VxConnectedObject::GenerateObjectKey() {
  return (s_objectKey.fetch_add(1, std::memory_order_relaxed) + 1) & 0x00FFFFFFFFFFFFFFull;
}

VxConnectedObject::VxConnectedObject(VxChannelConfig in_outputConfig, VxUInt64 in_inputKey, VxUInt32 in_uRayID) {
  InitAudioObject();
  Identify(in_outputConfig, in_inputKey, in_uRayID);
}

void VxConnectedObject::Identify(VxChannelConfig in_outputConfig, VxUInt64 in_inputKey, VxUInt32 in_uRayID) {
  m_inputKey = in_inputKey;
  m_objectKey = GenerateObjectKey();
  m_uRayID = in_uRayID;
  m_outputConfig = in_outputConfig;
  m_bPerRay = in_uRayID != 0;
}

void VxConnectedObject::InitAudioObject() {
  m_audioObject.key = 0;
  m_audioObject.arrayMetadata.Init(&VX::TempAlloc::MemAlloc::m_instanceAudioRenderCurrent);
}

void VxConnectedObject::CopyAudioObject(const VxAudioObject& in_src) {
  // Storage left from an earlier frame belongs to a released block: dropped, never reused.
  m_audioObject.ResetState();
  m_audioObject.arrayMetadata.Init(&VX::TempAlloc::MemAlloc::m_instanceAudioRenderCurrent);
  m_audioObject.CopyContents(in_src);
}

void VxConnectedObject::TakeAudioObject(VxAudioObject& io_src) {
  m_audioObject.ResetState();
  m_audioObject.TransferContents(io_src);
  if (!m_audioObject.arrayMetadata.GetAllocator())
    m_audioObject.arrayMetadata.Init(&VX::TempAlloc::MemAlloc::m_instanceAudioRenderCurrent);
}

void VxConnectedObject::Transfer(VxConnectedObject& io_src) {
  m_inputKey = io_src.m_inputKey;
  m_objectKey = io_src.m_objectKey;
  m_uRayID = io_src.m_uRayID;
  m_pInputBuffer = io_src.m_pInputBuffer;
  io_src.m_pInputBuffer = nullptr;
  m_outputConfig = io_src.m_outputConfig;
  m_inputConfig = io_src.m_inputConfig;
  m_mix.Transfer(io_src.m_mix);
  m_filter.Term();
  m_filter.Transfer(io_src.m_filter);
  m_audioObject.Transfer(io_src.m_audioObject);
  m_uEmitterChannelMask = io_src.m_uEmitterChannelMask;
  m_fLPF = io_src.m_fLPF;
  m_fHPF = io_src.m_fHPF;
  m_bNewObject = io_src.m_bNewObject;
  m_bPerRay = io_src.m_bPerRay;
  m_bLastFrame = io_src.m_bLastFrame;
  m_validatedConfig = io_src.m_validatedConfig;
  m_uMixedEarlyTick = io_src.m_uMixedEarlyTick;
}

VxConnectedObject& VxConnectedObject::operator=(const VxConnectedObject& in_src) {
  if (this == &in_src) return *this;
  VX_ASSERT(!in_src.m_mix.IsAllocated());
  m_inputKey = in_src.m_inputKey;
  m_objectKey = in_src.m_objectKey;
  m_uRayID = in_src.m_uRayID;
  m_pInputBuffer = in_src.m_pInputBuffer;
  m_outputConfig = in_src.m_outputConfig;
  m_inputConfig = in_src.m_inputConfig;
  m_audioObject = in_src.m_audioObject;
  m_uEmitterChannelMask = in_src.m_uEmitterChannelMask;
  m_fLPF = in_src.m_fLPF;
  m_fHPF = in_src.m_fHPF;
  m_bNewObject = in_src.m_bNewObject;
  m_bPerRay = in_src.m_bPerRay;
  m_bLastFrame = in_src.m_bLastFrame;
  m_validatedConfig = in_src.m_validatedConfig;
  m_uMixedEarlyTick = in_src.m_uMixedEarlyTick;
  return *this;
}

VXRESULT VxConnectedObject::ResetMatrixAndFiltersSlow(bool& out_bChanged) {
  out_bChanged = false;
  const VxChannelConfig newConfig = m_validatedConfig;
  if (newConfig.uNumChannels != m_inputConfig.uNumChannels) {
    m_inputConfig = newConfig;
    m_mix.Free();
    const VxUInt32 uOut = GetNumMxOutputChannels();
    if (m_mix.Allocate(newConfig.uNumChannels, uOut) != VX_Success) return VX_Fail;
    m_mix.ClearPrevious(newConfig.uNumChannels, uOut);
    m_mix.ClearNext(newConfig.uNumChannels, uOut);
    out_bChanged = true;
  }
  if (!m_mix.IsAllocated()) return VX_Fail;
  m_mix.Swap();
  return VX_Success;
}

void VxConnectedObject::CopyNextToPrevSpatialization() {
  m_mix.CopyNextToPrev(m_inputConfig.uNumChannels, GetNumMxOutputChannels());
}
void VxConnectedObject::CopyPrevToNextSpatialization() {
  m_mix.CopyPrevToNext(m_inputConfig.uNumChannels, GetNumMxOutputChannels());
}
void VxConnectedObject::ClearNextSpatialization() { m_mix.ClearNext(m_inputConfig.uNumChannels, GetNumMxOutputChannels()); }

VxArrayConnectedObjects::Iterator VxArrayConnectedObjects::FindByObjectAndRayID(VxUInt64 in_inputKey,
                                                                                VxUInt32 in_uRayID) const {
  Iterator it = Begin();
  for (; it != End(); ++it)
    if (it->InputKey() == in_inputKey && it->RayID() == in_uRayID) break;
  return it;
}

// ---- VxMixConnection ----

VxMixConnection::VxMixConnection(CVxVPL3dMixable* in_pOwner, VxVPL* in_pOutputBus, VxHdrBus* in_pHdrBus,
                                 VxConnectionType in_eType, bool in_bStartSilent)
    : m_pOwner(in_pOwner),
      m_pOutputBus(in_pOutputBus),
      m_pHdrBus(in_pHdrBus),
      m_listenerID(VX_INVALID_GAME_OBJECT),
      m_fDownstreamDB(VX_SILENCE_DB),
      m_fWindowTopDB(VX_SILENCE_DB),
      m_eType(in_eType) {
  SetFlag(Flag_NextSilent, in_bStartSilent);
  SetFlag(Flag_PrevSilent, in_bStartSilent);
  VX_ASSERT(in_pOutputBus && "in_pOutputBus");
  if (!in_pOutputBus) return;
  const VX::CVxBusCtx& busCtx = in_pOutputBus->GetBusContext();
  // A bus is heard by its context's game object; so is the device entry of a listener that a
  // bus-less sound mixes into. The device's own mix node has no game object: the owner's.
  m_listenerID = busCtx.HasBus() || busCtx.HasGameObject()
                     ? busCtx.GameObjectID()
                     : (in_pOwner ? in_pOwner->GetGameObjectID() : VX_INVALID_GAME_OBJECT);
  CreateObject(0, 0);
  in_pOutputBus->Connect(this);
}

VxMixConnection::~VxMixConnection() {
  if (m_pOutputBus) m_pOutputBus->Disconnect(this);
  while (!m_objects.IsEmpty()) m_objects.RemoveLast();
  m_objects.Term();
}

VxChannelConfig VxMixConnection::GetOutputConfig() const { return m_pOutputBus->GetMixConfig(); }

const VX::CVxBusCtx& VxMixConnection::GetOutputBusCtx() const { return m_pOutputBus->GetBusContext(); }

void VxMixConnection::SetCumulativeDownstreamVolumeDB(VxReal32 in_fDB, bool in_bAllowSilent) {
  m_fDownstreamDB = in_fDB;
  SetFlag(Flag_NextSilent, IsSilentLevel(in_fDB, in_bAllowSilent));
}

VxConnectedObject* VxMixConnection::CreateObject(VxUInt64 in_inputKey, VxUInt32 in_uRayID) {
  // Named where the array made it: a second object built and copied in wrote all of its fields,
  // its audio object's too, twice over for every voice's connection.
  VxConnectedObject* pObj = m_objects.AddLast();
  if (!pObj) return nullptr;
  pObj->Identify(m_pOutputBus ? GetOutputConfig() : VxChannelConfig(), in_inputKey, in_uRayID);
  return pObj;
}

VxConnectedObject* VxMixConnection::EnsureObjectExists(VxUInt64 in_inputKey, VxUInt32 in_uRayID) {
  VxArrayConnectedObjects::Iterator it = m_objects.FindByObjectAndRayID(in_inputKey, in_uRayID);
  if (it != m_objects.End()) return &*it;
  return CreateObject(in_inputKey, in_uRayID);
}

void VxMixConnection::InvalidateObjects() {
  for (VxArrayConnectedObjects::Iterator it = m_objects.Begin(); it != m_objects.End(); ++it) it->Invalidate();
}

void VxMixConnection::CollectObjects(VxChannelConfig in_config) {
  for (VxUInt32 i = m_objects.Length(); i-- > 0;) {
    VxConnectedObject& obj = m_objects[i];
    if (obj.IsValid()) continue;
    if (obj.IsLastFrame()) {
      m_objects.EraseSwap(i);
    } else {
      obj.Validate(in_config);
      obj.SetLastFrame();
    }
  }
}

void GetSrcOutputBusVolume(const VxMixConnection& in_connection, VxUInt32 in_uNumOutputs, VxReal32* out_pVolumes) {
  if (in_uNumOutputs == 0) return;
  for (VxUInt32 j = 0; j < in_uNumOutputs; ++j) out_pVolumes[j] = 0.0f;
  const VxArrayConnectedObjects& objects = in_connection.Objects();
  for (VxArrayConnectedObjects::Iterator it = objects.Begin(); it != objects.End(); ++it) {
    const VxReal32* pNext = it->Mix().Next();
    if (!pNext) continue;
    const VxUInt32 uMatrixOutputs = it->GetNumMxOutputChannels();
    const VxUInt32 uCols = in_uNumOutputs < uMatrixOutputs ? in_uNumOutputs : uMatrixOutputs;
    for (VxUInt32 i = 0; i < it->GetInputConfig().uNumChannels; ++i) {
      const VxReal32* pRow = VX::SpeakerVolumes::Matrix::GetChannel(pNext, i, uMatrixOutputs);
      for (VxUInt32 j = 0; j < uCols; ++j) {
        const VxReal32 f = pRow[j] < 0.0f ? -pRow[j] : pRow[j];
        if (f > out_pVolumes[j]) out_pVolumes[j] = f;
      }
    }
  }
}
