// A node of the sound hierarchy that records the plays MIDI notes make on it: each play's
// frame offset, MIDI event and note state. Stands for a MIDI target in the MIDI tests.
#pragma once

#include <vector>

#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiEvent.h"
#include "playback/VxPBIParams.h"

namespace vxtest {

struct PlayRecord {
  VxUInt32 uFrameOffset;
  VxMidiEventEx event;
  CVxMidiNoteState* pNoteState;
};

class MidiTargetNode : public CVxParameterNodeBase {
 public:
  static MidiTargetNode* Create(VxUniqueID in_id, VxUInt32 in_eCategory = VxNodeCategory_Sound) {
    return VxNew(VxMemID_Structure, MidiTargetNode(in_id, in_eCategory));
  }
  VxUInt32 NodeCategory() const override { return m_eCategory; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT Play(VxPBIParams& in_rParams) override {
    m_plays.push_back({in_rParams.uFrameOffset, in_rParams.midiEvent, in_rParams.pMidiNoteState});
    return VX_Success;
  }
  std::vector<PlayRecord> m_plays;

 private:
  MidiTargetNode(VxUniqueID in_id, VxUInt32 in_eCategory) : CVxParameterNodeBase(in_id), m_eCategory(in_eCategory) {}
  void DestroyIndexable() override { VxDelete(VxMemID_Structure, this); }
  VxUInt32 m_eCategory;
};

}  // namespace vxtest
