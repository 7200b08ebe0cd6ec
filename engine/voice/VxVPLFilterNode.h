// The insert-effect nodes of a voice's chain, between the pitch node (or the source) and the voice
// filter. CVxVPLFilterNodeBase holds what every effect node shares: the plug-in's context, its
// parameter object subscribed to the voice's game syncs, the bypass value, the media fetch and
// the end-of-input flag. CVxVPLFilterNode runs an in-place effect on the voice's buffer where it
// lies, and plays the effect's tail once the input has ended. Created by the voice (memory
// category 5); run only in the voice's job; takes no lock.
#pragma once

#include "base/VxAudioFormat.h"
#include "bus/VxPluginRTPCSub.h"
#include "voice/VxInsertFXContext.h"
#include "voice/VxVPLNode.h"

struct VxFXDesc;
class CVxVPLSrcCbxNode;
class CVxUsageSlot;
namespace VX {
class IVxInPlaceEffect;
class IVxOutOfPlaceEffect;
}

class CVxVPLFilterNodeBase : public CVxVPLNode {
 public:
  // The plug-in's parameter object for this voice, and the effect's ID (all ones until Init).
  class PluginParams : public PluginRTPCSub {
   public:
    VxUInt32 GetFXID() const { return m_fxID; }
    void SetFXID(VxUInt32 in_id) { m_fxID = in_id; }

   private:
    VxUInt32 m_fxID = 0xFFFFFFFF;
  };

  CVxVPLFilterNodeBase() {}
  ~CVxVPLFilterNodeBase() override {}

  // Binds the context to the voice and slot, clones the effect's parameters for the voice's
  // instance (VX_Fail when that fails) and fetches the effect's media: VX_Success,
  // VX_FormatNotReady while they are not loaded, or the fetch's failure. Allocates.
  virtual VXRESULT Init(VX::IVxPlugin* in_pPlugin, const VxFXDesc& in_desc, VxUInt32 in_uSlot, CVxVPLSrcCbxNode* in_pCbx,
                        VxAudioFormat& io_format);
  VXRESULT FetchMedia();
  // Unsubscribes and frees the cloned parameters.
  virtual void Term();
  // Reports the game-parameter values driving the effect's properties for profiling.
  void RecapParamDelta() { m_PluginParams.RecapGameSyncs(); }
  virtual void ReleaseMemory() = 0;
  // True when the node let go of an input buffer it held (out-of-place nodes hold one).
  virtual bool ReleaseInputBuffer() = 0;
  virtual void GetBuffer(VxVPLState& io_state) = 0;
  virtual void ConsumeBuffer(VxVPLState& io_state) = 0;
  virtual VX::IVxPlugin* GetPlugin() const = 0;
  virtual VxChannelConfig GetOutputConfig() const = 0;
  // Upstream frames the node holds and has not consumed yet (out-of-place nodes).
  virtual bool HoldsInput() const { return false; }

  // Bypass value (not 0: bypassed), kept by the voice.
  void SetBypassed(VxInt16 in_i) { m_iBypassed = in_i; }
  VxInt16 GetBypassed() const { return m_iBypassed; }
  bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot) {
    return m_InsertFXContext.NotifySlotUnloading(in_pSlot, GetPlugin());
  }
  bool NotifyMediaUnloading(const VxUInt8* in_pData, bool in_bTryAlternate) {
    return m_InsertFXContext.NotifyMediaUnloading(in_pData, GetPlugin(), in_bTryAlternate);
  }
  VxUInt32 GetFXID() const { return m_PluginParams.GetFXID(); }
  const PluginParams& GetPluginParams() const { return m_PluginParams; }
  CVxInsertFXContext& GetContext() { return m_InsertFXContext; }
  bool IsInTail() const { return m_bLast; }

  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) override;

 protected:
  CVxVPLSrcCbxNode* Cbx() const { return m_InsertFXContext.GetCbx(); }
  // Posts code 6, 7 or 8 for a failed plug-in initialisation, with the voice's context.
  void PostInitError(VXRESULT in_eRes) const;
  // The slot is bypassed, or the voice's instance bypasses all its effects.
  bool IsBypassed() const;
  // Code 106 with the text when the debug check is on and the buffer holds bad samples.
  void CheckSamples(const VxAudioBuffer& in_buffer, const char* in_pszWhere) const;

  CVxInsertFXContext m_InsertFXContext;
  PluginParams m_PluginParams;
  bool m_bLast = false;            // the input ended: the effect plays its tail
  VxInt16 m_iBypassed = 0;
  bool m_bLastBypassed = false;    // the plug-in was reset since the bypass began
  bool m_bMediaFetched = false;
};

class CVxVPLFilterNode : public CVxVPLFilterNodeBase {
 public:
  CVxVPLFilterNode() {}
  ~CVxVPLFilterNode() override { ReleaseMemory(); }

  // Keeps the configuration and the plug-in, then the base Init; the plug-in is initialised at
  // once, or at the first frame that finds its media (VX_FormatNotReady from the base gives
  // VX_Success here).
  VXRESULT Init(VX::IVxPlugin* in_pPlugin, const VxFXDesc& in_desc, VxUInt32 in_uSlot, CVxVPLSrcCbxNode* in_pCbx,
                VxAudioFormat& io_format) override;
  VXRESULT InitEffect(VxAudioFormat& io_format);
  // In the tail the node produces without pulling; otherwise the voice pulls the input first.
  void GetBuffer(VxVPLState& io_state) override;
  // Runs the effect in place (or passes the buffer through untouched while bypassed).
  void ConsumeBuffer(VxVPLState& io_state) override;
  void ReleaseBuffer() override;
  bool ReleaseInputBuffer() override { return false; }
  VXRESULT Seek() override;
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  void Term() override;
  void ReleaseMemory() override;
  VX::IVxPlugin* GetPlugin() const override;
  VxChannelConfig GetOutputConfig() const override { return m_OutputConfig; }

 protected:
  // The plug-in's Init through its own interface (the object processor has another).
  virtual VXRESULT InitPlugin(VxAudioFormat& io_format);
  // Before the effect runs: room for its tail once the input has ended (freed after the frame),
  // then, on the first call, its media and its Init. False with io_state.result set. Allocates
  // once per tail.
  bool PrepareToExecute(VxVPLState& io_state);
  // The common start of a frame: a bypassed node passes the buffer (resetting the plug-in once
  // when the bypass begins); otherwise notes the input's end and prepares. True when the effect
  // is to run now.
  bool BeginConsume(VxVPLState& io_state);

  VX::IVxPlugin* m_pEffect = nullptr;  // owned; an in-place effect (or object processor)
  void* m_pAllocatedBuffer = nullptr;         // the tail's room, freed after each frame
  VxChannelConfig m_OutputConfig;
};

// An object processor inside a voice: the voice's buffer is one audio object, processed in place;
// the gain the plug-in leaves on the object is applied to the buffer.
class CVxVPLFilterNodeObjectProc : public CVxVPLFilterNode {
 public:
  CVxVPLFilterNodeObjectProc() {}
  ~CVxVPLFilterNodeObjectProc() override {}
  void ConsumeBuffer(VxVPLState& io_state) override;
  // Object processors have no time skip of their own.
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;

 protected:
  VXRESULT InitPlugin(VxAudioFormat& io_format) override;
};

// An out-of-place effect: it reads the upstream buffer (held across calls until consumed) from
// an offset and writes a buffer of its own, possibly at another rate or channel configuration;
// markers and the play position are carried across. Its output buffer (category 5) lives until
// the voice releases the frame.
class CVxVPLFilterNodeOutOfPlace : public CVxVPLFilterNodeBase {
 public:
  CVxVPLFilterNodeOutOfPlace() {}
  ~CVxVPLFilterNodeOutOfPlace() override;

  // The plug-in is initialised at once (no late initialisation): io_format becomes its output
  // format.
  VXRESULT Init(VX::IVxPlugin* in_pPlugin, const VxFXDesc& in_desc, VxUInt32 in_uSlot, CVxVPLSrcCbxNode* in_pCbx,
                VxAudioFormat& io_format) override;
  // Consumes the held input without pulling while it lasts; pulls (VX_DataNeeded) once it is gone.
  void GetBuffer(VxVPLState& io_state) override;
  void ConsumeBuffer(VxVPLState& io_state) override;
  void ProcessDone(VxVPLState& io_state) override;
  void ReleaseBuffer() override;
  bool ReleaseInputBuffer() override;
  VXRESULT Seek() override;
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  void PopMarkers(VxUInt32 in_uNumMarkers) override;
  void Term() override;
  void ReleaseMemory() override;
  VX::IVxPlugin* GetPlugin() const override;
  VxChannelConfig GetOutputConfig() const override { return m_BufferOut.channelConfig; }
  bool HoldsInput() const override { return m_BufferIn.uValidFrames > 0; }

 private:
  void FreeOutput();
  void Bypass();

  VX::IVxOutOfPlaceEffect* m_pEffect = nullptr;  // owned
  VxUInt16 m_uRequestedFrames = 0;
  VxVPLState m_BufferIn;   // borrowed from upstream until consumed
  VxVPLState m_BufferOut;  // owned data
  VxUInt32 m_uInOffset = 0;
  VxUInt32 m_uPrevInValidFrames = 0;
  VxReal32 m_fAveragedInput = 1.0f;
  VxReal32 m_fAveragedOutput = 1.0f;
  VxUInt32 m_uConsumedInput = 0;
};
