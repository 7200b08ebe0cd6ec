// CVxSrcFileOpus: the source of Ogg Opus media (a whole Ogg Opus stream in the "data" chunk of the
// engine's RIFF media), streamed from a file (with or without a prefetch of its first bytes) or
// read in place from bank memory. opusfile's reader decodes; this source serves it bytes through
// the reader's callbacks and never blocks: when the reader needs bytes that are not buffered yet,
// the read answers "not yet", the reader passes that up as -128, and the source reports
// VX_FormatNotReady (opening) or VX_NoDataReady (playing) so that the voice calls again next
// frame. An open or a seek that must read more than one stream buffer is restarted from its
// beginning once the next buffer came; while one runs, the buffers it read are kept as copies
// (category "Processing") so that the restart finds them, and dropped when it is done.
//
// The first open reads the headers and the first audio page only (the start costs no read of the
// file's end). A seek (or a loop) opens a seekable reader once (it reads the stream's end), then
// seeks sample-exactly with opusfile's own bisection and pre-roll.
//
// Planes: mono frames are handed out where the reader decoded them (no copy); more channels are
// copied once into pipeline-ordered planes (family 1 by the Vorbis channel order, other standard
// layouts with the LFE moved last). Audio thread or the voice's job, no locks of its own. The
// decode buffer (5760 frames of every channel), the planes, the kept copies and the state of the
// single-stream decoder that mono and stereo packets take in place of the reader's multistream
// decoder come from the memory manager; the reader's own memory (opusfile, libogg, libopus inside
// it) from the C allocator, which the distribution's libraries do not let us replace.
#pragma once

#include "codecs/opus/VxOggOpusReader.h"
#include "voice/VxSrcFileBase.h"

class CVxSrcFileOpus : public CVxSrcFileBase, private IVxOggOpusByteSource {
 public:
  explicit CVxSrcFileOpus(CVxPBI* in_pCtx);
  ~CVxSrcFileOpus() override;

  // ---- Source slots ----
  void ReleaseBuffer() override {}
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) override;
  // VX_Success once the reader is open and the start position is set; VX_FormatNotReady while
  // bytes are missing; VX_InvalidFile or VX_Fail (posted) for media that cannot play.
  VXRESULT StartStream(VxUInt8* in_pData, VxUInt32 in_uSize) override;
  void StopStream() override;
  // One decoded packet (cut at the loop end or the total): VX_DataReady, VX_NoDataReady (bytes
  // on their way), VX_NoMoreData, VX_Fail (posted). Allocates the decode buffer and the planes on
  // first need only.
  void GetBuffer(VxVPLState& io_state) override;
  VXRESULT ChangeSourcePosition() override;
  // A pass done: back to the loop start through the reader (the seek may finish in a later call).
  VXRESULT OnLoopComplete(bool in_bEndOfFile) override;
  VXRESULT RelocateMedia(VxUInt8* in_pNew, VxUInt8* in_pOld) override;
  // Planes are in pipeline order already.
  VxChannelMappingFunc GetChannelMappingFunc() override;

  // ---- File source slots ----
  // The RIFF header and the 36-byte record (the reader's open follows in ProcessFirstBuffer).
  VXRESULT ParseHeader(VxUInt8* in_pBuffer) override;
  // The reader finds its own pages: every seek starts at the frame itself.
  VXRESULT FindClosestFileOffset(VxUInt32 in_uSample, VxUInt32& out_uRealSample, VxUInt32& out_uFileOffset) override;
  VXRESULT ProcessStreamBuffer(VxUInt8* in_pBuffer, bool in_bInMediaMemory) override;
  // The frame becomes the pending seek, run now (or at the next GetBuffer while virtual or while
  // its bytes are on their way). At or past the total: VX_NoMoreData (code 56), nothing pending.
  VXRESULT SeekStream(VxUInt32 in_uSample, VxUInt32& out_uRealSample) override;
  VXRESULT ProcessFirstBuffer() override;

  // Inspection.
  static constexpr VxUInt32 kNoSeek = 0xFFFFFFFFu;
  VxUInt32 PendingSeek() const { return m_uPendingSeek; }
  bool HasReader() const { return m_pReader != nullptr; }
  bool IsReaderSeekable() const { return m_bSeekable; }
  bool IsVirtual() const { return m_uVirtual != 0; }
  VxUInt32 KeptCopyBytes() const;
  const VxReal32* DecodeBuffer() const { return m_pDecodeBuffer; }
  bool DecodesSingleStream() const { return m_singleStream.DecodesSingleStream(); }

 private:
  // A copy of stream bytes [uOffset, uOffset + uSize) kept while a restartable step runs.
  struct KeptBytes {
    VxUInt8* pData;  // owned, "Processing"
    VxUInt32 uOffset;
    VxUInt32 uSize;
    VxUInt32 uCapacity;
  };
  static constexpr VxUInt32 kMaxKept = 32;

  // ---- IVxOggOpusByteSource ----
  int ReadOpus(VxUInt8* out_pDst, int in_iBytes) override;
  int SeekOpus(VxInt64 in_iOffset, int in_iWhence) override;
  VxInt64 TellOpus() override;

  bool ReadsInPlace() const { return m_bIsMemoryStream; }
  // Bytes at file offset in_uOffset that need no fetch; false when none are held there.
  bool FindBytes(VxUInt64 in_uOffset, const VxUInt8*& out_p, VxUInt64& out_uAvailable) const;
  // Makes the stream's buffer at in_uOffset the current one: VX_DataReady, VX_NoDataReady or a
  // failure.
  VXRESULT FetchAt(VxUInt64 in_uOffset);
  VXRESULT Keep(const VxUInt8* in_p, VxUInt32 in_uOffset, VxUInt32 in_uSize);
  void DropKept();
  void ForgetStreamBuffer();
  // Reader calls are restartable while this is set: fetched buffers are kept.
  void BeginRestartableStep();
  void EndRestartableStep();
  // Opens the reader: VX_Success, VX_FormatNotReady (bytes on their way) or a failure (posted).
  VXRESULT OpenReader(bool in_bSeekable);
  // Runs the pending seek: VX_Success, VX_NoDataReady (bytes on their way) or VX_Fail (posted).
  VXRESULT SeekHelper();
  void FreeReader();
  void FreeBuffers();
  void Deliver(VxUInt32 in_uDecoded, VxVPLState& io_state);

  OggOpusFile* m_pReader;     // owned
  CVxOggOpusSingleStream m_singleStream;  // the reader's packet decoder for mono and stereo
  VxUInt32 m_uPendingSeek;    // frame, kNoSeek when none
  VxUInt32 m_uVirtual;        // 1 at construction and while virtual
  VxReal32* m_pOutputBuffer;  // owned, "Processing": the planes of more than one channel
  VxUInt32 m_uOutputBufferSize;  // bytes
  VxReal32* m_pDecodeBuffer;  // owned, "Processing": one packet of interleaved floats
  VxUInt64 m_uReadPos;        // the reader's byte position, from the data chunk's first byte
  const VxUInt8* m_pBufBase;  // the current stream buffer, whole; borrowed from the stream
  VxUInt32 m_uBufBaseOffset;  // its file offset
  VxUInt32 m_uBufBaseSize;
  VxUInt32 m_uPrefetchSize;   // bytes of the prefetch block in media memory; 0 without
  VxChannelConfig m_config;
  KeptBytes m_aKept[kMaxKept];
  VxUInt32 m_uNumKept;
  VxUInt8 m_aPlaneOf[255];    // plane of each decoded channel
  bool m_bKeepCopies : 1;
  bool m_bWaitingForData : 1;  // the last read missed bytes that are on their way
  bool m_bReadFailed : 1;      // the last read met a stream failure
  bool m_bReachedEnd : 1;      // a read met the end of the data
  bool m_bSeekable : 1;
  bool m_bRiffParsed : 1;
  bool m_bEndOfFile : 1;
};
