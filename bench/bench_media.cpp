// The PCM media source's cost per buffer: CVxSrcMedia with the PCM codec pulling 1024-frame
// stereo buffers from a looping media in memory (reader, position, loop wrap, codec hand-out and
// release), against a plain loop that steps a pointer through the same bytes with the same wrap.
// Both read every sample handed out (a sum, what the resampler after them would read), so the
// ratio is the source's overhead on top of touching the audio. Goal: at most 3×.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/support/BenchRatios.h"
#include "playback/VxPBI.h"
#include "stream/VxStreamMgr.h"
#include "voice/VxSrcMedia.h"
#include "voice/VxSrcMediaCodecPCM.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxUInt32 kFrames = 48000 + 333;  // not a multiple of the buffer: the wrap falls mid-buffer
constexpr VxUInt16 kBuffer = 1024;

vxbank::Bytes Media() {
  vxbank::VxmPcm m;
  m.data = vxbank::IndexedPcmSamples(kFrames, 2);
  m.hasLoop = true;
  m.loopStart = 0;
  m.loopEnd = kFrames - 1;
  return vxbank::WritePcmVxm(m);
}

inline VxInt64 Sum(const VxInt16* in_p, VxUInt32 in_uSamples) {
  VxInt64 s = 0;
  for (VxUInt32 i = 0; i < in_uSamples; ++i) s += in_p[i];
  return s;
}

void BM_SrcMediaPCM(benchmark::State& state) {
  VxStreamMgrSettings s;
  VX::IVxStreamMgr* pMgr = VX::StreamMgr::Create(s);
  vxbank::Bytes media = Media();
  CVxPBI pbi(nullptr, nullptr, 1);
  VxSrcTypeInfo info;
  info.SetType(SrcTypeMemory);
  info.pluginID = 0x00010001;
  pbi.SetSrcTypeInfo(info);
  pbi.GetMediaRef().pData = media.data();
  pbi.GetMediaRef().uSize = (VxUInt32)media.size();
  pbi.SetLooping(0);
  CVxSrcMedia* pSrc = VxNew(VxMemID_Processing, CVxSrcMedia(&pbi, &CreateSrcMediaCodecPCM));
  if (!pMgr || pSrc->StartStream(nullptr, 0) != VX_Success) {
    state.SkipWithError("the media source did not start");
    delete pSrc;
    if (pMgr) pMgr->Destroy();
    return;
  }
  VxInt64 total = 0;
  for (auto _ : state) {
    VxUInt32 uFrames = 0;
    // One pipeline buffer: the source fills up to 1024 frames per call (two calls at the wrap).
    while (uFrames < kBuffer) {
      VxVPLState st;
      st.SetRequestSize((VxUInt16)(kBuffer - uFrames));
      pSrc->GetBuffer(st);
      if (!st.HasData()) break;
      total += Sum(static_cast<const VxInt16*>(st.GetInterleavedData()), st.uValidFrames * 2u);
      uFrames += st.uValidFrames;
      pSrc->ReleaseBuffer();
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kBuffer);
  delete pSrc;
  pMgr->Destroy();
}

void BM_PointerLoop(benchmark::State& state) {
  vxbank::Bytes media = Media();
  const VxInt16* pData = reinterpret_cast<const VxInt16*>(media.data() + vxbank::DataOffsetOf(media));
  const VxInt16* pEnd = pData + (size_t)kFrames * 2;
  const VxInt16* p = pData;
  VxInt64 total = 0;
  for (auto _ : state) {
    VxUInt32 uFrames = 0;
    while (uFrames < kBuffer) {
      VxUInt32 n = (VxUInt32)((pEnd - p) / 2);
      if (n > kBuffer - uFrames) n = kBuffer - uFrames;
      total += Sum(p, n * 2);
      p += (size_t)n * 2;
      if (p == pEnd) p = pData;
      uFrames += n;
    }
    benchmark::DoNotOptimize(p);
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kBuffer);
}

BENCHMARK(BM_SrcMediaPCM);
BENCHMARK(BM_PointerLoop);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder rec(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, rec, [](const vxbench::TimeRecorder& r) {
    std::printf("\nPCM media source / pointer loop, 1024-frame stereo buffers: %.2fx (goal <= 3x)\n",
                r.Ratio("BM_SrcMediaPCM", "BM_PointerLoop"));
  });
}
