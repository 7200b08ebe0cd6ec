#include "voice/VxSrcMediaCodec.h"

#include "monitor/VxMonitorErrorCodes.h"
#include "voice/VxSrcMediaStream.h"

using namespace VX::SrcMedia;

IVxSrcMediaCodec::Result IVxSrcMediaCodec::RefillPacketStream(Stream::State& io_stream) {
  if (io_stream.pNextAddress) {
    Stream::ReleaseStreamBuffer(io_stream);
    Stream::ForgetCurrentBuffer(io_stream);
  }
  if (Stream::HasNoMoreStreamData(io_stream) && !Stream::NextFetchWillLoop(io_stream)) return VX_NoMoreData;
  const VXRESULT e = Stream::FetchStreamBuffer(io_stream);
  // A file shorter than its header says is the media's fault, reported as such.
  if (e == VX_InvalidFile) return Result(VX_Fail, VX::Monitor::ErrorCode_InvalidAudioFileHeader);
  if (e != VX_DataReady) return e;
  if (io_stream.uSizeLeft == 0) return VX_Fail;
  return VX_DataReady;
}
