// Allocation failures in the media path: markers, labels, the marker queue, and every allocation
// of a media source's start in turn. Each leaves its object consistent and nothing behind (the
// memory manager's scope fails the test on a leak).
#include <gtest/gtest.h>

#include <cstring>

#include "playback/VxPBI.h"
#include "stream/VxStreamMgr.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"
#include "voice/VxFileParser.h"
#include "voice/VxMarkers.h"
#include "voice/VxSrcMedia.h"
#include "voice/VxSrcMediaCodecPCM.h"
#include "vxbank/VxmWriter.h"

using vxtest::FailingMemHooks;
using namespace vxbank;

namespace {

struct RunBuffer {
  VxUInt16 uValidFrames = 16;
  VxUInt32 uPendingMarkerIndex = 0;
  VxUInt32 uPendingMarkerLength = 0;
};

class MediaMemoryFailure : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
};

}  // namespace

TEST_F(MediaMemoryFailure, ParserMarkersAndLabels) {
  VxmPcm m;
  m.data = IndexedPcmSamples(8, 2);
  m.markers = {{1, 2, true, "one"}, {2, 3, true, "two"}};
  const Bytes file = WritePcmVxm(m);
  for (std::uint32_t call = 1; call <= 3; ++call) {
    Bytes b = file;
    VX::SrcMedia::Header h;
    CVxMarkers markers;
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const VXRESULT e = VxFileParser::Parse(b.data(), (VxUInt32)b.size(), h.FormatInfo, &markers, h.uLoopStart, h.uLoopEnd,
                                           h.uDataSize, h.uDataOffset, nullptr, nullptr, false);
    FailingMemHooks::Disarm();
    if (call == 1) {
      EXPECT_EQ(VX_InsufficientMemory, e);  // the marker array
      EXPECT_EQ(0u, markers.Count());
      EXPECT_EQ(nullptr, markers.Markers());
    } else {
      // A label copy failed: that marker has none, the other keeps its own, the parse goes on.
      ASSERT_EQ(VX_Success, e) << call;
      ASSERT_EQ(2u, markers.Count());
      EXPECT_EQ(call == 2, markers.Markers()[0].strLabel == nullptr) << call;
      EXPECT_EQ(call == 3, markers.Markers()[1].strLabel == nullptr) << call;
    }
  }
}

TEST_F(MediaMemoryFailure, QueueKeepsItsStateWhenItCannotGrow) {
  CVxMarkers markers;
  ASSERT_EQ(VX_Success, markers.Allocate(8));
  for (VxUInt32 i = 0; i < 8; ++i) markers.Markers()[i] = VxAudioMarker{i, i, nullptr, 0};
  ASSERT_EQ(VX_Success, markers.SetLabel(0, "kept", 4));
  CVxMarkersQueue q;
  FailingMemHooks::Reset();
  FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(VX_InsufficientMemory, q.Init());
  FailingMemHooks::Disarm();
  ASSERT_EQ(VX_Success, q.Init());
  RunBuffer b;
  markers.SaveMarkersForBuffer(q, VX_NOTIF_MARKER, 1, b, 0, 2);
  ASSERT_EQ(2u, q.Length());
  // Six more do not fit in the five reserved: the growth fails, the buffer's markers are dropped.
  RunBuffer c;
  FailingMemHooks::Reset();
  FailingMemHooks::FailOnCall(1);
  markers.SaveMarkersForBuffer(q, VX_NOTIF_MARKER, 1, c, 2, 6);
  FailingMemHooks::Disarm();
  EXPECT_EQ(2u, q.Length());
  EXPECT_EQ(0u, c.uPendingMarkerLength);
  EXPECT_EQ(5u, q.Reserved());
  // A label copy that fails leaves the entry without label.
  FailingMemHooks::Reset();
  FailingMemHooks::FailOnCall(1);
  q.TakeOwnershipOfMarkerLabels();
  FailingMemHooks::Disarm();
  EXPECT_EQ(nullptr, q.Front().pMarkers[0].marker.strLabel);
  EXPECT_EQ(0u, q.Front().pMarkers[0].marker.dwLabelSize);
  q.Term();
}

TEST_F(MediaMemoryFailure, EveryAllocationOfAStartCanFail) {
  vxtest::MonitorScope monitor{65536};
  VxStreamMgrSettings ss;
  VX::IVxStreamMgr* pMgr = VX::StreamMgr::Create(ss);
  ASSERT_NE(nullptr, pMgr);
  // Memory media with labelled markers: the memory stream, the marker array, each label, the
  // codec.
  VxmPcm m;
  m.data = IndexedPcmSamples(3000, 2);
  for (VxUInt32 i = 0; i < 4; ++i) m.markers.push_back({i + 1, i * 10, true, std::string(20, 'q')});
  m.hasAnalysis = true;
  m.envelope = {{0, 1}, {1000, 2}};
  Bytes media = WritePcmVxm(m);
  bool bSawSuccess = false;
  for (std::uint32_t call = 1; call <= 50 && !bSawSuccess; ++call) {
    CVxPBI pbi(nullptr, nullptr, 3);
    VxSrcTypeInfo info;
    info.sourceID = 31;
    info.pluginID = 0x00010001;
    info.SetType(SrcTypeMemory);
    pbi.SetSrcTypeInfo(info);
    pbi.GetMediaRef().pData = media.data();
    pbi.GetMediaRef().uSize = (VxUInt32)media.size();
    CVxSrcMedia* pSrc = VxNew(VxMemID_Processing, CVxSrcMedia(&pbi, &CreateSrcMediaCodecPCM));
    ASSERT_NE(nullptr, pSrc);
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const VXRESULT e = pSrc->StartStream(nullptr, 0);
    const bool bFailed = FailingMemHooks::FailedCalls() > 0;
    FailingMemHooks::Disarm();
    if (e == VX_Success) {
      VXRESULT r = VX_DataReady;
      size_t frames = 0;
      while (r == VX_DataReady) {
        VxVPLState st;
        st.SetRequestSize(1024);
        pSrc->GetBuffer(st);
        r = st.result;
        frames += st.uValidFrames;
        if (st.HasData()) pSrc->ReleaseBuffer();
      }
      EXPECT_EQ(VX_NoMoreData, r) << call;
      EXPECT_EQ(3000u, frames) << call;
      bSawSuccess = !bFailed;
    } else {
      EXPECT_TRUE(bFailed) << call << " " << e;
      EXPECT_TRUE(e == VX_InsufficientMemory || e == VX_Fail) << call << " " << e;
    }
    pSrc->StopStream();
    VxDelete(VxMemID_Processing, pSrc);
  }
  EXPECT_TRUE(bSawSuccess);
  pMgr->Destroy();
}
