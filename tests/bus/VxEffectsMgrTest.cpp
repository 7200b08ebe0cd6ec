// The plug-in registry: merged IDs, registration and its refusals, the registration list with its
// register callbacks, creation of instances, parameter objects and decoders, the info check, and
// the public registration calls and plug-in context rows that lead to it.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bus/VxEffectsMgr.h"
#include "lower/VxLEngine.h"
#include "memory/VxFXMemAlloc.h"
#include "output/VxiOSContext.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngine.h"
#include "support/AssertRecorder.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

// A plug-in that reports what the test asks of it and counts its lives.
struct FakePlugin : public VX::IVxPlugin {
  static int s_live;
  static VxPluginType s_reportedType;
  FakePlugin() { ++s_live; }
  ~FakePlugin() override { --s_live; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~FakePlugin();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = s_reportedType;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    return VX_Success;
  }
};
int FakePlugin::s_live = 0;
VxPluginType FakePlugin::s_reportedType = VxPluginTypeEffect;

VX::IVxPlugin* CreateFake(VX::IVxPluginMemAlloc* in_pAllocator) {
  void* p = in_pAllocator->Malloc(sizeof(FakePlugin), __FILE__, __LINE__);
  return p ? new (p) FakePlugin() : nullptr;
}
VX::IVxPlugin* CreateFakeOther(VX::IVxPluginMemAlloc* in_pAllocator) { return CreateFake(in_pAllocator); }
VX::IVxPlugin* CreateNothing(VX::IVxPluginMemAlloc*) { return nullptr; }
VX::IVxPluginParam* CreateNoParams(VX::IVxPluginMemAlloc*) { return nullptr; }

IVxSoftwareCodec* FileSrc(void*) { return nullptr; }
IVxSoftwareCodec* BankSrc(void*) { return nullptr; }

// A whole-file decoder created in the category the registry frees it in.
struct FakeFileCodec : public IVxFileCodec {
  static int s_live;
  FakeFileCodec() { ++s_live; }
  ~FakeFileCodec() override { --s_live; }
  VXRESULT DecodeFile(VxUInt8*, VxUInt32, VxUInt8*, VxUInt32, VxUInt32& out_uSize) override {
    out_uSize = 0;
    return VX_Success;
  }
};
int FakeFileCodec::s_live = 0;
IVxFileCodec* CreateFileCodec() { return VxNew(VxMemID_Processing, FakeFileCodec)(); }

// What register callbacks saw, in call order.
struct CallbackSeen {
  VxUInt32 contextPluginID;
  VxUInt32 location;
  void* cookie;
};
std::vector<CallbackSeen> g_seen;
void RecordingRegisterCallback(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation,
                               void* in_pCookie) {
  g_seen.push_back({static_cast<CVxGlobalPluginContext*>(in_pContext)->PluginID(), (VxUInt32)in_eLocation, in_pCookie});
}

class EffectsMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    CVxEffectsMgr::Term();
  }
  void TearDown() override { CVxEffectsMgr::Term(); }

  ScopedMemoryMgr m_mem;
};

// The merged ID against the layout worked out by hand: type in bits 0-3, company in bits 4-15,
// plug-in ID in bits 16-31; the type is cut to its low four bits.
TEST_F(EffectsMgr, MergedIdPlacesTypeCompanyAndPlugin) {
  struct Case {
    VxUInt32 type, company, plugin, expected;
  } const cases[] = {
      {3, 0, 139, 0x008B0003},  // the gain effect
      {1, 0, 4, 0x00040001},    // Vorbis
      {1, 0, 1, 0x00010001},    // PCM
      {1, 0, 19, 0x00130001},   // Ogg Opus
      {1, 0, 20, 0x00140001},   // vxm Opus
      {7, 64, 174, 0x00AE0407},
      {0x13, 0, 2, 0x00020003},         // type above 15 keeps its low bits
      {2, 0, 0x10001, 0x00010002},      // plug-in ID above 16 bits wraps modulo 2^32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, CVxEffectsMgr::GetMergedID((VxPluginType)c.type, c.company, c.plugin));
  }
}

TEST_F(EffectsMgr, InitStoresThePluginFolderWithOneTrailingSlash) {
  struct Case {
    const char* path;
    const char* stored;
  } const cases[] = {
      {nullptr, nullptr},
      {"", ""},
      {"plugins", "plugins/"},
      {"lib/plugins/", "lib/plugins/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    ASSERT_EQ(VX_Success, CVxEffectsMgr::Init(c.path));
    if (c.stored)
      EXPECT_STREQ(c.stored, CVxEffectsMgr::GetPluginDLLPath());
    else
      EXPECT_EQ(nullptr, CVxEffectsMgr::GetPluginDLLPath());
    CVxEffectsMgr::Term();
    EXPECT_EQ(nullptr, CVxEffectsMgr::GetPluginDLLPath());
  }
}

// Init again without a Term (asserted) replaces the stored folder: the first copy is freed, so
// that after Term the object category holds exactly what it held before the first Init.
TEST_F(EffectsMgr, SecondInitWithAFolderFreesTheFirstCopy) {
  VX::MemoryMgr::CategoryStats before;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Object, before);
  ASSERT_EQ(VX_Success, CVxEffectsMgr::Init("first/folder"));
  VX::MemoryMgr::CategoryStats afterFirst;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Object, afterFirst);
  EXPECT_GT(afterFirst.uUsed, before.uUsed);  // the copy is charged to the category
  {
    AssertRecorder rec;
    ASSERT_EQ(VX_Success, CVxEffectsMgr::Init("second"));
    EXPECT_TRUE(rec.Saw("m_szPluginDLLPath == nullptr"));
  }
  EXPECT_STREQ("second/", CVxEffectsMgr::GetPluginDLLPath());
  CVxEffectsMgr::Term();
  VX::MemoryMgr::CategoryStats afterTerm;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Object, afterTerm);
  EXPECT_EQ(before.uUsed, afterTerm.uUsed) << "a folder copy outlived Term";
}

TEST_F(EffectsMgr, InitRegistersThePcmCodecAndTermForgetsEverything) {
  EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(0x10001));
  ASSERT_EQ(VX_Success, CVxEffectsMgr::Init(nullptr));
  const VxCodecDescriptor* pPcm = CVxEffectsMgr::GetCodecDescriptor(0x10001);
  ASSERT_NE(nullptr, pPcm);
  EXPECT_EQ(&CreateSrcMediaNodePCM, pPcm->pFileSrcCreateFunc);
  EXPECT_EQ(&CreateSrcMediaNodePCM, pPcm->pBankSrcCreateFunc);
  EXPECT_EQ(nullptr, pPcm->pFileDecoderCreator);
  EXPECT_EQ(nullptr, pPcm->pGrainDecoderCreator);
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 139, CreateFake, nullptr));
  EXPECT_EQ(VX_Success, CVxEffectsMgr::Term());
  EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(0x10001));
  EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(0x8B0003));
  EXPECT_EQ(nullptr, CVxEffectsMgr::GetEffectTypeRecord(0x8B0003));
}

TEST_F(EffectsMgr, FirstRegistrationOfAnIdWins) {
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 139, CreateFake, CreateNoParams));
  EXPECT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 139, CreateFakeOther, nullptr));
  const CVxEffectsMgr::EffectTypeRecord* pRec = CVxEffectsMgr::GetEffectTypeRecord(0x8B0003);
  ASSERT_NE(nullptr, pRec);
  EXPECT_EQ(&CreateFake, pRec->pCreateFunc);
  EXPECT_EQ(&CreateNoParams, pRec->pParamObjectCreator);

  const VxCodecDescriptor first = {FileSrc, BankSrc, CreateFileCodec, nullptr};
  const VxCodecDescriptor second = {BankSrc, FileSrc, nullptr, nullptr};
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterCodec(0, 4, first));
  EXPECT_EQ(VX_Success, CVxEffectsMgr::RegisterCodec(0, 4, second));
  const VxCodecDescriptor* pDesc = CVxEffectsMgr::GetCodecDescriptor(0x40001);
  ASSERT_NE(nullptr, pDesc);
  EXPECT_EQ(&FileSrc, pDesc->pFileSrcCreateFunc);
  EXPECT_EQ(&CreateFileCodec, pDesc->pFileDecoderCreator);
  // A codec and a plug-in of the same company and ID are different keys.
  EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, 0, 4)));
}

TEST_F(EffectsMgr, CodecWithoutBothSourceCreatorsIsRefused) {
  struct Case {
    VxCodecDescriptor desc;
    const char* assertion;
  } const cases[] = {
      {{nullptr, BankSrc, nullptr, nullptr}, "in_CodecDescriptor.pFileSrcCreateFunc != NULL"},
      {{FileSrc, nullptr, CreateFileCodec, nullptr}, "in_CodecDescriptor.pBankSrcCreateFunc != NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assertion);
    AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, CVxEffectsMgr::RegisterCodec(0, 77, c.desc));
    EXPECT_TRUE(rec.Saw(c.assertion));
    EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(CVxEffectsMgr::GetMergedID(VxPluginTypeCodec, 0, 77)));
  }
}

TEST_F(EffectsMgr, TypeZeroIsAssertedButRegistered) {
  AssertRecorder rec;
  EXPECT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeNone, 5, 6, CreateFake, nullptr));
  EXPECT_TRUE(rec.Saw("in_eType"));
  EXPECT_TRUE(CVxEffectsMgr::IsPluginRegistered(6u << 16 | 5u << 4));
}

TEST(EffectsMgrMemory, RegistrationFailsCleanlyWithoutMemory) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  ASSERT_TRUE(mem.Owns());
  CVxEffectsMgr::Term();
  FailingMemHooks::FailFromCall(1);  // the tables cannot grow
  EXPECT_EQ(VX_InsufficientMemory, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 1, CreateFake, nullptr));
  const VxCodecDescriptor desc = {FileSrc, BankSrc, nullptr, nullptr};
  EXPECT_EQ(VX_InsufficientMemory, CVxEffectsMgr::RegisterCodec(0, 9, desc));
  EXPECT_EQ(VX_InsufficientMemory, CVxEffectsMgr::Init("folder"));
  FailingMemHooks::Disarm();
  EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(0x10003));
  EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(0x10001));  // the failed Init registered nothing
  EXPECT_EQ(nullptr, CVxEffectsMgr::GetPluginDLLPath());
  CVxEffectsMgr::Term();
}

// The list is walked from its head; PCM is registered before any record; a failed record is
// skipped without its callback; a duplicate changes nothing but its callback still runs, with a
// context carrying the record's merged ID.
TEST_F(EffectsMgr, RegistrationListRunsCallbacksOfSuccessfulRecords) {
  VX::PluginRegistration* pSavedHead = g_pVXPluginList;
  int cookieA = 0, cookieB = 0, cookieC = 0, cookieD = 0;
  const VxCodecDescriptor pcmImpostor = {BankSrc, BankSrc, CreateFileCodec, nullptr};
  const VxCodecDescriptor broken = {nullptr, nullptr, nullptr, nullptr};
  // Constructed first = last in the list.
  VX::PluginRegistration effect(VxPluginTypeEffect, 0, 139, CreateFake, CreateNoParams, RecordingRegisterCallback,
                                &cookieA);
  VX::PluginRegistration pcm(0, 1, pcmImpostor);
  VX::PluginRegistration failing(0, 50, broken);
  failing.m_pRegisterCallback = RecordingRegisterCallback;  // must not run: the codec is refused
  failing.m_pRegisterCallbackCookie = &cookieB;
  VX::PluginRegistration duplicate(VxPluginTypeEffect, 0, 139, CreateFakeOther, nullptr, RecordingRegisterCallback,
                                   &cookieC);
  VX::PluginRegistration source(VxPluginTypeSource, 64, 100, CreateFake, nullptr, RecordingRegisterCallback, &cookieD);
  // Only the records of this test: cut the list below the first one and restore the head after.
  effect.m_pNext = nullptr;
  VX::PluginRegistration* pHead = g_pVXPluginList;
  g_pVXPluginList = pSavedHead;
  ASSERT_EQ(&source, pHead);

  {
    AssertRecorder rec;  // the refused codec asserts on its missing creators
    g_pVXPluginList = pHead;
    const VXRESULT eRes = CVxEffectsMgr::Init(nullptr);
    g_pVXPluginList = pSavedHead;
    ASSERT_EQ(VX_Success, eRes);
    EXPECT_TRUE(rec.Saw("pFileSrcCreateFunc != NULL"));
  }
  // The PCM codec kept the engine's own creators.
  ASSERT_NE(nullptr, CVxEffectsMgr::GetCodecDescriptor(0x10001));
  EXPECT_EQ(&CreateSrcMediaNodePCM, CVxEffectsMgr::GetCodecDescriptor(0x10001)->pFileSrcCreateFunc);
  EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(0x320001));
  // The later-constructed duplicate reaches the registry first, so its functions are the ones kept.
  ASSERT_NE(nullptr, CVxEffectsMgr::GetEffectTypeRecord(0x8B0003));
  EXPECT_EQ(&CreateFakeOther, CVxEffectsMgr::GetEffectTypeRecord(0x8B0003)->pCreateFunc);
  const VxUInt32 sourceID = (100u << 16) | (64u << 4) | 2u;
  EXPECT_TRUE(CVxEffectsMgr::IsPluginRegistered(sourceID));

  ASSERT_EQ(3u, g_seen.size());
  EXPECT_EQ(sourceID, g_seen[0].contextPluginID);
  EXPECT_EQ(&cookieD, g_seen[0].cookie);
  EXPECT_EQ(0x8B0003u, g_seen[1].contextPluginID);
  EXPECT_EQ(&cookieC, g_seen[1].cookie);
  EXPECT_EQ(0x8B0003u, g_seen[2].contextPluginID);
  EXPECT_EQ(&cookieA, g_seen[2].cookie);
  for (const CallbackSeen& s : g_seen) EXPECT_EQ(1u, s.location);
}

TEST_F(EffectsMgr, AllocCreatesWithTheLowerAllocatorAndReadsTheInfo) {
  ReportRecorder reports;
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 139, CreateFake, nullptr));
  VX::IVxPlugin* pPlugin = reinterpret_cast<VX::IVxPlugin*>(1);
  VxPluginInfo info;
  ASSERT_EQ(VX_Success, CVxEffectsMgr::Alloc(0x8B0003, pPlugin, info));
  ASSERT_NE(nullptr, pPlugin);
  EXPECT_EQ(1, FakePlugin::s_live);
  EXPECT_EQ(VxPluginTypeEffect, info.eType);
  EXPECT_EQ(0u, CVxEffectsMgr::ValidatePluginInfo(0x8B0003, VxPluginTypeEffect, info));
  pPlugin->Term(VxFXMemAlloc::GetLower());
  EXPECT_EQ(0, FakePlugin::s_live);
  EXPECT_EQ(0u, reports.All().size());

  // Not registered: code 42 with the merged ID, and a null instance.
  pPlugin = reinterpret_cast<VX::IVxPlugin*>(1);
  EXPECT_EQ(VX_PluginNotRegistered, CVxEffectsMgr::Alloc(0x8C0003, pPlugin, info));
  EXPECT_EQ(nullptr, pPlugin);
  EXPECT_TRUE(reports.Saw(42, std::to_string(0x8C0003)));
  // A create function that fails.
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSource, 0, 100, CreateNothing, nullptr));
  EXPECT_EQ(VX_Fail, CVxEffectsMgr::Alloc(0x640002, pPlugin, info));
  EXPECT_EQ(nullptr, pPlugin);
}

TEST_F(EffectsMgr, AllocOfARegistrationWithoutCreateFunctionFailsSafely) {
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeMetadata, 0, 900, nullptr, CreateNoParams));
  AssertRecorder rec;
  VX::IVxPlugin* pPlugin = nullptr;
  VxPluginInfo info;
  EXPECT_EQ(VX_Fail, CVxEffectsMgr::Alloc(CVxEffectsMgr::GetMergedID(VxPluginTypeMetadata, 0, 900), pPlugin, info));
  EXPECT_TRUE(rec.Saw("pTypeRec->pCreateFunc != NULL"));
  EXPECT_EQ(nullptr, pPlugin);
}

TEST_F(EffectsMgr, AllocParams) {
  ReportRecorder reports;
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 0, 181, CreateFake, nullptr));
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 0, 174, CreateFake, CreateNoParams));
  VX::IVxPluginParam* pParam = reinterpret_cast<VX::IVxPluginParam*>(1);
  EXPECT_EQ(VX_Success, CVxEffectsMgr::AllocParams(VxFXMemAlloc::GetUpper(), 0xB50007, pParam));
  EXPECT_EQ(nullptr, pParam);
  EXPECT_EQ(VX_Fail, CVxEffectsMgr::AllocParams(VxFXMemAlloc::GetUpper(), 0xAE0007, pParam));
  EXPECT_EQ(VX_PluginNotRegistered, CVxEffectsMgr::AllocParams(VxFXMemAlloc::GetUpper(), 0xAF0007, pParam));
  EXPECT_EQ(1u, reports.CountOf(42));
}

TEST_F(EffectsMgr, FileAndGrainDecoders) {
  ReportRecorder reports;
  const VxCodecDescriptor vorbisLike = {FileSrc, BankSrc, CreateFileCodec, nullptr};
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterCodec(0, 4, vorbisLike));
  IVxFileCodec* pCodec = CVxEffectsMgr::AllocFileCodec(0x40001);
  ASSERT_NE(nullptr, pCodec);
  EXPECT_EQ(1, FakeFileCodec::s_live);
  CVxEffectsMgr::FreeFileCodec(0x40001, pCodec);
  EXPECT_EQ(0, FakeFileCodec::s_live);
  CVxEffectsMgr::FreeFileCodec(0x40001, nullptr);
  // No grain decoder: null without a report.
  EXPECT_EQ(nullptr, CVxEffectsMgr::AllocGrainCodec(0x40001));
  EXPECT_EQ(0u, reports.All().size());
  // Unregistered: code 43 with the ID.
  EXPECT_EQ(nullptr, CVxEffectsMgr::AllocFileCodec(0x130001));
  EXPECT_EQ(nullptr, CVxEffectsMgr::AllocGrainCodec(0x140001));
  EXPECT_TRUE(reports.Saw(43, std::to_string(0x130001)));
  EXPECT_TRUE(reports.Saw(43, std::to_string(0x140001)));
}

TEST_F(EffectsMgr, ValidatePluginInfoChecksTheVersionFirst) {
  struct Case {
    VxUInt32 version;
    VxPluginType type;
    VxUInt32 expected;
  } const cases[] = {
      {0x7E601, VxPluginTypeEffect, 0},  {0x7E701, VxPluginTypeEffect, 0},
      {0x7E600, VxPluginTypeEffect, 44}, {0x7E702, VxPluginTypeEffect, 44},
      {0x7E600, VxPluginTypeSource, 44}, {0x7E702, VxPluginTypeSink, 44},
      {0x7E700, VxPluginTypeSource, 10}, {0, VxPluginTypeNone, 44},  // a record left at its defaults
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    VxPluginInfo info;
    info.uBuildVersion = c.version;
    info.eType = c.type;
    EXPECT_EQ(c.expected, CVxEffectsMgr::ValidatePluginInfo(0, VxPluginTypeEffect, info));
  }
}

// The public calls and the context rows need no engine.
TEST_F(EffectsMgr, PublicCallsAndContextRowsReachTheRegistryBeforeInit) {
  ASSERT_FALSE(VX::SoundEngine::IsInitialized());
  EXPECT_FALSE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeEffect, 0, 139));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterPlugin(VxPluginTypeEffect, 0, 139, CreateFake, nullptr));
  EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeEffect, 0, 139));
  // The type is taken modulo 16 on both sides.
  EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered((VxPluginType)0x13, 0, 139));

  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterCodec(0, 19, FileSrc, BankSrc));
  EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeCodec, 0, 19));
  const VxCodecDescriptor* pDesc = CVxEffectsMgr::GetCodecDescriptor(0x130001);
  ASSERT_NE(nullptr, pDesc);
  EXPECT_EQ(&FileSrc, pDesc->pFileSrcCreateFunc);
  EXPECT_EQ(&BankSrc, pDesc->pBankSrcCreateFunc);
  EXPECT_EQ(nullptr, pDesc->pFileDecoderCreator);
  EXPECT_EQ(nullptr, pDesc->pGrainDecoderCreator);
  {
    AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::RegisterCodec(0, 21, FileSrc, nullptr));
  }

  VX::IVxGlobalPluginContext* pCtx = VX::SoundEngine::GetGlobalPluginContext();
  ASSERT_EQ(VX_Success, pCtx->RegisterPlugin(VxPluginTypeSource, 0, 148, CreateFake, CreateNoParams));
  ASSERT_EQ(VX_Success, pCtx->RegisterCodec(0, 20, FileSrc, BankSrc));
  EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeSource, 0, 148));
  EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeCodec, 0, 20));
  ASSERT_NE(nullptr, CVxEffectsMgr::GetEffectTypeRecord(0x940002));
  EXPECT_EQ(nullptr, CVxEffectsMgr::GetEffectTypeRecord(0x940002)->pDeviceEnumerator);

  EXPECT_EQ(VX_NotImplemented, VX::SoundEngine::RegisterPluginDLL("libfoo", "/tmp"));
  EXPECT_EQ(VX_NotImplemented, VX::SoundEngine::RegisterPluginDLL(nullptr));
  // No engine, no platform context.
  EXPECT_EQ(nullptr, pCtx->GetPlatformContext());
}

// The engine's start brings the registry up (PCM registered, registrations made before it kept)
// and the platform context; its end takes both down.
TEST_F(EffectsMgr, EngineInitAndTermDriveTheRegistryAndThePlatformContext) {
  FakeStreamMgr stm;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterPlugin(VxPluginTypeEffect, 0, 139, CreateFake, nullptr));
  {
    ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeCodec, 0, 1));
    EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeEffect, 0, 139));
    VX::IVxPlatformContext* pPlatform = VX::SoundEngine::GetGlobalPluginContext()->GetPlatformContext();
    ASSERT_NE(nullptr, pPlatform);
    EXPECT_EQ(CVxLEngine::GetPlatformContext(), pPlatform);
    VX::IVxiOSContext* pIos = dynamic_cast<VX::IVxiOSContext*>(pPlatform);
    ASSERT_NE(nullptr, pIos);
    const VxAudioSessionProperties props = pIos->GetAudioSessionProperties();
    EXPECT_EQ(1u, props.eSessionCategory);
    EXPECT_EQ(0u, props.uCategoryOptionBits);
    EXPECT_EQ(0u, props.eSessionMode);
    EXPECT_EQ(1u, props.uActivateOptionBits);
    EXPECT_EQ(0u, props.uInactiveBehaviourBits);
    EXPECT_EQ(VX_Success, pIos->ActivateAudioSession());
  }
  EXPECT_EQ(nullptr, CVxLEngine::GetPlatformContext());
  EXPECT_FALSE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeCodec, 0, 1));
  EXPECT_FALSE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeEffect, 0, 139));
}

}  // namespace
