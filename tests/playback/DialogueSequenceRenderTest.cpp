// A sound designer's dialogue, end to end: a bank written by the bank writer holds three lines
// (300, 500 and 700 Hz tones) and the dialogue event "Footsteps" over (ground, gait): (grass, run)
// answers the first line, (grass, anything) the second, anything else the third. The game
// resolves names through the dynamic-dialogue call, queues the answers in a dynamic sequence and
// plays it; the offline render, captured from the main device, holds the lines in that order,
// told apart by the test's own Goertzel filter.
#include <gtest/gtest.h>

#include <cstring>

#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "playback/SequenceCalls.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxDynamicDialogue.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbDialogueWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

const std::vector<double> kHz = {300.0, 500.0, 700.0};
constexpr VxUInt32 kRate = 48000;
constexpr double kLineSeconds = 0.2;
constexpr VxUniqueID kFirstLine = 801;

vxbank::Bytes ToneMedia(double in_hz) {
  std::vector<std::int16_t> s((size_t)(kLineSeconds * kRate));
  for (size_t i = 0; i < s.size(); ++i) s[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * in_hz * i / kRate));
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kRate;
  m.data = vxbank::PcmSamples(s);
  return vxbank::WritePcmVxm(m);
}

vxbank::TreeNodeRecipe Node(const char* in_key, std::uint32_t in_line, std::vector<vxbank::TreeNodeRecipe> in_children = {}) {
  vxbank::TreeNodeRecipe n;
  n.key = in_key ? vxbank::IdOf(in_key) : 0;
  n.audioNode = in_line;
  n.children = std::move(in_children);
  return n;
}

vxbank::Bytes DialogueBank() {
  vxbank::BankWriter w(vxbank::IdOf("Dialogue"));
  for (std::uint32_t i = 0; i < kHz.size(); ++i) {
    const vxbank::Bytes m = ToneMedia(kHz[i]);
    w.Media(700 + i, m);
    vxbank::SourceRecord src;
    src.sourceID = 700 + i;
    src.inMemorySize = (std::uint32_t)m.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kFirstLine + i, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
  }
  vxbank::DialogueEventRecipe d;
  d.id = vxbank::IdOf("Footsteps");
  d.argumentGroups = {vxbank::IdOf("Ground"), vxbank::IdOf("Gait")};
  d.argumentTypes = {0, 0};
  d.tree = Node(nullptr, 0,
                {Node(nullptr, 0, {Node(nullptr, kFirstLine + 2)}),
                 Node("grass", 0, {Node(nullptr, kFirstLine + 1), Node("run", kFirstLine)})});
  w.Record(vxbank::Hirc_DialogueEvent, vxbank::DialogueEventRecord(d));
  return w.Build();
}

class DialogueSequenceRender : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    m_bank = DialogueBank();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
  }
  void TearDown() override {
    s_pCurrent = nullptr;
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  // The capture's left side, as fractions of full scale.
  static std::vector<double> LeftSide(const std::vector<VxUInt8>& in_wave) {
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(in_wave)) out.push_back(v / 32768.0);
    return out;
  }
  static void OnCallback(VxUInt32 in_eType, void*) {
    if (s_pCurrent && in_eType == VX_END_OF_EVENT) s_pCurrent->m_bEnded = true;
  }

  MemoryCaptureWriterFactory m_capture;
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
  bool m_bEnded = false;
  static inline DialogueSequenceRender* s_pCurrent = nullptr;
};

TEST_F(DialogueSequenceRender, ResolvedLinesPlayInTheSequenceInOrder) {
  namespace DD = VX::SoundEngine::DynamicDialogue;
  const char* grassRun[2] = {"grass", "run"};
  const char* grassWalk[2] = {"grass", "walk"};
  const char* stoneRun[2] = {"stone", "run"};
  const VxUniqueID lines[3] = {DD::ResolveDialogueEvent("Footsteps", grassRun, 2),
                               DD::ResolveDialogueEvent("Footsteps", stoneRun, 2),
                               DD::ResolveDialogueEvent("Footsteps", grassWalk, 2)};
  ASSERT_EQ(kFirstLine, lines[0]);  // the tree's answer for (grass, run)

  s_pCurrent = this;
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("dialogue.wav"));
  CVxDynamicSequence* pSeq =
      sequence::Open(VX::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition, 42, &OnCallback, nullptr);
  ASSERT_NE(nullptr, pSeq);
  sequence::Append(pSeq, {sequence::MakeItem(lines[0]), sequence::MakeItem(lines[1]), sequence::MakeItem(lines[2])});
  sequence::Command(pSeq, VxDynamicSequenceCommand_Play);
  // Closed at once: the playlist still plays out, and the playing ID ends after its last line.
  sequence::Close(pSeq);
  const VxUInt32 uLineFrames = (VxUInt32)(kLineSeconds * kRate);
  for (int f = 0; f < 400 && !m_bEnded; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(m_bEnded);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());

  const std::vector<double> left = LeftSide(m_capture.m_files.files["dialogue.wav"]);
  // The tone of each block of 512 samples (-1: silence or a boundary), collapsed into runs.
  std::vector<int> heard;
  std::vector<size_t> runBlocks;
  const size_t kBlock = 512;
  for (size_t at = 0; at + kBlock <= left.size(); at += kBlock) {
    const int t = StrongestTone(left, at, at + kBlock, kHz, kRate);
    if (t < 0) continue;
    if (heard.empty() || heard.back() != t) {
      heard.push_back(t);
      runBlocks.push_back(0);
    }
    ++runBlocks.back();
    // Half scale, mono on stereo: √½ a side, so a whole block of the tone has power (0.5 × √½)² / 4.
    if (runBlocks.back() == 3) {
      EXPECT_NEAR(0.5 * 0.5 * 0.5 / 4.0, GoertzelPower(left, at, at + kBlock, kHz[t], kRate), 0.005);
    }
  }
  // 300 Hz, then 700 Hz (anything else), then 500 Hz (grass, anything): each line once, whole.
  EXPECT_EQ((std::vector<int>{0, 2, 1}), heard);
  for (size_t n : runBlocks) EXPECT_GE(n, uLineFrames / kBlock - 1);
}

}  // namespace
}  // namespace vxtest
