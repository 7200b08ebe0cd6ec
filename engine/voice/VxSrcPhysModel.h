// CVxSrcPhysModel: the source of a voice whose sound a source plug-in generates (a tone, a
// synthesizer, silence) instead of reading media. It makes the plug-in from the sound's plug-in
// settings, gives it a context answering its questions about the voice, the game object and the
// engine, runs it once a buffer into a buffer it owns, and maps the source operations (start,
// stop, seek, time skip, virtual voice, media unloading) onto the plug-in's. A source plug-in
// does not resample: the voice's pitch node follows it.
//
// Audio thread, in the voice's job; the plug-in calls the context from inside the calls made to
// it. The output buffer is allocated at the first buffer of a run (category "Processing") and kept
// until ReleaseBuffer; the plug-in and its parameters live from StartStream to StopStream.
#pragma once

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/VxFxBase.h"
#include "bus/VxPluginRTPCSub.h"
#include "voice/VxCtxGameObjectInfo.h"
#include "voice/VxVPLSrcNode.h"

class CVxFxCustom;
class CVxVPLSrcCbxNode;

class CVxSrcPhysModel : public CVxVPLSrcNode, public VX::IVxSourcePluginContextEx, public CVxCtxGameObjectInfo {
 public:
  // The plug-in's parameters for this voice; also owns the plug-in instance.
  class PluginParams : public PluginRTPCSub {
   public:
    ~PluginParams() override { Term(); }
    // Terminates the plug-in (lower allocator), then releases the parameters.
    void Term();
    VX::IVxSourcePlugin* m_pPlugin = nullptr;
  };

  explicit CVxSrcPhysModel(CVxPBI* in_pCtx);
  ~CVxSrcPhysModel() override;

  // ---- Source node ----
  void ReleaseBuffer() override;
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT StartStream(VxUInt8* in_pData, VxUInt32 in_uSize) override;
  void StopStream() override;
  void GetBuffer(VxVPLState& io_state) override;
  VxReal32 GetDuration() const override;
  VXRESULT StopLooping() override;
  bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot) override;
  bool NotifyMediaUnloading(const VxUInt8* in_pData, bool in_bLookForAlternative) override;
  VXRESULT ChangeSourcePosition() override;
  VxReal32 GetAnalyzedEnvelope(VxUInt32 in_uBufferedFrames) override;
  VXRESULT RestartSourcePlugin(VxUInt32 in_mediaID) override;
  void RecapPluginParamDelta() override;
  VxUInt32 GetFxID() const { return m_PluginParams.GetPluginID(); }
  const VxAudioFormat& GetAudioFormat() const { return m_AudioFormat; }
  VX::IVxSourcePlugin* GetPlugin() const { return m_PluginParams.m_pPlugin; }
  // The buffer markers submitted by the plug-in belong to: the one it is filling inside its
  // Execute, else the voice's frame buffer.
  VxPipelineBuffer& MarkerBuffer(CVxVPLSrcCbxNode* in_pVoice);

  // ---- The plug-in's context ----
  void* GetOutputBusNode() override;
  IVxGrainCodec* AllocGrainCodec() override;
  void FreeGrainCodec(IVxGrainCodec* in_pCodec) override;
  VxUInt16 GetNumLoops() const override;
  void* GetCookie() const override;
  VxMidiEventEx GetMidiEvent() const override;
  VX::IVxGlobalPluginContext* GlobalContext() const override;
  VxUInt16 GetMaxBufferLength() const;
  VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const override;
  void GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) override;
  void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override;
  VXRESULT PostMonitorData(void* in_pData, VxUInt32 in_uSize) override;
  bool CanPostMonitorData() override;
  VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) override;
  VxReal32 GetDownstreamGain() override { return 1.0f; }
  VXRESULT GetParentChannelConfig(VxChannelConfig& out_config) const override;
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override;
  VX::IVxVoicePluginInfo* GetVoiceInfo() override;
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override { return this; }
  VX::IVxProcessorFeatures* GetProcessorFeatures() override;
  VxUInt32 GetAudioNodeID() const override;

  // ---- The game object as the plug-in sees it ----
  // The playback instance's (see CVxCtxGameObjectInfo).
  const CVxBehavioralCtx* GameObjectInfoCtx() const override;

 private:
  // The sound's plug-in settings, with a reference (null when no loaded bank has them).
  CVxFxCustom* TakeSettings() const;
  // A plug-in error at error level: the instance's context, the plug-in's ID as argument.
  void PostPluginError(VxUInt32 in_eCode, VxUInt32 in_pluginID) const;

  VxAudioFormat m_AudioFormat;
  VxDataReferenceArray m_dataArray;
  PluginParams m_PluginParams;
  void* m_pOutputBuffer = nullptr;
  VxPipelineBuffer* m_pFillingBuffer = nullptr;  // while the plug-in runs Execute
};
