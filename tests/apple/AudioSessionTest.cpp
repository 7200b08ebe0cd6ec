// The audio session over the stand-in's AVAudioSession: reference-counted activation, what it
// asks of the platform (read from the stand-in's call log), the option filter per category, its
// refusals, the hint poll muting background music, the route latency and output channels, and
// the platform context forwarding to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bus/VxBus.h"
#include "lower/VxLEngine.h"
#include "output/VxAudioSession.h"
#include "output/VxOutputMgr.h"
#include "output/VxiOSContext.h"
#include "platform/apple/StandIn.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineiOS.h"

using namespace VXAPPLE;

namespace {

class AudioSession : public ::testing::Test {
 protected:
  void SetUp() override {
    StandIn::Reset();
    CVxLEngine::GetDefaultPlatformInitSettings(g_PDSettings);
    g_PDSettings.uSampleRate = 48000;
    VxAudioLibSettings::SetAudioBufferSettings(48000, 1024);
    if (CVxBus::IsBackgroundMusicMuted()) CVxBus::UnmuteBackgroundMusic();
    VxAudioSession::ResetSecondaryAudioCheckTimer();
  }
  void TearDown() override {
    while (Session().GetActivationCount() > 0) Session().Deactivate();
    Session().Term();
    if (CVxBus::IsBackgroundMusicMuted()) CVxBus::UnmuteBackgroundMusic();
    StandIn::Reset();
  }
  static VxAudioSession& Session() { return VxAudioSession::Instance(); }
  // Starts the session with these properties.
  void Start(VxAudioSessionProperties in_props) {
    g_PDSettings.sessionProperties = in_props;
    ASSERT_EQ(VX_Success, Session().Init());
    StandIn::ClearCallLog();
  }
  static std::vector<std::string> Calls() { return StandIn::CallLog(); }
  // Whether a rebuild of the main device was flagged since the last call (the output manager,
  // not running here, is reset to forget it).
  static bool TakeResetFlag() {
    const bool b = CVxOutputMgr::IsResetMainDeviceSet();
    CVxOutputMgr::Term();
    return b;
  }
};

TEST_F(AudioSession, OnlyTheFirstActivationAndTheLastDeactivationReachThePlatform) {
  StandIn::SetHardwareSampleRate(44100);
  Start({3, 0x1, 0, 1, 0});
  ASSERT_EQ(VX_Success, Session().Activate());
  EXPECT_EQ(std::vector<std::string>({"AVAudioSession.secondaryAudioShouldBeSilencedHint()",
                                      "AVAudioSession.setPreferredSampleRate(48000)",
                                      "AVAudioSession.setPreferredIOBufferDuration(0.0213333)",
                                      "AVAudioSession.setCategory(AVAudioSessionCategoryPlayback, "
                                      "AVAudioSessionModeDefault, 0x1)",
                                      "AVAudioSession.setActive(1, 1)"}),
            Calls());
  EXPECT_TRUE(StandIn::IsSessionActive());

  // A second user: only the hint is read.
  StandIn::ClearCallLog();
  EXPECT_EQ(VX_Success, Session().Activate());
  EXPECT_EQ(std::vector<std::string>({"AVAudioSession.secondaryAudioShouldBeSilencedHint()"}), Calls());
  EXPECT_EQ(2, Session().GetActivationCount());

  Session().Deactivate();
  EXPECT_TRUE(Calls().size() == 1 && StandIn::IsSessionActive()) << "the first deactivation keeps the session";
  Session().Deactivate();
  EXPECT_EQ("AVAudioSession.setActive(0, 1)", Calls().back()) << "option 1 whatever the activation options";
  EXPECT_FALSE(StandIn::IsSessionActive());
}

TEST_F(AudioSession, HardwareAlreadyAtTheRateAsksNeitherRateNorDuration) {
  Start({1, 0, 0, 1, 0});
  ASSERT_EQ(VX_Success, Session().Activate());
  EXPECT_EQ(0u, StandIn::CountCalls("AVAudioSession.setPreferredSampleRate"));
  EXPECT_EQ(0u, StandIn::CountCalls("AVAudioSession.setPreferredIOBufferDuration"));
  EXPECT_EQ(1u, StandIn::CountCalls("AVAudioSession.setCategory"));
}

TEST_F(AudioSession, OptionsAreFilteredByCategoryAndActivationOptionsPassUnchanged) {
  struct Row {
    VxAudioSessionProperties props;
    const char* category;
    const char* mode;
    unsigned applied;
  };
  const Row rows[] = {
      {{3, 0x0F, 0, 1, 0}, "AVAudioSessionCategoryPlayback", "AVAudioSessionModeDefault", 0x03},
      {{0, 0x2F, 2, 0, 0}, "AVAudioSessionCategoryAmbient", "AVAudioSessionModeGameChat", 0x0},
      {{1, 0x03, 6, 1, 0}, "AVAudioSessionCategorySoloAmbient", "AVAudioSessionModeVideoChat", 0x0},
      {{2, 0xFF, 1, 1, 0}, "AVAudioSessionCategoryPlayAndRecord", "AVAudioSessionModeVoiceChat", 0x2F},
  };
  for (const Row& r : rows) {
    Start(r.props);
    ASSERT_EQ(VX_Success, Session().Activate());
    char expected[200];
    std::snprintf(expected, sizeof(expected), "AVAudioSession.setCategory(%s, %s, 0x%x)", r.category, r.mode, r.applied);
    const std::vector<std::string> calls = Calls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), std::string(expected))) << expected;
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(),
                                     "AVAudioSession.setActive(1, " + std::to_string(r.props.uActivateOptionBits) + ")"));
    Session().Deactivate();
  }
}

TEST_F(AudioSession, PlayAndRecordAsksForOneInputChannelWhenTheRouteHasInput) {
  StandIn::SetMaximumInputChannels(2);
  Start({2, 0, 0, 1, 0});
  ASSERT_EQ(VX_Success, Session().Activate());
  EXPECT_EQ(1u, StandIn::CountCalls("AVAudioSession.setPreferredInputNumberOfChannels(1)"));
  Session().Deactivate();

  StandIn::SetMaximumInputChannels(0);
  Start({2, 0, 0, 1, 0});
  ASSERT_EQ(VX_Success, Session().Activate());
  EXPECT_EQ(0u, StandIn::CountCalls("AVAudioSession.setPreferredInputNumberOfChannels"));
}

TEST_F(AudioSession, RefusalsGiveTheirResultsAndMessages) {
  struct Row {
    const char* call;
    VxAudioSessionProperties props;
    VXRESULT result;
    const char* message;
  };
  const Row rows[] = {
      {"AVAudioSession.setPreferredSampleRate", {1, 0, 0, 1, 0}, VX_NotCompatible,
       "Failed to set preferred sample rate of 48000 Hz: setPreferredSampleRate failed"},
      {"AVAudioSession.setPreferredIOBufferDuration", {1, 0, 0, 1, 0}, VX_NotCompatible,
       "Failed to set preferred I/O buffer duration of 0.021333 seconds: setPreferredIOBufferDuration failed"},
      {"AVAudioSession.setCategory", {1, 0, 0, 1, 0}, VX_Fail,
       "Failed to set audio session category: setCategory failed"},
      {"AVAudioSession.setActive", {1, 0, 0, 1, 0}, VX_Fail, "Failed to activate AVAudioSession: setActive failed\n"},
      // Values outside the tables are refused before the platform is asked.
      {nullptr, {7, 0, 0, 1, 0}, VX_Fail, "Failed to set audio session category: unknown audio session category"},
      {nullptr, {1, 0, 9, 1, 0}, VX_Fail, "Failed to set audio session category: unknown audio session mode"},
  };
  for (const Row& r : rows) {
    StandIn::Reset();
    StandIn::SetHardwareSampleRate(44100);
    if (r.call) StandIn::InjectFailure(r.call, 1);
    Start(r.props);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(r.result, Session().Activate()) << (r.call ? r.call : "table");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find(r.message)) << err;
    EXPECT_FALSE(StandIn::IsSessionActive());
    if (!r.call) {
      EXPECT_EQ(0u, StandIn::CountCalls("AVAudioSession.setCategory"));
    }
    // The count stays up until the paired Deactivate; the next activation tries again.
    EXPECT_EQ(1, Session().GetActivationCount());
    Session().Deactivate();
  }
}

TEST_F(AudioSession, DeactivationFailureIsOnlyPrinted) {
  Start({1, 0, 0, 1, 0});
  ASSERT_EQ(VX_Success, Session().Activate());
  StandIn::InjectFailure("AVAudioSession.setActive", 1);
  ::testing::internal::CaptureStderr();
  Session().Deactivate();
  EXPECT_NE(std::string::npos,
            ::testing::internal::GetCapturedStderr().find("Could not deactivate AVAudioSession: setActive failed\n"));
  EXPECT_EQ(0, Session().GetActivationCount());
}

// The session is deactivated when the count reaches 0 only when nothing says another user keeps
// I/O running on it: deactivating then would stop that I/O (and the platform answers busy).
TEST_F(AudioSession, ASessionSharedWithTheHostIsNeverDeactivated) {
  struct Case {
    VxUInt32 uBehaviour;
    bool bHostRunning;
    size_t uDeactivations;  // setActive(0) calls
    bool bHostRunsAfter;
    const char* pszPrinted;  // part of what the last Deactivate prints, or null for nothing
  };
  const Case cases[] = {
      {0, false, 1, false, nullptr},                                      // alone: the count-to-zero rule
      {0, true, 1, false, "Could not deactivate AVAudioSession: Deactivating an audio session that has running I/O"},
      {VxAudioSessionBehaviour_SharedWithHost, true, 0, true, nullptr},    // shared: left active
      {VxAudioSessionBehaviour_SharedWithHost | VxAudioSessionBehaviour_SuspendWhenInactive, true, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uBehaviour * 10 + c.bHostRunning);
    StandIn::Reset();
    StandIn::SetHostOutputRunning(c.bHostRunning);
    Start({0, 0, 0, 1, c.uBehaviour});
    ASSERT_EQ(VX_Success, Session().Activate());
    ::testing::internal::CaptureStderr();
    Session().Deactivate();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.uDeactivations, StandIn::CountCalls("AVAudioSession.setActive(0"));
    EXPECT_EQ(c.bHostRunsAfter, StandIn::IsHostOutputRunning());
    if (c.pszPrinted) EXPECT_NE(std::string::npos, printed.find(c.pszPrinted)) << printed;
    else EXPECT_EQ("", printed);
    // The next user (a rebuilt sink) activates and configures it again, refused or not.
    StandIn::ClearCallLog();
    EXPECT_EQ(VX_Success, Session().Activate());
    EXPECT_EQ(1u, StandIn::CountCalls("AVAudioSession.setCategory("));
    EXPECT_EQ(1u, StandIn::CountCalls("AVAudioSession.setActive(1"));
    EXPECT_TRUE(StandIn::IsSessionActive());
    Session().Deactivate();
  }
}

TEST_F(AudioSession, TheHintIsPolledEvery24thBufferAndMutesBackgroundMusic) {
  ASSERT_EQ(21u, VxAudioLibSettings::g_msPerBufferTick);
  Start({3, 0x1, 0, 1, 0});  // Playback, mixing with others: polls
  StandIn::SetSecondaryAudioHint(true);
  int firstCheck = 0;
  for (int frame = 1; frame <= 48 && !firstCheck; ++frame) {
    Session().Tick();
    if (StandIn::CountCalls("AVAudioSession.secondaryAudioShouldBeSilencedHint")) firstCheck = frame;
  }
  EXPECT_EQ(24, firstCheck) << "24 x 21 ms = 504 ms, the first sum above 500";
  EXPECT_TRUE(CVxBus::IsBackgroundMusicMuted());
  StandIn::SetSecondaryAudioHint(false);
  for (int i = 0; i < 23; ++i) Session().Tick();
  EXPECT_TRUE(CVxBus::IsBackgroundMusicMuted()) << "not examined before the next 24 frames";
  Session().Tick();
  EXPECT_FALSE(CVxBus::IsBackgroundMusicMuted());
  EXPECT_EQ(2u, StandIn::CountCalls("AVAudioSession.secondaryAudioShouldBeSilencedHint"));
}

TEST_F(AudioSession, CategoriesThatDoNotPollCheckAtActivationAndUnmuteWhenNotMixable) {
  // Solo Ambient neither polls nor mixes: a muted background music is unmuted at activation.
  Start({1, 0x3, 0, 1, 0});
  for (int i = 0; i < 48; ++i) Session().Tick();
  EXPECT_EQ(0u, StandIn::CountCalls("AVAudioSession.secondaryAudioShouldBeSilencedHint"));
  CVxBus::MuteBackgroundMusic();
  ASSERT_EQ(VX_Success, Session().Activate());
  EXPECT_FALSE(CVxBus::IsBackgroundMusicMuted());
  Session().Deactivate();
  // Ambient mixes: the hint is read at activation and mutes.
  StandIn::SetSecondaryAudioHint(true);
  Start({0, 0, 0, 1, 0});
  ASSERT_EQ(VX_Success, Session().Activate());
  EXPECT_TRUE(CVxBus::IsBackgroundMusicMuted());
}

TEST_F(AudioSession, SuspendWhenNotActiveAndPollingRules) {
  struct Row {
    VxAudioSessionProperties props;
    bool suspend, poll, mixable;
  };
  const Row rows[] = {
      {{0, 0, 0, 1, 0}, true, false, true},    {{1, 3, 0, 1, 0}, true, false, false},
      {{2, 0, 0, 1, 0}, false, false, false},  {{2, 2, 0, 1, 1}, true, true, true},
      {{3, 1, 0, 1, 0}, false, true, true},    {{3, 4, 0, 1, 1}, true, false, false},
  };
  for (const Row& r : rows) {
    Start(r.props);
    EXPECT_EQ(r.suspend, Session().ShouldSuspendWhenNotActive()) << r.props.eSessionCategory;
    EXPECT_EQ(r.suspend, Session().GetObserver()->GetSuspendWhenNotActive());
    EXPECT_EQ(r.poll, Session().ShouldPollSecondaryAudioHint()) << r.props.eSessionCategory;
    EXPECT_EQ(r.mixable, Session().IsAudioSessionMixable()) << r.props.eSessionCategory;
  }
}

TEST_F(AudioSession, RouteLatencyAndOutputChannels) {
  Start({1, 0, 0, 1, 0});
  const struct {
    StandIn::Route route;
    float latency;
    VxUInt32 maxChannels;
  } rows[] = {{StandIn::Route::Speaker, 0.0f, 2},
              {StandIn::Route::Headphones, 0.0f, 2},
              {StandIn::Route::HDMI51, 0.0f, 6},
              {StandIn::Route::Surround714, 0.0f, 12},
              {StandIn::Route::BluetoothHFP, 0.15f, 1}};
  for (const auto& r : rows) {
    StandIn::SetRoute(r.route);
    EXPECT_FLOAT_EQ(r.latency, Session().GetCurrentRouteMinimumLatency());
    StandIn::ClearCallLog();
    EXPECT_EQ(VX_Success, Session().SetPreferredNumberOfOutputChannels(0));
    EXPECT_EQ(std::vector<std::string>(
                  {"AVAudioSession.setPreferredOutputNumberOfChannels(" + std::to_string(r.maxChannels) + ")"}),
              StandIn::CallLog())
        << "0 asks for the maximum";
    EXPECT_EQ(VX_UnsupportedChannelConfig, Session().SetPreferredNumberOfOutputChannels(r.maxChannels + 1));
  }
  // A refusal without an error, and an error.
  StandIn::SetRoute(StandIn::Route::HDMI51);
  StandIn::InjectFailure("AVAudioSession.setPreferredOutputNumberOfChannels", 1, StandIn::Failure::FalseNoError);
  EXPECT_EQ(VX_UnsupportedChannelConfig, Session().SetPreferredNumberOfOutputChannels(6));
  StandIn::InjectFailure("AVAudioSession.setPreferredOutputNumberOfChannels", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(VX_Fail, Session().SetPreferredNumberOfOutputChannels(6));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(
                                   "Could not setPreferredOutputNumberOfChannels(6): setPreferredOutputNumberOfChannels failed"));
}

TEST_F(AudioSession, ARouteWithoutOutputsYieldsUnsupported) {
  Start({1, 0, 0, 1, 0});
  StandIn::SetMaximumOutputChannels(0);
  EXPECT_EQ(VX_UnsupportedChannelConfig, Session().SetPreferredNumberOfOutputChannels(0));
  EXPECT_EQ(VX_UnsupportedChannelConfig, Session().SetPreferredNumberOfOutputChannels(1));
  EXPECT_EQ(0u, StandIn::CountCalls("AVAudioSession.setPreferredOutputNumberOfChannels"));
}

TEST_F(AudioSession, ThePlatformContextForwardsToTheSession) {
  Start({3, 0x1, 5, 1, 0});
  CVxiOSContext ctx;
  const VxAudioSessionProperties p = ctx.GetAudioSessionProperties();
  EXPECT_EQ(3u, p.eSessionCategory);
  EXPECT_EQ(0x1u, p.uCategoryOptionBits);
  EXPECT_EQ(5u, p.eSessionMode);
  EXPECT_EQ(VX_Success, ctx.ActivateAudioSession());
  EXPECT_EQ(1, Session().GetActivationCount());
  StandIn::SetRoute(StandIn::Route::BluetoothHFP);
  EXPECT_FLOAT_EQ(0.15f, ctx.GetCurrentRouteMinimumLatency());
  EXPECT_EQ(VX_Success, ctx.SetPreferredNumberOfOutputChannels(1));
  ctx.DeactivateAudioSession();
  EXPECT_EQ(0, Session().GetActivationCount());
  EXPECT_FALSE(StandIn::IsSessionActive());
}

TEST_F(AudioSession, InitResetsTheCountAndTermDetachesTheObserver) {
  Start({1, 0, 0, 1, 0});
  ASSERT_EQ(VX_Success, Session().Activate());
  Session().RegisterNotifications();
  EXPECT_EQ(8u, NSNotificationCenter::defaultCenter()->observationCount(Session().GetObserver()));
  Session().Term();
  EXPECT_EQ(0u, NSNotificationCenter::defaultCenter()->observationCount(Session().GetObserver()));
  ASSERT_EQ(VX_Success, Session().Init());
  EXPECT_EQ(0, Session().GetActivationCount());
}

TEST_F(AudioSession, RouteChangesAndMediaResetsRebuildTheMainDeviceExceptCategoryChanges) {
  Start({3, 0, 0, 1, 0});
  Session().RegisterNotifications();
  struct Row {
    NSUInteger reason;
    bool reset;
  };
  TakeResetFlag();
  for (const Row& r : {Row{1, true}, Row{2, true}, Row{3, false}, Row{4, false}, Row{8, true}}) {
    StandIn::PostNotification(AVAudioSessionRouteChangeNotification, AVAudioSession::sharedInstance(),
                              {{AVAudioSessionRouteChangeReasonKey, r.reason}});
    EXPECT_EQ(r.reset, TakeResetFlag()) << r.reason;
  }
  StandIn::PostNotification(AVAudioSessionMediaServicesWereResetNotification, AVAudioSession::sharedInstance());
  EXPECT_TRUE(TakeResetFlag());
  // Another sender's route change is not the session's.
  int other;
  StandIn::PostNotification(AVAudioSessionRouteChangeNotification, &other, {{AVAudioSessionRouteChangeReasonKey, 1}});
  EXPECT_FALSE(TakeResetFlag());
  // After Term the observer hears nothing.
  Session().Term();
  StandIn::PostNotification(AVAudioSessionRouteChangeNotification, AVAudioSession::sharedInstance(),
                            {{AVAudioSessionRouteChangeReasonKey, 1}});
  EXPECT_FALSE(TakeResetFlag());
}

TEST_F(AudioSession, InterruptionsCallTheGamesCallbackOnlyWhenItIsSet) {
  static std::vector<int> s_calls;
  s_calls.clear();
  g_PDSettings.audioCallbacks.interruptionCallback = [](bool in_bBegin, void* in_pCookie) {
    s_calls.push_back((in_bBegin ? 10 : 20) + (int)(reinterpret_cast<VxUIntPtr>(in_pCookie)));
  };
  g_PDSettings.audioCallbacks.interruptionCallbackCookie = reinterpret_cast<void*>(3);
  Start({3, 0, 0, 1, 0});
  Session().RegisterNotifications();
  StandIn::PostNotification(AVAudioSessionInterruptionNotification, AVAudioSession::sharedInstance(),
                            {{AVAudioSessionInterruptionTypeKey, 1}});
  StandIn::PostNotification(AVAudioSessionInterruptionNotification, AVAudioSession::sharedInstance(),
                            {{AVAudioSessionInterruptionTypeKey, 0}});
  EXPECT_EQ(std::vector<int>({13, 23}), s_calls);
  // Without a callback, the interruption is still handled, and nothing is called.
  g_PDSettings.audioCallbacks.interruptionCallback = nullptr;
  Start({3, 0, 0, 1, 0});
  Session().RegisterNotifications();
  StandIn::PostNotification(AVAudioSessionInterruptionNotification, AVAudioSession::sharedInstance(),
                            {{AVAudioSessionInterruptionTypeKey, 1}});
  EXPECT_EQ(2u, s_calls.size());
}

// The platform does not promise an end for every interruption that begins: becoming active again
// ends one still open, once, as its end would (the game told, the engine woken).
TEST_F(AudioSession, BecomingActiveEndsAnInterruptionWhoseEndNeverCame) {
  static std::vector<int> s_calls;
  s_calls.clear();
  g_PDSettings.audioCallbacks.interruptionCallback = [](bool in_bBegin, void*) { s_calls.push_back(in_bBegin ? 1 : 0); };
  Start({3, 0, 0, 1, 0});  // Playback: leaving and regaining the foreground alone does nothing
  Session().RegisterNotifications();
  const void* app = nullptr;
  StandIn::PostNotification("UIApplicationDidBecomeActiveNotification", app);
  EXPECT_EQ(std::vector<int>(), s_calls) << "no interruption open";
  StandIn::PostNotification(AVAudioSessionInterruptionNotification, AVAudioSession::sharedInstance(),
                            {{AVAudioSessionInterruptionTypeKey, 1}});
  StandIn::PostNotification("UIApplicationDidBecomeActiveNotification", app);
  EXPECT_EQ(std::vector<int>({1, 0}), s_calls);
  StandIn::PostNotification("UIApplicationDidBecomeActiveNotification", app);
  EXPECT_EQ(std::vector<int>({1, 0}), s_calls) << "ended once";
  // An interruption that does end is not ended again.
  StandIn::PostNotification(AVAudioSessionInterruptionNotification, AVAudioSession::sharedInstance(),
                            {{AVAudioSessionInterruptionTypeKey, 1}});
  StandIn::PostNotification(AVAudioSessionInterruptionNotification, AVAudioSession::sharedInstance(),
                            {{AVAudioSessionInterruptionTypeKey, 0}});
  StandIn::PostNotification("UIApplicationDidBecomeActiveNotification", app);
  EXPECT_EQ(std::vector<int>({1, 0, 1, 0}), s_calls);
  g_PDSettings.audioCallbacks.interruptionCallback = nullptr;
}

TEST_F(AudioSession, ChangedPropertiesApplyAtTheRebuiltDevicesActivation) {
  Start({1, 0, 0, 1, 0});
  TakeResetFlag();
  Session().ChangeAudioSessionProperties({3, 0x1, 0, 1, 1});
  EXPECT_TRUE(TakeResetFlag()) << "the main device is rebuilt";
  EXPECT_EQ(3u, Session().GetAudioSessionProperties().eSessionCategory);
  EXPECT_TRUE(Session().GetObserver()->GetSuspendWhenNotActive()) << "Playback with bit 0 of the inactive behaviour";
  EXPECT_EQ(1u, g_PDSettings.sessionProperties.eSessionCategory) << "the init-time settings keep theirs";
  ASSERT_EQ(VX_Success, Session().Activate());
  EXPECT_EQ(1u, StandIn::CountCalls("AVAudioSession.setCategory(AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault, 0x1)"));
}

TEST_F(AudioSession, ThePublicEntryReplacesTheSessionsPropertiesAndRebuildsTheMainDevice) {
  Start({1, 0, 0, 1, 0});
  TakeResetFlag();
  const VxAudioSessionProperties changed{2, 0x24, 2, 0, 1};
  VX::SoundEngine::iOS::ChangeAudioSessionProperties(changed);
  EXPECT_TRUE(TakeResetFlag());
  const VxAudioSessionProperties now = Session().GetAudioSessionProperties();
  EXPECT_EQ(0, std::memcmp(&changed, &now, sizeof(now))) << "all five words, unfiltered";
  EXPECT_EQ(1u, g_PDSettings.sessionProperties.eSessionCategory) << "the init-time settings keep theirs";
  EXPECT_EQ(1u, g_PDSettings.sessionProperties.uActivateOptionBits);
  // The next activation asks the platform for the new category, mode and filtered options.
  ASSERT_EQ(VX_Success, Session().Activate());
  EXPECT_EQ(1u, StandIn::CountCalls(
                    "AVAudioSession.setCategory(AVAudioSessionCategoryPlayAndRecord, AVAudioSessionModeGameChat, 0x24)"))
      << ::testing::PrintToString(Calls());
}

TEST_F(AudioSession, DefaultPlatformSettingsTakeTheSessionsCurrentRateTruncated) {
  struct Row {
    double hardware;
    VxUInt32 expected;
  };
  for (const Row& r : {Row{48000.0, 48000}, Row{44100.0, 44100}, Row{22050.9, 22050}, Row{95999.99, 95999},
                       Row{8000.5, 8000}}) {
    StandIn::SetHardwareSampleRate(r.hardware);
    VxPlatformInitSettings s;
    std::memset(&s, 0xAB, sizeof(s));
    CVxLEngine::GetDefaultPlatformInitSettings(s);
    EXPECT_EQ(r.expected, s.uSampleRate) << r.hardware;
    EXPECT_EQ(4u, s.uRefillBufferCount);
  }
  // Nothing needs to be initialised first: the stand-in's own rate after a reset.
  Session().Term();
  StandIn::Reset();
  VxPlatformInitSettings s;
  CVxLEngine::GetDefaultPlatformInitSettings(s);
  EXPECT_EQ((VxUInt32)AVAudioSession::sharedInstance()->sampleRate(), s.uSampleRate);
}

}  // namespace
