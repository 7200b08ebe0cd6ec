// A voice's join of its queued next source when the playing one gives its last frames: due and
// compatible sources join inside the frame on the same chain; a next source due later only has
// its wait shortened by the frames left in the buffer; mixed channel configurations (code 19) and
// self-resampling sources of different codecs (code 20) are left to the end-of-frame switch.
#include <gtest/gtest.h>

#include "monitor/VxMonitorData.h"
#include "playback/VxPBI.h"
#include "support/MonitorTestSupport.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "voice/VxVPLSrcNode.h"

namespace vxtest {
namespace {

// A source that is ready at once and says whether it resamples itself.
class JoinSource : public CVxVPLSrcNode {
 public:
  JoinSource(CVxPBI* in_pCtx, bool in_bResamples) : CVxVPLSrcNode(in_pCtx), m_bResamples(in_bResamples) {}
  VXRESULT StartStream(VxUInt8*, VxUInt32) override { return VX_Success; }
  void StopStream() override {}
  void GetBuffer(VxVPLState& io_state) override { io_state.result = VX_NoMoreData; }
  VxReal32 GetDuration() const override { return 0.0f; }
  VXRESULT StopLooping() override { return VX_Success; }
  VXRESULT ChangeSourcePosition() override { return VX_Success; }
  void RecapPluginParamDelta() override {}
  bool SupportResampling() const override { return m_bResamples; }
  bool m_bResamples;
};

// A bare instance with a media format (channel count) and a codec in its plug-in ID.
struct Instance {
  Instance(VxUInt32 in_uChannels, VxUInt32 in_uCodec, VxUInt32 in_uSourceID) : pbi(nullptr, nullptr, 9) {
    VxAudioFormat f;
    f.channelConfig.SetStandard(in_uChannels == 1 ? 0x4 : 0x3);
    pbi.SetMediaFormat(f);
    VxSrcTypeInfo info;
    info.sourceID = in_uSourceID;
    info.pluginID = (in_uCodec << 16) | 1;
    pbi.SetSrcTypeInfo(info);
  }
  CVxPBI pbi;
};

TEST(VxSourceJoin, DueCompatibleSourcesJoinOthersWaitForTheEndOfFrame) {
  MonitorScope monitor(65536);
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink errors;
  monitor->Register(&errors, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  struct Case {
    const char* name;
    VxUInt32 oldChannels, nextChannels;
    bool oldResamples, nextResamples;
    VxUInt32 oldCodec, nextCodec;
    VxInt32 nextOffset;     // frames until the next source must start
    VxUInt16 validFrames;   // of the 1024 of the buffer
    VXRESULT result;
    bool joined;
    VxUInt32 code;          // monitor code posted (0: none)
    VxUInt32 codeSourceID;  // the source it names
    VxInt32 offsetAfter;
  };
  const Case cases[] = {
      {"PCM then another codec, neither resampling: joined", 1, 1, false, false, 1, 2, 0, 600, VX_DataNeeded, true, 0, 0, 0},
      {"joined on a full buffer: nothing more this frame", 2, 2, false, false, 1, 1, 0, 1024, VX_DataReady, true, 0, 0, 0},
      {"two self-resampling codecs alike: joined", 2, 2, true, true, 20, 20, 0, 500, VX_DataNeeded, true, 0, 0, 0},
      {"two self-resampling codecs apart: code 20", 2, 2, true, true, 20, 21, 0, 500, VX_NoMoreData, false, 20, 2, 0},
      {"a self-resampling source after a plain one: code 20", 2, 2, false, true, 1, 20, 0, 500, VX_NoMoreData, false, 20, 2, 0},
      {"mono then stereo: code 19", 1, 2, false, false, 1, 1, 0, 500, VX_NoMoreData, false, 19, 1, 0},
      {"due 300 after the end with 200 free: offset 100", 1, 1, false, false, 1, 1, 300, 824, VX_NoMoreData, false, 0, 0, 100},
      {"due 100 after the end with 200 free: offset 0", 1, 1, false, false, 1, 1, 100, 824, VX_NoMoreData, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    monitor->DispatchAll();
    errors.Clear();
    Instance oldI(c.oldChannels, c.oldCodec, 1), nextI(c.nextChannels, c.nextCodec, 2);
    nextI.pbi.SetFrameOffset(c.nextOffset);
    CVxVPLSrcCbxNode voice;
    JoinSource* pOld = VxNew(VxMemID_Processing, JoinSource(&oldI.pbi, c.oldResamples));
    JoinSource* pNext = VxNew(VxMemID_Processing, JoinSource(&nextI.pbi, c.nextResamples));
    ASSERT_EQ(VX_Success, voice.AddSrc(pOld, true, false));
    ASSERT_EQ(VX_Success, voice.AddSrc(pNext, false, false));
    VxPipelineBuffer buffer;
    buffer.SetRequestSize(1024);
    buffer.uValidFrames = c.validFrames;
    EXPECT_EQ(c.result, voice.TrySwitchToNextSrc(buffer));
    EXPECT_EQ(c.joined ? &nextI.pbi : &oldI.pbi, voice.GetCurrentPBI());
    EXPECT_EQ(!c.joined, voice.HasNextSource());
    if (c.joined) {
      EXPECT_EQ(pNext, voice.GetSources()[0]);
    }
    EXPECT_EQ(c.nextOffset ? c.offsetAfter : 0, nextI.pbi.GetFrameOffset());
    monitor->DispatchAll();
    std::vector<ErrorItemFields> posted;
    for (const auto& item : errors.Items(VxMonitorData::MonitorDataMessage)) posted.push_back(ParseErrorItem(item));
    if (c.code) {
      ASSERT_EQ(1u, posted.size());
      EXPECT_EQ(c.code, posted[0].code);
      EXPECT_EQ(c.codeSourceID, posted[0].objectID);
    } else {
      EXPECT_TRUE(posted.empty());
    }
    voice.Term();
  }
  monitor->Unregister(&errors);
}

}  // namespace
}  // namespace vxtest
