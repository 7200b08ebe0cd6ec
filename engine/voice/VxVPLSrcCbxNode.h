// CVxVPLSrcCbxNode: a voice: the source container of one playing sound, with its current source
// (slot 0) and an optional next source for sample-accurate continuation (slot 1), each played for
// a playback instance, and its mixable side toward its output busses. Created by the lower engine
// (memory category 5) for a play command; audio thread, and the frame's voice jobs.
#pragma once

#include "lower/VxPipelineBuffer.h"
#include "voice/VxMarkers.h"
#include "voice/VxVPL3dMixable.h"

class CVxPBI;

class CVxVPLSrcCbxNode : public CVxVPL3dMixable {
 public:
  enum State : VxUInt8 { State_Initial = 0, State_Playing = 1, State_Stopped = 2, State_Paused = 3 };

  CVxVPLSrcCbxNode() : CVxVPL3dMixable(false) {}
  ~CVxVPLSrcCbxNode() override;

  // Attaches the instance as the current source (active) or as the next one. VX_Success when it
  // can play this frame; VX_FormatNotReady while its format or its start (a start offset beyond
  // the current frame) is not yet within reach; another code when it cannot play at all.
  virtual VXRESULT AddSrc(CVxPBI* in_pCtx, bool in_bActive);
  // For a waiting voice: VX_Success once it can play, VX_FormatNotReady while waiting.
  virtual VXRESULT FetchStreamedData(CVxPBI* in_pCtx);
  // The node chain (pitch, effects, volume automation); VX_Success when built.
  virtual VXRESULT AddPipeline() { return VX_Success; }
  virtual bool IsVirtualVoice() const { return false; }
  // Process order of the current source: voices run in ascending order.
  virtual VxUInt32 SrcProcessOrder() const { return 0; }

  CVxPBI* GetContextOfSlot(VxUInt32 in_uSlot) const { return in_uSlot < 2 ? m_apSrc[in_uSlot] : nullptr; }
  CVxPBI* GetCurrentPBI() const { return m_apSrc[0]; }
  bool HasNextSource() const { return m_apSrc[1] != nullptr; }
  // Moves to the queued next source inside the frame, the output carrying on into it; until the
  // continuation exists the current source simply ends.
  virtual VXRESULT TrySwitchToNextSrc(VxPipelineBuffer& /*io_buffer*/) { return VX_NoMoreData; }
  VxPlayingID GetPlayingID() const override;

  // State machine: Start (initial → playing; stopped stays), Pause (playing → paused), Resume
  // (paused → playing); any other move stops the voice and posts error 35. Stop → stopped.
  State GetState() const { return m_eState; }
  void Start();
  void Pause();
  void Resume();
  void Stop() { m_eState = State_Stopped; }
  // Ends the looping of the instance's source (current or next).
  virtual void StopLooping(CVxPBI* in_pCtx);
  // Seeks the current source to its instance's seek position.
  virtual void SeekSource();
  VxUInt32 NumStopLooping() const { return m_uStopLooping; }
  VxUInt32 NumSeeks() const { return m_uSeeks; }

  // One frame of the voice in its job; may run on any worker. The source chain belongs to the
  // voice's node classes; without them a voice that was started has simply processed its frame.
  virtual void RunFrame() {}
  // After the frame (audio thread): the voice has processed a frame.
  virtual void FinishRun() { SetHasProcessedFrame(true); }

  // Lets go of its sources: each instance is detached and handed back for destruction.
  virtual void Term();

  // The markers waiting for their buffers to be heard (the sources append to it).
  CVxMarkersQueue& GetPendingMarkersQueue() { return m_markersQueue; }

  // Link of the lower engine's list of waiting voices.
  CVxVPLSrcCbxNode* pNextItem = nullptr;

 protected:
  CVxPBI* m_apSrc[2] = {nullptr, nullptr};  // borrowed; each points back to this voice
  State m_eState = State_Initial;
  VxUInt32 m_uStopLooping = 0;
  VxUInt32 m_uSeeks = 0;
  CVxMarkersQueue m_markersQueue;

 private:
  void IllegalTransition();
};
