// PCM media written into a bank and played from the bank's media table: the source refreshes its
// reference through the bank manager and hands out the bank copy's own bytes.
#include <gtest/gtest.h>

#include "bank/BankTestSupport.h"
#include "playback/VxPBI.h"
#include "stream/VxStreamMgr.h"
#include "voice/VxSrcMedia.h"
#include "voice/VxSrcMediaCodecPCM.h"
#include "vxbank/VxmWriter.h"

namespace {

// Swaps the stream manager the engine sees.
struct StreamMgrSlot : VX::IVxStreamMgr {
  static void Set(VX::IVxStreamMgr* in_p) { m_pStreamMgr = in_p; }
};

class SrcMediaInBank : public vxtest::BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    // In place of the bank fixture's stream manager, which opens nothing: the source reads the
    // media through a memory stream.
    m_pSaved = VX::IVxStreamMgr::Get();
    StreamMgrSlot::Set(nullptr);
    VxStreamMgrSettings s;
    m_pStreamMgr = VX::StreamMgr::Create(s);
  }
  void TearDown() override {
    if (m_pStreamMgr) m_pStreamMgr->Destroy();
    StreamMgrSlot::Set(m_pSaved);
    BankTest::TearDown();
  }
  VX::IVxStreamMgr* m_pStreamMgr = nullptr;
  VX::IVxStreamMgr* m_pSaved = nullptr;
};

}  // namespace

TEST_F(SrcMediaInBank, MediaOfALoadedBankPlaysItsOwnBytes) {
  ASSERT_NE(nullptr, VX::IVxStreamMgr::Get());
  vxbank::VxmPcm m;
  m.data = vxbank::IndexedPcmSamples(3000, 2);
  m.markers = {{1, 100, true, "in the bank"}};
  const vxbank::Bytes media = vxbank::WritePcmVxm(m);
  vxbank::BankWriter w(300);
  w.Media(42, media);
  const vxbank::Bytes bank = w.Build();
  ASSERT_EQ(VX_Success, Load(bank));

  CVxPBI pbi(nullptr, nullptr, 5);
  VxSrcTypeInfo info;
  info.sourceID = 42;
  info.pluginID = 0x00010001;
  info.SetType(SrcTypeMemory);
  pbi.SetSrcTypeInfo(info);
  Mgr().GetMedia(42, SrcTypeMemory, pbi.GetMediaRef());
  ASSERT_TRUE(pbi.GetMediaRef().HasData());
  ASSERT_EQ(media.size(), pbi.GetMediaRef().uSize);

  std::unique_ptr<CVxSrcMedia> pSrc(VxNew(VxMemID_Processing, CVxSrcMedia(&pbi, &CreateSrcMediaCodecPCM)));
  ASSERT_EQ(VX_Success, pSrc->FetchStreamedData());
  EXPECT_TRUE(pSrc->IsAnalysisInPlace() || pSrc->GetAnalysisData() == nullptr);
  EXPECT_EQ(1u, pSrc->GetMarkers().Count());
  const VxUInt8* pBankData = pbi.GetMediaRef().pData + vxbank::DataOffsetOf(media);
  vxbank::Bytes out;
  VXRESULT e = VX_DataReady;
  bool bFirst = true;
  while (e == VX_DataReady) {
    VxVPLState st;
    st.SetRequestSize(1024);
    pSrc->GetBuffer(st);
    e = st.result;
    if (!st.HasData()) break;
    const VxUInt8* p = static_cast<const VxUInt8*>(st.GetInterleavedData());
    if (bFirst) {
      EXPECT_EQ(pBankData, p);  // in place in the bank's copy
    }
    bFirst = false;
    out.insert(out.end(), p, p + st.uValidFrames * 4u);
    pSrc->ReleaseBuffer();
  }
  EXPECT_EQ(VX_NoMoreData, e);
  EXPECT_TRUE(m.data == out);
  pSrc.reset();
  Mgr().ReleaseMedia(pbi.GetMediaRef());
  EXPECT_EQ(VX_Success, Unload(300));
}
