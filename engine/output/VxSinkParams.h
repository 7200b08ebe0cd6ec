// The parameters of the plug-ins an output device runs: the subscription objects through which a
// device owns its sink and each device effect together with their parameter subscription, and the
// parameter objects of the built-in sinks (the system sink, the silent sink, and a background-music
// sink's that no registration uses). No lock; audio thread or global lock.
#pragma once

#include <new>

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/VxPluginRTPCSub.h"
#include "output/VxOutputRecords.h"

// What offline renders give the silent sink instead of its stereo default.
namespace OfflineRendering {
extern bool g_bOfflineRenderingEnabled;                      // owned by the audio manager
extern bool g_bOfflineAllow3DAudio;                          // false at start
extern Vx3DAudioSinkCapabilities g_offlineSinkCapabilities;  // stereo, no objects, at start
}  // namespace OfflineRendering

// A device's sink: the running plug-in (owned) and its parameter subscription.
class VxSinkPluginParams : public PluginRTPCSub {
 public:
  VxSinkPluginParams() {}
  ~VxSinkPluginParams() override { Term(); }
  VxSinkPluginParams& operator=(const VxSinkPluginParams&);
  // Terminates the plug-in (which frees it) and then the subscription.
  void Term();
  // Takes the other's plug-in and subscription; the other is left with neither.
  void TakeFrom(VxSinkPluginParams& io_other);
  VX::IVxSinkPluginBase* m_sink = nullptr;
};

// A device effect: the running plug-in (owned) and its parameter subscription.
class VxAudioDeviceEffectParams : public PluginRTPCSub {
 public:
  VxAudioDeviceEffectParams() {}
  ~VxAudioDeviceEffectParams() override { Term(); }
  VxAudioDeviceEffectParams& operator=(const VxAudioDeviceEffectParams&);
  void Term();
  void TakeFrom(VxAudioDeviceEffectParams& io_other);
  VX::IVxDeviceEffectPlugin* m_effect = nullptr;
};

// Common base of the sinks' parameter objects.
class VxSinkPluginParam : public VX::IVxPluginParam {
 public:
  ~VxSinkPluginParam() override {}
  // Size 0 keeps the defaults; otherwise SetParamsBlock.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  // Destroys the object through the allocator.
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
};

// The silent sink's parameters: the capabilities it answers with and whether it may ask for 3D
// audio objects. Blocks and single parameters are accepted and ignored.
class DummySinkParams : public VxSinkPluginParam {
 public:
  // Stereo without objects and no 3D audio; offline renders take the offline globals instead.
  DummySinkParams();
  VXRESULT SetParam(VxInt16, const void*, VxUInt32) override { return VX_Success; }
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT SetParamsBlock(const void*, VxUInt32) override { return VX_Success; }
  bool Allows3DAudio() const { return m_bAllow3DAudio; }
  const Vx3DAudioSinkCapabilities& GetSinkCapabilities() const { return m_Capabilities; }

  Vx3DAudioSinkCapabilities m_Capabilities;
  bool m_bAllow3DAudio = false;
};

// The system sink's parameters. Each SetParam that changes a value sets the parameter's bit in
// the changed mask, which the sink reads and clears at the end of a frame.
class SystemSinkParams : public VxSinkPluginParam {
 public:
  enum ParamID : VxInt16 {
    ParamID_Allow3DAudio = 0,
    ParamID_HeadphoneConfig = 1,
    ParamID_SurroundConfig = 2,
    ParamID_EnableObjects = 3,
    ParamID_Count = 4,
  };
  static constexpr VxUInt32 kBlockSize = 12;
  static constexpr VxUInt32 kDefaultConfigMask = 0x2D63F;  // 7.1.4

  SystemSinkParams();
  // Null value or unknown ID: VX_InvalidParameter, nothing changes.
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  // A copy with an empty changed mask (null when the allocator gives nothing).
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override;
  // The 12-byte block: bool (bit 0), two serialised configurations, bool (bit 0), u16. A shorter
  // block sets the fields it holds; a longer one asserts. Leaves the changed mask alone.
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;

  bool Allow3DAudio() const { return m_bAllow3DAudio; }
  VxChannelConfig HeadphoneConfig() const { return m_headphoneConfig; }
  VxChannelConfig SurroundConfig() const { return m_surroundConfig; }
  bool EnableObjects() const { return m_bEnableObjects; }
  VxUInt16 Count() const { return m_uCount; }
  VxUInt8 ChangedMask() const { return m_uChanged; }
  // The mask, cleared.
  VxUInt8 TakeChangedMask() {
    const VxUInt8 u = m_uChanged;
    m_uChanged = 0;
    return u;
  }

 private:
  template <class T>
  void UpdateParam(VxInt16 in_id, T& io_stored, const T& in_new) {
    if (!(io_stored == in_new)) m_uChanged = (VxUInt8)(m_uChanged | (1u << in_id));
    io_stored = in_new;
  }
  bool m_bAllow3DAudio = false;
  VxChannelConfig m_headphoneConfig;
  VxChannelConfig m_surroundConfig;
  bool m_bEnableObjects = true;
  VxUInt16 m_uCount = 32;
  VxUInt8 m_uChanged = 0;
};

// A background-music sink's parameters (one flag). No sink registration uses it.
class BGMSinkParams : public VX::IVxPluginParam {
 public:
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override;
  // Size 0 sets the flag; otherwise the block's bit 0.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  bool m_bFlag = false;
};

// Creators of the registrations: allocate through the allocator, construct with the defaults; null
// when the allocator gives nothing.
VX::IVxPluginParam* VxCreateSystemSinkParam(VX::IVxPluginMemAlloc* in_pAllocator);
VX::IVxPluginParam* VxCreateDummySinkParam(VX::IVxPluginMemAlloc* in_pAllocator);
VX::IVxPluginParam* VxCreateBGMSinkParam(VX::IVxPluginMemAlloc* in_pAllocator);

// Constructs a T in memory from the plug-in allocator (null when it gives nothing) and destroys one
// through it: how plug-ins and their parameter objects live.
template <class T, class... Args>
T* VxPluginNew(VX::IVxPluginMemAlloc* in_pAllocator, Args&&... in_args) {
  if (!in_pAllocator) return nullptr;
  void* p = in_pAllocator->Malloc(sizeof(T), __FILE__, __LINE__);
  return p ? new (p) T(static_cast<Args&&>(in_args)...) : nullptr;
}
template <class T>
void VxPluginDelete(VX::IVxPluginMemAlloc* in_pAllocator, T* in_pObj) {
  if (!in_pObj) return;
  in_pObj->~T();
  if (in_pAllocator) in_pAllocator->Free(in_pObj);
}
