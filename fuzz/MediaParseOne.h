// One untrusted media file through the media parser as the engine reads it: the header parsed
// (with markers, analysis data and seek table, keeping and converting the channel word), every
// pointer it hands back read to its end, the markers sorted and searched; then the content hash
// and the plug-in and MIDI containers. The bytes sit in a buffer of exactly their size, so a read
// past them is the sanitizers' to tell. Shared by the media fuzz target and the test that replays
// its corpus.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "voice/VxFileParser.h"
#include "voice/VxMarkers.h"

namespace vxfuzz {

inline void Touch(const void* in_p, size_t in_uSize) {
  volatile VxUInt8 sum = 0;
  const VxUInt8* p = static_cast<const VxUInt8*>(in_p);
  for (size_t i = 0; p && i < in_uSize; ++i) sum += p[i];
  (void)sum;
}

inline void ParseMediaOne(const VxUInt8* in_pData, size_t in_uSize) {
  if (in_uSize > (1u << 20)) return;
  const VxUInt32 uSize = (VxUInt32)in_uSize;
  for (bool bKeepChannelConfig : {false, true}) {
    // The parser may rewrite the channel word: each pass gets its own copy.
    std::unique_ptr<VxUInt8[]> buf(new VxUInt8[in_uSize ? in_uSize : 1]);
    if (in_uSize) std::memcpy(buf.get(), in_pData, in_uSize);
    VxFileParser::FormatInfo fmt{};
    CVxMarkers markers;
    VxUInt32 uLoopStart = 0, uLoopEnd = 0, uDataSize = 0, uDataOffset = 0;
    VxFileParser::AnalysisDataChunk analysis;
    VxFileParser::SeekInfo seek;
    const VXRESULT r = VxFileParser::Parse(buf.get(), uSize, fmt, &markers, uLoopStart, uLoopEnd, uDataSize,
                                           uDataOffset, &analysis, &seek, bKeepChannelConfig);
    (void)VxFileParser::ParseResultToMonitorMessage(r);
    if (r == VX_Success) {
      Touch(fmt.pFormat, fmt.uFormatSize < sizeof(WaveFormatExtensible) ? fmt.uFormatSize : sizeof(WaveFormatExtensible));
      if (fmt.pFormat && fmt.uFormatSize >= sizeof(WaveFormatExtensible)) (void)fmt.pFormat->GetChannelConfig();
      Touch(seek.pSeekTable, seek.uSeekChunkSize);
      if (analysis.pData && analysis.uDataSize >= VxFileParser::kAnalysisHeadSize) {
        volatile VxReal32 gains = analysis.pData->LoudnessNormalizationGain() + analysis.pData->MediaGain() +
                                  analysis.pData->EnvelopePeak();
        (void)gains;
        volatile VxUInt32 sum = 0;
        for (VxUInt32 i = 0; i < analysis.pData->NumEnvelopePoints(); ++i)
          sum += analysis.pData->PointPosition(i) + analysis.pData->PointAttenuation(i);
        (void)sum;
      }
      // The data starts inside the header buffer; its end may lie beyond (a stream's header).
      if (uDataOffset > uSize) __builtin_trap();
    }
    markers.Sort();
    for (VxUInt32 i = 0; i < markers.Count(); ++i) {
      const VxAudioMarker& m = markers.Markers()[i];
      if (m.strLabel) Touch(m.strLabel, m.dwLabelSize);
    }
    (void)markers.GetClosestMarker(uLoopStart);
    VxUInt32 uFirst = 0, uCount = 0;
    markers.FindRun(uLoopStart, uLoopEnd >= uLoopStart ? uLoopEnd - uLoopStart : 0, uFirst, uCount);
    markers.Free();
  }
  const VxUInt8* pHash = nullptr;
  if (VxFileParser::ReadContentHash(in_pData, uSize, pHash) == VX_Success && pHash)
    Touch(pHash, std::min<size_t>(16, (size_t)(in_pData + in_uSize - pHash)));
  for (bool bPlugin : {true, false}) {
    const VxUInt8* p = in_pData;
    VxUInt32 u = uSize;
    if (bPlugin ? VxFileParser::GetPluginMediaData(p, u) : VxFileParser::GetMidiMediaData(p, u)) Touch(p, u);
  }
}

}  // namespace vxfuzz
