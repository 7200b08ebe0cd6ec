// The sound engine's process-wide state: its settings copy and one pointer per manager, null when
// absent. Written only by Init and Term (on the integration's thread); read under the global lock.
#pragma once

#include "soundengine/VxInitSettings.h"

class CVxAudioLibIndex;
class CVxGameSyncMgr;
class CVxEnvironmentsMgr;
class CVxBankMgr;
class CVxPlayingMgr;
class CVxPositionRepository;
class CVxRegistryMgr;
class CVxModulatorMgr;
class CVxTransitionManager;
class CVxPathManager;
class CVxStateMgr;
class CVxAudioMgr;

extern VxInitSettings g_settings;
extern VxPlatformInitSettings g_PDSettings;
extern CVxGameSyncMgr* g_pGameSyncMgr;
extern CVxEnvironmentsMgr* g_pEnvironmentMgr;
extern CVxBankMgr* g_pBankManager;
extern CVxPositionRepository* g_pPositionRepository;
extern CVxModulatorMgr* g_pModulatorMgr;
extern CVxTransitionManager* g_pTransitionManager;
extern CVxPathManager* g_pPathManager;
extern CVxStateMgr* g_pStateMgr;
// Owned by the engine (memory category 16); set by SetCustomPlatformName, freed by Term.
extern char* g_pszCustomPlatformName;
