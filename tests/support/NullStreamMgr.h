// A stream manager that only exists: the sound engine needs one to start. Every operation
// answers VX_NotImplemented. Creating it makes it the current stream manager; destroying it
// clears that. Used by tests and benchmarks (no test framework needed).
#pragma once

#include "stream/IVxStreamMgr.h"

namespace vxtest {

class NullStreamMgr : public VX::IVxStreamMgr {
 public:
  NullStreamMgr() { m_pStreamMgr = this; }
  ~NullStreamMgr() override { m_pStreamMgr = nullptr; }
  void Destroy() override {}
  VX::IVxStreamMgrProfile* GetStreamMgrProfile() override { return nullptr; }
  VXRESULT CreateStd(const VxFileOpenData&, VX::IVxStdStream*&, bool) override { return VX_NotImplemented; }
  VXRESULT CreateAuto(const VxFileOpenData&, const VxAutoStmHeuristics&, VxAutoStmBufSettings*, VX::IVxAutoStream*&,
                      bool, bool) override {
    return VX_NotImplemented;
  }
  VXRESULT CreateAuto(void*, VxUInt64, const VxAutoStmHeuristics&, VX::IVxAutoStream*&) override {
    return VX_NotImplemented;
  }
  VXRESULT PinFileInCache(VxFileID, VxFileSystemFlags*, VxInt8) override { return VX_NotImplemented; }
  VXRESULT UnpinFileInCache(VxFileID, VxInt8) override { return VX_NotImplemented; }
  VXRESULT UpdateCachingPriority(VxFileID, VxInt8, VxInt8) override { return VX_NotImplemented; }
  VXRESULT GetBufferStatusForPinnedFile(VxFileID, VxReal32&, bool&) override { return VX_NotImplemented; }
  VXRESULT RelocateMemoryStream(VX::IVxAutoStream*, VxUInt8*) override { return VX_NotImplemented; }
};

}  // namespace vxtest
