// A device's capture records: file capture (16-bit WAVE through the capture manager) and memory
// capture (the game's function), converted from the device's final output in the frame and
// delivered at the frame's end.
#include <cstring>

#include "base/VxAssert.h"
#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "output/VxCaptureMgr.h"
#include "output/Vx3DAudioMixer.h"
#include "output/VxAmbisonicFuMa.h"
#include "output/VxDevice.h"
#include "panning/VxSpeakerPan.h"

namespace {

constexpr VxUInt32 kFileFormatTagPcm = 1;
constexpr VxUInt32 kFileBitsPerSample = 16;

}  // namespace

// Allocates the record's buffer up front for one engine frame in the given configuration. A
// configuration without channels gets no buffer. The result of the allocation is not tested here,
// because ConvertForCapture checks HasData and tries again.
VxDevice::BaseCaptureCallbackStruct::BaseCaptureCallbackStruct(VxCaptureCallbackFunc in_pCallback, void* in_pCookie,
                                                               VxChannelConfig in_config)
    : pCallback(in_pCallback), pCookie(in_pCookie) {
  captureBuffer.uMaxFrames = (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  captureBuffer.channelConfig = in_config;
  if (in_config.uNumChannels > 0) captureBuffer.GetCachedBuffer();
}

VxDevice::BaseCaptureCallbackStruct::~BaseCaptureCallbackStruct() {
  if (captureBuffer.HasData()) captureBuffer.ReleaseCachedBuffer();
}

// Compares capacity and layout only. The valid frame count is left out because it may differ from
// frame to frame without needing a new buffer.
bool VxDevice::BaseCaptureCallbackStruct::HasEquivalentBufferParameters(const VxAudioBuffer& in_buffer) const {
  return captureBuffer.MaxFrames() == in_buffer.MaxFrames() && captureBuffer.NumChannels() == in_buffer.NumChannels() &&
         captureBuffer.GetChannelConfig() == in_buffer.GetChannelConfig();
}

// Fills captureBuffer from the device's output; CallbackFunc delivers it later. The source is only
// read through the mixer or copied first, and the record keeps its own samples, so the source may
// be released once this returns.
void VxDevice::BaseCaptureCallbackStruct::ConvertForCapture(VxAudioBuffer& in_source, VxRamp in_ramp) {
  // The source's shape can change between frames. CaptureSinkData sizes its mix-down by valid
  // frames, so a main mix with 512 valid frames out of 1024 yields a 512-frame source, and a
  // 1024-frame record buffer is replaced.
  if (!HasEquivalentBufferParameters(in_source) || !captureBuffer.HasData()) {
    if (captureBuffer.HasData()) captureBuffer.ReleaseCachedBuffer();
    captureBuffer.uMaxFrames = in_source.MaxFrames();
    captureBuffer.channelConfig = in_source.GetChannelConfig();
    captureBuffer.uValidFrames = 0;
    if (captureBuffer.GetCachedBuffer() != VX_Success) return;  // this record's frame is dropped
  }
  // Ambisonic channels are reordered and rescaled in a temporary copy, because CaptureSinkData
  // hands the same source to each record on the list and a change in place would be applied again
  // by the next one.
  if (captureBuffer.GetChannelConfig().eConfigType == VX_ChannelConfigType_Ambisonic) {
    VxPipelineBufferBase temp;
    temp.uMaxFrames = in_source.MaxFrames();
    temp.channelConfig = in_source.GetChannelConfig();
    // On failure the valid count stays as it was. After a delivery that is zero, so CallbackFunc
    // sends silence for this frame.
    if (temp.GetCachedBuffer() != VX_Success) return;
    const VxUInt32 uChannels = in_source.NumChannels(), uFrames = in_source.MaxFrames();
    // Channels that the loop below skips must be silent instead of holding whatever the cached
    // memory contained.
    std::memset(temp.pData, 0, (size_t)uChannels * uFrames * sizeof(VxReal32));
    for (VxUInt32 i = 0; i < uChannels && i < 16; ++i) {
      const VxUInt32 uOut = VxAmbisonicFuMa::kAcnToFumaIndices[i];
      // A target index can lie beyond a low-order source: with 4 channels, an index of 4 or more
      // has no place in temp.
      if (uOut >= uChannels) continue;
      // Undoes the table's factor and also divides by the square root of two. A table entry of 1
      // gives a gain of about 0.707.
      const VxReal32 fGain = 1.0f / (VxAmbisonicFuMa::kToSN3D[i] * 1.4142135f);
      const VxReal32* pIn = in_source.GetChannel(i);
      VxReal32* pOut = temp.GetChannel(uOut);
      for (VxUInt32 f = 0; f < uFrames; ++f) pOut[f] = pIn[f] * fGain;
    }
    temp.uValidFrames = in_source.uValidFrames;
    ApplyGain(temp, in_ramp);
    temp.ReleaseCachedBuffer();
  } else {
    ApplyGain(in_source, in_ramp);
  }
  // A source with no valid frames leaves zero here, which CallbackFunc reads as a silent frame.
  captureBuffer.uValidFrames = in_source.uValidFrames;
}

void VxDevice::BaseCaptureCallbackStruct::CallbackFunc() {
  if (!IsValid() || !captureBuffer.HasData()) return;
  if (captureBuffer.uValidFrames == 0) {
    // A capture never skips a frame: no audio reached the device, so the frame is silence.
    std::memset(captureBuffer.pData, 0, (size_t)captureBuffer.NumChannels() * captureBuffer.MaxFrames() * sizeof(VxReal32));
    // The silent frame counts as full length, so the capture keeps pace with the device.
    captureBuffer.uValidFrames = captureBuffer.MaxFrames();
  }
  DoCallbackFunc();
  // Marks the samples as used. If no conversion happens before the next call, that frame becomes
  // silence and the old audio is not repeated.
  captureBuffer.uValidFrames = 0;
}

VxDevice::FileCaptureCallbackStruct::FileCaptureCallbackStruct(const char* in_pszFileName, VxChannelConfig in_config)
    : BaseCaptureCallbackStruct(nullptr, nullptr, in_config), pCaptureFile(nullptr) {
  pCaptureFile = VxCaptureMgr::Instance()->StartCapture(in_pszFileName, VxAudioLibSettings::g_pipelineCoreFrequency,
                                                        kFileBitsPerSample, kFileFormatTagPcm, in_config);
}

VxDevice::FileCaptureCallbackStruct::~FileCaptureCallbackStruct() {
  if (pCaptureFile) pCaptureFile->StopCapture();  // completes the file and deletes it
  pCaptureFile = nullptr;
}

// Passes true where the memory record passes false. DoCallbackFunc depends on this, as it counts
// the result as two bytes per sample.
void VxDevice::FileCaptureCallbackStruct::ApplyGain(VxAudioBuffer& in_source, VxRamp in_ramp) {
  VxMixer::ApplyGainAndInterleave(&in_source, &captureBuffer, in_ramp, true);
}

// Needs a non-null pCaptureFile and relies on the IsValid test in CallbackFunc for that. The size
// is in bytes and covers the buffer's full capacity: 1024 stereo frames make 4096 bytes.
void VxDevice::FileCaptureCallbackStruct::DoCallbackFunc() {
  pCaptureFile->PassSampleData(captureBuffer.pData, (VxUInt32)captureBuffer.MaxFrames() * captureBuffer.NumChannels() * 2u);
}

void VxDevice::MemoryCaptureCallbackStruct::ApplyGain(VxAudioBuffer& in_source, VxRamp in_ramp) {
  VxMixer::ApplyGainAndInterleave(&in_source, &captureBuffer, in_ramp, false);
}

// ---- the device's side ----

VxDevice::FileCaptureCallbackStruct* VxDevice::AllocFileCaptureCallbackStruct(const char* in_pszFileName) {
  return VxNew(VxMemID_Processing, FileCaptureCallbackStruct(in_pszFileName, GetMainMixChannelConfig()));
}

VxDevice::MemoryCaptureCallbackStruct* VxDevice::AllocMemoryCaptureCallbackStruct(VxCaptureCallbackFunc in_pCallback,
                                                                                   void* in_pCookie) {
  return VxNew(VxMemID_Processing,
               MemoryCaptureCallbackStruct(in_pCallback, in_pCookie, GetMainMixChannelConfig(), m_outputID));
}

// Links the record itself at the tail, so records are converted in the order they were added. A
// null record is refused, which lets StartOutputCapture pass its allocation result on untested.
VXRESULT VxDevice::AddCaptureCallbackStruct(BaseCaptureCallbackStruct* in_pRecord) {
  if (!in_pRecord) return VX_InvalidParameter;
  in_pRecord->pNextItem = nullptr;
  BaseCaptureCallbackStruct** pp = &m_pCaptureHead;
  while (*pp) pp = &(*pp)->pNextItem;
  *pp = in_pRecord;
  return VX_Success;
}

bool VxDevice::FindCaptureCallbackFunc(VxCaptureCallbackFunc in_pCallback, void* in_pCookie) const {
  for (const BaseCaptureCallbackStruct* p = m_pCaptureHead; p; p = p->pNextItem)
    if (p->IsMatch(in_pCallback, in_pCookie)) return true;
  return false;
}

void VxDevice::RemoveCaptureCallbackFunc(VxCaptureCallbackFunc in_pCallback, void* in_pCookie) {
  for (BaseCaptureCallbackStruct** pp = &m_pCaptureHead; *pp; pp = &(*pp)->pNextItem) {
    // The file record is left alone because m_pFileCapture would still point to it after deletion;
    // StopOutputCapture removes it and clears that pointer.
    if ((*pp)->IsMatch(in_pCallback, in_pCookie) && *pp != m_pFileCapture) {
      BaseCaptureCallbackStruct* p = *pp;
      *pp = p->pNextItem;
      DeallocCaptureCallbackStruct(p);
      // One call removes one record, so a pair registered twice needs two calls.
      return;
    }
  }
}

void VxDevice::DeallocCaptureCallbackStruct(BaseCaptureCallbackStruct* in_pRecord) {
  if (in_pRecord) VxDelete(VxMemID_Processing, in_pRecord);
}

// A null name counts as success and leaves a running capture untouched.
VXRESULT VxDevice::StartOutputCapture(const char* in_pszFileName) {
  if (!in_pszFileName) return VX_Success;
  // m_pFileCapture tracks a single file record, so the earlier one must be unlinked and deleted
  // before the pointer is overwritten.
  StopOutputCapture();
  FileCaptureCallbackStruct* pRecord = AllocFileCaptureCallbackStruct(in_pszFileName);
  const VXRESULT eRes = AddCaptureCallbackStruct(pRecord);
  // Kept even when the file did not start: it stays inactive.
  if (eRes == VX_Success) m_pFileCapture = pRecord;
  return eRes;
}

void VxDevice::StopOutputCapture() {
  if (!m_pFileCapture) return;
  // The record has to leave the list before it is deleted, or CaptureSinkData would walk into
  // freed memory.
  for (BaseCaptureCallbackStruct** pp = &m_pCaptureHead; *pp; pp = &(*pp)->pNextItem) {
    if (*pp == m_pFileCapture) {
      *pp = m_pFileCapture->pNextItem;
      break;
    }
  }
  DeallocCaptureCallbackStruct(m_pFileCapture);
  m_pFileCapture = nullptr;
}

void VxDevice::AddOutputCaptureMarker(const char* in_pszText, VxUInt32 in_uSize) {
  if (m_pFileCapture && m_pFileCapture->pCaptureFile) m_pFileCapture->pCaptureFile->AddOutputCaptureMarker(in_pszText, in_uSize);
}

void VxDevice::CaptureSinkData(VxAudioBuffer& in_mainMix, VxAudioBuffer* in_pPassthrough, const VxAudioObjects& in_objects,
                               VxRamp in_ramp) {
  VxAudioBuffer* pSource = &in_mainMix;
  VxPipelineBufferBase mixdown;
  // A mix-down is needed only when audio exists outside the main mix. If the main mix has no
  // channels or no valid frames, the records receive it directly.
  if ((m_3DAudioCaps.bHasPassthroughMix || in_objects.uNumObjects > 0) && in_mainMix.NumChannels() > 0 &&
      in_mainMix.uValidFrames > 0) {
    mixdown.uMaxFrames = in_mainMix.uValidFrames;
    mixdown.channelConfig = in_mainMix.GetChannelConfig();
    // Without memory for the mix-down the frame is captured from the main mix alone.
    if (mixdown.GetCachedBuffer() == VX_Success) {
      MixForCapture(in_mainMix, in_pPassthrough, in_objects, mixdown);
      pSource = &mixdown;
    }
  }
  for (BaseCaptureCallbackStruct* p = m_pCaptureHead; p; p = p->pNextItem) p->ConvertForCapture(*pSource, in_ramp);
  if (mixdown.HasData()) mixdown.ReleaseCachedBuffer();
}

// Starts from a copy of the main mix, then mixes in the passthrough buffer and each object, panned
// to the main mix's configuration.
void VxDevice::MixForCapture(const VxAudioBuffer& in_mainMix, const VxAudioBuffer* in_pPassthrough,
                             const VxAudioObjects& in_objects, VxAudioBuffer& io_out) {
  const VxUInt32 uFrames = in_mainMix.uValidFrames;
  io_out.uMaxFrames = (VxUInt16)uFrames;
  if (uFrames == 0 || !io_out.HasData()) return;
  // The reciprocal of the frame length, for example 1/512, which the mixer receives with each gain
  // ramp. The zero test above keeps the division defined.
  const VxReal32 g = 1.0f / (VxReal32)uFrames;
  // Each channel's valid frames, packed one channel after the other as io_out is laid out.
  const VxUInt32 uOut = io_out.NumChannels();
  for (VxUInt32 c = 0; c < uOut && c < in_mainMix.NumChannels(); ++c)
    std::memcpy(io_out.GetChannel(c), in_mainMix.GetChannel(c), uFrames * sizeof(VxReal32));
  io_out.uValidFrames = (VxUInt16)uFrames;
  constexpr VxUInt32 kMax = Vx3DAudioMixer::kMaxChannels;
  alignas(16) VxReal32 matrix[kMax * kMax];
  // One input buffer through a matrix computed from a positioning, start and end alike.
  auto mixIn = [&](const VxAudioBuffer& in_buffer, const VxPositioningData& in_pos, const VxRamp& in_gain) {
    const VxUInt32 uIn = in_buffer.NumChannels();
    // The matrix holds at most kMax by kMax volumes, so a wider input or output is skipped before
    // anything is written.
    if (!in_buffer.HasData() || in_buffer.uValidFrames == 0 || uIn == 0 || uIn > kMax || uOut > kMax) return;
    // The matrix is shared by all calls of this lambda, so volumes from the previous input must be
    // cleared.
    std::memset(matrix, 0, VX::SpeakerVolumes::Matrix::GetRequiredSize(uIn, uOut));
    if (CVxSpeakerPan::ComputePositioning(in_pos, in_buffer.GetChannelConfig(), io_out.GetChannelConfig(), GetSpeakerInfo(),
                                          matrix) != VX_Success)
      return;
    // An input may be shorter or longer than the main mix; the smaller count keeps reads and
    // writes within both buffers.
    const VxUInt32 uMix = in_buffer.uValidFrames < uFrames ? in_buffer.uValidFrames : uFrames;
    // The same matrix serves as start and end, so panning stays fixed during the frame and only
    // in_gain can ramp.
    VxMixer::MixNinNChannels(&in_buffer, &io_out, in_gain, matrix, matrix, g, uMix);
  };
  if (in_pPassthrough) mixIn(*in_pPassthrough, VxPositioningData(), VxRamp(1.0f, 1.0f));
  for (VxUInt32 i = 0; i < in_objects.uNumObjects; ++i) {
    const VxAudioBuffer* pBuffer = in_objects.ppObjectBuffers ? in_objects.ppObjectBuffers[i] : nullptr;
    const VxAudioObject* pObject = in_objects.ppObjects ? in_objects.ppObjects[i] : nullptr;
    // An object lacking its buffer or its metadata is skipped, and the rest are still mixed.
    if (!pBuffer || !pObject) continue;
    mixIn(*pBuffer, Vx3DAudioMixer::PositioningOf(pObject->positioning), pObject->cumulativeGain);
    io_out.uValidFrames = io_out.uMaxFrames;
  }
}
