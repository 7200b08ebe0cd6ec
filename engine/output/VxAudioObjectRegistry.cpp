#include "output/VxAudioObjectRegistry.h"

#include "lower/VxSpeakerVolumes.h"
#include "memory/VxMemoryMgr.h"

namespace {
constexpr VxUInt32 kReservedMixingRecords = 100;
constexpr VxUInt32 kSystemObjectMask = 0x63F;  // FL FR C (LFE) BL BR SL SR
}  // namespace

VXRESULT VxAudioObjectRegistry::Record::AllocateVolumes(VxUInt32 in_uIn, VxUInt32 in_uOut) {
  if (pVolumes && uVolumesIn == in_uIn && uVolumesOut == in_uOut) return VX_Success;
  FreeVolumes();
  const VxUInt32 uSize = VX::SpeakerVolumes::Matrix::GetRequiredSize(in_uIn, in_uOut);
  if (uSize == 0) return VX_InvalidParameter;
  pVolumes = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Object, uSize, 16));
  if (!pVolumes) return VX_InsufficientMemory;
  uVolumesIn = in_uIn;
  uVolumesOut = in_uOut;
  return VX_Success;
}

void VxAudioObjectRegistry::Record::FreeVolumes() {
  if (pVolumes) VxFree(VxMemID_Object, pVolumes);
  pVolumes = nullptr;
  uVolumesIn = uVolumesOut = 0;
}

VXRESULT VxAudioObjectRegistry::Init() {
  return m_mixingRecords.Reserve(kReservedMixingRecords) == VX_Success ? VX_Success : VX_InsufficientMemory;
}

void VxAudioObjectRegistry::Term() {
  for (VxUInt32 i = 0; i < m_mixingRecords.Length(); ++i) m_mixingRecords[i].FreeVolumes();
  m_mixingRecords.Term();
}

bool VxAudioObjectRegistry::IsSystemEligible(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object) {
  const VxChannelConfig cfg = in_buffer.GetChannelConfig().RemoveLFE();
  return in_object.positioning.behavioral.spatMode != Vx3DSpatialization_None &&
         in_object.positioning.behavioral.spatMix >= 1.0f && cfg.eConfigType == VX_ChannelConfigType_Standard &&
         (cfg.uChannelMask & ~kSystemObjectMask) == 0 && cfg.uNumChannels > 0;
}

VxAudioObjectRegistry::TriageResult VxAudioObjectRegistry::Triage(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object,
                                                                  const Vx3DAudioSinkCapabilities& in_caps) {
  TriageResult r;
  r.bSystemEligible = IsSystemEligible(in_buffer, in_object);
  r.pRecord = FindMixing(in_object.key);
  if (r.pRecord) {
    r.eDestination = r.pRecord->eDestination;  // an object keeps its destination while it lives
    return r;
  }
  const VxChannelConfig cfg = in_buffer.GetChannelConfig().RemoveLFE();
  // No system object is taken here: an eligible object that the sink cannot hold now is over its
  // limit, one it could hold is mixed all the same.
  r.bLimitExceeded = in_caps.uMaxSystemAudioObjects > 0 && r.bSystemEligible && cfg.uNumChannels > in_caps.uAvailableSystemAudioObjects;
  const bool bPassthrough = in_caps.bHasPassthroughMix && !r.bSystemEligible &&
                            in_object.positioning.behavioral.spatMode == Vx3DSpatialization_None &&
                            cfg.eConfigType == VX_ChannelConfigType_Standard && cfg.uNumChannels <= 2;
  r.eDestination = bPassthrough ? VxAudioObjectDestination::ePassthroughOutput : VxAudioObjectDestination::eMainMixOutput;
  return r;
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::CreateOrUpdateRecord(const TriageResult& in_triage,
                                                                           const VxAudioBuffer& in_buffer,
                                                                           const VxAudioObject& in_object) {
  Record* p = in_triage.pRecord;
  if (!p) {
    p = m_mixingRecords.AddLast();
    if (!p) return nullptr;
    *p = Record();
    p->key = in_object.key;
    p->eDestination = in_triage.eDestination;
  }
  p->buffer = in_buffer;
  p->positioning = in_object.positioning;
  p->cumulativeGain = in_object.cumulativeGain;
  return p;
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::FindMixing(VxUInt64 in_key) {
  for (VxUInt32 i = 0; i < m_mixingRecords.Length(); ++i)
    if (m_mixingRecords[i].key == in_key) return &m_mixingRecords[i];
  return nullptr;
}

void VxAudioObjectRegistry::CollectGarbage() {
  for (VxUInt32 i = 0; i < m_mixingRecords.Length();) {
    Record& r = m_mixingRecords[i];
    if (r.buffer.eState == VX_DataReady) {
      r.buffer.ClearData();
      r.buffer.eState = VX_NoMoreData;
      ++i;
      continue;
    }
    r.FreeVolumes();
    m_mixingRecords.EraseSwap(i);  // the last record comes here: look at this slot again
  }
}
