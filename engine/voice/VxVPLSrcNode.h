// CVxVPLSrcNode: the base of every source of a voice (media sources, file sources, plug-in
// sources, codec sources). It carries the playback instance it plays, the media's analysis data,
// its start and pre-buffering flags, and the factory that picks the source class of an instance
// by source type and codec. Audio thread or the voice's job; no locks of its own (the position
// repository and the playing manager take theirs).
#pragma once

#include "memory/VxBlockRecycler.h"
#include "voice/VxVPLNode.h"

class CVxPBI;
class CVxUsageSlot;
namespace VxFileParser {
struct AnalysisData;
}

// Sources are made with VxNew in category "Processing" and ended with delete (the voice does it),
// so that a source whose blocks are recycled (CVxSrcMedia) gives its block back to its list.
class CVxVPLSrcNode : public CVxVPLNode, public VxMemMgrNew<VxMemID_Processing> {
 public:
  explicit CVxVPLSrcNode(CVxPBI* in_pCtx)
      : m_pAnalysisData(nullptr),
        m_pCtx(in_pCtx),
        m_bSourceInitialized(false),
        m_bWaitForBuffering(false),
        m_bCanPrepareNextSource(false) {}
  ~CVxVPLSrcNode() override {}

  // The source of an instance: by source type (1 streamed file, 2 plug-in, 3 memory) and the
  // codec in the upper 16 bits of the codec ID. Null when it cannot be made: type 0 or codec 0
  // post code 48 (when there is an instance); an unregistered codec code 43. Allocates
  // (category "Processing").
  static CVxVPLSrcNode* Create(VxUInt32 in_eSrcType, VxUInt32 in_uCodecID, CVxPBI* in_pCtx);

  // ---- CVxVPLNode ----
  void ReleaseBuffer() override {}
  // Decodes and discards one buffer of at most io_uFrames frames.
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  void VirtualOn(VxVirtualQueueBehavior) override {}
  VXRESULT VirtualOff(VxVirtualQueueBehavior, bool) override { return VX_Success; }
  VXRESULT Seek() override;
  VxReal32 GetPitch() const override;
  void Connect(CVxVPLNode*) override { VX_ASSERT(!"Not implemented"); }

  // ---- Sources ----
  // Destroys the instance with the reason (after its play position is forgotten), then stops
  // the stream.
  virtual void Term(VxCtxDestroyReason in_eReason);
  virtual VXRESULT StartStream(VxUInt8* in_pData, VxUInt32 in_uSize) = 0;
  virtual void StopStream() = 0;
  virtual void GetBuffer(VxVPLState& io_state) = 0;
  virtual VXRESULT Seek(VxUInt32 /*in_uOffset*/) {
    VX_ASSERT(!"Not implemented");
    return VX_NotImplemented;
  }
  // Milliseconds.
  virtual VxReal32 GetDuration() const = 0;
  virtual VXRESULT StopLooping() = 0;
  virtual bool NotifySlotUnloading(const CVxUsageSlot*) { return false; }
  virtual bool NotifyMediaUnloading(const VxUInt8*, bool) { return false; }
  // Posts code 38 with the source ID (the voice limits how often).
  virtual void NotifySourceStarvation();
  virtual bool SupportResampling() const { return false; }
  virtual VXRESULT PrepareSourceSwitch(CVxVPLSrcNode* in_pNext);
  virtual bool SupportMediaRelocation() const { return false; }
  virtual VXRESULT RelocateMedia(VxUInt8*, VxUInt8*) { return VX_NotImplemented; }
  virtual bool MustRelocatePitchInputBufferOnMediaRelocation() { return false; }
  virtual bool MustRelocateAnalysisDataOnMediaRelocation() { return m_pAnalysisData != nullptr; }
  virtual VXRESULT ChangeSourcePosition() = 0;
  virtual VxReal32 GetAnalyzedEnvelope(VxUInt32 /*in_uBufferedFrames*/) { return 0.0f; }
  virtual VxUInt32 SrcProcessOrder() const { return 0; }
  virtual bool SrcProcessPoint() const { return SrcProcessOrder() == 1; }
  virtual VXRESULT RestartSourcePlugin(VxUInt32) { return VX_PartialSuccess; }
  virtual void RecapPluginParamDelta() = 0;
  virtual void PrepareNextBuffer(bool /*in_bNextSourceQueued*/) {}

  // Announces the source: duration notification (0 before it started), play of the instance
  // with the duration scaled by its pitch, position registration when asked for.
  void Start();
  void Stop();
  void Pause();
  void Resume(VxReal32 in_fRate);
  // Starts the source once its data is there: VX_Success (also when started already),
  // VX_FormatNotReady while memory media is loading, or the start's failure.
  VXRESULT FetchStreamedData();
  CVxPBI* GetContext() const { return m_pCtx; }
  bool IsSourceInitialized() const { return m_bSourceInitialized; }
  bool IsPreBuffering() const { return m_bWaitForBuffering; }
  bool CanPrepareNextSource() const { return m_bCanPrepareNextSource; }
  void EnterPreBufferingState();
  void LeavePreBufferingState() { m_bWaitForBuffering = false; }
  void SetPrepareNextSource() { m_bCanPrepareNextSource = true; }
  bool StartWithFadeIn() const;
  // Linear: the media gain, times the loudness gain when the instance normalises loudness.
  VxReal32 GetNormalization() const;
  void RelocateAnalysisData(VxUInt8* in_pNew, VxUInt8* in_pOld);
  const VxFileParser::AnalysisData* GetAnalysisData() const { return m_pAnalysisData; }

 protected:
  // The error code at error level with the instance's context and the source ID as argument.
  void PostSourceError(VxUInt32 in_eCode) const;

  VxFileParser::AnalysisData* m_pAnalysisData;  // owned by the concrete source; null without "vxd "
  CVxPBI* m_pCtx;                               // borrowed
  bool m_bSourceInitialized : 1;
  bool m_bWaitForBuffering : 1;
  bool m_bCanPrepareNextSource : 1;
};

// The interface class of codec sources; adds nothing.
class IVxSoftwareCodec : public CVxVPLSrcNode {
 public:
  explicit IVxSoftwareCodec(CVxPBI* in_pCtx) : CVxVPLSrcNode(in_pCtx) {}
};

// Posts a code about a source at error level: the instance's playing ID, game object and sound
// as context, the source ID as argument. Nothing without an instance.
void VxPostSourceError(const CVxPBI* in_pCtx, VxUInt32 in_eCode);
// A voice that cannot decode its media, told once as it starts: "Media <ID> of sound <ID> cannot
// be played: <why>" (why: printf-style words and their arguments), an error in the voice's
// context. Any thread; no allocation.
void VxPostMediaRefusal(const CVxPBI* in_pCtx, const char* in_pszWhy, ...);
// The words of a media header parse's failure ("its header is malformed (VX_InvalidFile)").
const char* VxMediaParseFailureWords(VXRESULT in_eParse);
