// CVxSrcFileBase: the base of the sources that read their encoded media through an automatic
// stream and decode it themselves (the ADPCM source, the streamed compressed sources). One code
// path serves streamed files (with or without a prefetch of their first bytes shipped in a bank)
// and media in memory (read through a memory stream over the loaded bytes). It opens the stream,
// has the codec parse the header from the first buffer, hands the codec each buffer as a cursor
// and a byte count, loops on the stream side (the stream reads from the loop end straight back
// to the loop start), seeks to the codec's seek points, leaves and re-enters the virtual state
// and decides when enough is buffered to start.
//
// Audio thread or the voice's job. Every exchange with the stream goes through its own short
// locks; nothing waits except with offline rendering, where opens and fetches wait for the data.
// StartStream allocates (the stream, an analysis copy); the codec's buffers are its own.
#pragma once

#include "stream/IVxStreamMgr.h"
#include "voice/VxSrcBaseEx.h"

namespace VxFileParser {
struct AnalysisDataChunk;
}

class CVxSrcFileBase : public CVxSrcBaseEx {
 public:
  explicit CVxSrcFileBase(CVxPBI* in_pCtx);
  // Stops a stream its owner left running.
  ~CVxSrcFileBase() override;

  // ---- Overridden slots ----
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) override;
  // VX_Success when the source can play; VX_FormatNotReady while its first data or its
  // pre-buffering is not there (call again next frame); else a failure. The arguments are not
  // used. Allocates on the first call (the stream).
  VXRESULT StartStream(VxUInt8* in_pData, VxUInt32 in_uSize) override;
  void StopStream() override;
  VXRESULT StopLooping() override;
  bool SupportMediaRelocation() const override { return true; }
  VXRESULT RelocateMedia(VxUInt8* in_pNew, VxUInt8* in_pOld) override;
  bool MustRelocateAnalysisDataOnMediaRelocation() override {
    return m_pAnalysisData != nullptr && m_bAnalysisDataInMedia;
  }
  VXRESULT ChangeSourcePosition() override;

  // ---- Codec contract ----
  // Parses the header at in_pBuffer (m_ulSizeLeft bytes): sets the format, the fields of the
  // source base, m_uFileLoopStart/End, the stream's heuristics and minimal buffer size.
  // VX_Success, VX_FormatNotReady when it needs the next buffer, or an error (posted).
  virtual VXRESULT ParseHeader(VxUInt8* in_pBuffer) = 0;
  // The seek point at or before in_uSample: its frame and the file offset decoding restarts at.
  virtual VXRESULT FindClosestFileOffset(VxUInt32 in_uSample, VxUInt32& out_uRealSample,
                                         VxUInt32& out_uFileOffset) = 0;
  // Makes in_pBuffer (m_ulSizeLeft bytes) the current buffer, cut at the loop end or the data end.
  virtual VXRESULT ProcessStreamBuffer(VxUInt8* in_pBuffer, bool in_bInMediaMemory);
  // VX_Fail (code 56) at or past the total.
  virtual VXRESULT SeekStream(VxUInt32 in_uSample, VxUInt32& out_uRealSample);
  virtual VXRESULT ProcessFirstBuffer();

  // ---- Helpers of the codecs ----
  VXRESULT CreateStream(VxAutoStmBufSettings& in_settings, VxUInt8 in_uMinNumBuffers);
  VXRESULT HandlePrefetch(bool& out_bUsedPrefetch);
  // VX_DataReady, VX_NoDataReady (nothing buffered yet) or VX_Fail (a stream error, or a buffer
  // of 0 bytes before the media's data ended).
  VXRESULT FetchStreamBuffer();
  void ConsumeData(VxUInt32 in_uBytes) {
    VX_ASSERT(in_uBytes <= m_ulSizeLeft);
    m_pNextAddress += in_uBytes;
    m_ulSizeLeft -= in_uBytes;
    m_uCurFileOffset += in_uBytes;
  }
  void ReleaseStreamBuffer();
  VXRESULT SetStreamPosition(VxUInt32 in_uOffset);
  bool HasNoMoreStreamData() const { return m_bNoMoreStreamData; }
  bool Stream_Doloop() const { return m_uStreamLoopCnt != 1; }
  bool Stream_NextFetchWillLoop() const { return m_bNextFetchWillLoop; }
  void GetStreamLoopHeuristic(bool in_bLooping, VxAutoStmHeuristics& io_heuristics) const;
  VXRESULT SeekToSourceOffset();
  void ResetStreamingAfterSeek();
  VXRESULT IsPrebufferingReady();
  VXRESULT IsInitialPrebufferingReady();
  void UpdateBufferingInfo();
  // Points at the chunk in prefetched media, else keeps a copy ("Processing").
  VXRESULT StoreAnalysisData(const VxFileParser::AnalysisDataChunk& in_chunk);
  static bool ShouldUseAsyncIO();

  // Inspection.
  VX::IVxAutoStream* GetStream() const { return m_pStream; }
  VxUInt32 GetSizeLeft() const { return m_ulSizeLeft; }
  VxUInt32 GetCurFileOffset() const { return m_uCurFileOffset; }
  VxUInt32 GetFileLoopStart() const { return m_uFileLoopStart; }
  VxUInt32 GetFileLoopEnd() const { return m_uFileLoopEnd; }
  VxUInt16 GetStreamLoopCnt() const { return m_uStreamLoopCnt; }
  bool IsReadingPrefetch() const { return m_bReadingPrefetch; }
  bool IsHeaderProcessed() const { return m_bHeaderProcessed; }

 protected:
  // The end of the bytes the stream reads this pass: the loop end while looping, else the data end.
  VxUInt32 DataEnd() const { return m_uDataOffset + m_uDataSize; }
  // Releases a held buffer and forgets the cursor.
  void DropCurrentBuffer();
  // The header lies in the current buffer: skips to the data. Code 16 and VX_InvalidFile when it
  // does not (a header longer than the buffer it must fit in).
  VXRESULT SkipToData();

  VX::IVxAutoStream* m_pStream;  // owned; null before the start and after the stop
  VxUInt8* m_pNextAddress;       // next unread byte of the current buffer
  VxUInt32 m_ulSizeLeft;         // unread bytes from m_pNextAddress
  VxUInt32 m_uCurFileOffset;     // file offset of m_pNextAddress
  VxUInt32 m_uNextFileOffset;    // file offset where the stream's next buffer begins
  VxUInt32 m_uFileLoopStart;     // file offset of the loop region's first byte
  VxUInt32 m_uFileLoopEnd;       // file offset just past the loop region
  VxUInt16 m_uStreamLoopCnt;     // loop passes left on the stream side
  bool m_bNoMoreStreamData : 1;
  bool m_bReadingPrefetch : 1;
  bool m_bHeaderProcessed : 1;
  bool m_bBufferInMediaMemory : 1;
  bool m_bAnalysisDataInMedia : 1;
  bool m_bIsMemoryStream : 1;
  bool m_bNextFetchWillLoop : 1;
  bool m_bOwnsAnalysisCopy : 1;
  bool m_bStreamBufferHeld : 1;  // a stream buffer was granted and not yet released
};
