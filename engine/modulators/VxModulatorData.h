// CVxModulatorData: the modulator contexts that are the modulation sources of one owner (a voice's
// behavioural context, a bus context, a layer): it keeps them alive and counted, forwards release,
// pause and resume, and answers the voice pipeline's questions about the per-sample buffers and
// per-frame gains that drive volume and make-up gain. The per-owner part (CVxModulatorPBIData) is
// made at the first source. Reading never allocates, blocks or locks. CVxModCtxRefContainer: the
// context references a play-and-continue action carries to the next item. Audio thread.
#pragma once

#include <cstddef>

#include "base/VxAssert.h"
#include "base/VxBitArray.h"
#include "base/VxArray.h"
#include "base/VxTypes.h"
#include "modulators/VxModulatorProviderInfo.h"
#include "modulators/VxModulatorXfrm.h"

class CVxModulatorCtx;
struct VxModulatorTriggerParams;
class CVxModCtxRefContainer;

class CVxModulatorPBIData {
 public:
  struct VxModCtxParams {
    // Transforms kept in place: only volume and make-up gain are automated, so a source has a
    // few (the extra ones of a pathological node are dropped, asserted).
    static constexpr VxUInt32 kMaxXfrms = 8;
    CVxModulatorCtx* pCtx = nullptr;  // one reference and one voice count
    VxModulatorParamXfrm xfrms[kMaxXfrms];
    VxUInt32 uNumXfrms = 0;
    bool bBufferUser = false;
  };

  CVxModulatorPBIData() {}
  ~CVxModulatorPBIData() { Term(); }
  VXRESULT Init() { return m_sources.Reserve(4); }
  void Term();
  void AddRef() { ++m_uRef; }
  void Release();

  VXRESULT AddModulationSource(CVxModulatorCtx* in_pCtx, const VxModulatorTriggerParams& in_params,
                               const VxModulatorProviderInfo& in_provider);
  bool HasModulationSource(const CVxModulatorCtx* in_pCtx) const;
  void TriggerRelease(VxUInt32 in_uOffset);
  void Pause();
  void Resume();
  void ClearModulationSources();
  void RemovePbiRefs();
  void GetModulatorCtxs(VxModulatorScope in_eScope, CVxModCtxRefContainer& io_container) const;
  void GetNumAutomatedModulators(const VxModulatorPropertyMask& in_mask, VxUInt32& out_uNumBuffers,
                                 VxUInt32& out_uNumGains) const;
  void GetBufferList(const VxModulatorPropertyMask& in_mask, VxModulatorXfrm* out_pXfrms, VxModulatorGain* out_pGains,
                     const VxReal32** out_ppBuffers, VxUInt32& io_uNumBuffers, VxUInt32& io_uNumGains) const;
  VxReal32 GetCtrlRateOutput(const VxModulatorPropertyMask& in_mask) const;
  VxReal32 GetPeakOutput(const VxModulatorPropertyMask& in_mask) const;
  VxUInt32 NumSources() const { return m_sources.Length(); }
  const VxModCtxParams& Source(VxUInt32 i) const { return m_sources[i]; }

 private:
  template <class F>
  void ForEachXfrm(const VxModulatorPropertyMask& in_mask, F in_f) const;

  VxArray<VxUniqueID, VxUniqueID> m_arProviderIDs;
  VxArray<VxModCtxParams, const VxModCtxParams&> m_sources;
  VxUInt32 m_uRef = 1;
};

class CVxModulatorData {
 public:
  CVxModulatorData() {}
  CVxModulatorData(const CVxModulatorData&) = delete;
  CVxModulatorData& operator=(const CVxModulatorData&) = delete;
  virtual ~CVxModulatorData() { ReleaseData(); }

  VXRESULT AllocData();
  void ReleaseData();
  // Adds the context as a source (the per-owner data made on first use): VX_Fail without memory.
  VXRESULT AddModulationSource(CVxModulatorCtx* in_pCtx, const VxModulatorTriggerParams& in_params,
                               const VxModulatorProviderInfo& in_provider);
  // A release asked for before the modulators were triggered is applied to each later one.
  void ReleaseOnTrigger();
  bool HasModulationSource(const CVxModulatorCtx* in_pCtx) const { return m_pData && m_pData->HasModulationSource(in_pCtx); }
  void GetModulatorCtxs(VxModulatorScope in_eScope, CVxModCtxRefContainer& io_container) const {
    if (m_pData) m_pData->GetModulatorCtxs(in_eScope, io_container);
  }
  const CVxModulatorPBIData* Data() const { return m_pData; }

  // No modulator at all.
  virtual bool IsEmpty() const { return m_pData == nullptr; }
  // A byte of the owner, outside this object, that this data keeps true while it holds per-owner
  // data or its owner borrows another's (SetBorrowed), so that the owner's hot frame state can
  // tell "no modulator" without reaching this object: every writer (a play's trigger, a MIDI
  // note, an effect's parameter subscription) adds its sources through AddModulationSource, which
  // makes the data here. Null: none kept. The owner clears it before it goes. The byte is kept as
  // its distance from this object (within the owner), in what was padding: the data's size, and
  // so its owner's layout, stay as they were.
  void KeepPresenceMark(bool* in_pMark) {
    const std::ptrdiff_t d = in_pMark ? reinterpret_cast<char*>(in_pMark) - reinterpret_cast<char*>(this) : 0;
    VX_ASSERT(d >= -32768 && d <= 32767);
    m_iMarkOffset = d >= -32768 && d <= 32767 ? (VxInt16)d : 0;
    UpdatePresenceMark();
  }
  // The owner reads another data in place of this one (which may change without this object
  // knowing): the mark stays true while it does.
  void SetBorrowed(bool in_bBorrowed) {
    m_bBorrowed = in_bBorrowed;
    UpdatePresenceMark();
  }
  // Modulators driving a property of the mask: those with an output buffer this frame
  // (audio-rate) and those with one value per frame (control-rate). Both 0 without data.
  virtual void GetNumAutomatedModulators(const VxModulatorPropertyMask& in_mask, VxUInt32& out_uNumAudioRate,
                                         VxUInt32& out_uNumCtrlRate) const {
    out_uNumAudioRate = 0;
    out_uNumCtrlRate = 0;
    if (m_pData) m_pData->GetNumAutomatedModulators(in_mask, out_uNumAudioRate, out_uNumCtrlRate);
  }
  // Fills at most io_uNumAudioRate audio-rate entries (transform and one value per frame of
  // the buffer) and io_uNumCtrlRate control-rate gains (previous and current value, each
  // through its transform); both counts come back as the entries written.
  virtual void GetBufferList(const VxModulatorPropertyMask& in_mask, VxModulatorXfrm* out_pXfrms,
                             VxModulatorGain* out_pGains, const VxReal32** out_ppBuffers, VxUInt32& io_uNumAudioRate,
                             VxUInt32& io_uNumCtrlRate) const {
    if (m_pData) {
      m_pData->GetBufferList(in_mask, out_pXfrms, out_pGains, out_ppBuffers, io_uNumAudioRate, io_uNumCtrlRate);
      return;
    }
    io_uNumAudioRate = 0;
    io_uNumCtrlRate = 0;
  }
  // The control-rate product of the mask's modulators (previous values); 1.0 without data.
  virtual VxReal32 GetCtrlRateOutput(const VxModulatorPropertyMask& in_mask) const {
    return m_pData ? m_pData->GetCtrlRateOutput(in_mask) : 1.0f;
  }
  VxReal32 GetPeakOutput(const VxModulatorPropertyMask& in_mask) const { return m_pData ? m_pData->GetPeakOutput(in_mask) : 1.0f; }

  // Releases the sources' contexts; without data the offset waits for the data made later.
  virtual void TriggerRelease(VxUInt32 in_uOffset) {
    if (m_pData) m_pData->TriggerRelease(in_uOffset);
    else m_uPendingRelease = in_uOffset;
  }
  bool IsReleasePending() const { return m_uPendingRelease != kNoRelease; }
  VxUInt32 GetReleaseOffset() const { return m_uPendingRelease; }
  virtual void Pause() {
    if (m_pData) m_pData->Pause();
  }
  virtual void Resume() {
    if (m_pData) m_pData->Resume();
  }
  virtual void ClearModulationSources() {
    if (m_pData) m_pData->ClearModulationSources();
  }

 private:
  static constexpr VxUInt32 kNoRelease = 0xFFFFFFFFu;
  void UpdatePresenceMark() {
    if (m_iMarkOffset) *reinterpret_cast<bool*>(reinterpret_cast<char*>(this) + m_iMarkOffset) = m_pData != nullptr || m_bBorrowed;
  }
  CVxModulatorPBIData* m_pData = nullptr;
  VxUInt32 m_uPendingRelease = kNoRelease;
  VxInt16 m_iMarkOffset = 0;  // 0: no mark kept (the mark is never the object itself)
  bool m_bBorrowed = false;
};

// Context references carried from one item of a container to the next: each entry holds a
// reference and a voice count, so a note-scoped context outlives the voice that started it until
// the next item's voice joins it. Adding and copying allocate the list; releasing does not.
class CVxModCtxRefContainer {
 public:
  CVxModCtxRefContainer() {}
  CVxModCtxRefContainer(const CVxModCtxRefContainer&) = delete;
  ~CVxModCtxRefContainer() {
    Release();
    m_ctxs.Term();
  }
  CVxModCtxRefContainer& operator=(const CVxModCtxRefContainer& in_other) {
    if (this != &in_other) {
      Release();
      DoCopy(in_other);
    }
    return *this;
  }
  VXRESULT AddModulatorCtx(CVxModulatorCtx* in_pCtx);
  void Release();
  VXRESULT DoCopy(const CVxModCtxRefContainer& in_other);
  bool HasModulatorCtx(const CVxModulatorCtx* in_pCtx) const;
  VxUInt32 Length() const { return m_ctxs.Length(); }
  bool IsEmpty() const { return m_ctxs.IsEmpty(); }

 private:
  VxArray<CVxModulatorCtx*, CVxModulatorCtx*> m_ctxs;
};
