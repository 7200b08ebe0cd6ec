#include "voice/VxFileParser.h"

#include <cstring>

#include "voice/VxMarkers.h"

namespace {

constexpr VxUInt32 Tag(char a, char b, char c, char d) {
  return (VxUInt32)(VxUInt8)a | ((VxUInt32)(VxUInt8)b << 8) | ((VxUInt32)(VxUInt8)c << 16) | ((VxUInt32)(VxUInt8)d << 24);
}
constexpr VxUInt32 kRIFF = Tag('R', 'I', 'F', 'F');
constexpr VxUInt32 kWAVE = Tag('W', 'A', 'V', 'E');
constexpr VxUInt32 kPLUG = Tag('P', 'L', 'U', 'G');
constexpr VxUInt32 kMIDI = Tag('M', 'I', 'D', 'I');
constexpr VxUInt32 kFmt = Tag('f', 'm', 't', ' ');
constexpr VxUInt32 kCue = Tag('c', 'u', 'e', ' ');
constexpr VxUInt32 kLIST = Tag('L', 'I', 'S', 'T');
constexpr VxUInt32 kLabl = Tag('l', 'a', 'b', 'l');
constexpr VxUInt32 kSmpl = Tag('s', 'm', 'p', 'l');
constexpr VxUInt32 kSeek = Tag('s', 'e', 'e', 'k');
constexpr VxUInt32 kVxd = Tag('v', 'x', 'd', ' ');
constexpr VxUInt32 kHash = Tag('h', 'a', 's', 'h');
constexpr VxUInt32 kData = Tag('d', 'a', 't', 'a');

constexpr VxUInt32 kCuePointSize = 24;
constexpr VxUInt32 kLoopRecordSize = 24;
constexpr VxUInt32 kSmplFixedSize = 36;  // sampler fields, loop count, sampler-data size

inline VxUInt32 Rd32(const VxUInt8* p) {
  return (VxUInt32)p[0] | ((VxUInt32)p[1] << 8) | ((VxUInt32)p[2] << 16) | ((VxUInt32)p[3] << 24);
}
inline VxUInt16 Rd16(const VxUInt8* p) { return (VxUInt16)(p[0] | (p[1] << 8)); }
inline void Wr32(VxUInt8* p, VxUInt32 v) {
  for (int i = 0; i < 4; ++i) p[i] = (VxUInt8)(v >> (8 * i));
}

// Steps over a payload and, for an odd size, over its zero pad byte. The pad byte is stepped over
// only when it lies inside the buffer and is 0 (a non-zero byte starts the next header). False
// when the step passes the buffer end.
bool StepOver(const VxUInt8* in_pBuffer, VxUInt32 in_uSize, VxUInt64& io_uAt, VxUInt32 in_uPayload) {
  io_uAt += in_uPayload;
  if (io_uAt > in_uSize) return false;
  if ((in_uPayload & 1) && io_uAt < in_uSize && in_pBuffer[io_uAt] == 0) ++io_uAt;
  return true;
}

}  // namespace

VxReal32 VxFileParser::AnalysisData::ReadF32(VxUInt32 in_uOffset) const {
  const VxUInt32 u = Rd32(reinterpret_cast<const VxUInt8*>(this) + in_uOffset);
  VxReal32 f;
  std::memcpy(&f, &u, 4);
  return f;
}
VxUInt32 VxFileParser::AnalysisData::PointPosition32(VxUInt32 in_uOffset) const {
  return Rd32(reinterpret_cast<const VxUInt8*>(this) + in_uOffset);
}
VxUInt32 VxFileParser::AnalysisData::PointPosition(VxUInt32 in_i) const {
  return Rd32(reinterpret_cast<const VxUInt8*>(this) + kAnalysisHeadSize + in_i * kEnvelopePointSize);
}
VxUInt16 VxFileParser::AnalysisData::PointAttenuation(VxUInt32 in_i) const {
  return Rd16(reinterpret_cast<const VxUInt8*>(this) + kAnalysisHeadSize + in_i * kEnvelopePointSize + 4);
}

VXRESULT ValidateRIFF(const VxUInt8* in_pBuffer, VxUInt32 in_uSize, VxUInt32& out_uFormTag, VxUInt32& out_uFirstChunk) {
  if (!in_pBuffer || in_uSize < 12) return VX_InvalidFile;
  const VxUInt32 uHead = Rd32(in_pBuffer);
  if (uHead == kRIFF) {
    if (Rd32(in_pBuffer + 8) != kWAVE) return VX_InvalidFile;
    out_uFormTag = kWAVE;
    out_uFirstChunk = 12;
    return VX_Success;
  }
  if (uHead == kPLUG || uHead == kMIDI) {
    out_uFormTag = uHead;
    out_uFirstChunk = 8;
    return VX_Success;
  }
  return VX_InvalidFile;
}

VXRESULT VxFileParser::Parse(VxUInt8* in_pBuffer, VxUInt32 in_uSize, FormatInfo& out_format, CVxMarkers* io_pMarkers,
                             VxUInt32& out_uLoopStart, VxUInt32& out_uLoopEnd, VxUInt32& out_uDataSize,
                             VxUInt32& out_uDataOffset, AnalysisDataChunk* out_pAnalysis, SeekInfo* out_pSeek,
                             bool in_bKeepChannelConfig) {
  if (!in_pBuffer || in_uSize == 0) return VX_InvalidParameter;
  out_uLoopStart = 0;
  out_uLoopEnd = 0;
  VX_ASSERT(!io_pMarkers || io_pMarkers->Count() == 0);

  VxUInt32 uForm = 0, uFirst = 0;
  if (ValidateRIFF(in_pBuffer, in_uSize, uForm, uFirst) != VX_Success || uForm != kWAVE) return VX_InvalidFile;

  bool bFmtSeen = false;
  bool bCueRead = false;
  VxUInt64 uAt = uFirst;
  for (;;) {
    if (in_uSize - uAt < 8) return VX_AudioFileHeaderTooLarge;
    const VxUInt32 uID = Rd32(in_pBuffer + uAt);
    VxUInt32 uPayload = Rd32(in_pBuffer + uAt + 4);
    uAt += 8;
    const VxUInt64 uLeft = in_uSize - uAt;
    if (uID != kData && uPayload > uLeft) return VX_AudioFileHeaderTooLarge;
    VxUInt8* p = in_pBuffer + uAt;

    switch (uID) {
      case kVxd:
        // The head and every envelope point it counts must lie in the payload.
        if (uPayload < kAnalysisHeadSize ||
            (VxUInt64)Rd32(p + 8) * kEnvelopePointSize > (VxUInt64)(uPayload - kAnalysisHeadSize))
          return VX_InvalidFile;
        if (out_pAnalysis) {
          out_pAnalysis->uDataSize = uPayload;
          out_pAnalysis->pData = reinterpret_cast<AnalysisData*>(p);
        }
        break;
      case kFmt:
        if (bFmtSeen) break;
        if (uPayload < 16) return VX_InvalidFile;
        out_format.uFormatSize = uPayload;
        out_format.pFormat = reinterpret_cast<WaveFormatExtensible*>(p);
        // A record without its channel word (under 24 bytes) is neither read nor rewritten past
        // its end; its channel configuration is left to the codec, which refuses it.
        if (uPayload >= 24) {
          VxChannelConfig cfg;
          cfg.Deserialize(Rd32(p + 20));
          const VxUInt16 uChannels = Rd16(p + 2);
          if (cfg.uNumChannels != uChannels || cfg.eConfigType > 2) {
            cfg.SetStandard(Rd32(p + 20));
            if (!in_bKeepChannelConfig) Wr32(p + 20, cfg.Serialize());
          }
          // Every reader sizes the voice by the count and pans it by the mask: one that disagrees
          // is refused here, for every codec, rather than by each of them.
          if (!IsPlayableChannelConfig(cfg, uChannels)) return VX_InvalidFile;
        }
        bFmtSeen = true;
        break;
      case kCue: {
        if (!bFmtSeen) return VX_InvalidFile;
        if (uPayload < 4 || (VxUInt64)Rd32(p) * kCuePointSize > (VxUInt64)(uPayload - 4)) return VX_InvalidFile;
        if (bCueRead || !io_pMarkers) break;
        const VxUInt32 uCount = Rd32(p);
        if (uCount > 0) {
          const VXRESULT e = io_pMarkers->Allocate(uCount);
          if (e != VX_Success) return e;
          VxAudioMarker* pM = io_pMarkers->Markers();
          for (VxUInt32 i = 0; i < uCount; ++i) {
            const VxUInt8* c = p + 4 + (size_t)i * kCuePointSize;
            pM[i].dwIdentifier = Rd32(c);
            pM[i].dwPosition = Rd32(c + 4);
            pM[i].strLabel = nullptr;
            pM[i].dwLabelSize = 0;
          }
          io_pMarkers->Sort();
        }
        bCueRead = true;
        break;
      }
      case kLIST:
        // Only the list type is stepped over: the sub-chunks are walked next like top-level ones.
        if (uPayload < 4) return VX_InvalidFile;
        uPayload = 4;
        break;
      case kLabl:
        if (uPayload < 4) return VX_InvalidFile;
        if (bCueRead && io_pMarkers) {
          const VxUInt32 uCueID = Rd32(p);
          VxAudioMarker* pM = io_pMarkers->Markers();
          for (VxUInt32 i = 0; i < io_pMarkers->Count(); ++i) {
            if (pM[i].dwIdentifier == uCueID) {
              // A failed copy leaves the marker without a label; the parse goes on.
              (void)io_pMarkers->SetLabel(i, reinterpret_cast<const char*>(p + 4), uPayload - 4);
              break;
            }
          }
        }
        break;
      case kSmpl: {
        if (uPayload < kSmplFixedSize) return VX_InvalidFile;
        const VxUInt32 uLoops = Rd32(p + 28);
        if (uLoops > 0) {
          const VxUInt64 uRecord = (VxUInt64)kSmplFixedSize + Rd32(p + 32);
          if (uRecord + kLoopRecordSize > uPayload) return VX_InvalidFile;
          out_uLoopStart = Rd32(p + uRecord + 8);
          out_uLoopEnd = Rd32(p + uRecord + 12);
        }
        break;
      }
      case kSeek:
        if (out_pSeek) {
          out_pSeek->uSeekChunkSize = uPayload;
          out_pSeek->pSeekTable = p;
        }
        break;
      case kData:
        if (!bFmtSeen) return VX_InvalidFile;
        out_uDataSize = uPayload;
        out_uDataOffset = (VxUInt32)uAt;
        return VX_Success;
      default:
        break;
    }
    if (!StepOver(in_pBuffer, in_uSize, uAt, uPayload)) return VX_InvalidFile;
  }
}

VXRESULT VxFileParser::ReadContentHash(const VxUInt8* in_pBuffer, VxUInt32 in_uSize, const VxUInt8*& out_pHash) {
  out_pHash = nullptr;
  if (!in_pBuffer || in_uSize == 0) return VX_InvalidParameter;
  VxUInt32 uForm = 0, uFirst = 0;
  const VXRESULT e = ValidateRIFF(in_pBuffer, in_uSize, uForm, uFirst);
  if (e != VX_Success) return e;
  VxUInt64 uAt = uFirst;
  for (;;) {
    if (in_uSize - uAt < 8) return VX_AudioFileHeaderTooLarge;
    const VxUInt32 uID = Rd32(in_pBuffer + uAt);
    const VxUInt32 uPayload = Rd32(in_pBuffer + uAt + 4);
    uAt += 8;
    if (uID == kData) return VX_Fail;
    if (uPayload > in_uSize - uAt) return VX_AudioFileHeaderTooLarge;
    if (uID == kHash) {
      out_pHash = in_pBuffer + uAt;
      return VX_Success;
    }
    if (uID == kLIST) {
      if (uPayload < 4) return VX_InvalidFile;
      uAt += 4;
      continue;
    }
    if (!StepOver(in_pBuffer, in_uSize, uAt, uPayload)) return VX_InvalidFile;
  }
}

bool VxFileParser::GetMediaData(const char* in_pszForm, const VxUInt8*& io_pData, VxUInt32& io_uSize) {
  if (!io_pData || io_uSize <= 16) return true;
  const VxUInt32 uForm = Tag(in_pszForm[0], in_pszForm[1], in_pszForm[2], in_pszForm[3]);
  if (Rd32(io_pData) != uForm || Rd32(io_pData + 8) != kHash) return true;
  // A container: its size must fit what we hold.
  if ((VxUInt64)Rd32(io_pData + 4) > (VxUInt64)io_uSize - 8) return false;
  VxUInt64 uAt = 8;
  while ((VxUInt64)io_uSize - uAt >= 8) {
    const VxUInt32 uID = Rd32(io_pData + uAt);
    const VxUInt32 uPayload = Rd32(io_pData + uAt + 4);
    uAt += 8;
    if (uID == kData) {
      if (uPayload > io_uSize - uAt) return false;
      io_pData += uAt;
      io_uSize = uPayload;
      return true;
    }
    uAt += (VxUInt64)uPayload + (uPayload & 1);
    if (uAt > io_uSize) return false;
  }
  return false;
}

bool VxFileParser::IsPlayableChannelConfig(VxChannelConfig in_config, VxUInt32 in_uChannels) {
  if (!in_config.IsValid() || in_config.eConfigType == VX_ChannelConfigType_Objects) return false;
  if (in_config.uNumChannels == 0 || in_config.uNumChannels != in_uChannels) return false;
  return in_config.eConfigType != VX_ChannelConfigType_Standard ||
         VxChannelConfig::ChannelMaskToNumChannels(in_config.uChannelMask) == in_config.uNumChannels;
}

VX::Monitor::ErrorCode VxFileParser::ParseResultToMonitorMessage(VXRESULT in_eResult) {
  switch (in_eResult) {
    case VX_AudioFileHeaderTooLarge: return VX::Monitor::ErrorCode_AudioFileHeaderTooLarge;
    case VX_FileFormatMismatch: return VX::Monitor::ErrorCode_FileFormatMismatch;
    default: return VX::Monitor::ErrorCode_InvalidAudioFileHeader;
  }
}
