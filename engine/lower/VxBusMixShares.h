// A bus's mix of many inputs cut into shares of a fixed number of inputs, so that lent workers
// can mix one bus together. Share 0 mixes straight into the bus's buffer, every other share into
// a partial buffer of the frame's memory, and the partials are then added into the bus's buffer
// in share order. The cut depends only on the number of inputs, never on the workers: the samples
// are the same whichever threads run the shares, and a bus of at most one share's inputs mixes
// exactly as one call of the filter-and-mix batch.
#pragma once

#include "base/VxTypes.h"
#include "jobs/VxJobMgr.h"

class CVxSrcLpHpFilter;
struct VxAudioBuffer;
struct VxRamp;

namespace VxBusMixShares {

// Inputs a share mixes, unless the bus has more than kMaxShares times as many (then the shares
// grow so that there are kMaxShares).
constexpr VxUInt32 kInputsPerShare = 256;
constexpr VxUInt32 kMaxShares = 64;

// The per-input arrays of one bus mix (all in_uCount long) and the bus's buffer.
struct Inputs {
  VxUInt32 uCount;
  CVxSrcLpHpFilter* const* ppFilters;
  const VxAudioBuffer* const* ppIn;
  const VxRamp* pRamps;
  const VxReal32* const* ppPrev;
  const VxReal32* const* ppNext;
};

// Number of shares the mix of in_uCount inputs is cut into (1 for at most kInputsPerShare).
VxUInt32 NumShares(VxUInt32 in_uCount);

// Filters and mixes every input into io_mix (added onto what it holds). With in_bAsync and more
// than one share the shares run as jobs of in_uJobType: the returned job completes once io_mix
// holds the whole mix, and the arrays must stay valid until then (frame memory does). Otherwise
// the work is done in the call and the job is empty. Partial buffers come from the frame's
// temporary allocator; without them the mix is done as one call. No lock.
VX::JobMgr::Job Mix(const Inputs& in_inputs, VxAudioBuffer& io_mix, bool in_bAsync, VxUInt32 in_uJobType);

}  // namespace VxBusMixShares
