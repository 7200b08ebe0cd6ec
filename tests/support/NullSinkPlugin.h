// The parts of a test sink plug-in that do nothing: a sink test writes only what it checks
// (its Consume, its capabilities). SINK is the test's own class, BASE the sink interface.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"
#include "bus/VxPluginTypes.h"

namespace vxtest {

template <class SINK, class BASE>
struct NullSinkPlugin : public BASE {
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    SINK* pSelf = static_cast<SINK*>(this);
    pSelf->~SINK();
    in_pAllocator->Free(pSelf);
    return VX_Success;
  }
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = VxPluginTypeSink;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    return VX_Success;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxSinkPluginContext*, VX::IVxPluginParam*, VxAudioFormat&) override {
    return VX_Success;
  }
  VXRESULT IsDataNeeded(VxUInt32& out_u) override {
    out_u = 0;
    return VX_Success;
  }
  void OnFrameEnd() override {}
  bool IsStarved() override { return false; }
  void ResetStarved() override {}
};

}  // namespace vxtest
