// VX::SoundEngine: the public sound-engine interface. Init brings every manager up and starts the
// audio thread; Term takes them down. Every other call may come from any thread: it validates its
// arguments on the caller's thread, writes one command-queue record and returns at once; the
// audio thread executes the record on its next drain. Calls allocate nothing (the record lives in
// the queue) and block only when the queue is full (they then drain it under the global lock).
#pragma once

#include "base/VxBytes.h"
#include "base/VxCommonTypes.h"
#include "base/VxHash.h"  // VX::SoundEngine::GetIDFromString
#include "base/VxResult.h"
#include "bus/VxPluginTypes.h"
#include "monitor/VxMonitorSink.h"  // VX::IALMonitor
#include "soundengine/VxInitSettings.h"
#include "soundengine/VxSoundEngineLimits.h"
#include "soundengine/VxPostEvent.h"       // VxCallbackFunc
#include "soundengine/VxUnloadHandlers.h"  // the music engine's hooks

struct VxChannelEmitter;  // gameobjects/VxEmitter.h
struct VxMIDIPost;
struct VxResourceMonitorDataSummary;
enum VxActionOnEventType : VxUInt32;  // soundengine/VxEventExecution.h

namespace VX {
namespace SoundEngine {

void GetDefaultInitSettings(VxInitSettings& out_settings);
void GetDefaultPlatformInitSettings(VxPlatformInitSettings& out_settings);
// Starts the engine (integration thread, nothing else using the engine). Null settings: defaults.
// On return the caller's record holds the effective settings. Allocates, creates threads.
VXRESULT Init(VxInitSettings* in_pSettings, VxPlatformInitSettings* in_pPlatformSettings);
// Stops the threads, then destroys every manager in reverse order. Safe in any state. Blocks.
void Term();
bool IsInitialized();
// Re-evaluates the lower engine's graph with a full reset, under the global lock (waits for the
// frame in progress). Any thread but the audio thread.
void ResetGraph();
// The platform name a bank gives (the first one sticks): VX_Success when it equals the stored
// one, VX_InvalidCustomPlatformName otherwise; VX_InsufficientMemory, VX_InvalidParameter for
// null. Needs no initialised engine; Term frees it. Allocates; not for the audio thread.
VXRESULT SetCustomPlatformName(const char* in_pszName);
// The stored name, null when none.
const char* GetCustomPlatformName();

// Engine limits and output-device configuration: soundengine/VxSoundEngineLimits.h.

// Closes the current batch of records and wakes the audio thread (or renders on the caller when
// there is no audio thread and in_bAllowSyncRender, or with offline rendering).
VXRESULT RenderAudio(bool in_bAllowSyncRender = true);
// Closes the batch; with offline rendering only processes the records, rendering nothing.
void ProcessMessageQueue();
// Suspends the audio frame (the host lost audio focus or went to the background): with
// in_bRender the engine goes on rendering without output. Queues a record and renders it at once;
// VX_NotInitialized before Init. in_bFadeOut: the last frame fades out (kept for the record).
VXRESULT Suspend(bool in_bRender = false, bool in_bFadeOut = true);
// Resumes the audio frame after in_uDelayMs; VX_NotInitialized before Init.
VXRESULT WakeupFromSuspend(VxUInt32 in_uDelayMs = 0);
// Unloads every bank; VX_NotInitialized before Init. Blocks until the bank thread is done.
VXRESULT ClearBanks();

// A new playing ID from the process-wide counter (first 1, never 0). Lock-free.
VxPlayingID GetNewPlayingID();
// The playing ID handed out last (0 before the first). Lock-free.
VxPlayingID GetLastPlayingID();
// Replay: playing IDs handed out from now on continue from a captured counter.
void SetLastPlayingID(VxPlayingID in_id);

// The monitor singleton, created on the first call (null when it cannot be allocated); needs no
// initialised engine. Allocates on the first call only.
VX::IALMonitor* GetMonitor();
// Cuts a name at its last '.' (in place) and returns the name's length before the cut; a name
// without a dot is unchanged; 0 for null. No allocation, no lock.
VxUInt32 RemoveFileExtension(char* io_pszName);

// ---- Game syncs ----
VXRESULT SetRTPCValue(VxUniqueID in_rtpcID, VxReal32 in_value, VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                      VxTimeMs in_uValueChangeDuration = 0, VxUInt32 in_eFadeCurve = 4,
                      bool in_bBypassInternalValueInterpolation = false);
VXRESULT SetRTPCValue(const char* in_pszRtpcName, VxReal32 in_value,
                      VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT, VxTimeMs in_uValueChangeDuration = 0,
                      VxUInt32 in_eFadeCurve = 4, bool in_bBypassInternalValueInterpolation = false);
VXRESULT SetRTPCValueByPlayingID(VxUniqueID in_rtpcID, VxReal32 in_value, VxPlayingID in_playingID,
                                 VxTimeMs in_uValueChangeDuration = 0, VxUInt32 in_eFadeCurve = 4,
                                 bool in_bBypassInternalValueInterpolation = false);
VXRESULT ResetRTPCValue(VxUniqueID in_rtpcID, VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                        VxTimeMs in_uValueChangeDuration = 0, VxUInt32 in_eFadeCurve = 4,
                        bool in_bBypassInternalValueInterpolation = false);
VXRESULT SetSwitch(VxUInt32 in_switchGroup, VxUInt32 in_switchState, VxGameObjectID in_gameObjectID);
VXRESULT SetSwitch(const char* in_pszSwitchGroup, const char* in_pszSwitchState, VxGameObjectID in_gameObjectID);
VXRESULT PostTrigger(VxUniqueID in_triggerID, VxGameObjectID in_gameObjectID);
VXRESULT PostTrigger(const char* in_pszTrigger, VxGameObjectID in_gameObjectID);
VXRESULT SetState(VxUInt32 in_stateGroup, VxUInt32 in_state);
VXRESULT SetState(const char* in_pszStateGroup, const char* in_pszState);

// ---- Game objects ----
VXRESULT RegisterGameObj(VxGameObjectID in_gameObjectID, const char* in_pszObjName = nullptr);
VXRESULT UnregisterGameObj(VxGameObjectID in_gameObjectID);
VXRESULT UnregisterAllGameObj();
VXRESULT SetPosition(VxGameObjectID in_gameObjectID, const VxWorldTransform& in_position, VxUInt8 in_eFlags = 3);
VXRESULT SetMultiplePositions(VxGameObjectID in_gameObjectID, const VxWorldTransform* in_pPositions,
                              VxUInt16 in_numPositions, VxUInt8 in_eMultiPositionType = 1, VxUInt8 in_eFlags = 3);
// The same with each position's input channels (a plain transform feeds them all).
VXRESULT SetMultiplePositions(VxGameObjectID in_gameObjectID, const VxChannelEmitter* in_pPositions,
                              VxUInt16 in_numPositions, VxUInt8 in_eMultiPositionType = 1, VxUInt8 in_eFlags = 3);
VXRESULT SetScalingFactor(VxGameObjectID in_gameObjectID, VxReal32 in_fAttenuationScalingFactor);

// ---- Playback and engine ----
void StopAll(VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT);
void StopPlayingID(VxPlayingID in_playingID, VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4);
VXRESULT SetRandomSeed(VxUInt32 in_uSeed);
// Container history: what every loaded random/sequence container remembers of its plays
// (avoid-repeat windows, shuffle rounds, sequence positions), so that a saved game can pick up
// where it left off. The stream repeats, per container in the node index's walk order, u32
// container ID, i32 byte count and the container's own record, in native byte order, with no
// header. Both calls hold the global lock for their duration (they run between audio frames)
// and allocate. Not started: code 205, VX_NotInitialized.
//
// Writes every container's entry; VX_InsufficientMemory when a record cannot be built or the
// writer refuses bytes (what was written before stays written: discard the stream).
VXRESULT GetContainerHistory(VX::IWriteBytes* in_pWriter);
// Reads entries until the stream ends (VX_Success). An entry of an ID that is not a loaded
// random/sequence container is skipped by its byte count. A container reads its record within
// its entry (bytes it leaves are skipped). VX_Fail on an entry cut short, a negative byte count or
// a record that would read past its entry; a container that refuses its record ends the call with
// that result, the containers before it restored.
VXRESULT SetContainerHistory(VX::IReadBytes* in_pReader);
// Queues a mute (or unmute) of the background-music busses for the audio thread; any thread,
// allocates nothing, takes no lock beyond the queue's reservation.
void MuteBackgroundMusic(bool in_bMute);
// The busses' current background-music mute state; no initialisation check.
bool GetBackgroundMusicMute();
// Offline rendering: frames are rendered by RenderAudio on the caller, each advancing the given
// frame time (seconds; 0 keeps the device's pace).
VXRESULT SetOfflineRenderingFrameTime(VxReal32 in_fFrameTimeInSeconds);
VXRESULT SetOfflineRendering(bool in_bEnableOfflineRendering);

// ---- Output capture and clocks ----
// Records the main output into a WAVE file (the record owns a copy of the name; the audio thread
// opens it). Not started: code 205; a null or empty name: code 195 naming in_CaptureFileName
// (with " (length = 0)" when empty), VX_InvalidParameter; VX_InsufficientMemory queues nothing.
VXRESULT StartOutputCapture(const char* in_pszCaptureFileName);
VXRESULT StopOutputCapture();
// Records every monitor item into a profiler capture file opened through the stream manager (the
// authoring tool opens it later). Needs no initialised engine: VX_Success without a monitor;
// VX_InvalidParameter (code 195) for a null name; else the monitor's result (VX_AlreadyConnected
// while a capture runs). Allocates and blocks on the file; not for the audio thread.
VXRESULT StartProfilerCapture(const char* in_pszCaptureFileName);
// Ends the profiler capture: VX_Fail when none runs, the first failed write of the capture, or
// VX_Success (also without a monitor). Blocks on the file.
VXRESULT StopProfilerCapture();
// A marker in the running capture: the text with its terminator, or the given bytes. Not started:
// VX_NotInitialized without a report; a null or empty text, a null pointer or size 0:
// VX_InvalidParameter without a report.
VXRESULT AddOutputCaptureMarker(const char* in_pszMarkerText);
VXRESULT AddOutputCaptureBinaryMarker(const void* in_pMarkerData, VxUInt32 in_uMarkerDataSize);
// Audio frames rendered since start-up, and as samples; code 205 and 0 before Init.
VxUInt32 GetBufferTick();
VxUInt64 GetSampleTick();
// The pipeline's sample rate; no initialisation check.
VxUInt32 GetSampleRate();

// ---- Plug-in registry (no initialised engine needed; the memory manager must run) ----
// Registers a plug-in under its merged ID; the first registration of an ID wins (VX_Success).
// VX_InsufficientMemory when the registry cannot grow; VX_InvalidParameter for a company ID of
// 4096 or more or a plug-in ID of 65536 or more. Once the engine runs, takes the global lock
// (blocks while a frame is processed). Allocates; not for the audio thread.
VXRESULT RegisterPlugin(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                        VxCreatePluginCallback in_pCreateFunc, VxCreateParamCallback in_pCreateParamFunc,
                        VxGetDeviceListCallback in_pGetDeviceListFunc = nullptr);
// Registers a codec with its two source creators (both required: VX_InvalidParameter) and no
// decoders; IDs as for RegisterPlugin. Takes the global lock once the engine runs. Allocates; not
// for the audio thread.
VXRESULT RegisterCodec(VxUInt32 in_ulCompanyID, VxUInt32 in_ulCodecID, VxCreateFileSourceCallback in_pFileCreateFunc,
                       VxCreateBankSourceCallback in_pBankCreateFunc);
// True when the registry holds the plug-in or codec of that type, company and ID. No lock.
bool IsPluginRegistered(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID);
// Plug-in libraries cannot be loaded on this platform (plug-ins register statically): always
// VX_NotImplemented.
VXRESULT RegisterPluginDLL(const char* in_DllName, const char* in_DllPath = nullptr);

// ---- Acting on what plays: posted events, playing IDs, MIDI, seeks, stream-cache pins ----
// Each command checks its arguments on the caller's thread and writes one command-queue record
// (the event's reference moves into it); the audio thread executes it on its next drain. Any
// thread; no allocation beyond the record (a MIDI post's playing ID registers one item); a full
// queue makes the caller drain it (blocks). Not started: code 205 with the call's name. An
// event that is not loaded: code 45, VX_IDNotFound (0 for PostMIDIOnEvent).
//
// Stops, pauses, resumes, breaks or releases (in_eActionType, passed as is to the event's
// execution) what the event plays on the game object (all ones: every object), restricted to
// one playing ID when it is not 0, with the transition.
VXRESULT ExecuteActionOnEvent(VxUniqueID in_eventID, VxActionOnEventType in_eActionType,
                              VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                              VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4,
                              VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
VXRESULT ExecuteActionOnEvent(const char* in_pszEventName, VxActionOnEventType in_eActionType,
                              VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                              VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4,
                              VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
VXRESULT ExecuteActionOnEvent(const wchar_t* in_pszEventName, VxActionOnEventType in_eActionType,
                              VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                              VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4,
                              VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
// Posts MIDI events (copied, in order) to the MIDI targets of the event's plays. A non-zero
// in_playingID of this event and game object is joined (returned, nothing registered); otherwise
// a new playing ID is registered with the callback. 0 on failure: no posts (code 195), more posts
// than one record holds (code 133 with the count and the largest count that fits), or a playing
// ID that cannot be registered (the record is cancelled).
VxPlayingID PostMIDIOnEvent(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, const VxMIDIPost* in_pPosts,
                            VxUInt16 in_uNumPosts, bool in_bAbsoluteOffsets = false, VxUInt32 in_uFlags = 0,
                            VxCallbackFunc in_pfnCallback = nullptr, void* in_pCookie = nullptr,
                            VxPlayingID in_playingID = VX_INVALID_PLAYING_ID);
// Stops the MIDI notes posted through the event (event 0: through any event) on the game object.
VXRESULT StopMIDIOnEvent(VxUniqueID in_eventID = 0, VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                         VxPlayingID in_playingID = VX_INVALID_PLAYING_ID);
// Seeks the event's sounds to a time in ms, or to a fraction of their duration (the float
// forms); neither is checked here.
VXRESULT SeekOnEvent(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, VxTimeMs in_iPosition,
                     bool in_bSeekToNearestMarker = false, VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
VXRESULT SeekOnEvent(const char* in_pszEventName, VxGameObjectID in_gameObjectID, VxTimeMs in_iPosition,
                     bool in_bSeekToNearestMarker = false, VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
VXRESULT SeekOnEvent(const wchar_t* in_pszEventName, VxGameObjectID in_gameObjectID, VxTimeMs in_iPosition,
                     bool in_bSeekToNearestMarker = false, VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
VXRESULT SeekOnEvent(VxUniqueID in_eventID, VxGameObjectID in_gameObjectID, VxReal32 in_fPercent,
                     bool in_bSeekToNearestMarker = false, VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
VXRESULT SeekOnEvent(const char* in_pszEventName, VxGameObjectID in_gameObjectID, VxReal32 in_fPercent,
                     bool in_bSeekToNearestMarker = false, VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
VXRESULT SeekOnEvent(const wchar_t* in_pszEventName, VxGameObjectID in_gameObjectID, VxReal32 in_fPercent,
                     bool in_bSeekToNearestMarker = false, VxPlayingID in_PlayingID = VX_INVALID_PLAYING_ID);
// Keeps the streamed files the event may play in the stream cache (one set per event, for every
// game object), the ones its current switches and states would play at the active priority.
VXRESULT PinEventInStreamCache(VxUniqueID in_eventID, VxInt8 in_uActivePriority, VxInt8 in_uInactivePriority);
VXRESULT PinEventInStreamCache(const char* in_pszEventName, VxInt8 in_uActivePriority, VxInt8 in_uInactivePriority);
VXRESULT PinEventInStreamCache(const wchar_t* in_pszEventName, VxInt8 in_uActivePriority,
                               VxInt8 in_uInactivePriority);
VXRESULT UnpinEventInStreamCache(VxUniqueID in_eventID);
VXRESULT UnpinEventInStreamCache(const char* in_pszEventName);
VXRESULT UnpinEventInStreamCache(const wchar_t* in_pszEventName);
// Answered at once on the caller's thread from the pinned-file cache (its own lock, never the
// global lock), as the last audio frame left it: the smallest fill percentage of the event's
// pinned files (100 with none) and whether the cache lacked room for one. VX_Fail, 0 and false
// when the event is not pinned (or not yet: the pin record runs on the next drain).
VXRESULT GetBufferStatusForPinnedEvent(VxUniqueID in_eventID, VxReal32& out_fPercentBuffered, bool& out_bCachePinnedMemoryFull);
VXRESULT GetBufferStatusForPinnedEvent(const char* in_pszEventName, VxReal32& out_fPercentBuffered,
                                       bool& out_bCachePinnedMemoryFull);
VXRESULT GetBufferStatusForPinnedEvent(const wchar_t* in_pszEventName, VxReal32& out_fPercentBuffered,
                                       bool& out_bCachePinnedMemoryFull);
// The action (as ExecuteActionOnEvent's) on everything one playing ID plays; playing ID 0 is
// ignored silently. Code 205 before Init.
void ExecuteActionOnPlayingID(VxActionOnEventType in_eActionType, VxPlayingID in_playingID,
                              VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4);

// The game's resource summary, once per audio frame (see VxResourceMonitor): the resource
// monitor's result, VX_Fail before Init. Take the global lock; allocate.
typedef void (*VxResourceMonitorCallbackFunc)(const VxResourceMonitorDataSummary* in_pSummary);
VXRESULT RegisterResourceMonitorCallback(VxResourceMonitorCallbackFunc in_pCallback);
VXRESULT UnregisterResourceMonitorCallback(VxResourceMonitorCallbackFunc in_pCallback);

// ---- Wide-name and flag forms ----
// A wide name is narrowed to at most 259 characters and then treated as the narrow name; the
// report texts and results are those of the narrow form.
VXRESULT SetRTPCValue(const wchar_t* in_pszRtpcName, VxReal32 in_value,
                      VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT, VxTimeMs in_uValueChangeDuration = 0,
                      VxUInt32 in_eFadeCurve = 4, bool in_bBypassInternalValueInterpolation = false);
// By name: a null name is refused with code 195 ("in_pszRtpcName"), VX_InvalidID.
VXRESULT SetRTPCValueByPlayingID(const char* in_pszRtpcName, VxReal32 in_value, VxPlayingID in_playingID,
                                 VxTimeMs in_uValueChangeDuration = 0, VxUInt32 in_eFadeCurve = 4,
                                 bool in_bBypassInternalValueInterpolation = false);
VXRESULT SetRTPCValueByPlayingID(const wchar_t* in_pszRtpcName, VxReal32 in_value, VxPlayingID in_playingID,
                                 VxTimeMs in_uValueChangeDuration = 0, VxUInt32 in_eFadeCurve = 4,
                                 bool in_bBypassInternalValueInterpolation = false);
// By name: a null name is refused with code 195 ("in_pszRtpcName"), VX_InvalidID.
VXRESULT ResetRTPCValue(const char* in_pszRtpcName, VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                        VxTimeMs in_uValueChangeDuration = 0, VxUInt32 in_eFadeCurve = 4,
                        bool in_bBypassInternalValueInterpolation = false);
VXRESULT ResetRTPCValue(const wchar_t* in_pszRtpcName, VxGameObjectID in_gameObjectID = VX_INVALID_GAME_OBJECT,
                        VxTimeMs in_uValueChangeDuration = 0, VxUInt32 in_eFadeCurve = 4,
                        bool in_bBypassInternalValueInterpolation = false);
VXRESULT SetSwitch(const wchar_t* in_pszSwitchGroup, const wchar_t* in_pszSwitchState, VxGameObjectID in_gameObjectID);
VXRESULT PostTrigger(const wchar_t* in_pszTrigger, VxGameObjectID in_gameObjectID);
// The state flags: in_bSkipTransition makes the change immediate (no transition time, applied
// even when the group is already in that state, not submitted to the state-change hook);
// in_bSkipExtension skips the switches bound to the group and the hook.
VXRESULT SetState(VxUInt32 in_stateGroup, VxUInt32 in_state, bool in_bSkipTransition, bool in_bSkipExtension);
VXRESULT SetState(const char* in_pszStateGroup, const char* in_pszState, bool in_bSkipTransition,
                  bool in_bSkipExtension);
VXRESULT SetState(const wchar_t* in_pszStateGroup, const wchar_t* in_pszState, bool in_bSkipTransition = false,
                  bool in_bSkipExtension = false);

}  // namespace SoundEngine
}  // namespace VX

#include "soundengine/VxSoundEngineBanks.h"  // bank loading
#include "soundengine/VxDynamicSequenceApi.h"  // dynamic sequences
