// CVxEffectContextBase: what every effect context answers whatever runs the effect: its slot, the
// media the effect fetched (by media index, as the plug-in numbers them) and the unloading of
// those media. The voice's insert context derives from it. One per running effect, owned by what
// runs it; no lock of its own (audio thread, bank unloading under the global lock).
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "bus/VxFxBase.h"
#include "bus/VxPluginServices.h"

namespace VX {
class IVxStreamMgr;
}
class CVxUsageSlot;

class CVxEffectContextBase : public VX::IVxEffectPluginContext {
 public:
  CVxEffectContextBase() {}
  // Releases every media reference.
  ~CVxEffectContextBase() override { CVxFxBase::ReleaseDataArray(m_dataArray); }
  CVxEffectContextBase(const CVxEffectContextBase&) = delete;
  CVxEffectContextBase& operator=(const CVxEffectContextBase&) = delete;

  VxUInt32 GetSlotIndex() const { return m_uSlotIdx; }

  // Fills the media array from the definition (see CVxFxBase::FetchDataArray): VX_Success,
  // VX_FormatNotReady while a media has no data, or a failure. Allocates the array once.
  VXRESULT FetchMedia(CVxFxBase* in_pFx, bool in_bReevaluate) {
    return in_pFx ? in_pFx->FetchDataArray(m_dataArray, in_bReevaluate) : VX_Success;
  }
  // True when the effect must stop: a media loaded from that bank slot (resp. at that address,
  // unless another copy may be tried and the plug-in moves to it) is going. Media lock.
  bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot, VX::IVxPlugin* in_pPlugin) {
    return SlotUnloadingStops(m_dataArray, in_pSlot, in_pPlugin);
  }
  bool NotifyMediaUnloading(const VxUInt8* in_pData, VX::IVxPlugin* in_pPlugin, bool in_bTryAlternate) {
    return MediaUnloadingStops(m_dataArray, in_pData, in_pPlugin, in_bTryAlternate);
  }
  // The same over any plug-in's media array (a source plug-in keeps its own).
  static bool SlotUnloadingStops(VxDataReferenceArray& io_array, const CVxUsageSlot* in_pSlot, VX::IVxPlugin* in_pPlugin);
  static bool MediaUnloadingStops(VxDataReferenceArray& io_array, const VxUInt8* in_pData, VX::IVxPlugin* in_pPlugin,
                                  bool in_bTryAlternate);
  // The payload of the array's media of that index (see GetPluginMedia).
  static void PluginMediaOf(const VxDataReferenceArray& in_array, VxUInt32 in_uDataIndex, VxUInt8*& out_pData,
                            VxUInt32& out_uSize);
  // The entry of that index holding the media of the source ID (added when missing), or null
  // when memory is short or the bank manager has no data for it (an entry added is then removed,
  // so a later request tries again). Media lock; may allocate the entry.
  static VxDataReference* AcquireData(VxDataReferenceArray& io_array, VxUInt32 in_uDataIndex, VxUInt32 in_sourceID,
                                      bool in_bReevaluate);
  // Re-points the reference at another loaded copy the plug-in accepts (RelocateMedia); false
  // when the plug-in cannot move or no other copy is loaded.
  static bool FindAlternateMedia(VxDataReference& io_ref, VX::IVxPlugin* in_pPlugin);
  const VxDataReferenceArray& DataArray() const { return m_dataArray; }

  // ---- What does not depend on where the effect runs ----
  VX::IVxGlobalPluginContext* GlobalContext() const override;
  // The fetched media of that index, past its media header (the plug-in's payload); null and 0
  // when none was fetched or its payload cannot be found.
  void GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) override;
  // A plain monitor text with no context.
  VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) override;
  bool CanPostMonitorData() override;
  VX::IVxProcessorFeatures* GetProcessorFeatures() override { return VX::VxRuntimeEnvironmentMgr::Instance(); }
  VX::IVxStreamMgr* GetStreamMgr() const override;
  bool IsRenderingOffline() const override;

 protected:
  void SetSlotIndex(VxUInt32 in_uSlot) { m_uSlotIdx = in_uSlot; }

  VxUInt32 m_uSlotIdx = 0;
  VxDataReferenceArray m_dataArray;
};
