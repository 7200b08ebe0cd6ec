// What the lower engine shows the profiler: the pipeline of voices, busses and devices (item
// 21), the meters the authoring tool watches (39), every auxiliary send (40) and the audio
// objects of every bus (57). Fields are packed in the platform's byte order; a float24 keeps the
// three high bytes of a float; counts known only at the end are written as 0 and patched.
#include <cstring>

#include "bus/VxBusCtx.h"
#include "lower/VxHdrBus.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxPerf.h"
#include "monitor/VxResourceMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace {

using VxMonitorData::MonitorDataType;

// The record sizes equal the end of the last field put into each record, counting padding. The bus
// record, for example, ends with a u32 at offset 40, so it takes 44 bytes. Adding a field means
// changing the size here as well.
constexpr VxUInt32 kBusItemSize = 44;
constexpr VxUInt32 kVoiceItemSize = 48;
constexpr VxUInt32 kDeviceItemSize = 12;
constexpr VxUInt32 kConnectionItemSize = 44;
constexpr VxUInt32 kSendsRecordSize = 36;
constexpr VxUInt8 kMaxCount8 = 255;
constexpr VxUInt32 kMaxListeners = 0xFFFF;
// Marks a slot without an effect. SerializeFx also presets the plug-in ID to it, so an info call
// that leaves the ID alone counts as an empty slot.
constexpr VxUInt32 kNoEffect = 0xFFFFFFFFu;

// Meter sources of a meter-watch record.
enum : VxUInt8 { MeterSource_Bus = 0, MeterSource_DeviceMain = 1, MeterSource_DevicePassthrough = 2, MeterSource_DeviceObjects = 3 };

// A fixed record built in place, then appended whole.
template <VxUInt32 N>
struct FixedRecord {
  // Starts zeroed, so padding bytes and the count bytes that are patched later read 0 until
  // something is written there.
  VxUInt8 a[N] = {};
  template <class T>
  void Put(VxUInt32 in_uOffset, T in_value) {
    // This compares only the type's size with N. The offset is not part of the check, so callers
    // must keep in_uOffset + sizeof(T) within N.
    static_assert(sizeof(T) <= N, "field fits");
    // Copied bytewise because fields are packed without alignment; the connection record, for one,
    // holds a u64 at offset 4.
    std::memcpy(a + in_uOffset, &in_value, sizeof(T));
  }
  void PutFloat24(VxUInt32 in_uOffset, VxReal32 in_f) {
    VxUInt32 u = 0;
    std::memcpy(&u, &in_f, 4);
    // Drops the low 8 bits of the mantissa and stores the rest lowest byte first. 1.0f is
    // 0x3F800000, so the bytes are 00, 80, 3F.
    a[in_uOffset] = (VxUInt8)(u >> 8);
    a[in_uOffset + 1] = (VxUInt8)(u >> 16);
    a[in_uOffset + 2] = (VxUInt8)(u >> 24);
  }
  bool AppendTo(VxDataCreatorBase& io_creator) const {
    VxInt32 written = 0;
    return io_creator.WriteBytes(a, (VxInt32)N, written);
  }
};

// Saturates instead of wrapping: 300 becomes 255, where a plain cast would give 44.
VxUInt8 Cap8(VxUInt32 in_u) { return in_u > kMaxCount8 ? kMaxCount8 : (VxUInt8)in_u; }

// The number of significant bits of (samples per frame - 1): how late a feedback path arrives.
VxUInt8 FeedbackDelayBits() {
  VxUInt32 u = (VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  // The test for 0 keeps the subtraction from wrapping round to 0xFFFFFFFF. A frame of 1024
  // samples gives 1023, which takes 10 bits; frames of 0 or 1 samples give 0 bits.
  u = u ? u - 1 : 0;
  VxUInt8 uBits = 0;
  while (u) {
    ++uBits;
    u >>= 1;
  }
  return uBits;
}

// A mixable without a behavioral context is reported with pipeline ID 0.
VxUInt32 PipelineIDOf(const CVxBehavioralCtx* in_pCtx) { return in_pCtx ? in_pCtx->GetPipelineID() : 0; }

// One effect record per slot that holds an effect (at most 255): u32 plug-in, u32 effect object,
// u32 instance count. TInfo(index, plug-in, object, instances) answers false past the last.
template <class TInfo>
bool SerializeFx(VxVarLenDataCreator& io_creator, VxUInt32 in_uNumEffects, VxUInt8& out_uCount, TInfo in_info) {
  out_uCount = 0;
  bool ok = true;
  for (VxUInt32 i = 0; ok && i < in_uNumEffects && out_uCount < kMaxCount8; ++i) {
    VxUInt32 uPluginID = kNoEffect, uObjectID = 0, uInstances = 0;
    // An empty slot is skipped, not treated as the end, so effects behind a gap are still written.
    // The records carry no slot index, so the reader sees only their order.
    if (!in_info(i, uPluginID, uObjectID, uInstances) || uPluginID == kNoEffect) continue;
    ok = io_creator.Put(uPluginID) && io_creator.Put(uObjectID) && io_creator.Put(uInstances);
    // Counts a record only after its three fields went in. On a failed write the false result
    // travels up to the posting method, which discards the message.
    if (ok) ++out_uCount;
  }
  return ok;
}

// Unlike voices and devices, a bus supplies its own instance count for each effect.
bool SerializeBusFx(VxVarLenDataCreator& io_creator, const VxVPL& in_bus, VxUInt8& out_uCount) {
  return SerializeFx(io_creator, in_bus.GetNumEffects(), out_uCount,
                     [&](VxUInt32 i, VxUInt32& p, VxUInt32& o, VxUInt32& n) { return in_bus.GetEffectInfo(i, p, o, n); });
}

// A voice's insert effects or a device's effects: each runs as one instance.
template <class TOwner>
bool SerializeOwnFx(VxVarLenDataCreator& io_creator, const TOwner& in_owner, VxUInt8& out_uCount) {
  return SerializeFx(io_creator, in_owner.GetNumEffects(), out_uCount, [&](VxUInt32 i, VxUInt32& p, VxUInt32& o, VxUInt32& n) {
    VxUInt32 uSlot = 0;
    // The slot number is required by the call but is not sent. An empty slot is recognised in
    // SerializeFx by its plug-in ID, which is why the lambda can always answer true.
    in_owner.GetEffectInfo(i, uSlot, p, o);
    n = 1;
    return true;
  });
}

// The listener IDs, at most 0xFFFF of them; the count reads 0xFFFF beyond 0xFFFE.
bool SerializeDeviceListeners(VxVarLenDataCreator& io_creator, const VxDevice& in_device, VxUInt16& out_uCount) {
  const VxListenerSet& listeners = in_device.Listeners();
  // The clamp keeps the count within 16 bits and equal to the number of IDs written below: 70000
  // listeners give 65535 IDs and a count of 65535.
  const VxUInt32 n = listeners.Length() > kMaxListeners ? kMaxListeners : listeners.Length();
  out_uCount = (VxUInt16)n;
  bool ok = true;
  for (VxUInt32 i = 0; ok && i < n; ++i) ok = io_creator.Put((VxUInt64)listeners[i]);
  return ok;
}

// One float24 per output channel: the largest gain into it over the connection's objects.
bool PackDevMapVolumes(VxVarLenDataCreator& io_creator, const VxMixConnection& in_conn) {
  const VxUInt32 n = in_conn.GetOutputConfig().uNumChannels;
  // A connection without output channels is valid: its record stands with no gains behind it.
  if (n == 0) return true;
  // The gains are gathered on the stack for n channels, so the channel count must not exceed 256.
  VxReal32 afVolumes[256];
  GetSrcOutputBusVolume(in_conn, n, afVolumes);
  bool ok = true;
  for (VxUInt32 c = 0; ok && c < n; ++c) ok = io_creator.PutFloat24(afVolumes[c]);
  return ok;
}

// The output connections whose bus has a device, each with its per-channel gains.
bool SerializeConnections(VxVarLenDataCreator& io_creator, const CVxVPL3dMixable& in_mixable, VxUInt8& out_uCount) {
  out_uCount = 0;
  bool ok = true;
  // The delay depends only on the global frame size, so it is worked out once and used for each
  // feedback connection in the list.
  const VxUInt8 uFeedbackBits = FeedbackDelayBits();
  for (const VxMixConnection* p = in_mixable.BeginConnection(); ok && p && out_uCount < kMaxCount8; p = p->pNextItem) {
    const VxVPL* pOut = p->GetOutputBus();
    const VxDevice* pDevice = CVxOutputMgr::FindDevice(pOut->GetBusContext());
    // Connections to a bus without a device are left out and not counted, so the count can be
    // smaller than the length of the list.
    if (!pDevice) continue;
    FixedRecord<kConnectionItemSize> r;
    r.Put<VxUInt32>(0, pOut->BusID());
    r.Put<VxUInt64>(4, pDevice->GetOutputID());
    r.Put<VxUInt64>(12, p->GetListenerID());
    r.Put<VxUInt32>(20, PipelineIDOf(pOut->GetContext()));
    r.PutFloat24(24, p->GetCumulativeDownstreamVolumeDB());
    r.PutFloat24(27, p->GetWindowTopDB());
    // The ray's next gain and the connection's own volume are multiplied into one linear value,
    // while the two fields before it are in dB.
    r.PutFloat24(30, p->RayVolume().fNext * p->GetVolume());
    r.PutFloat24(33, p->GetLPF());
    r.PutFloat24(36, p->GetHPF());
    r.Put<VxUInt8>(39, (VxUInt8)p->GetType());
    // Only a feedback connection carries the delay bits; 0 means that the connection is not
    // feedback, or that the frame has at most one sample.
    r.Put<VxUInt8>(40, p->GetFeedback() ? uFeedbackBits : (VxUInt8)0);
    // Mute is tested first and wins: 1 is muted, 2 is soloed and not muted, 0 is neither.
    r.Put<VxUInt8>(41, p->IsMonitoringMute() ? (VxUInt8)1 : p->IsMonitoringSolo() ? (VxUInt8)2 : (VxUInt8)0);
    r.Put<VxUInt8>(42, Cap8(p->GetOutputConfig().uNumChannels));
    // The channel gains must follow their record directly, since the channel count at offset 42
    // tells the reader how many float24 values to expect before the next connection.
    ok = r.AppendTo(io_creator) && PackDevMapVolumes(io_creator, *p);
    if (ok) ++out_uCount;
  }
  return ok;
}

// A bus's or a voice's record, then its effect records (TFx(out count)) and its connection
// records; both counts are patched at offsets 16 and 17 of the record once they are known.
template <class TRecord, class TFx>
bool AppendSenderRecord(VxVarLenDataCreator& io_creator, const TRecord& in_record, const CVxVPL3dMixable& in_sender,
                        TFx in_fx) {
  // Taken before anything is appended, so it is the position of the record's first byte and the
  // base for both patches.
  const VxInt32 iRecord = io_creator.Count();
  VxUInt8 uEffects = 0, uConnections = 0;
  // The order fixes the layout: record, effects, connections. The && chain stops at the first
  // failed write, and the counts then stay 0.
  const bool ok = in_record.AppendTo(io_creator) && in_fx(uEffects) && SerializeConnections(io_creator, in_sender, uConnections);
  if (ok) {
    io_creator.UpdateCounter<VxUInt8>(iRecord + 16, uConnections);
    io_creator.UpdateCounter<VxUInt8>(iRecord + 17, uEffects);
  }
  return ok;
}

// Offsets 16 to 19 are left at 0: AppendSenderRecord patches the first two, and the other two are
// padding.
bool WriteBusRecord(VxVarLenDataCreator& io_creator, VxVPL& in_bus, const VxDevice& in_device) {
  FixedRecord<kBusItemSize> r;
  r.Put<VxUInt64>(0, in_bus.GetBusContext().GameObjectID());
  r.Put<VxUInt32>(8, PipelineIDOf(in_bus.GetContext()));
  r.Put<VxUInt32>(12, in_bus.BusID());
  r.PutFloat24(20, in_bus.GetBehavioralVolume());
  r.PutFloat24(23, in_bus.GetDownstreamGainDB());
  const VxInt32 iVoices = in_bus.GetMixingVoiceCount();
  // Clamped at both ends to fit a u16: -1 is sent as 0 and 70000 as 65535.
  r.Put<VxUInt16>(26, iVoices < 0 ? (VxUInt16)0 : iVoices > 0xFFFF ? (VxUInt16)0xFFFF : (VxUInt16)iVoices);
  r.Put<VxUInt64>(28, in_device.GetOutputID());
  r.Put<VxInt32>(36, in_bus.GetDepth());
  r.Put<VxUInt32>(40, in_bus.GetMixConfig().Serialize());
  return AppendSenderRecord(io_creator, r, in_bus, [&](VxUInt8& n) { return SerializeBusFx(io_creator, in_bus, n); });
}

// Shares the first 20 bytes' layout with the bus record, with the sound ID in place of the bus ID.
// AppendSenderRecord relies on this, because it patches offsets 16 and 17 for both.
bool WriteVoiceRecord(VxVarLenDataCreator& io_creator, CVxVPLSrcCbxNode& in_voice, CVxPBI& in_pbi) {
  FixedRecord<kVoiceItemSize> r;
  r.Put<VxUInt64>(0, in_voice.GetGameObjectID());
  r.Put<VxUInt32>(8, in_pbi.GetPipelineID());
  r.Put<VxUInt32>(12, in_pbi.GetSoundID());
  r.Put<VxUInt32>(20, in_pbi.GetPlayingID());
  r.Put<VxUInt32>(24, in_pbi.GetPlayTargetID());
  r.Put<VxUInt8>(28, in_pbi.GetPriority());
  r.PutFloat24(29, in_voice.GetBehavioralVolume());
  r.PutFloat24(32, in_voice.GetEnvelope());
  r.PutFloat24(35, in_voice.GetNormalizationMonitoring());
  r.PutFloat24(38, in_voice.GetChain().m_BQF.GetLPF());
  r.PutFloat24(41, in_voice.GetChain().m_BQF.GetHPF());
  const bool bGameAux = in_pbi.IsGameDefinedAuxEnabled();
  // The send volume is read only when game-defined sends are enabled for the sound; otherwise the
  // field is 0.
  r.PutFloat24(44, bGameAux ? in_pbi.GetEffectiveParams().GameAuxSendVolume() : 0.0f);
  // The flags are independent bits. A voice past its initial state with a negative frame offset
  // that is also forced virtual reads 1 + 4 = 5.
  VxUInt8 uFlags = 0;
  if (in_voice.GetState() != CVxVPLSrcCbxNode::State_Initial && in_pbi.GetFrameOffset() < 0) uFlags |= 1;
  if (in_voice.IsVirtualVoice() && in_pbi.GetVirtualBehavior() == 2) uFlags |= 2;
  if (in_voice.IsForcedVirtualized()) uFlags |= 4;
  r.Put<VxUInt8>(47, uFlags);
  return AppendSenderRecord(io_creator, r, in_voice, [&](VxUInt8& n) { return SerializeOwnFx(io_creator, in_voice, n); });
}

// The listener IDs and then the effects follow the 12 bytes. Their counts go to offsets 8 and 10,
// and offset 11 stays 0.
bool WriteDeviceRecord(VxVarLenDataCreator& io_creator, const VxDevice& in_device) {
  FixedRecord<kDeviceItemSize> r;
  r.Put<VxUInt64>(0, in_device.GetOutputID());
  const VxInt32 iRecord = io_creator.Count();
  VxUInt16 uListeners = 0;
  VxUInt8 uEffects = 0;
  const bool ok = r.AppendTo(io_creator) && SerializeDeviceListeners(io_creator, in_device, uListeners) &&
                  SerializeOwnFx(io_creator, in_device, uEffects);
  if (ok) {
    const VxUInt32 n = in_device.Listeners().Length();
    // 65535 therefore means "65535 or more": 65534 listeners read 65534, while 65535 and 70000
    // both read 65535.
    io_creator.UpdateCounter<VxUInt16>(iRecord + 8, n > kMaxListeners - 1 ? (VxUInt16)kMaxListeners : uListeners);
    io_creator.UpdateCounter<VxUInt8>(iRecord + 10, uEffects);
  }
  return ok;
}

// ---- Meter records ----

bool PutMeterData(VxUInt8 in_uType, VxChannelConfig in_config, const VxReal32* in_pValues, VxVarLenDataCreator& io_creator) {
  // An entry is its type, its serialized configuration and one float24 per channel. in_pValues may
  // be null only if the configuration has no channels, because the loop then never reads it.
  bool ok = io_creator.Put(in_uType) && io_creator.Put(in_config.Serialize());
  for (VxUInt32 c = 0; ok && c < in_config.uNumChannels; ++c) ok = io_creator.PutFloat24(in_pValues[c]);
  return ok;
}

// Describes an entry holding a single value that belongs to no speaker, such as loudness or the
// HDR window.
VxChannelConfig OneAnonymousChannel() {
  VxChannelConfig one;
  one.SetAnonymous(1);
  return one;
}

VxChannelConfig ObjectsOf(VxUInt32 in_uCount) {
  VxChannelConfig cfg;
  cfg.SetObject();
  // The channel count here is the number of values in the entry, not the number of objects: two
  // stereo objects give 4.
  cfg.uNumChannels = in_uCount > kMaxCount8 ? kMaxCount8 : in_uCount;
  return cfg;
}

// Peak, RMS, true peak, 3D and loudness entries of one context, as watched, while entries fit.
bool BuildChannelMeterMonitorData(const VxMeterCtx* in_pCtx, VxUInt8 in_uTypes, VxVarLenDataCreator& io_creator,
                                  VxUInt8& io_uEntries) {
  // No context is not an error: the record just gets no entries from it. Returning false would
  // make the caller drop the whole message.
  if (!in_pCtx) return true;
  const VxChannelConfig cfg = in_pCtx->GetChannelConfig();
  bool ok = true;
  auto entry = [&](VxUInt8 in_uType, VxChannelConfig in_cfg, const VxReal32* in_pValues) {
    // Once a write fails or 255 entries are reached, later calls do nothing, so the checks below
    // need no error handling of their own.
    if (!ok || io_uEntries == kMaxCount8) return;
    ok = PutMeterData(in_uType, in_cfg, in_pValues, io_creator);
    if (ok) ++io_uEntries;
  };
  if ((in_uTypes & VxMeteringFlags_Peak) && in_pCtx->GetMeterPeak()) entry(VxMeteringFlags_Peak, cfg, in_pCtx->GetMeterPeak());
  if ((in_uTypes & VxMeteringFlags_RMS) && in_pCtx->GetMeterRMS()) entry(VxMeteringFlags_RMS, cfg, in_pCtx->GetMeterRMS());
  if ((in_uTypes & VxMeteringFlags_TruePeak) && in_pCtx->GetMeterTruePeak())
    entry(VxMeteringFlags_TruePeak, cfg, in_pCtx->GetMeterTruePeak());
  // A 3D meter asked of a signal that is not ambisonic has no values: its entry says so.
  if (in_uTypes & VxMeteringFlags_PeakIndex) {
    const VxReal32* p3D = in_pCtx->GetMeter3DPeaks();
    // Without 3D peaks the pointer is null, so the default configuration must be passed along with
    // it; cfg would make PutMeterData read through null.
    entry(VxMeteringFlags_PeakIndex, p3D ? cfg : VxChannelConfig(), p3D);
  }
  if (in_uTypes & VxMeteringFlags_KPower) {
    const VxReal32 fPower = in_pCtx->GetMeanPowerLoudness();
    entry(VxMeteringFlags_KPower, OneAnonymousChannel(), &fPower);
  }
  return ok;
}

// A context's values of one per-channel meter type (peak, RMS or true peak), or null.
const VxReal32* MeterValues(const VxMeterCtx& in_ctx, VxUInt8 in_uType) {
  // True peak is the fallback for any type other than peak and RMS, so callers must pass only one
  // of the three.
  return in_uType == VxMeteringFlags_Peak ? in_ctx.GetMeterPeak()
         : in_uType == VxMeteringFlags_RMS ? in_ctx.GetMeterRMS()
                                           : in_ctx.GetMeterTruePeak();
}

// The peaks, RMS and true peaks of a list of objects, each concatenated into one entry of an
// objects configuration (at most 255 values). TMeter(i) is object i's context or null.
template <class TMeter>
bool BuildObjectMeterMonitorData(VxUInt32 in_uCount, TMeter in_meter, VxUInt8 in_uTypes, VxVarLenDataCreator& io_creator,
                                 VxUInt8& io_uEntries) {
  static const VxUInt8 kTypes[3] = {VxMeteringFlags_Peak, VxMeteringFlags_RMS, VxMeteringFlags_TruePeak};
  bool ok = true;
  for (VxUInt8 uType : kTypes) {
    if (!ok || io_uEntries == kMaxCount8) break;
    if (!(in_uTypes & uType)) continue;
    // The configuration stands before the values, so a first pass has to count them. It must skip
    // the same objects as the second pass: those with no context or no values of this type.
    VxUInt32 uValues = 0;
    for (VxUInt32 i = 0; i < in_uCount; ++i)
      if (const VxMeterCtx* p = in_meter(i))
        if (MeterValues(*p, uType)) uValues += p->GetChannelConfig().uNumChannels;
    // With objects of 2, 6 and 250 channels the sum is 258, so 255 values are written and the last
    // object gives only its first 247.
    const VxUInt32 uWritten = uValues > kMaxCount8 ? kMaxCount8 : uValues;
    // An entry is written even when no object has values; its configuration then has 0 channels.
    ok = io_creator.Put(uType) && io_creator.Put(ObjectsOf(uWritten).Serialize());
    VxUInt32 uLeft = uWritten;
    for (VxUInt32 i = 0; ok && uLeft && i < in_uCount; ++i) {
      const VxMeterCtx* p = in_meter(i);
      if (!p) continue;
      const VxReal32* v = MeterValues(*p, uType);
      if (!v) continue;
      for (VxUInt32 c = 0; ok && uLeft && c < p->GetChannelConfig().uNumChannels; ++c, --uLeft) ok = io_creator.PutFloat24(v[c]);
    }
    if (ok) ++io_uEntries;
  }
  return ok;
}

// A record's head: meter source, ID, qualifier and an entry count patched later (its position).
bool BeginMeterRecord(VxVarLenDataCreator& io_creator, VxUInt8 in_uSource, VxUInt32 in_uID, VxUInt64 in_uQualifier,
                      VxInt32& out_iEntriesPos) {
  // The head is 1 + 4 + 8 bytes, so the entry count lies 13 bytes after the record's start.
  const bool ok = io_creator.Put(in_uSource) && io_creator.Put(in_uID) && io_creator.Put(in_uQualifier);
  out_iEntriesPos = io_creator.Count();
  return ok && io_creator.Put((VxUInt8)0);
}

// Appends at most one record for the bus. Watches are looked up by bus ID, and the game object ID
// as qualifier tells apart busses that share an ID.
bool BuildBusMeterMonitorData(VxUInt32 in_busID, VxVPL& in_bus, VxVarLenDataCreator& io_creator, VxUInt32& io_uRecords,
                              bool& out_bHdr) {
  const VxUInt8 uTypes = VxMonitor::GetMeterWatchDataTypes(in_busID, MeterSource_Bus);
  // Remembered so that the head can be taken back if no entry follows it.
  const VxInt32 iStart = io_creator.Count();
  VxInt32 iEntriesPos = 0;
  bool ok = BeginMeterRecord(io_creator, MeterSource_Bus, in_busID, in_bus.GetBusContext().GameObjectID(), iEntriesPos);
  VxUInt8 uEntries = 0;
  if (ok && (uTypes & VxMeteringFlags_HdrWindow) && in_bus.IsHDR()) {
    // The cast is valid only because IsHDR() was tested first. The downstream gain is taken off
    // the window top: a top of -10 dB with -6 dB downstream gives -4 dB.
    const VxReal32 fWindow = static_cast<VxHdrBus&>(in_bus).GetHdrWindowTop() - in_bus.GetDownstreamGainDB();
    ok = PutMeterData(VxMeteringFlags_HdrWindow, OneAnonymousChannel(), &fWindow, io_creator);
    if (ok) {
      ++uEntries;
      // Only ever set, never cleared, so after the loop over the busses it tells whether any of
      // them wrote a window entry.
      out_bHdr = true;
    }
  }
  CVxBusFX::ArrayObjects& objects = in_bus.GetOutputObjects();
  if (ok && !in_bus.IsObjectsBus()) {
    VX_ASSERT(objects.Length() <= 1 && "cfg.eConfigType == VX_ChannelConfigType_Objects || numObjs <= 1");
    if (objects.Length() == 1) ok = BuildChannelMeterMonitorData(objects[0].Meter().GetMeterCtx(), uTypes, io_creator, uEntries);
  } else if (ok && objects.Length() > 0) {
    // Only loudness is taken from the bus's own context here. The mask keeps out the other types,
    // as peaks, RMS and true peaks come from the objects below.
    ok = BuildChannelMeterMonitorData(in_bus.GetBusMeterCtx(), uTypes & VxMeteringFlags_KPower, io_creator, uEntries);
    if (ok)
      ok = BuildObjectMeterMonitorData(
          objects.Length(), [&](VxUInt32 i) -> const VxMeterCtx* { return objects[i].Meter().GetMeterCtx(); }, uTypes, io_creator,
          uEntries);
  }
  if (!ok) return false;
  if (uEntries == 0) {
    io_creator.RewindTo(iStart);  // nothing watched here: no record
  } else {
    io_creator.UpdateCounter<VxUInt8>(iEntriesPos, uEntries);
    ++io_uRecords;
  }
  return true;
}

// Appends up to three records: main mix, passthrough and system objects. Unlike a bus record, each
// one stays even when it ends up with no entries.
bool BuildDeviceMeterMonitorData(VxDevice& in_device, VxVarLenDataCreator& io_creator, VxUInt32& io_uRecords) {
  // Watches are keyed by the low 32 bits of the output ID: 0x0000000500000007 is looked up and
  // reported as 7.
  const VxUInt32 id = (VxUInt32)(in_device.GetOutputID() & 0xFFFFFFFFu);
  const VxUInt64 uQualifier = in_device.GetSinkPluginID();
  const Vx3DAudioSinkCapabilities caps = in_device.GetSink3DAudioCapabilities();
  auto record = [&](VxUInt8 in_uSource, auto in_entries) {
    VxInt32 iEntriesPos = 0;
    VxUInt8 uEntries = 0;
    const VxUInt8 uTypes = VxMonitor::GetMeterWatchDataTypes(id, in_uSource);
    // A failed head or entry leaves the count unpatched and the record uncounted; the caller then
    // discards the message.
    if (!BeginMeterRecord(io_creator, in_uSource, id, uQualifier, iEntriesPos) || !in_entries(uTypes, uEntries)) return false;
    io_creator.UpdateCounter<VxUInt8>(iEntriesPos, uEntries);
    ++io_uRecords;
    return true;
  };
  if (VxMeterCtx* pMain = in_device.GetMeterCtx(MeterSource_DeviceMain)) {
    if (!record(MeterSource_DeviceMain, [&](VxUInt8 t, VxUInt8& e) { return BuildChannelMeterMonitorData(pMain, t, io_creator, e); }))
      return false;
  }
  // The passthrough meter is asked for only if the sink has such a mix, and it may still be null.
  if (caps.bHasPassthroughMix) {
    if (VxMeterCtx* pPass = in_device.GetMeterCtx(MeterSource_DevicePassthrough))
      if (!record(MeterSource_DevicePassthrough,
                  [&](VxUInt8 t, VxUInt8& e) { return BuildChannelMeterMonitorData(pPass, t, io_creator, e); }))
        return false;
  }
  VxAudioObjectRegistry& registry = in_device.GetAudioObjectRegistry();
  const VxUInt32 uObjects = registry.NumSystemAudioObjects();
  // Tested before the allocation, so a sink without system objects, or a registry holding none,
  // asks for no memory.
  if (caps.uMaxSystemAudioObjects != 0 && uObjects != 0) {
    // The meters go through the frame's temporary memory: no heap on the audio thread.
    const VxMeterCtx** ppMeters = static_cast<const VxMeterCtx**>(VX::TempAlloc::Malloc(
        VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, uObjects * sizeof(VxMeterCtx*), "SystemObjectMeters"));
    // Running out of temporary memory fails the device, which makes PostMeterWatches drop the
    // meter message for this frame.
    if (!ppMeters) return false;
    // Fills one slot per object, so the count must be the one the array was allocated for. Null
    // slots are allowed: the builder skips them.
    registry.WriteSystemAudioObjectMeters(uObjects, ppMeters);
    if (!record(MeterSource_DeviceObjects, [&](VxUInt8 t, VxUInt8& e) {
          return BuildObjectMeterMonitorData(uObjects, [&](VxUInt32 i) { return ppMeters[i]; }, t, io_creator, e);
        }))
      return false;
  }
  return true;
}

// ---- Sends ----

VxUInt32 CountSends(const CVxVPL3dMixable& in_mixable) {
  VxUInt32 n = 0;
  // GetAuxSends reports the number through n; the returned array is not needed here. Without a
  // context the count stays 0.
  if (const CVxBehavioralCtx* pCtx = in_mixable.GetContext()) pCtx->GetAuxSends(n);
  return n;
}

// The sender's sends from io_p on; user-defined sends numbered 0, 1, ... and game-defined ones
// 4, 5, ... in their order, early reflections -1.
void FillSendsData(const CVxVPL3dMixable& in_mixable, VxUInt8*& io_p) {
  // Writes as many records as CountSends counted for the same sender. PostSendsData sizes its
  // buffer from that count, so the two must not diverge.
  const CVxBehavioralCtx* pCtx = in_mixable.GetContext();
  if (!pCtx) return;
  VxUInt32 n = 0;
  const VxAuxSendValueEx* pSends = pCtx->GetAuxSends(n);
  VxInt32 iUser = 0, iGame = 0;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxAuxSendValueEx& s = pSends[i];
    // Stays -1 for any type other than the two below. Sends of types user, game, user, game are
    // numbered 0, 4, 1, 5, and the two ranges stay apart for up to four user-defined sends.
    VxInt32 iIndex = -1;
    if (s.eConnectionType == ConnectionType_UserDefSend)
      iIndex = iUser++;
    else if (s.eConnectionType == ConnectionType_GameDefSend)
      iIndex = 4 + iGame++;
    FixedRecord<kSendsRecordSize> r;
    r.Put<VxUInt32>(0, pCtx->GetPipelineID());
    r.Put<VxUInt64>(4, in_mixable.GetGameObjectID());
    r.Put<VxUInt32>(12, pCtx->GetSoundID());
    r.Put<VxReal32>(16, s.fControlValue);
    r.Put<VxUInt32>(20, s.auxBusID);
    r.Put<VxUInt64>(24, s.listenerID);
    r.Put<VxInt32>(32, iIndex);
    std::memcpy(io_p, r.a, kSendsRecordSize);
    // io_p is the caller's pointer, so the next sender goes on where this one stopped.
    io_p += kSendsRecordSize;
  }
}

// A bus entry the items report: it has a bus and a device.
VxDevice* ReportedDevice(const VxVPL& in_bus) {
  // The device is looked up only for a context that has a bus; null tells the callers to leave the
  // entry out.
  return in_bus.GetBusContext().HasBus() ? CVxOutputMgr::FindDevice(in_bus.GetBusContext()) : nullptr;
}

}  // namespace

// Writes a head of three u16 counts, then the bus, voice and device records in that order. The
// reader needs the counts to know where one kind ends and the next begins.
void CVxLEngine::GetPipelineData() {
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataPipeline);
  if (!creator.HasReservation()) return;
  const VxInt32 iHeader = creator.Count();
  bool ok = creator.Put((VxUInt16)0) && creator.Put((VxUInt16)0) && creator.Put((VxUInt16)0);
  VxUInt32 uBusses = 0, uVoices = 0, uDevices = 0;
  for (VxUInt32 i = 0; ok && i < m_arrayVPLs.Length(); ++i) {
    VxVPL* pBus = m_arrayVPLs[i];
    const VxDevice* pDevice = ReportedDevice(*pBus);
    if (!pDevice) continue;
    ok = WriteBusRecord(creator, *pBus, *pDevice);
    // Also counts a record that has just failed, which does no harm: ok is then false and the
    // message is cleared below.
    ++uBusses;
  }
  for (VxUInt32 i = 0; ok && i < m_Sources.Length(); ++i) {
    CVxVPLSrcCbxNode* pVoice = m_Sources[i];
    CVxPBI* pPBI = pVoice->GetPBI();
    VX_ASSERT(pPBI && "pCtx");
    // A voice without a PBI has no sound or playing ID to report, so it is skipped and not
    // counted.
    if (!pPBI) continue;
    ok = WriteVoiceRecord(creator, *pVoice, *pPBI);
    ++uVoices;
  }
  for (VxUInt32 i = 0; ok; ++i) {
    const VxDevice* pDevice = CVxOutputMgr::DeviceAt(i);
    // The number of devices is not asked for; DeviceAt answers null past the last one, and that
    // ends the loop.
    if (!pDevice) break;
    ok = WriteDeviceRecord(creator, *pDevice);
    ++uDevices;
  }
  // The counts have 16 bits, so a larger number would wrap when patched: 65536 busses would read
  // as 0. The whole message is dropped instead.
  if (!ok || uBusses > 0xFFFF || uVoices > 0xFFFF || uDevices > 0xFFFF) {
    creator.Clear();  // nothing partial goes out
    return;
  }
  creator.UpdateCounter<VxUInt16>(iHeader, (VxUInt16)uBusses);
  creator.UpdateCounter<VxUInt16>(iHeader + 2, (VxUInt16)uVoices);
  creator.UpdateCounter<VxUInt16>(iHeader + 4, (VxUInt16)uDevices);
}

// The head is a u32 record count and a one-byte HDR flag. Both are known only after the busses and
// devices have been walked, so they are patched at the end.
void CVxLEngine::PostMeterWatches() {
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataMeter);
  if (!creator.HasReservation()) return;
  const VxInt32 iHeader = creator.Count();
  bool ok = creator.Put((VxUInt32)0) && creator.Put(false);
  VxUInt32 uRecords = 0;
  bool bHdr = false;
  for (VxUInt32 i = 0; ok && i < m_arrayVPLs.Length(); ++i) {
    VxVPL* pBus = m_arrayVPLs[i];
    // Busses without a device are passed over, as in the pipeline data, and leave ok unchanged.
    if (ReportedDevice(*pBus)) ok = BuildBusMeterMonitorData(pBus->BusID(), *pBus, creator, uRecords, bHdr);
  }
  for (VxUInt32 i = 0; ok; ++i) {
    VxDevice* pDevice = CVxOutputMgr::DeviceAt(i);
    if (!pDevice) break;
    ok = BuildDeviceMeterMonitorData(*pDevice, creator, uRecords);
  }
  if (!ok) {
    creator.Clear();
    return;
  }
  creator.UpdateCounter<VxUInt32>(iHeader, uRecords);
  creator.UpdateCounter<VxUInt8>(iHeader + 4, bHdr ? (VxUInt8)1 : (VxUInt8)0);
}

// The size is computed up front from a first pass over the senders, so nothing here is patched.
// Both passes must see the same voices, busses and sends, or the second would run past the buffer.
void CVxLEngine::PostSendsData() {
  VxUInt32 n = 0;
  for (VxUInt32 i = 0; i < m_Sources.Length(); ++i) n += CountSends(*m_Sources[i]);
  for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i) n += CountSends(*m_arrayVPLs[i]);
  // Three sends, for example, take kVarLenDataPos + 108 bytes. With no sends the message is still
  // made, with a count of 0.
  const VxUInt32 uSize = (VxUInt32)VxMonitorData::kVarLenDataPos + kSendsRecordSize * n;
  VxMonitorDataCreator creator(VxMonitorData::MonitorDataSends, uSize);
  VxUInt8* p = creator.Bytes();
  // Without a buffer there is nothing to fill, and the sends of this frame are not reported.
  if (!p) return;
  std::memcpy(p + 4, &n, 4);
  VxUInt8* pRecord = p + VxMonitorData::kVarLenDataPos;
  // Voices come first, then busses. pRecord is advanced by each call, so the records lie end to
  // end.
  for (VxUInt32 i = 0; i < m_Sources.Length(); ++i) FillSendsData(*m_Sources[i], pRecord);
  for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i) FillSendsData(*m_arrayVPLs[i], pRecord);
}

// Returns true only if at least one object record was put into the message; PostMonitorItems uses
// this to keep its frame count in step.
bool CVxLEngine::PostAudioObjectStats(bool in_bComplete) {
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataAudioObjects);
  if (!creator.HasReservation()) return false;
  const VxInt32 iHeader = creator.Count();
  bool ok = creator.Put(in_bComplete) && creator.Put((VxUInt32)0);
  VxUInt32 uTotal = 0;
  for (VxUInt32 i = 0; ok && i < m_arrayVPLs.Length(); ++i) {
    VxVPL* pBus = m_arrayVPLs[i];
    // Inactive busses are left out here, a test the pipeline and meter data do not make.
    if (!pBus->IsActive() || !ReportedDevice(*pBus)) continue;
    const CVxBusFX::AudioObjectSerializer& records = pBus->GetAudioObjectSerializer();
    const VxUInt32 uRecords = pBus->GetNumAudioObjectSerialized();
    VxInt32 written = 0;
    ok = creator.Put(PipelineIDOf(pBus->GetContext())) && creator.Put((VxUInt64)pBus->GetBusContext().GameObjectID()) &&
         creator.Put((VxUInt32)pBus->BusID()) && creator.Put(uRecords) &&
         (records.Count() == 0 || creator.WriteBytes(records.Bytes(), records.Count(), written));
    uTotal += uRecords;
  }
  // Heads alone are not worth sending: if no bus has a record, the message is cleared as it is
  // after a failed write.
  if (!ok || uTotal == 0) {
    creator.Clear();
    return false;
  }
  // The total follows the one-byte completeness flag, hence the offset of 1.
  creator.UpdateCounter<VxUInt32>(iHeader + 1, uTotal);
  return true;
}

// Each bus must rebuild its profiling data before the post, which reads those serializers. The
// message is marked complete, and the frame index is left alone.
void CVxLEngine::RecapAudioObject() {
  for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i) m_arrayVPLs[i]->RecapAudioObjectProfilingData();
  PostAudioObjectStats(true);
}

void CVxLEngine::UpdateResourceMonitorPipelineData() {
  const VxUInt32 uTotal = m_Sources.Length();
  VxUInt32 uVirtual = 0;
  for (VxUInt32 i = 0; i < uTotal; ++i)
    if (m_Sources[i]->IsVirtualVoice()) ++uVirtual;
  VxResourceMonitor::SetTotalVoices(uTotal);
  VxResourceMonitor::SetVirtualVoices(uVirtual);
  // Cannot go below 0, as the virtual voices are a subset of the total: 40 voices with 12 virtual
  // leave 28 physical.
  VxResourceMonitor::SetPhysicalVoices(uTotal - uVirtual);
}

// Each bit of the filter stands for one kind of data, and a kind whose bit is clear costs only the
// test.
void CVxLEngine::PostMonitorItems(VxUInt64 in_uFilter) {
  using VxMonitorData::TypeBit;
  if (in_uFilter & TypeBit(VxMonitorData::MonitorDataPipeline)) GetPipelineData();
  if (in_uFilter & TypeBit(VxMonitorData::MonitorDataMeter)) PostMeterWatches();
  if (in_uFilter & TypeBit(VxMonitorData::MonitorDataSends)) PostSendsData();
  if (in_uFilter & TypeBit(VxMonitorData::MonitorDataAudioObjects)) {
    // A frame with nothing posted starts the count again: the next posted frame is complete.
    if (PostAudioObjectStats(VxPerf::IsAudioObjectNonIncrementalFrame()))
      ++VxPerf::m_audioObjectDataIndex;
    else
      VxPerf::ResetAudioObjectFrameCount();
  }
}
