// The code table: name and message template of every monitor error code, in code order.
#include "monitor/VxMonitorErrorCodes.h"

namespace VX {
namespace Monitor {

// Codes that carry no argument have plain texts; every template with tags is fixed by what
// callers pass, in order, and by what receivers decode.
const MonitorErrorInfo s_aszMonitorErrorInfos[Num_ErrorCodes] = {
    {"ErrorCode_NoError", "No error"},  // 0
    {"ErrorCode_FileNotFound", "File %s not found in path(s): %s"},  // 1
    {"ErrorCode_CannotOpenFile", "Cannot open file %s in path(s): %s"},  // 2
    {"ErrorCode_CannotStartStreamNoMemory", "Cannot start streaming: not enough memory for the stream"},  // 3
    {"ErrorCode_IODevice", "Unknown I/O device error (%s returned %u)"},  // 4
    {"ErrorCode_IncompatibleIOSettings", "I/O settings incompatible."},  // 5
    {"ErrorCode_PluginUnsupportedChannelConfiguration", "Plug-in unsupported channel configuration: $p"},  // 6
    {"ErrorCode_PluginMediaUnavailable", "Plug-in media unavailable: $p"},  // 7
    {"ErrorCode_PluginInitialisationFailed", "Plug-in initialization failure: $p"},  // 8
    {"ErrorCode_PluginProcessingFailed", "Plug-in execution failure: $p"},  // 9
    {"ErrorCode_PluginExecutionInvalid", "Invalid plug-in execution mode: $p"},  // 10
    {"ErrorCode_PluginAllocationFailed", "Could not allocate effect: $p"},  // 11
    {"ErrorCode_VorbisSeekTableRecommended", "Seek table is not present, or seek table granularity is larger than the maximum decode buffer size. Conversion settings may need to be updated."},  // 12
    {"ErrorCode_VorbisDecodeError", "Vorbis decoder failure"},  // 13
    {"ErrorCode_ATRAC9DecodeFailed", "ATRAC9 decoding failed"},  // 14
    {"ErrorCode_ATRAC9LoopSectionTooSmall", "ATRAC9 loop section is too small"},  // 15
    {"ErrorCode_InvalidAudioFileHeader", "Invalid file header"},  // 16
    {"ErrorCode_AudioFileHeaderTooLarge", "File header too large due to markers or envelope."},  // 17
    {"ErrorCode_LoopTooSmall", "Loop is too small"},  // 18
    {"ErrorCode_TransitionNotAccurateChannel", "Transition not sample-accurate due to mixed channel configurations"},  // 19
    {"ErrorCode_TransitionNotAccuratePluginMismatch", "Transition not sample-accurate due to incompatible audio formats"},  // 20
    {"ErrorCode_TransitionNotAccurateRejectedByPlugin", "Transition not sample-accurate: rejected by the source plug-in"},  // 21
    {"ErrorCode_TransitionNotAccurateStarvation", "Transition not sample-accurate due to source starvation"},  // 22
    {"ErrorCode_TransitionNotAccurateCodecError", "Transition not sample-accurate due to codec internal error"},  // 23
    {"ErrorCode_NothingToPlay", "Nothing to play in Dynamic Sequence"},  // 24
    {"ErrorCode_PlayFailed", "Play Failed"},  // 25
    {"ErrorCode_StingerCouldNotBeScheduled", "Stinger could not be scheduled in this segment or was dropped."},  // 26
    {"ErrorCode_TooLongSegmentLookAhead", "Segment look-ahead plus pre-entry duration is longer than previous segment in sequence"},  // 27
    {"ErrorCode_CannotScheduleMusicSwitch", "Cannot schedule music switch transition ($w to $w) in upcoming segments. Using Exit Cue"},  // 28
    {"ErrorCode_TooManySimultaneousMusicSegments", "Cannot schedule music segments: Stopping music"},  // 29
    {"ErrorCode_PlaylistStoppedForEditing", "Music system is stopped because a music playlist is modified"},  // 30
    {"ErrorCode_MusicClipsRescheduledAfterTrackEdit", "Rescheduling music clips because a track was modified"},  // 31
    {"ErrorCode_CannotPlaySource_Create", "Failed creating source"},  // 32
    {"ErrorCode_CannotPlaySource_VirtualOff", "Virtual source failed becoming physical"},  // 33
    {"ErrorCode_CannotPlaySource_TimeSkip", "Error while computing virtual source elapsed time"},  // 34
    {"ErrorCode_CannotPlaySource_InconsistentState", "Inconsistent source status"},  // 35
    {"ErrorCode_MediaNotLoaded", "Media $m was not loaded for this source"},  // 36
    {"ErrorCode_VoiceStarving", "Voice Starvation"},  // 37
    {"ErrorCode_StreamingSourceStarving", "Source starvation"},  // 38
    {"ErrorCode_XMADecoderSourceStarving", "XMA decoder source starving"},  // 39
    {"ErrorCode_XMADecodingError", "XMA decoding error"},  // 40
    {"ErrorCode_InvalidXMAData", "Invalid XMA data"},  // 41
    {"ErrorCode_PluginNotRegistered", "Plug-in not found: $p"},  // 42
    {"ErrorCode_CodecNotRegistered", "Codec plug-in not registered: $p"},  // 43
    {"ErrorCode_PluginVersionMismatch", "Plug-in version doesn't match sound engine version. Please ensure the plug-in is compatible with this version of Vexlo. Plug-in name : $p"},  // 44
    {"ErrorCode_EventIDNotFound", "Event ID not found"},  // 45
    {"ErrorCode_InvalidGroupID", "Invalid State Group ID"},  // 46
    {"ErrorCode_SelectedNodeNotAvailable", "Selected node ($w) not available. Make sure the structure associated to the event is loaded or that the event has been prepared"},  // 47
    {"ErrorCode_SelectedMediaNotAvailable", "Selected media $m not available"},  // 48
    {"ErrorCode_NoValidSwitch", "Not a valid Switch value $s in group $s."},  // 49
    {"ErrorCode_BankLoadFailed", "Bank Load Failed: %s (%s)"},  // 50
    {"ErrorCode_ErrorWhileLoadingBank", "Error while loading bank"},  // 51
    {"ErrorCode_InsufficientSpaceToLoadBank", "Insufficient Space to Load Bank, requires %u bytes."},  // 52
    {"ErrorCode_LowerEngineCommandListFull", "Lower engine command list is full"},  // 53
    {"ErrorCode_SeekNoMarker", "No marker in file; seeking to specified location"},  // 54
    {"ErrorCode_CannotSeekContinuous", "Cannot seek in sound that is within a continuous container with special transitions"},  // 55
    {"ErrorCode_SeekAfterEof", "Seeking after end of file. Playback will stop"},  // 56
    {"ErrorCode_UnknownGameObject", "Unknown/Dead game object ID used in function %s. Make sure the game object is registered before using it and do not use it once it was unregistered."},  // 57
    {"ErrorCode_GameObjectNeverRegistered", "Unknown game object ID used in function %s. This ID was not registered with VX::SoundEngine::RegisterGameObj before."},  // 58
    {"ErrorCode_DeadGameObject", "Dead game object ID used in function %s. This object was unregistered with VX::SoundEngine::UnregisterGameObj some time prior this call."},  // 59
    {"ErrorCode_GameObjectIsNotEmitter", "The game object for an event was not registered as an emitter. Make sure the game object is registered as an emitter before using it to post an event."},  // 60
    {"ErrorCode_ExternalSourceNotResolved", "External source missing from PostEvent call"},  // 61
    {"ErrorCode_FileFormatMismatch", "Source file is of different format than expected"},  // 62
    {"ErrorCode_CommandQueueFull", "Audio command queue is full, blocking caller.  Reduce number of calls to sound engine or boost command queue memory."},  // 63
    {"ErrorCode_CommandTooLarge", "Audio command is too large to fit in the command queue.  Break the command in smaller pieces."},  // 64
    {"ErrorCode_XMACreateDecoderLimitReached", "XMA decoder limit reached"},  // 65
    {"ErrorCode_XMAStreamBufferTooSmall", "XMA stream buffer is too small"},  // 66
    {"ErrorCode_ModulatorScopeError_Inst", "Triggered a note-scoped or playing-instance-scoped modulator in a global context (such as a bus or bus effect).  Modulator will have global scope."},  // 67
    {"ErrorCode_ModulatorScopeError_Obj", "Triggered a game-object-scoped modulator in a global context (such as a bus or bus effect).  Modulator will have global scope."},  // 68
    {"ErrorCode_SeekAfterEndOfPlaylist", "Ignoring seek after end of playlist"},  // 69
    {"ErrorCode_OpusRequireSeekTable", "Opus media requires a seek table to seek"},  // 70
    {"ErrorCode_OpusDecodeError", "Opus decoder failure"},  // 71
    {"ErrorCode_SourcePluginNotFound", "Source plugin not found in currently loaded banks."},  // 72
    {"ErrorCode_VirtualVoiceLimit", "Number of Resume and/or Play-From-Beginning virtual voices has reached warning limit (see Project Settings > Log tab). There may be some infinite, leaked voices."},  // 73
    {"ErrorCode_NotEnoughMemoryToStart", "Not enough memory to start sound."},  // 74
    {"ErrorCode_UnknownOpusError", "Error while decoding Opus header."},  // 75
    {"ErrorCode_AudioDeviceInitFailure", "The Output Device specified by AddOutput() or Init() could not be initialized."},  // 76
    {"ErrorCode_AudioDeviceRemoveFailure", "ReplaceOutput could not properly remove old output device."},  // 77
    {"ErrorCode_AudioDeviceNotFound", "VxOutputDeviceID not found as an active device in call to function %s"},  // 78
    {"ErrorCode_AudioDeviceNotValid", "Audio device is not valid"},  // 79
    {"ErrorCode_SpatialAudio_ListenerAutomationNotSupported", "Early reflections are not supported on sounds using 3D Position: Listener with Automation. The assigned early reflections bus will be ignored."},  // 80
    {"ErrorCode_MediaDuplicationLength", "Duplicated media has different length in bank $b. Check previously unloaded bank. Stopping sound."},  // 81
    {"ErrorCode_HwVoicesSystemInitFailed", "Hardware voice system initialization failed"},  // 82
    {"ErrorCode_HwVoicesDecodeBatchFailed", "Hardware voice batch decoding failed"},  // 83
    {"ErrorCode_HwVoiceLimitReached", "Hardware voice limit reached"},  // 84
    {"ErrorCode_HwVoiceInitFailed", "Hardware voice initialization failed"},  // 85
    {"ErrorCode_OpusHWCommandFailed", "Opus hardware decoder command failed"},  // 86
    {"ErrorCode_AddOutputListenerIdWithZeroListeners", "Non-empty array of listeners specified for AddOutput() but uNumListeners is set to zero."},  // 87
    {"ErrorCode_3DObjectLimitExceeded", "3D audio object limit exceeded; object %u instigated by voice/bus will be mixed."},  // 88
    {"ErrorCode_OpusHWFatalError", "Opus hardware decoder fatal error"},  // 89
    {"ErrorCode_OpusHWDecodeUnavailable", "Opus hardware decoding unavailable"},  // 90
    {"ErrorCode_OpusHWTimeout", "Opus hardware decoder timeout"},  // 91
    {"ErrorCode_SystemAudioObjectsUnavailable", "System audio objects unavailable"},  // 92
    {"ErrorCode_AddOutputNoDistinctListener", "AddOutput() needs unique Listeners for multi-instance outputs using the same shareset."},  // 93
    {"ErrorCode_PluginCannotRunOnObjectConfig", "Plug-in $p does not support Audio Objects bus configuration."},  // 94
    {"ErrorCode_SpatialAudio_ReflectionBusError", "Spatial Audio: reflection bus error"},  // 95
    {"ErrorCode_VorbisHWDecodeUnavailable", "Vorbis hardware decoding unavailable"},  // 96
    {"ErrorCode_ExternalSourceNoMemorySize", "No memory size provided in VxExternalSource structure, but data pointer was used. Fill uiMemorySize."},  // 97
    {"ErrorCode_MonitorQueueFull", "Monitor queue full. Increase the size of uMonitorQueuePoolSize. Message size %u bytes"},  // 98
    {"ErrorCode_MonitorMsgTooLarge", "Monitor queue message is too large. Increase the size of uMonitorQueuePoolSize. Message size %u bytes)"},  // 99
    {"ErrorCode_NonCompliantDeviceMemory", "Device memory is not compliant"},  // 100
    {"ErrorCode_JobWorkerFuncCallMismatch", "Job worker function was called more often than it was requested. Check your sound engine integration."},  // 101
    {"ErrorCode_JobMgrOutOfMemory", "Job Manager ran out of memory. Significant loss of performance or instability may occur."},  // 102
    {"ErrorCode_InvalidFileSize", "Invalid file size for: %s at path %s"},  // 103
    {"ErrorCode_PluginMsg", "%s (Plugin: $p)"},  // 104
    {"ErrorCode_SinkOpenSL", "VxSink, OpenSL Event %s on %s:"},  // 105
    {"ErrorCode_AudioOutOfRange", "Vexlo audio out of range: %s"},  // 106
    {"ErrorCode_AudioOutOfRangeOnBus", "Vexlo audio out of range: %s, bus ID $w"},  // 107
    {"ErrorCode_AudioOutOfRangeOnBusFx", "Vexlo audio out of range : Bus Effect %u, bus ID $w"},  // 108
    {"ErrorCode_AudioOutOfRangeRay", "Vexlo audio out of range : %s, ray %u"},  // 109
    {"ErrorCode_UnknownDialogueEvent", "Unknown Dialogue Event: %s"},  // 110
    {"ErrorCode_FailedPostingEvent", "Failed posting event: %s"},  // 111
    {"ErrorCode_OutputDeviceInitializationFailed", "Initialization of output device failed."},  // 112
    {"ErrorCode_UnloadBankFailed", "Unload bank failed, requested bank was not found: %s"},  // 113
    {"ErrorCode_PluginFileNotFound", "Could not find plug-in dynamic library: %s"},  // 114
    {"ErrorCode_PluginFileIncompatible", "Incompatible plug-in dynamic library file: %s"},  // 115
    {"ErrorCode_PluginFileNotEnoughMemoryToStart", "System ran out of resources while loading plug-in dynamic library: %s"},  // 116
    {"ErrorCode_PluginFileInvalid", "Not a plug-in dynamic library: %s"},  // 117
    {"ErrorCode_PluginFileRegisterFailed", "Could not register plug-in: %s"},  // 118
    {"ErrorCode_UnknownArgument", "Unknown Argument Value name: %s"},  // 119
    {"ErrorCode_DynamicSequenceAlreadyClosed", "Dynamic Sequence already closed."},  // 120
    {"ErrorCode_PendingActionDestroyed", "Pending action was destroyed because a critical memory allocation failed."},  // 121
    {"ErrorCode_CrossFadeTransitionIgnored", "Cross-Fade transition ignored: Estimated length not available. Make sure sounds with Cross-Fade transitions virtual mode are set to \"Play from elapsed time\" and that only sounds with finite duration are used."},  // 122
    {"ErrorCode_MusicRendererSeekingFailed", "Music Renderer: Seeking failed. Music will continue from current position."},  // 123
    {"ErrorCode_DynamicSequenceIdNotFound", "Dynamic Sequence ID not found: %u"},  // 124
    {"ErrorCode_BusNotFoundByName", "Bus %s not found in Init bank."},  // 125
    {"ErrorCode_AudioDeviceShareSetNotFound", "Audio Device ShareSet not found in Init bank."},  // 126
    {"ErrorCode_AudioDeviceShareSetNotFoundByName", "Audio Device ShareSet not found in Init bank: %s"},  // 127
    {"ErrorCode_SoundEngineTooManyGameObjects", "%s - Too many game objects in array. Count: %u; Limit: %u"},  // 128
    {"ErrorCode_SoundEngineTooManyPositions", "%s: too many positions. Count: %u; Limit: %u"},  // 129
    {"ErrorCode_SoundEngineCantCallOnChildBus", "Can't call %s on child bus.  Use on Master busses only."},  // 130
    {"ErrorCode_SoundEnginePlayingIdNotFound", "Playing ID %u not found in function %s."},  // 131
    {"ErrorCode_SoundEngineInvalidTransform", "Invalid transform in function %s."},  // 132
    {"ErrorCode_SoundEngineTooManyEventPosts", "Too many event posts on event. Function %s; Event $w; Count: %u; Limit: %u"},  // 133
    {"ErrorCode_AudioSubsystemStoppedResponding", "Hardware audio subsystem stopped responding.  Silent mode is enabled."},  // 134
    {"ErrorCode_NotEnoughMemInFunction", "Not enough memory to complete the operation in %s"},  // 135
    {"ErrorCode_FXNotFound", "Effect Shareset not found in function %s"},  // 136
    {"ErrorCode_SetMixerNotABus", "SetMixer: the target is not a bus"},  // 137
    {"ErrorCode_AudioNodeNotFound", "Audio node not found in call to %s"},  // 138
    {"ErrorCode_SetMixerFailed", "SetMixer failed"},  // 139
    {"ErrorCode_SetBusConfigUnsupported", "SetBusConfig cannot modify master bus speaker configuration, it is dictated by the audio hardware."},  // 140
    {"ErrorCode_BusNotFound", "%s: Bus not found in Init bank."},  // 141
    {"ErrorCode_MismatchingMediaSize", "Mismatching media size error for file $m. Possibly caused by mismatching sound bank or VXM resources. VXM is %u bytes and sound bank expects %u bytes."},  // 142
    {"ErrorCode_IncompatibleBankVersion", "Load bank failed : incompatible bank version. Bank was generated with %s version of Vexlo. The Bank version is %i and the current runtime SDK version is %i (%s)"},  // 143
    {"ErrorCode_UnexpectedPrepareGameSyncsCall", "Unexpected call to PrepareGameSyncs. See: \"bEnableGameSyncPreparation\" parameter in VxInitSettings for more information"},  // 144
    {"ErrorCode_MusicEngineNotInitialized", "Music engine not initialized. Content can not be loaded from bank."},  // 145
    {"ErrorCode_LoadingBankMismatch", "Type mismatch while loading bank. Object $w is a %s in the currently loading bank. It was a %s in bank $b"},  // 146
    {"ErrorCode_MasterBusStructureNotLoaded", "Output bus $w not found. Make sure that the Init bank is loaded first."},  // 147
    {"ErrorCode_TooManyChildren", "Too many children in one single container. Current count: %u; Limit: %u"},  // 148
    {"ErrorCode_BankContainUneditableEffect", "Warning: Bank contains rendered source effects which can't be edited in Vexlo"},  // 149
    {"ErrorCode_MemoryAllocationFailed", "Memory allocation failed: %u bytes in category '%s' - media?: %s - device?: %s - currently allocated %u / %u bytes"},  // 150
    {"ErrorCode_InvalidFloatPriority", "Invalid floating point value detected: non-finite(or NaN) priority."},  // 151
    {"ErrorCode_SoundLoadFailedInsufficientMemory", "Insufficient memory preparing media. Sound will not play."},  // 152
    {"ErrorCode_NXDeviceRegistrationFailed", "Device registration failed"},  // 153
    {"ErrorCode_MixPluginOnObjectBus", "Mixer plug-in on an Audio Objects bus"},  // 154
    {"ErrorCode_XboxXMAVoiceResetFailed", "XMA voice reset failed"},  // 155
    {"ErrorCode_XboxACPMessage", "ACP_MESSAGE: %s"},  // 156
    {"ErrorCode_XboxFrameDropped", "Audio frame dropped"},  // 157
    {"ErrorCode_XboxACPError", "ACP ERROR: %s"},  // 158
    {"ErrorCode_XboxXMAFatalError", "XMA fatal error"},  // 159
    {"ErrorCode_MissingMusicNodeParent", "Missing music node parent. Make sure all banks containing music structures are completely loaded."},  // 160
    {"ErrorCode_HardwareOpusDecoderError", "Hardware Opus Decoder error: %i. Sound killed."},  // 161
    {"ErrorCode_SetGeometryTooManyTriangleConnected", "VX::SpatialAudio::SetGeometry - More than two triangles (%i, %i, %i) are connected to the same edge [%i, %i]."},  // 162
    {"ErrorCode_SetGeometryTriangleTooLarge", "VX::SpatialAudio::SetGeometry - Triangle %i formed by vertices [%i, %i, %i] is too large."},  // 163
    {"ErrorCode_SetGeometryFailed", "VX::SpatialAudio::SetGeometry: error setting geometry (ID=%llu)"},  // 164
    {"ErrorCode_RemovingGeometrySetFailed", "VX::SpatialAudio::RemoveGeometry: error removing geometry set (ID=%llu)"},  // 165
    {"ErrorCode_SetGeometryInstanceFailed", "VX::SpatialAudio::SetGeometryInstance: error setting geometry instance (ID=%llu)"},  // 166
    {"ErrorCode_RemovingGeometryInstanceFailed", "VX::SpatialAudio::RemoveGeometryInstance: error removing geometry instance (ID=%llu)"},  // 167
    {"ErrorCode_RevertingToDefaultAudioDevice", "Reverting to default Built-in Audio Device."},  // 168
    {"ErrorCode_RevertingToDummyAudioDevice", "Reverting to Dummy Audio Device (no output)."},  // 169
    {"ErrorCode_AudioThreadSuspended", "Audio thread suspended. Audio output will be silent."},  // 170
    {"ErrorCode_AudioThreadResumed", "Audio thread resumed, audio restarts."},  // 171
    {"ErrorCode_ResetPlaylistActionIgnoredGlobalScope", "Reset playlist action with a game object specific scope is ignored on a global container."},  // 172
    {"ErrorCode_ResetPlaylistActionIgnoredContinuous", "Reset playlist action on a continuous container is ignored."},  // 173
    {"ErrorCode_PlayingTriggerRateNotSupported", "Playing a trigger-rate container as part of a sample-accurate playlist is not supported and will sound out-of-sync."},  // 174
    {"ErrorCode_SetGeometryTriangleIsSkipped", "VX::SpatialAudio::SetGeometry - Triangle number %i is skipped because it is invalid; two or more of its vertices are at the same position."},  // 175
    {"ErrorCode_SetGeometryInstanceInvalidTransform", "VX::SpatialAudio::SetGeometryInstance - Transform is not valid."},  // 176
    {"ErrorCode_SetGameObjectRadiusSizeError", "VX::SpatialAudio::SetGameObjectRadius: Outer radius must be greater than inner radius."},  // 177
    {"ErrorCode_SetPortalNonDistinctRoom", "VX::SpatialAudio::SetPortal: Portal \"%s\" (ID:%llu) must have a front room which is distinct from its back room."},  // 178
    {"ErrorCode_SetPortalInvalidExtent", "VX::SpatialAudio::SetPortal: Invalid extent. Extent dimensions must be positive."},  // 179
    {"ErrorCode_SpatialAudio_PortalNotFound", "Portal %u not found in function %s."},  // 180
    {"ErrorCode_InvalidFloatInFunction", "Invalid float in parameter %s of function %s"},  // 181
    {"ErrorCode_FLTMAXNotSupported", "%s: FLT_MAX not supported"},  // 182
    {"ErrorCode_CannotInitializeAmbisonicChannelConfiguration", "Cannot initialize with ambisonic channel configuration, reverting to standard configuration."},  // 183
    {"ErrorCode_CannotInitializePassthrough", "Cannot initialize passthrough"},  // 184
    {"ErrorCode_3DAudioUnsupportedSize", "3D audio: unsupported size"},  // 185
    {"ErrorCode_AmbisonicNotAvailable", "Ambisonics not available"},  // 186
    {"ErrorCode_NoAudioDevice", "No audio device found on system."},  // 187
    {"ErrorCode_Support", "Internal error, contact Support with this information: %s"},  // 188
    {"ErrorCode_ReplayMessage", "Replay: %s"},  // 189
    {"ErrorCode_GameMessage", "%s (Game Message)"},  // 190
    {"ErrorCode_TestMessage", "%s"},  // 191
    {"ErrorCode_TranslatorStandardTagTest", "%i %f %u %s %llu %l %le %lle %y"},  // 192
    {"ErrorCode_TranslatorVexloTagTest", "$$w $y $b $g $m $p $w $s $s $w"},  // 193
    {"ErrorCode_TranslatorStringSizeTest", "%s%s"},  // 194
    {"ErrorCode_InvalidParameter", "Invalid parameter %s in function call %s"},  // 195
    {"ErrorCode_MaxAudioObjExceeded", "Maximum number of audio objects exceeded"},  // 196
    {"ErrorCode_MMSNotEnabled", "Spatial sound is not enabled"},  // 197
    {"ErrorCode_NotEnoughSystemObj", "Not enough system audio objects"},  // 198
    {"ErrorCode_NotEnoughSystemObjWin", "VxPlatformInitSettings::uMaxSystemAudioObjects (%u) does not meet minimum requirement of %u System Audio Objects. System Audio Objects will be mixed."},  // 199
    {"ErrorCode_TransitionNotAccurateSourceTooShort", "Transition not sample-accurate: the source is too short"},  // 200
    {"ErrorCode_AlreadyInitialized", "Sound Engine was already initialized. New settings ignored."},  // 201
    {"ErrorCode_WrongNumberOfArguments", "Wrong number of Arguments for Dialogue Event argument list in function: %s. Expected %i, got %i."},  // 202
    {"ErrorCode_DataAlignement", "Bank or Media pointer not aligned to %i bytes."},  // 203
    {"ErrorCode_PluginMsgWithShareSet", "%s (Plugin: $p Shareset: $w)"},  // 204
    {"ErrorCode_SoundEngineNotInit", "SoundEngine is not initialized yet or Init bank has not been loaded. Function: %s."},  // 205
    {"ErrorCode_NoDefaultSwitch", "No default Switch value selected in group $s."},  // 206
    {"ErrorCode_CantSetBoundSwitch", "Switch $s is bound to RTPC $w. It can not be set directly."},  // 207
    {"ErrorCode_IODeviceInitFailed", "I/O Device initialization failed. Streaming from file will not be possible."},  // 208
    {"ErrorCode_SwitchListEmpty", "Switch Group $s has no Switch Values. Switch container will do nothing."},  // 209
    {"ErrorCode_NoSwitchSelected", "No Switch Group selected for this Switch container."},  // 210
    {"ErrorCode_FilePermissionError", "File %s could not be opened due to permissions, access rights or conflicting open modes. (Found in path(s): %s)"},  // 211
    {"ErrorCode_SetEffectOnRendered", "%s: Cannot set Effect because the target object has a rendered Effect (either in the provided slot, or in a lower slot)."},  // 212
    {"ErrorCode_GeometryNotWatertight", "VX::SpatialAudio::SetGeometryInstance - Geometry %s (%llu) is not watertight. Geometry used for Room definition must be watertight if the Room is a Reverb Zone, or if containment in this Room is managed by Spatial Audio. If that is the case, add the missing triangles with a transmission loss value set to 0."},  // 213
    {"ErrorCode_CannotInitialize3DAudio", "Could not initialize 3D audio."},  // 214
    {"ErrorCode_CannotInitializeInputCallbacks", "Could not connect to audio input device. Audio input callback will not be called."},  // 215
    {"ErrorCode_CannotConnectAVAudioEngineSource", "Failed to connect System Audio Object to Apple Spatial Audio. Some sounds will not be audible."},  // 216
    {"ErrorCode_ChannelConfigRequestDenied", "Audio Device could not honor the channel config requested with VxOutputSettings; default config will be used."},  // 217
    {"ErrorCode_MediaUpdatedFromVexlo", "Media updated: $m transferred from Vexlo Project. Glitches might be heard. Previous media from other sources (bank, prepared, etc) will be ignored."},  // 218
    {"ErrorCode_MediaErrorFromVexlo", "Media $m could not be updated from Vexlo Project. Previous media, if available, will be used."},  // 219
    {"ErrorCode_OutputAlreadyExists", "VX::SoundEngine::AddOutput: Output already exists, not added a second time. Shareset: $w Device: %u."},  // 220
    {"ErrorCode_UnknownStateGroup", "Unknown State Group ($w) referred by object. The State Group is added (with empty transition table)."},  // 221
    {"ErrorCode_MediaErrorVexloMRUFull", "Not enough space to update media $m from Vexlo Project. Increase \"Memory for media updates\" in Audio menu."},  // 222
    {"ErrorCode_AudioOut2ContextCreateError", "sceAudioOut2ContextCreate failed with error code %i during soundengine initialization. Review documentation for more information (parameters: maxObjectPorts %u, maxPorts %u, numGrains %u, queueDepth %u)"},  // 223
    {"ErrorCode_AudioOut2UserCreateError", "sceAudioOut2UserCreate failed with error code %i during output device initialization. Review documentation for more information (parameters: userId %u; pluginID: %u)"},  // 224
    {"ErrorCode_FeedbackOnAudioObjectsBus", "Unsupported feedback connection to Audio Objects bus $w. Some audio data may be lost."},  // 225
    {"ErrorCode_AssetSwapEnabled", "Warning: Live Media Transfer enabled (Experimental feature)."},  // 226
    {"ErrorCode_SpatialAudio_SiblingPortal", "%s: Portals cannot connect rooms that are in the same Reverb Zone hierarchy."},  // 227
};

static_assert(sizeof(s_aszMonitorErrorInfos) / sizeof(s_aszMonitorErrorInfos[0]) == Num_ErrorCodes,
              "one row per error code");

// Finds the row by position, so a row's place in the table is its code, and inserting or moving
// one changes the meaning of each code after it. The text is more than a display string:
// SerializeErrorPayload walks its tags to decide which arguments to fetch and how to store them.
// Code 142 holds "$m", "%u" and "%u", so its callers must pass three 32-bit values, stored as 12
// bytes. Changing, adding or reordering a tag therefore also requires changing the callers that
// post the code and the readers that decode it.
const char* GetErrorTemplate(VxUInt32 in_uCode) {
  // The code is unsigned, so this one comparison covers the whole range, and a code read from a
  // payload can be passed in unchecked. Null for an unknown code is a result the users here
  // handle: SerializeErrorArgsFrom puts no arguments and reports success, so the payload is just
  // its 25 fixed bytes, and CopyErrorArgsForDisplay copies the block raw. Code that prints the
  // text has to test for null itself.
  return in_uCode < Num_ErrorCodes ? s_aszMonitorErrorInfos[in_uCode].pszMessage : nullptr;
}

// Gives the identifier text of a code, not the message shown to a user; for code 52 it is
// "ErrorCode_InsufficientSpaceToLoadBank". It carries no tags, so it must not be used as a
// template for reading arguments. The returned text belongs to the static table, as does the one
// from GetErrorTemplate: callers do not free it and may keep the pointer.
const char* GetErrorName(VxUInt32 in_uCode) {
  // Uses the same bound as GetErrorTemplate, so for a given code both lookups find a row or both
  // return null, and one test is enough for a caller that needs the name and the message.
  return in_uCode < Num_ErrorCodes ? s_aszMonitorErrorInfos[in_uCode].pszName : nullptr;
}

}  // namespace Monitor
}  // namespace VX
