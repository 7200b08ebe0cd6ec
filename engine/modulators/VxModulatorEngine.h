// CVxModulatorEngine: runs every live modulator context once per audio frame. It ticks them,
// gathers the running ones by kind into batches of up to 16 parameter records with one output
// slot each and one aligned run of per-sample memory, runs the kind's process over each batch,
// lets every context notify its targets and removes those that finished. Once the batch count
// and buffer sizes are stable a frame allocates nothing. Audio thread, under the global lock.
#pragma once

#include "base/VxArray.h"
#include "base/VxListBare.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorCtx.h"

struct CVxModulatorBatchBase {
  CVxModulatorBatchBase* pNextItem = nullptr;
  virtual ~CVxModulatorBatchBase() {}
};

template <class P, class O>
struct CVxModulatorBatch : CVxModulatorBatchBase {
  static constexpr VxUInt32 kCapacity = 16;
  VxArray<P, const P&, VxArrayAllocatorAlignedSimd<VxMemID_Object>> m_params;
  VxArray<O, const O&, VxArrayAllocatorAlignedSimd<VxMemID_Object>> m_outputs;
  VxUInt32 m_uRequiredFrames = 0;
  VxUInt32 m_uAllocatedFrames = 0;
  VxReal32* m_pBuffer = nullptr;  // 16-byte aligned, grows only

  ~CVxModulatorBatch() override;
  bool Full() const { return m_params.Length() >= m_params.Reserved(); }
  bool LessThanHalfFull() const { return m_params.Length() < m_params.Reserved() / 2; }
  bool IsEmpty() const { return m_params.IsEmpty() && m_outputs.IsEmpty(); }
  void Reset() {
    m_uRequiredFrames = 0;
    m_params.RemoveAll();
    m_outputs.RemoveAll();
  }
  VXRESULT AllocBuffers();
};

typedef CVxModulatorBatch<VxLFOParams, VxLFOOutput> VxLFOBatch;
typedef CVxModulatorBatch<VxEnvelopeParams, VxEnvelopeOutput> VxEnvelopeBatch;
typedef CVxModulatorBatch<VxTimeModParams, VxTimeModOutput> VxTimeModBatch;

// The kinds' processes over one record and its slot: one value per frame, or one per sample
// into the buffer when the record asks for m_uBufferSize samples.
struct CVxLFOProcess {
  static void Process(const VxLFOParams& in_params, VxUInt32 in_uFrames, VxLFOOutput& io_output, VxReal32* io_pBuffer);
};
struct CVxEnvelopeProcess {
  static void Process(const VxEnvelopeParams& in_params, VxUInt32 in_uFrames, VxEnvelopeOutput& io_output,
                      VxReal32* io_pBuffer);
};
struct CVxTimeModProcess {
  static void Process(const VxTimeModParams& in_params, VxUInt32 in_uFrames, VxTimeModOutput& io_output,
                      VxReal32* io_pBuffer);
};

class CVxModulatorEngine {
 public:
  typedef VxListBare<CVxModulatorCtx, VxListBareNextItem<CVxModulatorCtx>, VxCountPolicyWithCount> CtxList;
  typedef VxListBare<CVxModulatorBatchBase, VxListBareNextItem<CVxModulatorBatchBase>, VxCountPolicyWithCount> BatchList;

  CVxModulatorEngine() {}
  ~CVxModulatorEngine();

  // Takes a reference on a context after its first trigger.
  void AddContext(CVxModulatorCtx* in_pCtx);
  // One frame of in_uFrames samples: VX_Success, or VX_InsufficientMemory when a batch could not
  // be made (the contexts from there on keep their last values and are retried next frame).
  VXRESULT ProcessModulators(VxUInt32 in_uFrames);
  // Finishes and drops every context, frees every batch.
  void Term();

  VxUInt32 NumContexts() const { return m_listCtx.Length(); }
  VxUInt32 NumBatches(VxUInt32 in_eType) const;

 private:
  BatchList& ListOf(VxUInt32 in_eType) {
    return in_eType == VxModulatorType_LFO ? m_lfoBatches : in_eType == VxModulatorType_Envelope ? m_envBatches : m_timeBatches;
  }
  void CleanUpFinishedCtxs();

  CtxList m_listCtx;
  BatchList m_envBatches;
  BatchList m_lfoBatches;
  BatchList m_timeBatches;
};
