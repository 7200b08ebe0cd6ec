#include "codecs/vorbis/VxVorbisDecode.h"

#include <alloca.h>

#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace VX {
namespace Vorbis {

namespace {

// A packet copied because it ends too close to the input's end for the reader's 8-byte loads: into
// the caller's scratch when it has one large enough (on the stack beside the work buffer), else
// onto the heap.
struct PacketCopy {
  VxUInt8* pScratch = nullptr;
  VxUInt32 uScratch = 0;
  VxUInt8* p = nullptr;
  ~PacketCopy() { Free(); }
  VxUInt8* Take(VxUInt32 in_uSize) {
    if (pScratch && in_uSize <= uScratch) return p = pScratch;
    return p = static_cast<VxUInt8*>(VxAlloc(VxMemID_Processing, in_uSize));
  }
  void Free() {
    if (p && p != pScratch) VxFree(VxMemID_Processing, p);
    p = nullptr;
  }
};

void Finish(VxTremorInfo* io_pInfo, VXRESULT in_eStatus, VxUInt32 in_uFrames, VxUInt32 in_uConsumed) {
  io_pInfo->ReturnInfo.eDecoderStatus = in_eStatus;
  io_pInfo->ReturnInfo.uFramesProduced = in_uFrames;
  io_pInfo->ReturnInfo.uInputDataConsumed = in_uConsumed;
}

void DecodeVorbisInternal(VxTremorInfo* io_pInfo, VxUInt32 in_uMaxPacketSize, const VxUInt8* in_pInput,
                          float*& io_pOutput, VxUInt32& io_uOutputSize, void* in_pWork, VxUInt32 in_uWorkSize,
                          VxUInt8* in_pCopyScratch, VxUInt32 in_uCopyScratchSize) {
  vorbis_dsp_state& dsp = io_pInfo->VorbisDSPState;
  const VxUInt32 uSize = io_pInfo->uInputDataSize;
  const VxUInt32 uChannels = (VxUInt32)dsp.channels;
  PacketCopy copy;
  copy.pScratch = in_pCopyScratch;
  copy.uScratch = in_uCopyScratchSize;
  VxUInt32 uOffset = 0;
  for (;;) {
    const bool bNoPacket = uSize - uOffset < 2 || io_pInfo->ReturnInfo.eDecoderState == LAST_PACKET;
    VxUInt32 uPacket = 0;
    if (!bNoPacket) {
      uPacket = (VxUInt32)in_pInput[uOffset] | ((VxUInt32)in_pInput[uOffset + 1] << 8);
      if (uPacket > in_uMaxPacketSize) {
        Finish(io_pInfo, VX_Fail, 0, 0);
        return;
      }
    }
    if (bNoPacket || uPacket > uSize - uOffset - 2) {
      // The work buffer does not outlive this call: a right part still in it is saved first.
      if (!dsp.bShiftedDCT) vorbis_shift_dct(&dsp);
      Finish(io_pInfo, VX_NoDataReady, 0, uOffset);
      return;
    }
    const VxUInt8* pData = in_pInput + uOffset + 2;
    copy.Free();
    if (uSize - uOffset - 2 - uPacket < 8) {
      if (!copy.Take(uPacket + 8)) {
        Finish(io_pInfo, VX_Fail, 0, 0);
        return;
      }
      if (uPacket) std::memcpy(copy.p, pData, uPacket);
      std::memset(copy.p + uPacket, 0, 8);
      pData = copy.p;
    }
    vorbis_packet packet;
    packet.pData = pData;
    packet.iSize = (VxInt32)uPacket;
    packet.bLastPacket = io_pInfo->bNoMoreInputPackets && uOffset + 2 + uPacket == uSize;
    if (packet.bLastPacket) io_pInfo->ReturnInfo.eDecoderState = LAST_PACKET;
    uOffset += uPacket + 2;
    vorbis_dsp_synthesis(&dsp, packet, in_pWork, in_uWorkSize);
    if (dsp.out_begin >= dsp.out_stop) continue;

    const VxUInt32 uFrames = (VxUInt32)(dsp.out_stop - dsp.out_begin);
    const VxUInt64 uNeeded = (VxUInt64)uFrames * uChannels * sizeof(float);
    if (!io_pOutput || io_uOutputSize < uNeeded) {
      FreeVorbisOutput(io_pOutput, io_uOutputSize);
      io_pOutput = static_cast<float*>(VxAllocAligned(VxMemID_Processing, (size_t)uNeeded, 16));
      if (!io_pOutput) {
        if (!dsp.bShiftedDCT) vorbis_shift_dct(&dsp);
        Finish(io_pInfo, VX_Fail, 0, uOffset);
        return;
      }
      io_uOutputSize = (VxUInt32)uNeeded;
    }
    const VxInt32 iWritten =
        vorbis_dsp_pcmout(&dsp, io_pOutput, (VxInt32)uFrames, LfeIndex(io_pInfo->uChannelConfig));
    VX_ASSERT(dsp.bShiftedDCT);
    VX_ASSERT((VxUInt32)iWritten == uFrames && "uFramesWritten == nDecoded");
    VXRESULT eStatus = VX_DataReady;
    if (io_pInfo->ReturnInfo.eDecoderState == LAST_PACKET)
      eStatus = vorbis_dsp_pcmout(&dsp, nullptr, 0, 0) ? VX_DataReady : VX_NoMoreData;
    io_pInfo->uFramesLastOutput = (VxUInt32)iWritten;
    Finish(io_pInfo, eStatus, (VxUInt32)iWritten, uOffset);
    return;
  }
}

}  // namespace

VXRESULT InitVorbisSynthesis(VxTremorInfo& io_info, bool& io_bInit) {
  if (io_bInit) return VX_Success;
  vorbis_dsp_state& dsp = io_info.VorbisDSPState;
  const codec_setup_info* pInfo = dsp.pSetup;
  if (!pInfo || vorbis_dsp_init(&dsp, pInfo, (VxInt32)NumChannels(io_info.uChannelConfig)) != 0) {
    vorbis_dsp_clear(&dsp);
    dsp.pSetup = pInfo;
    return VX_Fail;
  }
  io_bInit = true;
  return VX_Success;
}

void TermVorbisSynthesis(VxTremorInfo& io_info, bool& io_bInit) {
  if (!io_bInit) return;
  const codec_setup_info* pInfo = io_info.VorbisDSPState.pSetup;
  vorbis_dsp_clear(&io_info.VorbisDSPState);
  io_info.VorbisDSPState.pSetup = pInfo;
  io_bInit = false;
}

void FreeVorbisOutput(float*& io_pOutput, VxUInt32& io_uOutputSize) {
  if (io_pOutput) VxFree(VxMemID_Processing, io_pOutput);
  io_pOutput = nullptr;
  io_uOutputSize = 0;
}

void DecodeVorbis(VxTremorInfo* io_pInfo, VxUInt32 in_uMaxPacketSize, const VxUInt8* in_pInput, float*& io_pOutput,
                  VxUInt32& io_uOutputSize) {
  VX_ASSERT(in_pInput && io_pInfo->uInputDataSize > 0);
  vorbis_dsp_state& dsp = io_pInfo->VorbisDSPState;
  if (!in_pInput || !dsp.pSetup) {
    Finish(io_pInfo, VX_Fail, 0, 0);
    return;
  }
  const VxUInt32 uWork = vorbis_dsp_work_size(dsp.pSetup, dsp.channels);
  // Small work buffers live on the stack, compared with the audio thread's, which is the
  // smallest stack the driver runs on; with them the copy of a packet at the input's end (every
  // loop end and every streamed buffer's edge has one).
  const size_t uStack = g_PDSettings.audioThreadProps.uStackSize;
  VxUInt32 uCopy = (in_uMaxPacketSize + 8 + 15) & ~15u;
  if (uStack && (size_t)uWork + 16 < uStack / 4) {
    void* pRaw = alloca(uWork + 16);
    void* pWork = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(pRaw) + 15) & ~(uintptr_t)15);
    // The copy's space below the work buffer, which stays where it would be without it.
    if ((size_t)uWork + uCopy + 16 >= uStack / 4) uCopy = 0;  // the copy, then, on the heap
    VxUInt8* pCopy = uCopy ? static_cast<VxUInt8*>(alloca(uCopy)) : nullptr;
    DecodeVorbisInternal(io_pInfo, in_uMaxPacketSize, in_pInput, io_pOutput, io_uOutputSize, pWork, uWork, pCopy, uCopy);
    return;
  }
  void* pWork = VxAllocAligned(VxMemID_Processing, uWork, 16);
  if (!pWork) {
    Finish(io_pInfo, VX_Fail, 0, 0);
    return;
  }
  DecodeVorbisInternal(io_pInfo, in_uMaxPacketSize, in_pInput, io_pOutput, io_uOutputSize, pWork, uWork, nullptr, 0);
  VxFree(VxMemID_Processing, pWork);
}

}  // namespace Vorbis
}  // namespace VX
