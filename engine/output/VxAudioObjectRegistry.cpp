#include "output/VxAudioObjectRegistry.h"

#include "base/VxMath.h"
#include "bus/VxEffectsMgr.h"
#include "lower/VxSpeakerVolumes.h"
#include "memory/VxMemoryMgr.h"
#include "panning/VxSpeakerPan.h"

namespace {
constexpr VxUInt32 kReservedMixingRecords = 100;
constexpr VxUInt32 kSystemObjectMask = 0x63F;  // FL FR C (LFE) BL BR SL SR
constexpr VxUInt32 kSplitMask = 0x637;         // the same without the LFE
constexpr VxUInt32 kMaxSplitChannels = 7;

// A record's copy of an object's metadata draws from the allocator of the object's own (the
// frame's allocator of the voice), which the record adopts when it has none.
void AdoptAllocator(VxAudioObject& io_record, const VxAudioObject& in_source) {
  if (!io_record.arrayMetadata.Data() && !io_record.arrayMetadata.GetAllocator())
    io_record.arrayMetadata.Init(in_source.arrayMetadata.GetAllocator());
}
}  // namespace

// ---- Record ----------------------------------------------------------------------------------

void VxAudioObjectRegistry::Record::Transfer(Record& io_other) {
  if (this == &io_other) return;
  object.Transfer(io_other.object);
  buffer = io_other.buffer;
  eDestination = io_other.eDestination;
  FreeVolumes();
  pVolumes = io_other.pVolumes;
  uVolumesIn = io_other.uVolumesIn;
  uVolumesOut = io_other.uVolumesOut;
  io_other.pVolumes = nullptr;
  io_other.uVolumesIn = io_other.uVolumesOut = 0;
  TermMeter();
  pMeterFactory = io_other.pMeterFactory;
  io_other.pMeterFactory = nullptr;
}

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

VXRESULT VxAudioObjectRegistry::Record::InitMeter(VxMeteringFlags in_eFlags) {
  if (!pMeterFactory) pMeterFactory = VxNew(VxMemID_Profiler, VxMeterCtxFactory());
  if (!pMeterFactory) return VX_InsufficientMemory;
  pMeterFactory->SetParameters(VxChannelConfig::Standard(VX_SPEAKER_FRONT_CENTER), in_eFlags);
  return VX_Success;
}

void VxAudioObjectRegistry::Record::TermMeter() {
  if (pMeterFactory) VxDelete(VxMemID_Profiler, pMeterFactory);
  pMeterFactory = nullptr;
}

// ---- Registry --------------------------------------------------------------------------------

VXRESULT VxAudioObjectRegistry::Init(VxUInt32 in_uMaxSystemObjects) {
  m_uNumSystemAudioObjects = 0;
  m_eMeteringFlags = VxMeteringFlags_None;
  if (in_uMaxSystemObjects == 0) return VX_Success;
  if (m_systemEligibleRecords.Reserve(in_uMaxSystemObjects) != VX_Success) return VX_InsufficientMemory;
  return m_mixingRecords.Reserve(kReservedMixingRecords) == VX_Success ? VX_Success : VX_InsufficientMemory;
}

void VxAudioObjectRegistry::Term() {
  m_systemEligibleRecords.Term();
  m_mixingRecords.Term();
  m_uNumSystemAudioObjects = 0;
  m_eMeteringFlags = VxMeteringFlags_None;
}

bool VxAudioObjectRegistry::IsSystemEligible(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object) {
  const VxChannelConfig cfg = in_buffer.GetChannelConfig().RemoveLFE();
  return in_object.positioning.behavioral.spatMode != Vx3DSpatialization_None &&
         in_object.positioning.behavioral.spatMix >= 1.0f && cfg.eConfigType == VX_ChannelConfigType_Standard &&
         (cfg.uChannelMask & ~kSystemObjectMask) == 0 && cfg.uNumChannels > 0;
}

void VxAudioObjectRegistry::LookForSystemOutputMetadata(const VxAudioObject::ArrayCustomMetadata& in_metadata,
                                                        VxAudioObjectDestination& io_eDestination) {
  static const VxUInt32 kKey = CVxEffectsMgr::GetMergedID(VxPluginTypeMetadata, 0, VxSystemOutputMeta::kPluginID);
  for (VxAudioObject::ArrayCustomMetadata::Iterator it = in_metadata.Begin(); it != in_metadata.End(); ++it)
    if (it->pluginID == kKey && it->pParam) io_eDestination = static_cast<const VxSystemOutputMeta*>(it->pParam)->GetDeviceDestination();
}

VxAudioObjectRegistry::TriageResult VxAudioObjectRegistry::Triage(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object,
                                                                  const Vx3DAudioSinkCapabilities& in_caps) {
  TriageResult r;
  r.bSystemEligible = IsSystemEligible(in_buffer, in_object);
  r.pRecord = r.bSystemEligible ? FindSystemEligibleWithFallback(in_object.key) : FindMixingWithFallback(in_object.key);
  if (r.pRecord) {
    r.eDestination = r.pRecord->eDestination;  // an object keeps its destination while it lives
    return r;
  }
  const VxChannelConfig cfg = in_buffer.GetChannelConfig().RemoveLFE();
  const VxUInt32 n = cfg.uNumChannels;
  const bool bOverLimit = m_uNumSystemAudioObjects + n > in_caps.uAvailableSystemAudioObjects;
  VxAudioObjectDestination eDest = VxAudioObjectDestination::eDefault;
  LookForSystemOutputMetadata(in_object.arrayMetadata, eDest);
  if (eDest == VxAudioObjectDestination::ePassthroughOutput && !in_caps.bHasPassthroughMix)
    eDest = VxAudioObjectDestination::eMainMixOutput;
  // Metadata that asks for a system object is followed only while the sink has room for one the
  // object can become; otherwise the object is triaged as any other (the sink takes no more).
  if (eDest == VxAudioObjectDestination::eSystemAudioObject && (!r.bSystemEligible || bOverLimit))
    eDest = VxAudioObjectDestination::eDefault;
  if (eDest == VxAudioObjectDestination::eDefault) {
    if (r.bSystemEligible && !bOverLimit) {
      eDest = VxAudioObjectDestination::eSystemAudioObject;
    } else {
      r.bLimitExceeded = in_caps.uMaxSystemAudioObjects > 0 && r.bSystemEligible && bOverLimit;
      const bool bPassthrough = in_caps.bHasPassthroughMix && !r.bSystemEligible &&
                                in_object.positioning.behavioral.spatMode == Vx3DSpatialization_None &&
                                cfg.eConfigType == VX_ChannelConfigType_Standard && n <= 2;
      eDest = bPassthrough ? VxAudioObjectDestination::ePassthroughOutput : VxAudioObjectDestination::eMainMixOutput;
    }
  }
  r.eDestination = eDest;
  return r;
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::CreateOrUpdateRecord(const TriageResult& in_triage,
                                                                           const VxAudioBuffer& in_buffer,
                                                                           VxAudioObject& io_object,
                                                                           const Vx3DAudioSinkCapabilities& in_caps) {
  Record* p = in_triage.pRecord;
  if (in_triage.eDestination != VxAudioObjectDestination::eSystemAudioObject) {
    if (!p) {
      p = in_triage.bSystemEligible ? InsertSystemEligibleObject(io_object.key, 0, in_triage.eDestination)
                                    : InsertMixing(io_object.key, in_triage.eDestination);
      if (!p) return nullptr;
    }
    p->buffer = in_buffer;
    p->object.positioning = io_object.positioning;
    p->object.cumulativeGain = io_object.cumulativeGain;
    return p;
  }
  if (in_buffer.NumChannels() == 1 || in_caps.bAcceptsMultichannelObjects) {
    if (!p) {
      p = InsertSystemEligibleObject(io_object.key, 0, VxAudioObjectDestination::eSystemAudioObject);
      if (!p) return nullptr;
    }
    p->buffer = in_buffer;
    p->object.TransferContents(io_object);  // metadata included
    return p;
  }
  return SplitIntoSystemObjects(p, in_buffer, io_object);
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::SplitIntoSystemObjects(Record* io_pRecord, const VxAudioBuffer& in_buffer,
                                                                             VxAudioObject& io_object) {
  const VxUInt32 n = in_buffer.GetChannelConfig().RemoveLFE().uNumChannels;
  if (n == 0 || n > kMaxSplitChannels) return nullptr;
  VxChannelConfig split = VxChannelConfig::Standard(in_buffer.GetChannelConfig().uChannelMask & kSplitMask);
  if (split.uNumChannels != n) return nullptr;  // eligibility keeps the mask within the seven speakers
  VxTransform t;
  const VxAudioObject::Positioning& pos = io_object.positioning;
  const VxVector64& p64 = pos.threeD.xform.Position();
  t.position = VxVector{(VxReal32)p64.X, (VxReal32)p64.Y, (VxReal32)p64.Z};
  t.front = pos.threeD.xform.OrientationFront();
  t.top = pos.threeD.xform.OrientationTop();
  alignas(16) VxReal32 aPositions[4 * 8] = {};
  VxReal32 aSpreads[8] = {};
  CVxSpeakerPan::ComputeMultiChannelObjectPositions(t, pos.behavioral.spatMode, split, pos.threeD.spread, aPositions, aSpreads);
  // n channels at 1/sqrt(n) each keep the object's power.
  const VxReal32 fScale = VxMath::FastRSqrt((VxReal32)n);
  const VxRamp gain(io_object.cumulativeGain.fPrev * fScale, io_object.cumulativeGain.fNext * fScale);
  const VxUInt64 id = io_object.key;
  const VxUInt8 uPriority = io_object.priority;
  if (io_pRecord) {
    io_pRecord->object.arrayMetadata.Term();
    io_pRecord->object.arrayMetadata.Transfer(io_object.arrayMetadata);
    UpdateMultiChannelObjectRecord(*io_pRecord, 0, in_buffer, aPositions, uPriority, aSpreads[0], gain);
    const bool bMetadata = !io_pRecord->object.arrayMetadata.IsEmpty();
    for (VxUInt32 c = 1; c < n; ++c) {
      Record* pChannel = FindSystemEligible(id, c);
      if (!pChannel) continue;
      if (bMetadata) {
        AdoptAllocator(pChannel->object, io_pRecord->object);
        pChannel->object.CopyContents(io_pRecord->object);
      }
      UpdateMultiChannelObjectRecord(*pChannel, c, in_buffer, aPositions, uPriority, aSpreads[c], gain);
    }
    return FindSystemEligible(id, 0);
  }
  for (VxUInt32 c = 0; c < n; ++c) {
    Record* pChannel = InsertSystemEligibleObject(id, c, VxAudioObjectDestination::eSystemAudioObject);
    if (!pChannel) break;  // the channels inserted so far stay; the triage of the rest repeats next frame
    if (!io_object.arrayMetadata.IsEmpty()) {
      AdoptAllocator(pChannel->object, io_object);
      pChannel->object.CopyContents(io_object);
    }
    UpdateMultiChannelObjectRecord(*pChannel, c, in_buffer, aPositions, uPriority, aSpreads[c], gain);
  }
  io_object.arrayMetadata.Term();
  return FindSystemEligible(id, 0);
}

void VxAudioObjectRegistry::UpdateMultiChannelObjectRecord(Record& io_record, VxUInt32 in_uChannel, const VxAudioBuffer& in_buffer,
                                                           const VxReal32* in_pPositions, VxUInt8 in_uPriority,
                                                           VxReal32 in_fSpread, const VxRamp& in_gain) {
  VX_ASSERT(io_record.eDestination == VxAudioObjectDestination::eSystemAudioObject);
  // The LFE is last in pipeline order, so split channel c is the buffer's channel c.
  io_record.buffer.AttachContiguousDeinterleavedData(const_cast<VxReal32*>(in_buffer.GetChannel(in_uChannel)), in_buffer.uMaxFrames,
                                                     in_buffer.uValidFrames, VxChannelConfig::Standard(VX_SPEAKER_FRONT_CENTER));
  io_record.buffer.eState = in_buffer.eState;
  const VxReal32* p = in_pPositions + 4 * in_uChannel;
  io_record.object.positioning.threeD.xform.SetPosition((VxReal64)p[0], (VxReal64)p[1], (VxReal64)p[2]);
  io_record.object.positioning.threeD.spread = in_fSpread;
  io_record.object.cumulativeGain = in_gain;
  io_record.object.priority = in_uPriority;
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::FindSystemEligible(VxUInt64 in_id, VxUInt32 in_uChannel) {
  const VxUInt64 key = ChannelKey(in_id, in_uChannel);
  for (VxUInt32 i = 0; i < m_systemEligibleRecords.Length(); ++i)
    if (m_systemEligibleRecords[i].Key() == key) return &m_systemEligibleRecords[i];
  return nullptr;
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::FindMixing(VxUInt64 in_id) {
  for (VxUInt32 i = 0; i < m_mixingRecords.Length(); ++i)
    if (m_mixingRecords[i].Key() == in_id) return &m_mixingRecords[i];
  return nullptr;
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::FindSystemEligibleWithFallback(VxUInt64 in_id) {
  Record* p = FindSystemEligible(in_id, 0);
  return p ? p : FindMixing(in_id);
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::FindMixingWithFallback(VxUInt64 in_id) {
  Record* p = FindMixing(in_id);
  return p ? p : FindSystemEligible(in_id, 0);
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::InsertSystemEligibleObject(VxUInt64 in_id, VxUInt32 in_uChannel,
                                                                                 VxAudioObjectDestination in_eDestination) {
  Record* p = m_systemEligibleRecords.AddLast();
  if (!p) return nullptr;
  p->object.key = ChannelKey(in_id, in_uChannel);
  p->eDestination = in_eDestination;
  if (in_eDestination == VxAudioObjectDestination::eSystemAudioObject) {
    p->InitMeter(m_eMeteringFlags);  // without memory the record goes unmetered
    ++m_uNumSystemAudioObjects;
  }
  return p;
}

VxAudioObjectRegistry::Record* VxAudioObjectRegistry::InsertMixing(VxUInt64 in_id, VxAudioObjectDestination in_eDestination) {
  VX_ASSERT(in_eDestination != VxAudioObjectDestination::eSystemAudioObject);
  Record* p = m_mixingRecords.AddLast();
  if (!p) return nullptr;
  p->object.key = in_id;
  p->eDestination = in_eDestination;
  return p;
}

void VxAudioObjectRegistry::WriteSystemAudioObjectPointers(VxAudioObjects& io_objects) {
  VX_ASSERT(io_objects.uNumObjects == m_uNumSystemAudioObjects);
  VxUInt32 n = 0;
  for (VxUInt32 i = 0; i < m_systemEligibleRecords.Length() && n < io_objects.uNumObjects; ++i) {
    Record& r = m_systemEligibleRecords[i];
    if (r.eDestination != VxAudioObjectDestination::eSystemAudioObject) continue;
    io_objects.ppObjectBuffers[n] = &r.buffer;
    io_objects.ppObjects[n] = &r.object;
    ++n;
  }
}

void VxAudioObjectRegistry::CollectGarbage() {
  CollectGarbage(m_systemEligibleRecords, true, m_uNumSystemAudioObjects);
  CollectGarbage(m_mixingRecords, false, m_uNumSystemAudioObjects);
}

void VxAudioObjectRegistry::CollectGarbage(Records& io_records, bool in_bSystemEligible, VxUInt32& io_uNumSystem) {
  for (VxUInt32 i = 0; i < io_records.Length();) {
    Record& r = io_records[i];
    if (r.buffer.eState == VX_DataReady) {
      r.buffer.ClearData();
      r.buffer.eState = VX_NoMoreData;
      if (in_bSystemEligible) r.object.arrayMetadata.Term();
      ++i;
      continue;
    }
    if (r.eDestination == VxAudioObjectDestination::eSystemAudioObject && io_uNumSystem > 0) --io_uNumSystem;
    io_records.EraseSwap(i);  // the last record comes here: look at this slot again
  }
}

void VxAudioObjectRegistry::SetMeteringParameters(VxMeteringFlags in_eFlags) {
  m_eMeteringFlags = in_eFlags;
  for (VxUInt32 i = 0; i < m_systemEligibleRecords.Length(); ++i) {
    Record& r = m_systemEligibleRecords[i];
    if (r.eDestination == VxAudioObjectDestination::eSystemAudioObject && r.pMeterFactory)
      r.pMeterFactory->SetParameters(VxChannelConfig::Standard(VX_SPEAKER_FRONT_CENTER), in_eFlags);
  }
}

void VxAudioObjectRegistry::MeterSystemAudioObjects(VxReal32 in_fGain, VxUInt32& out_uCount, const VxMeterCtx** out_ppMeters,
                                                    VxUInt32 in_uCapacity) {
  out_uCount = 0;
  for (VxUInt32 i = 0; i < m_systemEligibleRecords.Length(); ++i) {
    Record& r = m_systemEligibleRecords[i];
    if (r.eDestination != VxAudioObjectDestination::eSystemAudioObject || !r.pMeterFactory) continue;
    VxMeterCtx* pCtx = r.pMeterFactory->CreateMeterContext();
    if (!pCtx) continue;
    // A buffer without frames meters as silence: the meters fall instead of freezing.
    if (!r.buffer.HasData() || r.buffer.uValidFrames == 0 || r.buffer.GetChannelConfig() != pCtx->GetChannelConfig())
      pCtx->MeterSilence();
    else
      pCtx->Meter(r.buffer, in_fGain * r.object.cumulativeGain.fNext);
    if (out_ppMeters && out_uCount < in_uCapacity) out_ppMeters[out_uCount] = pCtx;
    ++out_uCount;
  }
}

void VxAudioObjectRegistry::WriteSystemAudioObjectMeters(VxUInt32 in_uCount, const VxMeterCtx** out_ppMeters) const {
  VX_ASSERT(in_uCount == m_uNumSystemAudioObjects);
  VxUInt32 n = 0;
  for (VxUInt32 i = 0; i < m_systemEligibleRecords.Length() && n < in_uCount; ++i) {
    const Record& r = m_systemEligibleRecords[i];
    if (r.eDestination != VxAudioObjectDestination::eSystemAudioObject) continue;
    out_ppMeters[n++] = r.pMeterFactory ? r.pMeterFactory->GetMeterCtx() : nullptr;
  }
  VX_ASSERT(n == in_uCount);
}
