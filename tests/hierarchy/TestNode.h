// A node that reads the parts of the node-base record that belong to playable nodes (effects,
// metadata, property bundles, advanced settings) with their record layouts, adopts children, and
// counts what it is told. Its storage belongs to the test: destruction only runs the destructor.
#pragma once

#include <vector>

#include "hierarchy/VxParameterNodeBase.h"

namespace vxtest {

class TestNode : public CVxParameterNodeBase {
 public:
  explicit TestNode(VxUniqueID in_id = 0, VxNodeCategory in_eCat = VxNodeCategory_ActorMixer)
      : CVxParameterNodeBase(in_id), m_eCat(in_eCat) {}
  ~TestNode() override {}

  VxUInt32 NodeCategory() const override { return m_eCat; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT SetInitialFxParams(VX::VxBankCursor& io_c, bool in_bPartial) override { return ReadFxChunk(io_c, in_bPartial); }
  VXRESULT SetInitialMetadataParams(VX::VxBankCursor& io_c) override { return ReadMetadataChunk(io_c); }
  VXRESULT SetInitialParams(VX::VxBankCursor& io_c) override { return ReadPropBundles(io_c, m_ranges); }
  VXRESULT SetAdvSettingsParams(VX::VxBankCursor& io_c) override {
    m_advFlags = io_c.Read<VxUInt8>();
    io_c.Read<VxUInt8>();
    m_maxInstances = io_c.Read<VxUInt16>() & 0x3FF;
    io_c.Read<VxUInt8>();
    io_c.Read<VxUInt8>();
    return io_c.Result();
  }
  VXRESULT AddChildInternal(CVxParameterNodeBase* in_pChild) override {
    in_pChild->SetParent(this);
    children.push_back(in_pChild);
    return VX_Success;
  }
  void NotifyBypassAllFX(bool in_b, CVxRegisteredObj*) override { bypassAllTold.push_back(in_b); }
  void NotifyBypassFX(VxUInt32 in_uSlot, bool in_b, CVxRegisteredObj*) override { bypassTold.push_back({in_uSlot, in_b}); }
  void NotifyBypassFX(CVxRegisteredObj*) override { ++bypassRefreshes; }

  VxNodeRangedPropBundle m_ranges;
  VxUInt8 m_advFlags = 0;
  VxUInt16 m_maxInstances = 0;
  std::vector<CVxParameterNodeBase*> children;
  std::vector<bool> bypassAllTold;
  std::vector<std::pair<VxUInt32, bool>> bypassTold;
  int bypassRefreshes = 0;  // the reset form: every slot re-read

 protected:
  void DestroyIndexable() override { ++destroyed; }

 public:
  int destroyed = 0;

 private:
  VxNodeCategory m_eCat;
};

}  // namespace vxtest
