#include "output/Vx3DAudioMixer.h"

#include "dsp/VxMixer.h"
#include "lower/VxSpeakerVolumes.h"
#include "monitor/VxMonitor.h"

#include <cstring>

namespace {

// The same three questions over a list of objects, whatever its form.
struct VxAudioObjectsView {
  const VxAudioObjects& objects;
  VxUInt32 Length() const { return objects.uNumObjects; }
  VxAudioBuffer* GetAudioBuffer(VxUInt32 i) const { return objects.ppObjectBuffers[i]; }
  VxAudioObject* GetAudioObject(VxUInt32 i) const { return objects.ppObjects[i]; }
};

VxPositioningData ToPositioningData(const VxAudioObject::Positioning& in_pos) {
  VxPositioningData d;
  const VxVector64& p = in_pos.threeD.xform.Position();
  d.threeD.xform.position = VxVector{(VxReal32)p.X, (VxReal32)p.Y, (VxReal32)p.Z};
  d.threeD.xform.front = in_pos.threeD.xform.OrientationFront();
  d.threeD.xform.top = in_pos.threeD.xform.OrientationTop();
  d.threeD.spread = in_pos.threeD.spread;
  d.threeD.focus = in_pos.threeD.focus;
  d.behavioral = in_pos.behavioral;
  return d;
}

}  // namespace

VxPositioningData Vx3DAudioMixer::PositioningOf(const VxAudioObject::Positioning& in_positioning) {
  return ToPositioningData(in_positioning);
}

Vx3DAudioMixer::Vx3DAudioMixer(VxAudioObjectRegistry* in_pRegistry, VxAudioBuffer* in_pMainMix,
                               VxAudioBuffer* in_pPassthroughMix, VxAudioObjects* in_pAudioObjects,
                               const Vx3DAudioSinkCapabilities& in_caps)
    : m_pRegistry(in_pRegistry),
      m_pMainMix(in_pMainMix),
      m_pPassthroughMix(in_pPassthroughMix),
      m_pAudioObjects(in_pAudioObjects),
      m_Capabilities(in_caps) {}

void Vx3DAudioMixer::EnableObjectLimitReporting(VxGameObjectID in_gameObjectID, VxUniqueID in_busID) {
  m_bReportLimit = true;
  m_reportGameObj = in_gameObjectID;
  m_reportBusID = in_busID;
}

void Vx3DAudioMixer::TriageAndMix(const VxAudioObjects& in_objects, VX::IVxMixerPluginContext* in_pContext) {
  _TriageAndMix(VxAudioObjectsView{in_objects}, in_pContext);
}

void Vx3DAudioMixer::TriageAndMix(const VxAudioObjects& in_objects, VX::IVxSinkPluginContext* in_pContext) {
  _TriageAndMix(VxAudioObjectsView{in_objects}, in_pContext);
}

template <class View, class Context>
void Vx3DAudioMixer::_TriageAndMix(const View& in_view, Context* in_pContext) {
  VX_ASSERT(m_pRegistry);
  if (!m_pRegistry) return;
  VX_ASSERT(m_pRegistry->NumSystemAudioObjects() <= m_Capabilities.uAvailableSystemAudioObjects);
  VxUInt32 uMixChannels = 0;
  for (VxUInt32 i = 0; i < in_view.Length(); ++i) {
    VxAudioBuffer* pBuffer = in_view.GetAudioBuffer(i);
    VxAudioObject* pObject = in_view.GetAudioObject(i);
    if (!pBuffer || !pObject) continue;
    const VxAudioObjectRegistry::TriageResult triage = m_pRegistry->Triage(*pBuffer, *pObject, m_Capabilities);
    VX_ASSERT(triage.eDestination != VxAudioObjectDestination::eDefault);
    if (triage.bLimitExceeded && !triage.pRecord && m_bReportLimit) {
      VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_3DObjectLimitExceeded, VX::Monitor::ErrorLevel_Error,
                                         VX::Monitor::MsgContext(0, m_reportGameObj, m_reportBusID, true),
                                         (unsigned int)pObject->key);
    }
    pBuffer->ZeroPadToMaxFrames();
    const VxAudioObjectRegistry::Record* pRecord = m_pRegistry->CreateOrUpdateRecord(triage, *pBuffer, *pObject, m_Capabilities);
    if (pRecord && pRecord->eDestination != VxAudioObjectDestination::eSystemAudioObject &&
        pBuffer->NumChannels() > uMixChannels)
      uMixChannels = pBuffer->NumChannels();
  }
  if (m_pAudioObjects) {
    m_pAudioObjects->uNumObjects = m_pRegistry->NumSystemAudioObjects();
    VX_ASSERT(m_pAudioObjects->uNumObjects <= m_Capabilities.uAvailableSystemAudioObjects);
    if (m_pAudioObjects->uNumObjects > 0) m_pRegistry->WriteSystemAudioObjectPointers(*m_pAudioObjects);
  } else {
    VX_ASSERT(m_pRegistry->NumSystemAudioObjects() == 0);
  }
  const bool bPassthrough = m_Capabilities.bHasPassthroughMix && m_pPassthroughMix;
  if (uMixChannels == 0 || !m_pMainMix) {
    if (m_pMainMix) m_pMainMix->uValidFrames = 0;
    if (bPassthrough) m_pPassthroughMix->uValidFrames = 0;
    return;
  }
  VxAudioBuffer* aOut[2] = {m_pMainMix, bPassthrough ? m_pPassthroughMix : nullptr};
  for (VxAudioBuffer* pOut : aOut) {
    if (!pOut) continue;
    pOut->uValidFrames = pOut->uMaxFrames;
    for (VxUInt32 c = 0; c < pOut->NumChannels(); ++c) std::memset(pOut->GetChannel(c), 0, sizeof(VxReal32) * pOut->uMaxFrames);
  }
  MixRecordsToOutputs(m_pRegistry->GetSystemEligibleRecords(), uMixChannels, in_pContext);
  MixRecordsToOutputs(m_pRegistry->GetMixingRecords(), uMixChannels, in_pContext);
}

template <class Context>
void Vx3DAudioMixer::MixRecordsToOutputs(VxAudioObjectRegistry::Records& in_records, VxUInt32 in_uMaxSourceChannels,
                                         Context* in_pContext) {
  VxUInt32 uOutChannels = m_pMainMix->NumChannels();
  const bool bPassthrough = m_Capabilities.bHasPassthroughMix && m_pPassthroughMix;
  if (bPassthrough && m_pPassthroughMix->NumChannels() > uOutChannels) uOutChannels = m_pPassthroughMix->NumChannels();
  if (in_uMaxSourceChannels > kMaxChannels) in_uMaxSourceChannels = kMaxChannels;
  if (uOutChannels > kMaxChannels) uOutChannels = kMaxChannels;
  alignas(16) VxReal32 scratch[kMaxChannels * kMaxChannels];
  const VxReal32 fStep = m_pMainMix->uMaxFrames ? 1.0f / (VxReal32)m_pMainMix->uMaxFrames : 0.0f;
  for (VxUInt32 r = 0; r < in_records.Length(); ++r) {
    VxAudioObjectRegistry::Record& rec = in_records[r];
    if (rec.eDestination == VxAudioObjectDestination::eSystemAudioObject || rec.buffer.uValidFrames == 0 || !rec.buffer.HasData())
      continue;
    // A passthrough object whose sink has no passthrough mix now is heard through the main mix.
    VxAudioBuffer* pDest =
        rec.eDestination == VxAudioObjectDestination::ePassthroughOutput && bPassthrough ? m_pPassthroughMix : m_pMainMix;
    VX_ASSERT(rec.buffer.uValidFrames <= pDest->uMaxFrames);
    const VxUInt32 uFrames = rec.buffer.uValidFrames < pDest->uMaxFrames ? rec.buffer.uValidFrames : pDest->uMaxFrames;
    const VxUInt32 uIn = rec.buffer.NumChannels();
    const VxUInt32 uOut = pDest->NumChannels();
    if (rec.buffer.GetChannelConfig() == pDest->GetChannelConfig() && IsMixdownOneToOne(rec.object.positioning.behavioral) &&
        rec.object.cumulativeGain.fPrev == rec.object.cumulativeGain.fNext && rec.buffer.uMaxFrames == pDest->uMaxFrames) {
      // Direct: one run of channels × frames at the constant gain (both buffers are laid out
      // channel after channel, each of the same length).
      VxMixer::MixChannel(rec.buffer.GetChannel(0), pDest->GetChannel(0), rec.object.cumulativeGain.fNext, 0.0f,
                          uIn * (VxUInt32)pDest->uMaxFrames);
      continue;
    }
    // A record kept from an earlier frame may carry more channels than this frame's inputs (a
    // bank's channel configuration chooses them): the matrix is sized for the largest anyway.
    if (uIn == 0 || uIn > kMaxChannels || uOut == 0 || uOut > kMaxChannels) continue;
    const VxUInt32 uSize = VX::SpeakerVolumes::Matrix::GetRequiredSize(uIn, uOut);
    std::memset(scratch, 0, uSize);
    const VXRESULT eRes = in_pContext ? in_pContext->ComputePositioning(ToPositioningData(rec.object.positioning), rec.buffer.GetChannelConfig(),
                                                                       pDest->GetChannelConfig(), scratch)
                                      : VX_Fail;
    VX_ASSERT(eRes == VX_Success);
    if (eRes != VX_Success) continue;
    const bool bNew = !rec.pVolumes || rec.uVolumesIn != uIn || rec.uVolumesOut != uOut;
    if (bNew) {
      // A new object (or a new shape) starts without a matrix ramp.
      if (rec.AllocateVolumes(uIn, uOut) != VX_Success) continue;
      std::memcpy(rec.pVolumes, scratch, uSize);
    }
    VxMixer::MixNinNChannels(&rec.buffer, pDest, rec.object.cumulativeGain, rec.pVolumes, scratch, fStep, uFrames);
    std::memcpy(rec.pVolumes, scratch, uSize);
  }
}
