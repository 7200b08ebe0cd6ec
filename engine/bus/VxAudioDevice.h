// CVxAudioDevice: an audio-device share set, the sink plug-in an output uses. What exists so far is what a bank load needs: the object is created, indexed
// under its ID (audio-device category) and accepts its record. Reference-counted.
#pragma once

#include "base/VxResult.h"
#include "hierarchy/VxIndexable.h"

class CVxAudioDevice : public CVxIndexable {
 public:
  // A new object (memory category 2, structure); null when memory fails.
  static CVxAudioDevice* Create(VxUniqueID in_uID);

  VxUInt32 IndexCategoryOf() const override { return INDEX_AUDIODEVICE; }

  // Reads a bank record: u32 ID first; the rest is not kept yet. VX_BankReadError when the
  // record is shorter than its ID.
  // The cursor form: io_pData and io_uSize advance past what was read.
  VXRESULT SetInitialValues(const VxUInt8*& io_pData, VxUInt32& io_uSize);

 protected:
  explicit CVxAudioDevice(VxUniqueID in_uID) : CVxIndexable(in_uID) {}
  ~CVxAudioDevice() override {}
  void DestroyIndexable() override;
};
