// What a bus reports to the profiler of the audio objects that flow through it: per stage (the
// mixing stage, then each effect slot with instances) one record per object holding only what
// changed since that stage's last report, and the object's meters on meter frames.
#include <cstring>

#include "bus/VxFxBase.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPLMixBusNode.h"
#include "monitor/VxPerf.h"
#include "playback/VxBehavioralCtx.h"

namespace {

// Field bits of an object record, in the order the fields follow the stage byte.
enum : VxUInt16 {
  // WriteIncrementalAudioObjectMetering tests the field bits from the lowest to the highest, so a
  // new field needs its bit and its write at the same place in that order. A reader that walks the
  // mask upward then meets the fields as they were put.
  Field_Creator = 0x0001,
  Field_EffectID = 0x0002,
  Field_Spread = 0x0004,
  Field_Focus = 0x0008,
  Field_Position = 0x0010,
  Field_SpatMode = 0x0020,
  Field_ChannelConfig = 0x0040,
  Field_MeteringFrame = 0x0080,  // no field of its own
  // Set only through Fields_Complete: metadata and name are not part of the compared state, so
  // they travel with complete records and not with incremental ones.
  Field_CustomMetadata = 0x0100,
  Field_Name = 0x0200,
  Field_AttenuationID = 0x0400,
  Field_Priority = 0x0800,
  Field_Meters = 0x8000,
  // What a record without a previous state carries: every field but the metering marker.
  Fields_Complete = 0x0F7F,
};

constexpr VxUInt32 kAttenuationPluginID = CVxBehavioralCtx::kAttenuationMetadataPluginID;
// Peak and RMS are asked for together because the meter block of a record needs both arrays.
constexpr VxUInt32 kStagePeakAndRMS = VxMeteringFlags_Peak | VxMeteringFlags_RMS;

}  // namespace

// ---- CVxBusFX: the tables ----

CVxBusFX::AudioObjectProfilingTable* CVxBusFX::GetProfilingTable(VxUInt32 in_uIndex) {
  // Slot 0 belongs to the mixing stage and slot i to processor i. New slots are set to null, since
  // the creation test below and the loops over all tables rely on it: growing from length 1 for
  // index 3 nulls slots 1 to 3, and only slot 3 then gets a table.
  if (in_uIndex >= m_aProfilingTables.Length()) {
    const VxUInt32 uOld = m_aProfilingTables.Length();
    if (!m_aProfilingTables.Resize(in_uIndex + 1)) return nullptr;
    for (VxUInt32 i = uOld; i <= in_uIndex; ++i) m_aProfilingTables[i] = nullptr;
  }
  AudioObjectProfilingTable*& pTable = m_aProfilingTables[in_uIndex];
  // Created on first use. When the allocation fails the slot stays null, the caller skips the
  // stage, and the next request tries again.
  if (!pTable) pTable = VxNew(VxMemID_Profiler, AudioObjectProfilingTable());
  return pTable;
}

// Empties the tables but keeps them allocated. With no entry to compare against, each object's
// next record is written complete, which brings a profiler with no earlier state up to date.
void CVxBusFX::RecapAudioObjectProfilingData() {
  for (VxUInt32 i = 0; i < m_aProfilingTables.Length(); ++i)
    if (m_aProfilingTables[i]) m_aProfilingTables[i]->RemoveAll();
}

void CVxBusFX::TermAudioObjectProfiling() {
  for (VxUInt32 i = 0; i < m_aProfilingTables.Length(); ++i) {
    if (AudioObjectProfilingTable* p = m_aProfilingTables[i]) {
      p->Term();
      VxDelete(VxMemID_Profiler, p);
    }
  }
  // Drops the deleted pointers, so a later GetProfilingTable starts from length 0 and builds new
  // tables.
  m_aProfilingTables.RemoveAll();
}

// in_uIndex counts effects without the mixing stage, hence the + 1 on the processor index: effect
// 0 is processor 1. The outputs get their "no effect" values first, so they are defined even when
// the result is false.
bool CVxBusFX::GetEffectInfo(VxUInt32 in_uIndex, VxUInt32& out_uPluginID, VxUInt32& out_uEffectID,
                             VxUInt32& out_uInstances) const {
  out_uPluginID = 0xFFFFFFFFu;
  out_uEffectID = 0;
  out_uInstances = 0;
  const Processor* p = GetProcessor(in_uIndex + 1);
  if (!p) return false;
  out_uPluginID = p->FXID();
  out_uInstances = p->GetNumFxInstances();
  bool bBypass = false;
  if (CVxFxBase* pFx = GetBusEffect(m_aProcessors[in_uIndex + 1].key.uFxSlot, bBypass)) {
    out_uEffectID = pFx->ID();
    // The effect returned by GetBusEffect is held only long enough to read its ID, then released.
    // An empty slot leaves the ID at 0.
    pFx->Release();
  }
  return true;
}

// ---- CVxVPLMixBusNode: the records ----

void CVxBusFX::BeginAudioObjectStages() {
  // Must run before the frame's first AddAudioObjectStage: the bytes and the record count are
  // reset together because they describe the same records.
  m_audioObjectSerializer.Clear();
  m_uNumAudioObjectSerialized = 0;
}

void CVxBusFX::AddAudioObjectStage(VxUInt32 in_uIndex, ArrayObjects& io_objects) {
  AudioObjectProfilingTable* pTable = GetProfilingTable(in_uIndex);
  if (!pTable) return;
  const Processor* p = GetProcessor(in_uIndex);
  // An effect slot without instances reports nothing and forgets its objects, so they are sent
  // complete once it has instances again.
  if (in_uIndex > 0 && p->GetNumFxInstances() == 0) {
    pTable->RemoveAll();
    return;
  }
  // The table is chosen by processor index, but the stage byte comes from the effect slot. If
  // processor 1 sits in slot 2, its table is number 1 and its stage byte is 3; 0 stays reserved
  // for the mixing stage.
  const VxUInt8 uStage = in_uIndex == 0 ? (VxUInt8)0 : (VxUInt8)(m_aProcessors[in_uIndex].key.uFxSlot + 1);
  const VxUInt32 uEffectID = in_uIndex == 0 ? 0xFFFFFFFFu : p->FXID();
  m_uNumAudioObjectSerialized += CVxVPLMixBusNode::AddObjectStageMetering(uStage, m_audioObjectSerializer, uEffectID,
                                                                          *pTable, io_objects, m_objectMeter);
}

// Writes one stage's records by mark and sweep: every known entry is marked stale, each object met
// clears its mark, and what is still marked at the end is erased. Returns the number of whole
// records, which the caller adds to its running count.
VxUInt32 CVxVPLMixBusNode::AddObjectStageMetering(VxUInt8 in_uStage, AudioObjectSerializer& io_serializer,
                                                  VxUInt32 in_uEffectID, AudioObjectProfilingTable& io_table,
                                                  ArrayObjects& io_objects, VxMeterCtx& io_meter) {
  const bool bComplete = VxPerf::IsAudioObjectNonIncrementalFrame();
  const bool bMeterFrame = VxPerf::IsAudioObjectOnMeterFrame();
  VX_ASSERT(!bComplete || bMeterFrame);
  for (AudioObjectProfilingTable::Iterator it = io_table.Begin(); it != io_table.End(); ++it) (*it)->Assoc.item.bStale = true;

  VxUInt32 uRecords = 0;
  bool bOk = true;
  for (VxUInt32 i = 0; i < io_objects.Length() && bOk; ++i) {
    Object& obj = io_objects[i];
    const VxAudioBuffer& buf = obj.Buffer();
    AudioObjectProfilingData* pEntry = io_table.Exists(obj.Key());
    // Taken before CreateEntry, because afterwards a new object could not be told from a known
    // one, and a new one needs a complete record.
    const bool bExisted = pEntry != nullptr;
    if (!pEntry) pEntry = io_table.CreateEntry(obj.Key());
    // Without room for an entry the object is skipped this time; the others are still reported.
    if (!pEntry) continue;
    // Cleared before the buffer test, so an object that is silent this frame writes no record but
    // is not swept out.
    pEntry->bStale = false;
    if (!buf.HasData() || buf.uValidFrames == 0) continue;

    bool bMeter = true;
    // Between meter frames a known object is metered only if its channel configuration changed,
    // since its earlier meters no longer match its channels. New objects are metered on any frame.
    if (bExisted && !bMeterFrame) bMeter = pEntry->config != obj.GetChannelConfig();
    const VxMeterCtx* pMeter = nullptr;
    if (bMeter) {
      const VxChannelConfig cfg = obj.GetChannelConfig();
      // The meter context is shared by all objects and initialised again only when the
      // configuration or meter types differ. If that fails, pMeter stays null and the record goes
      // out without meter values.
      if ((io_meter.GetChannelConfig() == cfg && io_meter.MeterTypes() == kStagePeakAndRMS) ||
          io_meter.Init(cfg, VxAudioLibSettings::g_pipelineCoreFrequency, (VxMeteringFlags)kStagePeakAndRMS) == VX_Success) {
        io_meter.Meter(buf, obj.CumulativeGain().fNext);
        pMeter = &io_meter;
      }
    }

    // The write position before this record, to which a failed write returns.
    const VxInt32 iStart = io_serializer.Count();
    const VxAudioObject& ao = obj.AudioObject();
    if (!bExisted || bComplete) {
      // The state goes straight into the entry: with no previous state passed below, nothing needs
      // the old values.
      WriteAudioObjectProfilingData(in_uEffectID, obj, *pEntry);
      WriteIncrementalAudioObjectMetering(bOk, in_uStage, obj.Key(), ao.arrayMetadata, pMeter, ao.objectName.Get(),
                                          io_serializer, nullptr, *pEntry, bMeter);
    } else {
      // The new state is built aside because the entry still holds the last reported one, which
      // the writer compares against. The entry is replaced only after that.
      AudioObjectProfilingData snapshot;
      WriteAudioObjectProfilingData(in_uEffectID, obj, snapshot);
      WriteIncrementalAudioObjectMetering(bOk, in_uStage, obj.Key(), ao.arrayMetadata, pMeter, ao.objectName.Get(),
                                          io_serializer, pEntry, snapshot, bMeter);
      *pEntry = snapshot;
    }
    // Only whole records count: a record cut short by a failed write is taken back, so that the
    // count and the bytes the item carries describe the same records. The object's entry goes
    // too (as do those of the objects after it, left stale): what the profiler never received is
    // sent whole next time rather than as changes against it.
    if (bOk) {
      ++uRecords;
    } else {
      io_serializer.SetCount(iStart);
      io_table.Unset(obj.Key());
    }
  }

  for (AudioObjectProfilingTable::IteratorEx it = io_table.BeginEx(); it != io_table.End();) {
    // Erase already gives the following entry, so the iterator advances only when nothing was
    // removed.
    if ((*it)->Assoc.item.bStale)
      it = io_table.Erase(it);
    else
      ++it;
  }
  return uRecords;
}

// Fills every field that WriteIncrementalAudioObjectMetering compares, so a field added to the
// comparison must be set here too.
void CVxVPLMixBusNode::WriteAudioObjectProfilingData(VxUInt32 in_uEffectID, const Object& in_obj,
                                                     AudioObjectProfilingData& out_data) {
  const VxAudioObject& ao = in_obj.AudioObject();
  out_data.bStale = false;
  out_data.uCreatorPipelineID = ao.instigatorID;
  out_data.iSpatMode = (VxInt8)ao.positioning.behavioral.spatMode;
  const VxVector64& pos = ao.positioning.threeD.xform.Position();
  // Narrowed before it is stored, so the change test and the record use the same single-precision
  // values.
  out_data.fPosX = (VxReal32)pos.X;
  out_data.fPosY = (VxReal32)pos.Y;
  out_data.fPosZ = (VxReal32)pos.Z;
  out_data.fSpread = ao.positioning.threeD.spread;
  out_data.fFocus = ao.positioning.threeD.focus;
  out_data.iPriority = (VxInt8)ao.priority;
  out_data.config = in_obj.GetChannelConfig();
  out_data.uEffectID = in_uEffectID;
  out_data.uAttenuationID = 0;
  // The ID stays 0 when the object has no attenuation metadata or its parameter is null.
  VxAudioObject::ArrayCustomMetadata::Iterator it = ao.arrayMetadata.FindByPluginID(kAttenuationPluginID);
  if (it != ao.arrayMetadata.End() && it->pParam)
    out_data.uAttenuationID = static_cast<const CVxBehavioralCtx*>(it->pParam)->GetAttenuationID();
}

// Builds the mask first and then writes the fields it names. Without a previous state on a
// metering frame the mask is 0x0F7F | 0x00C0 = 0x0FFF, or 0x8FFF with meter values.
void CVxVPLMixBusNode::WriteIncrementalAudioObjectMetering(bool& io_ok, VxUInt32 in_uStage, VxUInt64 in_key,
                                                           const VxAudioObject::ArrayCustomMetadata& in_metadata,
                                                           const VxMeterCtx* in_pMetering, const char* in_pszName,
                                                           AudioObjectSerializer& io_serializer,
                                                           const AudioObjectProfilingData* in_pPrevious,
                                                           const AudioObjectProfilingData& in_current,
                                                           bool in_bMeteringFrame) {
  if (!io_ok) return;
  // A metering record also carries the channel configuration, which tells the reader how many
  // values each meter array has.
  VxUInt16 uMask = in_bMeteringFrame ? (VxUInt16)(Field_MeteringFrame | Field_ChannelConfig) : (VxUInt16)0;
  if (!in_pPrevious) {
    uMask |= Fields_Complete;
  } else {
    const AudioObjectProfilingData& p = *in_pPrevious;
    const AudioObjectProfilingData& c = in_current;
    if (p.uEffectID != c.uEffectID) uMask |= Field_EffectID;
    if (p.fPosX != c.fPosX || p.fPosY != c.fPosY || p.fPosZ != c.fPosZ) uMask |= Field_Position;
    if (p.uCreatorPipelineID != c.uCreatorPipelineID) uMask |= Field_Creator;
    if (p.fSpread != c.fSpread) uMask |= Field_Spread;
    if (p.fFocus != c.fFocus) uMask |= Field_Focus;
    if (p.iSpatMode != c.iSpatMode) uMask |= Field_SpatMode;
    if (p.config != c.config) uMask |= Field_ChannelConfig;
    if (p.uAttenuationID != c.uAttenuationID) uMask |= Field_AttenuationID;
    if (p.iPriority != c.iPriority) uMask |= Field_Priority;
  }
  const VxUInt32 uChannels = in_current.config.uNumChannels;
  // The channel counts must agree because the loops below index the meter arrays by the object's
  // channel count.
  const bool bMeters = in_pMetering && in_bMeteringFrame && in_pMetering->GetMeterRMS() && in_pMetering->GetMeterPeak() &&
                       in_pMetering->GetChannelConfig().uNumChannels == uChannels;
  if (bMeters) uMask |= Field_Meters;

  AudioObjectSerializer& s = io_serializer;
  // Mask, key and stage are written even when the mask is 0, so an unchanged object still has a
  // record and still counts.
  bool ok = s.Put(uMask) && s.Put(in_key) && s.Put((VxUInt8)in_uStage);
  if (ok && (uMask & Field_Creator)) ok = s.Put(in_current.uCreatorPipelineID);
  if (ok && (uMask & Field_EffectID)) ok = s.Put(in_current.uEffectID);
  if (ok && (uMask & Field_Spread)) ok = s.PutFloat24(in_current.fSpread);
  if (ok && (uMask & Field_Focus)) ok = s.PutFloat24(in_current.fFocus);
  // One bit covers all three coordinates: a move along one axis sends X, Y and Z.
  if (ok && (uMask & Field_Position))
    ok = s.PutFloat24(in_current.fPosX) && s.PutFloat24(in_current.fPosY) && s.PutFloat24(in_current.fPosZ);
  if (ok && (uMask & Field_SpatMode)) ok = s.Put(in_current.iSpatMode);
  if (ok && (uMask & Field_ChannelConfig)) ok = s.Put(in_current.config.Serialize());
  if (ok && (uMask & Field_CustomMetadata)) {
    // The attenuation's entry travels as its ID (Field_AttenuationID), not as metadata.
    VxUInt32 uCount = 0;
    // Counted in a first pass because the count precedes the pairs. With three entries, one of
    // them the attenuation's, 2 is written and two ID pairs follow.
    for (VxUInt32 i = 0; i < in_metadata.Length(); ++i)
      if (in_metadata[i].pluginID != kAttenuationPluginID) ++uCount;
    ok = s.Put(uCount);
    for (VxUInt32 i = 0; ok && i < in_metadata.Length(); ++i)
      if (in_metadata[i].pluginID != kAttenuationPluginID) ok = s.Put(in_metadata[i].pluginID) && s.Put(in_metadata[i].contextID);
  }
  if (ok && (uMask & Field_Name)) ok = s.Put(in_pszName);
  if (ok && (uMask & Field_AttenuationID)) ok = s.Put(in_current.uAttenuationID);
  if (ok && (uMask & Field_Priority)) ok = s.Put(in_current.iPriority);
  if (ok && bMeters) {
    const VxReal32* pRMS = in_pMetering->GetMeterRMS();
    const VxReal32* pPeak = in_pMetering->GetMeterPeak();
    // All RMS values come first, then all peaks: for two channels RMS 0, RMS 1, peak 0, peak 1.
    for (VxUInt32 c = 0; ok && c < uChannels; ++c) ok = s.PutFloat24(pRMS[c]);
    for (VxUInt32 c = 0; ok && c < uChannels; ++c) ok = s.PutFloat24(pPeak[c]);
  }
  // A failed write may leave part of a record behind; the caller sees the flag and cuts it off.
  io_ok = ok;
}
