// The Init bank's chunks: global settings (STMG), obstruction and occlusion curves (ENVS), the
// custom platform (PLAT) and the plug-in libraries (INIT). Each body is read through a cursor
// bounded by the chunk's size; every count is checked against what remains before anything is
// sized from it.
#include <cstring>

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "bus/VxEffectsMgr.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "panning/VxVirtualAcousticsMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"

using VX::VxBankCursor;

namespace {
constexpr VxUInt32 kBankPriority = 2;
constexpr VxUInt32 kCurvePointSize = 12;
}  // namespace

VXRESULT CVxBankMgr::ProcessGlobalSettingsChunk(VxBankCursor& io_body) {
  if (io_body.AtEnd()) return VX::RefuseBankContent("Invalid STMG chunk found in the Bank");
  CVxFunctionCritical globalLock;
  VxBankCursor& c = io_body;
  c.Read<VxUInt16>();  // filter behaviour: the filters have one behaviour so far
  const VxReal32 fThreshold = c.Read<VxReal32>();
  const VxUInt16 uMaxVoices = c.Read<VxUInt16>();
  const VxUInt16 uMaxDangerous = c.Read<VxUInt16>();
  if (c.Failed()) return VX_BankReadError;
  VXRESULT eRes = VX::SoundEngine::SetVolumeThresholdInternal(fThreshold, kBankPriority);
  if (eRes == VX_Success) eRes = VX::SoundEngine::SetMaxNumVoicesLimitInternal(uMaxVoices, kBankPriority);
  if (eRes == VX_Success) eRes = VX::SoundEngine::SetMaxNumDangerousVirtVoicesLimitInternal(uMaxDangerous, kBankPriority);
  if (eRes != VX_Success) return eRes;

  // State groups.
  const VxUInt32 uGroups = c.Read<VxUInt32>();
  if (!c.Expect(uGroups, 12)) return VX_BankReadError;
  for (VxUInt32 g = 0; g < uGroups; ++g) {
    const VxUInt32 groupID = c.Read<VxUInt32>();
    const VxUInt32 uDefaultTime = c.Read<VxUInt32>();
    const VxUInt32 uTransitions = c.Read<VxUInt32>();
    if (!c.Expect(uTransitions, 12)) return VX_BankReadError;
    if (groupID == 0) return VX::RefuseBankContent("Bank load: a state group of ID 0 (STMG)");
    if (g_pStateMgr) {
      eRes = g_pStateMgr->AddStateGroup(groupID);
      if (eRes == VX_Success) eRes = g_pStateMgr->SetdefaultTransitionTime(groupID, uDefaultTime);
      if (eRes != VX_Success) return eRes;
    }
    for (VxUInt32 t = 0; t < uTransitions; ++t) {
      const VxUInt32 from = c.Read<VxUInt32>();
      const VxUInt32 to = c.Read<VxUInt32>();
      const VxUInt32 time = c.Read<VxUInt32>();
      if (g_pStateMgr && (eRes = g_pStateMgr->AddStateTransition(groupID, from, to, time, false)) != VX_Success)
        return eRes;
    }
  }
  if (c.Failed()) return VX_BankReadError;

  // Switch groups driven by game parameters.
  const VxUInt32 uSwitchGroups = c.Read<VxUInt32>();
  if (!c.Expect(uSwitchGroups, 13)) return VX_BankReadError;
  for (VxUInt32 s = 0; s < uSwitchGroups; ++s) {
    const VxUInt32 switchGroupID = c.Read<VxUInt32>();
    const VxUInt32 rtpcID = c.Read<VxUInt32>();
    const VxUInt8 rtpcType = c.Read<VxUInt8>();
    const VxUInt32 uPoints = c.Read<VxUInt32>();
    // The count comes from the file: the points must all be there before a buffer is sized
    // from it (a lying count would otherwise wrap the size or ask for gigabytes).
    if (!c.Expect(uPoints, kCurvePointSize)) return VX_BankReadError;
    if (rtpcType != VxGameSyncType_GameParameter && rtpcType != VxGameSyncType_MIDIParameter)
      return VX::RefuseBankContent("Bank load: a switch group driven by a game sync that is not a game parameter (STMG)");
    if (uPoints == 0) continue;
    VxGraphPointBase<VxUInt32>* pPoints = static_cast<VxGraphPointBase<VxUInt32>*>(
        VxAlloc(VxMemID_Object, (size_t)uPoints * sizeof(VxGraphPointBase<VxUInt32>)));
    if (!pPoints) return VX_InsufficientMemory;
    for (VxUInt32 p = 0; p < uPoints; ++p) {
      pPoints[p].From = c.Read<VxReal32>();
      pPoints[p].To = c.Read<VxUInt32>();
      pPoints[p].Interp = c.Read<VxInt32>();
      if (pPoints[p].Interp != VxCurveInterpolation_Constant) {
        VxFree(VxMemID_Object, pPoints);
        return VX::RefuseBankContent("Bank load: a switch group's curve point that is not constant (STMG)");
      }
    }
    if (g_pGameSyncMgr)
      eRes = g_pGameSyncMgr->BindGameSyncTo(VxGameSyncID((VxGameSyncType)rtpcType, rtpcID),
                                            VxGameSyncID(VxGameSyncType_Switch, switchGroupID), pPoints, uPoints);
    VxFree(VxMemID_Object, pPoints);
    if (eRes != VX_Success) return eRes;
  }
  if (c.Failed()) return VX_BankReadError;

  // Game-parameter defaults and ramping.
  const VxUInt32 uParams = c.Read<VxUInt32>();
  if (!c.Expect(uParams, 21)) return VX_BankReadError;
  for (VxUInt32 r = 0; r < uParams; ++r) {
    const VxUInt32 id = c.Read<VxUInt32>();
    const VxReal32 fDefault = c.Read<VxReal32>();
    const VxUInt32 eRamp = c.Read<VxUInt32>();
    const VxReal32 fUp = c.Read<VxReal32>();
    const VxReal32 fDown = c.Read<VxReal32>();
    const VxUInt8 uBuiltIn = c.Read<VxUInt8>();
    if (uBuiltIn >= BuiltInParam_Max)
      return VX::RefuseBankContent("Bank load: a game parameter bound to a built-in parameter that does not exist (STMG)");
    if (g_pGameSyncMgr) {
      g_pGameSyncMgr->SetDefaultGameParameterValue(id, fDefault);
      g_pGameSyncMgr->SetGameParameterInterpolation(id, VxTransitionRamping((VxTransitionRampingType)eRamp, fUp, fDown));
      if (uBuiltIn) g_pGameSyncMgr->BindGameParameterToBuiltIn(id, (VxBuiltInParam)uBuiltIn);
    }
  }
  if (c.Failed()) return VX_BankReadError;

  // Acoustic textures.
  const VxUInt32 uTextures = c.Read<VxUInt32>();
  if (!c.Expect(uTextures, 28)) return VX_BankReadError;
  for (VxUInt32 a = 0; a < uTextures; ++a) {
    const VxUInt32 id = c.Read<VxUInt32>();
    VxReal32 v[6];
    for (VxReal32& f : v) f = c.Read<VxReal32>();
    eRes = CVxVirtualAcousticsMgr::AddAcousticTexture(id, VxAcousticTexture(id, v[0], v[1], v[2], v[3], v[4], v[5]));
    if (eRes != VX_Success) return eRes;
  }
  return c.Result();
}

VXRESULT CVxBankMgr::ProcessEnvSettingsChunk(VxBankCursor& io_body) {
  if (io_body.AtEnd()) return VX::RefuseBankContent("Invalid ENVS chunk found in the Bank");
  // The environment manager reads the six curve records (bounded by the chunk).
  return g_pEnvironmentMgr ? g_pEnvironmentMgr->ReadEnvSettings(io_body) : VX_Success;
}

VXRESULT CVxBankMgr::ProcessCustomPlatformChunk(VxBankCursor& io_body) {
  if (io_body.AtEnd()) return VX_Success;
  const char* pszName = nullptr;
  VxUInt32 uLen = 0;
  // The name must end inside the chunk: a name without its terminator is refused.
  if (!VX::ReadBankStringUtf8(io_body, pszName, uLen)) return VX_BankReadError;
  if (uLen == 0) return VX_Success;
  return VX::SoundEngine::SetCustomPlatformName(pszName);
}

VXRESULT CVxBankMgr::ProcessPluginChunk(VxBankCursor& io_body) {
  const VxUInt32 uCount = io_body.Read<VxUInt32>();
  // Each entry is at least an ID and a terminator.
  if (!io_body.Expect(uCount, 5)) return VX_BankReadError;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    const VxUInt32 pluginID = io_body.Read<VxUInt32>();
    const char* pszLib = nullptr;
    VxUInt32 uLen = 0;
    if (!VX::ReadBankStringUtf8(io_body, pszLib, uLen)) return VX_BankReadError;
    if (CVxEffectsMgr::IsPluginRegistered(pluginID)) continue;
    const VXRESULT eRes = VX::SoundEngine::RegisterPluginDLL(pszLib, nullptr);
    if (eRes == VX_Success) continue;
    VX::Monitor::ErrorCode eCode;
    switch (eRes) {
      case VX_NotCompatible:
        eCode = VX::Monitor::ErrorCode_PluginFileIncompatible;
        break;
      case VX_InvalidFile:
        eCode = VX::Monitor::ErrorCode_PluginFileInvalid;
        break;
      case VX_InsufficientMemory:
        eCode = VX::Monitor::ErrorCode_PluginFileNotEnoughMemoryToStart;
        break;
      case VX_FileNotFound:
        eCode = VX::Monitor::ErrorCode_PluginFileNotFound;
        break;
      default:
        eCode = VX::Monitor::ErrorCode_PluginFileRegisterFailed;
        break;
    }
    VxMonitor::Monitor_PostCode_VarArg(eCode, VX::Monitor::ErrorLevel_Error, VX::Monitor::MsgContext(), pszLib);
  }
  return VX_Success;
}
