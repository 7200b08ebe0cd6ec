// CVxModulator: a modulator definition (LFO, envelope, time), indexed in the modulators category.
// What exists so far is what a bank load needs: the three kinds are created, indexed under their
// ID and accept their record. Reference-counted.
#pragma once

#include "base/VxResult.h"
#include "hierarchy/VxIndexable.h"

class CVxModulator : public CVxIndexable {
 public:
  enum Kind : VxUInt32 { Kind_LFO = 0, Kind_Envelope = 1, Kind_Time = 2 };
  Kind GetKind() const { return m_eKind; }
  VxUInt32 IndexCategoryOf() const override { return INDEX_MODULATOR; }

  // Reads a bank record: u32 ID first; the rest is not kept yet. VX_BankReadError when the
  // record is shorter than its ID.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

 protected:
  CVxModulator(VxUniqueID in_uID, Kind in_eKind) : CVxIndexable(in_uID), m_eKind(in_eKind) {}
  ~CVxModulator() override {}
  void DestroyIndexable() override;

 private:
  Kind m_eKind;
};

class CVxLFOModulator : public CVxModulator {
 public:
  // A new modulator (memory category 2, structure); null when memory fails.
  static CVxLFOModulator* Create(VxUniqueID in_uID);

 protected:
  explicit CVxLFOModulator(VxUniqueID in_uID) : CVxModulator(in_uID, Kind_LFO) {}
};

class CVxEnvelopeModulator : public CVxModulator {
 public:
  static CVxEnvelopeModulator* Create(VxUniqueID in_uID);

 protected:
  explicit CVxEnvelopeModulator(VxUniqueID in_uID) : CVxModulator(in_uID, Kind_Envelope) {}
};

class CVxTimeModulator : public CVxModulator {
 public:
  static CVxTimeModulator* Create(VxUniqueID in_uID);

 protected:
  explicit CVxTimeModulator(VxUniqueID in_uID) : CVxModulator(in_uID, Kind_Time) {}
};
