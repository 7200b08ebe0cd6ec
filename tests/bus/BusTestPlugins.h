// Test plug-ins of the bus tests: a parameter object that records every SetParam it receives
// (and, through a shared log, those of its clones), an effect and a sink that count their lives,
// and a register callback that records what it was given.
#pragma once

#include <cstring>
#include <new>
#include <vector>

#include "bus/VxEffectsMgr.h"
#include "bus/VxPluginTypes.h"
#include "bus/IVxPluginMemAlloc.h"

namespace bustest {

struct ParamCall {
  const void* object;  // which parameter object received it
  VxInt16 id;
  std::vector<VxUInt8> bytes;
  const void* data = nullptr;  // where the block was handed over
  float AsFloat() const {
    float f = 0.f;
    if (bytes.size() == 4) std::memcpy(&f, bytes.data(), 4);
    return f;
  }
};

class RecordingParam : public VX::IVxPluginParam {
 public:
  static std::vector<ParamCall>& Log() {
    static std::vector<ParamCall> s_log;
    return s_log;
  }
  static int& Live() {
    static int s_live = 0;
    return s_live;
  }
  // When set, Init answers it (and stores nothing).
  static VXRESULT& InitAnswer() {
    static VXRESULT s_answer = VX_Success;
    return s_answer;
  }

  RecordingParam() { ++Live(); }
  ~RecordingParam() override { --Live(); }

  VXRESULT SetParam(VxInt16 in_id, const void* in_pValue, VxUInt32 in_uSize) override {
    const VxUInt8* p = static_cast<const VxUInt8*>(in_pValue);
    Log().push_back({this, in_id, std::vector<VxUInt8>(p, p + in_uSize), in_pValue});
    return VX_Success;
  }
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override {
    void* p = in_pAllocator->Malloc(sizeof(RecordingParam), __FILE__, __LINE__);
    if (!p) return nullptr;
    RecordingParam* pClone = new (p) RecordingParam();
    pClone->block = block;
    return pClone;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, const void* in_pBlock, VxUInt32 in_uSize) override {
    if (InitAnswer() != VX_Success) return InitAnswer();
    const VxUInt8* p = static_cast<const VxUInt8*>(in_pBlock);
    block.assign(p, p + in_uSize);
    return VX_Success;
  }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~RecordingParam();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT SetParamsBlock(const void*, VxUInt32) override { return VX_Success; }

  // Calls this very object received.
  std::vector<ParamCall> Calls() const {
    std::vector<ParamCall> v;
    for (const ParamCall& c : Log())
      if (c.object == this) v.push_back(c);
    return v;
  }
  std::vector<VxUInt8> block;
};

inline VX::IVxPluginParam* CreateRecordingParam(VX::IVxPluginMemAlloc* in_pAllocator) {
  void* p = in_pAllocator->Malloc(sizeof(RecordingParam), __FILE__, __LINE__);
  return p ? new (p) RecordingParam() : nullptr;
}

// An effect or a sink: only its life and its info matter here.
template <VxPluginType TYPE>
class CountingPlugin : public VX::IVxPlugin {
 public:
  static int& Live() {
    static int s_live = 0;
    return s_live;
  }
  CountingPlugin() { ++Live(); }
  ~CountingPlugin() override { --Live(); }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~CountingPlugin();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = TYPE;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    return VX_Success;
  }
  static VX::IVxPlugin* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(CountingPlugin), __FILE__, __LINE__);
    return p ? new (p) CountingPlugin() : nullptr;
  }
};
typedef CountingPlugin<VxPluginTypeEffect> TestEffect;
typedef CountingPlugin<VxPluginTypeSink> TestSink;

// The test effect (company 64, plug-in 7) and sink (company 64, plug-in 8), with recording params.
constexpr VxUInt32 kTestCompany = 64;
inline VxUInt32 TestEffectID() { return CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, kTestCompany, 7); }
inline VxUInt32 TestSinkID() { return CVxEffectsMgr::GetMergedID(VxPluginTypeSink, kTestCompany, 8); }
inline void RegisterTestPlugins() {
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kTestCompany, 7, TestEffect::Create, CreateRecordingParam);
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, kTestCompany, 8, TestSink::Create, CreateRecordingParam);
}

}  // namespace bustest
