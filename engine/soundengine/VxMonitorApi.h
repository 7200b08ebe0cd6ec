// The public monitor calls (VX::Monitor) for the game, its plug-ins and the stream manager: thin
// forwarders to the monitor object. None checks whether the engine runs and none fails: posting
// works from any thread at any time (without a monitor, or with nobody watching, nothing happens).
#pragma once

#include <cstdarg>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "stream/VxStreamTypes.h"

class VxErrorMessageTranslator;

namespace VX {
namespace Monitor {

// Posting: any thread; no allocation; may wait for room in a full queue like any post. VX_Success.
VXRESULT PostCode(ErrorCode in_eError, ErrorLevel in_eLevel, VxPlayingID in_playingID = VX_INVALID_PLAYING_ID,
                  VxGameObjectID in_gameObjID = VX_INVALID_GAME_OBJECT, VxUniqueID in_objectID = VX_INVALID_UNIQUE_ID,
                  bool in_bIsBus = false);
// The values that fill the code's template follow the context.
VXRESULT PostCodeVarArg(ErrorCode in_eError, ErrorLevel in_eLevel, MsgContext in_msgContext, ...);
VXRESULT PostCodeVaList(ErrorCode in_eError, ErrorLevel in_eLevel, MsgContext in_msgContext, va_list in_args);
// The text as a game message (code 190, " (Game Message)" appended by its template); a wide text
// is cut to its first 259 characters.
VXRESULT PostString(const char* in_pszError, ErrorLevel in_eLevel, VxPlayingID in_playingID = VX_INVALID_PLAYING_ID,
                    VxGameObjectID in_gameObjID = VX_INVALID_GAME_OBJECT, VxUniqueID in_objectID = VX_INVALID_UNIQUE_ID,
                    bool in_bIsBus = false);
VXRESULT PostString(const wchar_t* in_pszError, ErrorLevel in_eLevel, VxPlayingID in_playingID = VX_INVALID_PLAYING_ID,
                    VxGameObjectID in_gameObjID = VX_INVALID_GAME_OBJECT, VxUniqueID in_objectID = VX_INVALID_UNIQUE_ID,
                    bool in_bIsBus = false);

// The game's receiver of messages whose level is in the mask (null: none). VX_Success.
VXRESULT SetLocalOutput(VxUInt32 in_uErrorLevel = ErrorLevel_All, LocalOutputFunc in_pfnLocalOutput = nullptr);
// Adds a translator of error messages to the chain (emptied first when in_bResetToDefault).
VXRESULT AddTranslator(VxErrorMessageTranslator* in_pTranslator, bool in_bResetToDefault = false);
VXRESULT ResetTranslator();

// Milliseconds of audio rendered (the audio manager's clock, not the wall clock); may lag one
// frame. Lock-free.
VxInt32 GetTimeStamp();

// The stream manager's life, reported by the stream manager itself when it starts, creates or
// destroys a device and stops: the profiler lists the devices with their settings. Allocate in
// the profiler category (device copies); not for the audio thread.
void MonitorStreamMgrInit(const VxStreamMgrSettings& in_streamMgrSettings);
void MonitorStreamingDeviceInit(VxDeviceID in_deviceID, const VxDeviceSettings& in_deviceSettings);
void MonitorStreamingDeviceDestroyed(VxDeviceID in_deviceID);
void MonitorStreamMgrTerm();

}  // namespace Monitor
}  // namespace VX
