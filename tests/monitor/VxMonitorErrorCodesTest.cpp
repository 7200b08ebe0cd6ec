// The code table: every name in code order, the templates of sample rows, the fixed row of the
// bank-space code, and the plain texts of codes posted without arguments, as their posters show them.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "monitor/VxMonitorErrorArgs.h"
#include "monitor/VxMonitorErrorCodes.h"

using namespace VX::Monitor;

namespace {

// Pairs an enumerator with its spelled-out name. The row's place in kAllNames is a third piece of
// data, since EveryNameInCodeOrder compares the array index with the enumerator's value. A row put
// in the wrong place, or left out, makes every row from there up to the point where the order is
// restored fail.
struct NameRow {
  // Held as the enumerator and not as a bare number, so the value comes from the enum itself. For
  // example ErrorCode_MediaNotLoaded stands at index 36 of kAllNames, and the test holds only
  // while the enum also gives it 36.
  ErrorCode eCode;
  // The expected text of the name, compared by content with pszName in s_aszMonitorErrorInfos. It
  // repeats the enumerator's spelling, prefix included, so renaming a code means changing the
  // enum, this string and the table together.
  const char* pszName;
};

// Every code, in code order, as the code list gives it.
const NameRow kAllNames[] = {
    {ErrorCode_NoError, "ErrorCode_NoError"},
    {ErrorCode_FileNotFound, "ErrorCode_FileNotFound"},
    {ErrorCode_CannotOpenFile, "ErrorCode_CannotOpenFile"},
    {ErrorCode_CannotStartStreamNoMemory, "ErrorCode_CannotStartStreamNoMemory"},
    {ErrorCode_IODevice, "ErrorCode_IODevice"},
    {ErrorCode_IncompatibleIOSettings, "ErrorCode_IncompatibleIOSettings"},
    {ErrorCode_PluginUnsupportedChannelConfiguration, "ErrorCode_PluginUnsupportedChannelConfiguration"},
    {ErrorCode_PluginMediaUnavailable, "ErrorCode_PluginMediaUnavailable"},
    {ErrorCode_PluginInitialisationFailed, "ErrorCode_PluginInitialisationFailed"},
    {ErrorCode_PluginProcessingFailed, "ErrorCode_PluginProcessingFailed"},
    {ErrorCode_PluginExecutionInvalid, "ErrorCode_PluginExecutionInvalid"},
    {ErrorCode_PluginAllocationFailed, "ErrorCode_PluginAllocationFailed"},
    {ErrorCode_VorbisSeekTableRecommended, "ErrorCode_VorbisSeekTableRecommended"},
    {ErrorCode_VorbisDecodeError, "ErrorCode_VorbisDecodeError"},
    {ErrorCode_ATRAC9DecodeFailed, "ErrorCode_ATRAC9DecodeFailed"},
    {ErrorCode_ATRAC9LoopSectionTooSmall, "ErrorCode_ATRAC9LoopSectionTooSmall"},
    {ErrorCode_InvalidAudioFileHeader, "ErrorCode_InvalidAudioFileHeader"},
    {ErrorCode_AudioFileHeaderTooLarge, "ErrorCode_AudioFileHeaderTooLarge"},
    {ErrorCode_LoopTooSmall, "ErrorCode_LoopTooSmall"},
    {ErrorCode_TransitionNotAccurateChannel, "ErrorCode_TransitionNotAccurateChannel"},
    {ErrorCode_TransitionNotAccuratePluginMismatch, "ErrorCode_TransitionNotAccuratePluginMismatch"},
    {ErrorCode_TransitionNotAccurateRejectedByPlugin, "ErrorCode_TransitionNotAccurateRejectedByPlugin"},
    {ErrorCode_TransitionNotAccurateStarvation, "ErrorCode_TransitionNotAccurateStarvation"},
    {ErrorCode_TransitionNotAccurateCodecError, "ErrorCode_TransitionNotAccurateCodecError"},
    {ErrorCode_NothingToPlay, "ErrorCode_NothingToPlay"},
    {ErrorCode_PlayFailed, "ErrorCode_PlayFailed"},
    {ErrorCode_StingerCouldNotBeScheduled, "ErrorCode_StingerCouldNotBeScheduled"},
    {ErrorCode_TooLongSegmentLookAhead, "ErrorCode_TooLongSegmentLookAhead"},
    {ErrorCode_CannotScheduleMusicSwitch, "ErrorCode_CannotScheduleMusicSwitch"},
    {ErrorCode_TooManySimultaneousMusicSegments, "ErrorCode_TooManySimultaneousMusicSegments"},
    {ErrorCode_PlaylistStoppedForEditing, "ErrorCode_PlaylistStoppedForEditing"},
    {ErrorCode_MusicClipsRescheduledAfterTrackEdit, "ErrorCode_MusicClipsRescheduledAfterTrackEdit"},
    {ErrorCode_CannotPlaySource_Create, "ErrorCode_CannotPlaySource_Create"},
    {ErrorCode_CannotPlaySource_VirtualOff, "ErrorCode_CannotPlaySource_VirtualOff"},
    {ErrorCode_CannotPlaySource_TimeSkip, "ErrorCode_CannotPlaySource_TimeSkip"},
    {ErrorCode_CannotPlaySource_InconsistentState, "ErrorCode_CannotPlaySource_InconsistentState"},
    {ErrorCode_MediaNotLoaded, "ErrorCode_MediaNotLoaded"},
    {ErrorCode_VoiceStarving, "ErrorCode_VoiceStarving"},
    {ErrorCode_StreamingSourceStarving, "ErrorCode_StreamingSourceStarving"},
    {ErrorCode_XMADecoderSourceStarving, "ErrorCode_XMADecoderSourceStarving"},
    {ErrorCode_XMADecodingError, "ErrorCode_XMADecodingError"},
    {ErrorCode_InvalidXMAData, "ErrorCode_InvalidXMAData"},
    {ErrorCode_PluginNotRegistered, "ErrorCode_PluginNotRegistered"},
    {ErrorCode_CodecNotRegistered, "ErrorCode_CodecNotRegistered"},
    {ErrorCode_PluginVersionMismatch, "ErrorCode_PluginVersionMismatch"},
    {ErrorCode_EventIDNotFound, "ErrorCode_EventIDNotFound"},
    {ErrorCode_InvalidGroupID, "ErrorCode_InvalidGroupID"},
    {ErrorCode_SelectedNodeNotAvailable, "ErrorCode_SelectedNodeNotAvailable"},
    {ErrorCode_SelectedMediaNotAvailable, "ErrorCode_SelectedMediaNotAvailable"},
    {ErrorCode_NoValidSwitch, "ErrorCode_NoValidSwitch"},
    {ErrorCode_BankLoadFailed, "ErrorCode_BankLoadFailed"},
    {ErrorCode_ErrorWhileLoadingBank, "ErrorCode_ErrorWhileLoadingBank"},
    {ErrorCode_InsufficientSpaceToLoadBank, "ErrorCode_InsufficientSpaceToLoadBank"},
    {ErrorCode_LowerEngineCommandListFull, "ErrorCode_LowerEngineCommandListFull"},
    {ErrorCode_SeekNoMarker, "ErrorCode_SeekNoMarker"},
    {ErrorCode_CannotSeekContinuous, "ErrorCode_CannotSeekContinuous"},
    {ErrorCode_SeekAfterEof, "ErrorCode_SeekAfterEof"},
    {ErrorCode_UnknownGameObject, "ErrorCode_UnknownGameObject"},
    {ErrorCode_GameObjectNeverRegistered, "ErrorCode_GameObjectNeverRegistered"},
    {ErrorCode_DeadGameObject, "ErrorCode_DeadGameObject"},
    {ErrorCode_GameObjectIsNotEmitter, "ErrorCode_GameObjectIsNotEmitter"},
    {ErrorCode_ExternalSourceNotResolved, "ErrorCode_ExternalSourceNotResolved"},
    {ErrorCode_FileFormatMismatch, "ErrorCode_FileFormatMismatch"},
    {ErrorCode_CommandQueueFull, "ErrorCode_CommandQueueFull"},
    {ErrorCode_CommandTooLarge, "ErrorCode_CommandTooLarge"},
    {ErrorCode_XMACreateDecoderLimitReached, "ErrorCode_XMACreateDecoderLimitReached"},
    {ErrorCode_XMAStreamBufferTooSmall, "ErrorCode_XMAStreamBufferTooSmall"},
    {ErrorCode_ModulatorScopeError_Inst, "ErrorCode_ModulatorScopeError_Inst"},
    {ErrorCode_ModulatorScopeError_Obj, "ErrorCode_ModulatorScopeError_Obj"},
    {ErrorCode_SeekAfterEndOfPlaylist, "ErrorCode_SeekAfterEndOfPlaylist"},
    {ErrorCode_OpusRequireSeekTable, "ErrorCode_OpusRequireSeekTable"},
    {ErrorCode_OpusDecodeError, "ErrorCode_OpusDecodeError"},
    {ErrorCode_SourcePluginNotFound, "ErrorCode_SourcePluginNotFound"},
    {ErrorCode_VirtualVoiceLimit, "ErrorCode_VirtualVoiceLimit"},
    {ErrorCode_NotEnoughMemoryToStart, "ErrorCode_NotEnoughMemoryToStart"},
    {ErrorCode_UnknownOpusError, "ErrorCode_UnknownOpusError"},
    {ErrorCode_AudioDeviceInitFailure, "ErrorCode_AudioDeviceInitFailure"},
    {ErrorCode_AudioDeviceRemoveFailure, "ErrorCode_AudioDeviceRemoveFailure"},
    {ErrorCode_AudioDeviceNotFound, "ErrorCode_AudioDeviceNotFound"},
    {ErrorCode_AudioDeviceNotValid, "ErrorCode_AudioDeviceNotValid"},
    {ErrorCode_SpatialAudio_ListenerAutomationNotSupported, "ErrorCode_SpatialAudio_ListenerAutomationNotSupported"},
    {ErrorCode_MediaDuplicationLength, "ErrorCode_MediaDuplicationLength"},
    {ErrorCode_HwVoicesSystemInitFailed, "ErrorCode_HwVoicesSystemInitFailed"},
    {ErrorCode_HwVoicesDecodeBatchFailed, "ErrorCode_HwVoicesDecodeBatchFailed"},
    {ErrorCode_HwVoiceLimitReached, "ErrorCode_HwVoiceLimitReached"},
    {ErrorCode_HwVoiceInitFailed, "ErrorCode_HwVoiceInitFailed"},
    {ErrorCode_OpusHWCommandFailed, "ErrorCode_OpusHWCommandFailed"},
    {ErrorCode_AddOutputListenerIdWithZeroListeners, "ErrorCode_AddOutputListenerIdWithZeroListeners"},
    {ErrorCode_3DObjectLimitExceeded, "ErrorCode_3DObjectLimitExceeded"},
    {ErrorCode_OpusHWFatalError, "ErrorCode_OpusHWFatalError"},
    {ErrorCode_OpusHWDecodeUnavailable, "ErrorCode_OpusHWDecodeUnavailable"},
    {ErrorCode_OpusHWTimeout, "ErrorCode_OpusHWTimeout"},
    {ErrorCode_SystemAudioObjectsUnavailable, "ErrorCode_SystemAudioObjectsUnavailable"},
    {ErrorCode_AddOutputNoDistinctListener, "ErrorCode_AddOutputNoDistinctListener"},
    {ErrorCode_PluginCannotRunOnObjectConfig, "ErrorCode_PluginCannotRunOnObjectConfig"},
    {ErrorCode_SpatialAudio_ReflectionBusError, "ErrorCode_SpatialAudio_ReflectionBusError"},
    {ErrorCode_VorbisHWDecodeUnavailable, "ErrorCode_VorbisHWDecodeUnavailable"},
    {ErrorCode_ExternalSourceNoMemorySize, "ErrorCode_ExternalSourceNoMemorySize"},
    {ErrorCode_MonitorQueueFull, "ErrorCode_MonitorQueueFull"},
    {ErrorCode_MonitorMsgTooLarge, "ErrorCode_MonitorMsgTooLarge"},
    {ErrorCode_NonCompliantDeviceMemory, "ErrorCode_NonCompliantDeviceMemory"},
    {ErrorCode_JobWorkerFuncCallMismatch, "ErrorCode_JobWorkerFuncCallMismatch"},
    {ErrorCode_JobMgrOutOfMemory, "ErrorCode_JobMgrOutOfMemory"},
    {ErrorCode_InvalidFileSize, "ErrorCode_InvalidFileSize"},
    {ErrorCode_PluginMsg, "ErrorCode_PluginMsg"},
    {ErrorCode_SinkOpenSL, "ErrorCode_SinkOpenSL"},
    {ErrorCode_AudioOutOfRange, "ErrorCode_AudioOutOfRange"},
    {ErrorCode_AudioOutOfRangeOnBus, "ErrorCode_AudioOutOfRangeOnBus"},
    {ErrorCode_AudioOutOfRangeOnBusFx, "ErrorCode_AudioOutOfRangeOnBusFx"},
    {ErrorCode_AudioOutOfRangeRay, "ErrorCode_AudioOutOfRangeRay"},
    {ErrorCode_UnknownDialogueEvent, "ErrorCode_UnknownDialogueEvent"},
    {ErrorCode_FailedPostingEvent, "ErrorCode_FailedPostingEvent"},
    {ErrorCode_OutputDeviceInitializationFailed, "ErrorCode_OutputDeviceInitializationFailed"},
    {ErrorCode_UnloadBankFailed, "ErrorCode_UnloadBankFailed"},
    {ErrorCode_PluginFileNotFound, "ErrorCode_PluginFileNotFound"},
    {ErrorCode_PluginFileIncompatible, "ErrorCode_PluginFileIncompatible"},
    {ErrorCode_PluginFileNotEnoughMemoryToStart, "ErrorCode_PluginFileNotEnoughMemoryToStart"},
    {ErrorCode_PluginFileInvalid, "ErrorCode_PluginFileInvalid"},
    {ErrorCode_PluginFileRegisterFailed, "ErrorCode_PluginFileRegisterFailed"},
    {ErrorCode_UnknownArgument, "ErrorCode_UnknownArgument"},
    {ErrorCode_DynamicSequenceAlreadyClosed, "ErrorCode_DynamicSequenceAlreadyClosed"},
    {ErrorCode_PendingActionDestroyed, "ErrorCode_PendingActionDestroyed"},
    {ErrorCode_CrossFadeTransitionIgnored, "ErrorCode_CrossFadeTransitionIgnored"},
    {ErrorCode_MusicRendererSeekingFailed, "ErrorCode_MusicRendererSeekingFailed"},
    {ErrorCode_DynamicSequenceIdNotFound, "ErrorCode_DynamicSequenceIdNotFound"},
    {ErrorCode_BusNotFoundByName, "ErrorCode_BusNotFoundByName"},
    {ErrorCode_AudioDeviceShareSetNotFound, "ErrorCode_AudioDeviceShareSetNotFound"},
    {ErrorCode_AudioDeviceShareSetNotFoundByName, "ErrorCode_AudioDeviceShareSetNotFoundByName"},
    {ErrorCode_SoundEngineTooManyGameObjects, "ErrorCode_SoundEngineTooManyGameObjects"},
    {ErrorCode_SoundEngineTooManyPositions, "ErrorCode_SoundEngineTooManyPositions"},
    {ErrorCode_SoundEngineCantCallOnChildBus, "ErrorCode_SoundEngineCantCallOnChildBus"},
    {ErrorCode_SoundEnginePlayingIdNotFound, "ErrorCode_SoundEnginePlayingIdNotFound"},
    {ErrorCode_SoundEngineInvalidTransform, "ErrorCode_SoundEngineInvalidTransform"},
    {ErrorCode_SoundEngineTooManyEventPosts, "ErrorCode_SoundEngineTooManyEventPosts"},
    {ErrorCode_AudioSubsystemStoppedResponding, "ErrorCode_AudioSubsystemStoppedResponding"},
    {ErrorCode_NotEnoughMemInFunction, "ErrorCode_NotEnoughMemInFunction"},
    {ErrorCode_FXNotFound, "ErrorCode_FXNotFound"},
    {ErrorCode_SetMixerNotABus, "ErrorCode_SetMixerNotABus"},
    {ErrorCode_AudioNodeNotFound, "ErrorCode_AudioNodeNotFound"},
    {ErrorCode_SetMixerFailed, "ErrorCode_SetMixerFailed"},
    {ErrorCode_SetBusConfigUnsupported, "ErrorCode_SetBusConfigUnsupported"},
    {ErrorCode_BusNotFound, "ErrorCode_BusNotFound"},
    {ErrorCode_MismatchingMediaSize, "ErrorCode_MismatchingMediaSize"},
    {ErrorCode_IncompatibleBankVersion, "ErrorCode_IncompatibleBankVersion"},
    {ErrorCode_UnexpectedPrepareGameSyncsCall, "ErrorCode_UnexpectedPrepareGameSyncsCall"},
    {ErrorCode_MusicEngineNotInitialized, "ErrorCode_MusicEngineNotInitialized"},
    {ErrorCode_LoadingBankMismatch, "ErrorCode_LoadingBankMismatch"},
    {ErrorCode_MasterBusStructureNotLoaded, "ErrorCode_MasterBusStructureNotLoaded"},
    {ErrorCode_TooManyChildren, "ErrorCode_TooManyChildren"},
    {ErrorCode_BankContainUneditableEffect, "ErrorCode_BankContainUneditableEffect"},
    {ErrorCode_MemoryAllocationFailed, "ErrorCode_MemoryAllocationFailed"},
    {ErrorCode_InvalidFloatPriority, "ErrorCode_InvalidFloatPriority"},
    {ErrorCode_SoundLoadFailedInsufficientMemory, "ErrorCode_SoundLoadFailedInsufficientMemory"},
    {ErrorCode_NXDeviceRegistrationFailed, "ErrorCode_NXDeviceRegistrationFailed"},
    {ErrorCode_MixPluginOnObjectBus, "ErrorCode_MixPluginOnObjectBus"},
    {ErrorCode_XboxXMAVoiceResetFailed, "ErrorCode_XboxXMAVoiceResetFailed"},
    {ErrorCode_XboxACPMessage, "ErrorCode_XboxACPMessage"},
    {ErrorCode_XboxFrameDropped, "ErrorCode_XboxFrameDropped"},
    {ErrorCode_XboxACPError, "ErrorCode_XboxACPError"},
    {ErrorCode_XboxXMAFatalError, "ErrorCode_XboxXMAFatalError"},
    {ErrorCode_MissingMusicNodeParent, "ErrorCode_MissingMusicNodeParent"},
    {ErrorCode_HardwareOpusDecoderError, "ErrorCode_HardwareOpusDecoderError"},
    {ErrorCode_SetGeometryTooManyTriangleConnected, "ErrorCode_SetGeometryTooManyTriangleConnected"},
    {ErrorCode_SetGeometryTriangleTooLarge, "ErrorCode_SetGeometryTriangleTooLarge"},
    {ErrorCode_SetGeometryFailed, "ErrorCode_SetGeometryFailed"},
    {ErrorCode_RemovingGeometrySetFailed, "ErrorCode_RemovingGeometrySetFailed"},
    {ErrorCode_SetGeometryInstanceFailed, "ErrorCode_SetGeometryInstanceFailed"},
    {ErrorCode_RemovingGeometryInstanceFailed, "ErrorCode_RemovingGeometryInstanceFailed"},
    {ErrorCode_RevertingToDefaultAudioDevice, "ErrorCode_RevertingToDefaultAudioDevice"},
    {ErrorCode_RevertingToDummyAudioDevice, "ErrorCode_RevertingToDummyAudioDevice"},
    {ErrorCode_AudioThreadSuspended, "ErrorCode_AudioThreadSuspended"},
    {ErrorCode_AudioThreadResumed, "ErrorCode_AudioThreadResumed"},
    {ErrorCode_ResetPlaylistActionIgnoredGlobalScope, "ErrorCode_ResetPlaylistActionIgnoredGlobalScope"},
    {ErrorCode_ResetPlaylistActionIgnoredContinuous, "ErrorCode_ResetPlaylistActionIgnoredContinuous"},
    {ErrorCode_PlayingTriggerRateNotSupported, "ErrorCode_PlayingTriggerRateNotSupported"},
    {ErrorCode_SetGeometryTriangleIsSkipped, "ErrorCode_SetGeometryTriangleIsSkipped"},
    {ErrorCode_SetGeometryInstanceInvalidTransform, "ErrorCode_SetGeometryInstanceInvalidTransform"},
    {ErrorCode_SetGameObjectRadiusSizeError, "ErrorCode_SetGameObjectRadiusSizeError"},
    {ErrorCode_SetPortalNonDistinctRoom, "ErrorCode_SetPortalNonDistinctRoom"},
    {ErrorCode_SetPortalInvalidExtent, "ErrorCode_SetPortalInvalidExtent"},
    {ErrorCode_SpatialAudio_PortalNotFound, "ErrorCode_SpatialAudio_PortalNotFound"},
    {ErrorCode_InvalidFloatInFunction, "ErrorCode_InvalidFloatInFunction"},
    {ErrorCode_FLTMAXNotSupported, "ErrorCode_FLTMAXNotSupported"},
    {ErrorCode_CannotInitializeAmbisonicChannelConfiguration, "ErrorCode_CannotInitializeAmbisonicChannelConfiguration"},
    {ErrorCode_CannotInitializePassthrough, "ErrorCode_CannotInitializePassthrough"},
    {ErrorCode_3DAudioUnsupportedSize, "ErrorCode_3DAudioUnsupportedSize"},
    {ErrorCode_AmbisonicNotAvailable, "ErrorCode_AmbisonicNotAvailable"},
    {ErrorCode_NoAudioDevice, "ErrorCode_NoAudioDevice"},
    {ErrorCode_Support, "ErrorCode_Support"},
    {ErrorCode_ReplayMessage, "ErrorCode_ReplayMessage"},
    {ErrorCode_GameMessage, "ErrorCode_GameMessage"},
    {ErrorCode_TestMessage, "ErrorCode_TestMessage"},
    {ErrorCode_TranslatorStandardTagTest, "ErrorCode_TranslatorStandardTagTest"},
    {ErrorCode_TranslatorVexloTagTest, "ErrorCode_TranslatorVexloTagTest"},
    {ErrorCode_TranslatorStringSizeTest, "ErrorCode_TranslatorStringSizeTest"},
    {ErrorCode_InvalidParameter, "ErrorCode_InvalidParameter"},
    {ErrorCode_MaxAudioObjExceeded, "ErrorCode_MaxAudioObjExceeded"},
    {ErrorCode_MMSNotEnabled, "ErrorCode_MMSNotEnabled"},
    {ErrorCode_NotEnoughSystemObj, "ErrorCode_NotEnoughSystemObj"},
    {ErrorCode_NotEnoughSystemObjWin, "ErrorCode_NotEnoughSystemObjWin"},
    {ErrorCode_TransitionNotAccurateSourceTooShort, "ErrorCode_TransitionNotAccurateSourceTooShort"},
    {ErrorCode_AlreadyInitialized, "ErrorCode_AlreadyInitialized"},
    {ErrorCode_WrongNumberOfArguments, "ErrorCode_WrongNumberOfArguments"},
    {ErrorCode_DataAlignement, "ErrorCode_DataAlignement"},
    {ErrorCode_PluginMsgWithShareSet, "ErrorCode_PluginMsgWithShareSet"},
    {ErrorCode_SoundEngineNotInit, "ErrorCode_SoundEngineNotInit"},
    {ErrorCode_NoDefaultSwitch, "ErrorCode_NoDefaultSwitch"},
    {ErrorCode_CantSetBoundSwitch, "ErrorCode_CantSetBoundSwitch"},
    {ErrorCode_IODeviceInitFailed, "ErrorCode_IODeviceInitFailed"},
    {ErrorCode_SwitchListEmpty, "ErrorCode_SwitchListEmpty"},
    {ErrorCode_NoSwitchSelected, "ErrorCode_NoSwitchSelected"},
    {ErrorCode_FilePermissionError, "ErrorCode_FilePermissionError"},
    {ErrorCode_SetEffectOnRendered, "ErrorCode_SetEffectOnRendered"},
    {ErrorCode_GeometryNotWatertight, "ErrorCode_GeometryNotWatertight"},
    {ErrorCode_CannotInitialize3DAudio, "ErrorCode_CannotInitialize3DAudio"},
    {ErrorCode_CannotInitializeInputCallbacks, "ErrorCode_CannotInitializeInputCallbacks"},
    {ErrorCode_CannotConnectAVAudioEngineSource, "ErrorCode_CannotConnectAVAudioEngineSource"},
    {ErrorCode_ChannelConfigRequestDenied, "ErrorCode_ChannelConfigRequestDenied"},
    {ErrorCode_MediaUpdatedFromVexlo, "ErrorCode_MediaUpdatedFromVexlo"},
    {ErrorCode_MediaErrorFromVexlo, "ErrorCode_MediaErrorFromVexlo"},
    {ErrorCode_OutputAlreadyExists, "ErrorCode_OutputAlreadyExists"},
    {ErrorCode_UnknownStateGroup, "ErrorCode_UnknownStateGroup"},
    {ErrorCode_MediaErrorVexloMRUFull, "ErrorCode_MediaErrorVexloMRUFull"},
    {ErrorCode_AudioOut2ContextCreateError, "ErrorCode_AudioOut2ContextCreateError"},
    {ErrorCode_AudioOut2UserCreateError, "ErrorCode_AudioOut2UserCreateError"},
    {ErrorCode_FeedbackOnAudioObjectsBus, "ErrorCode_FeedbackOnAudioObjectsBus"},
    {ErrorCode_AssetSwapEnabled, "ErrorCode_AssetSwapEnabled"},
    {ErrorCode_SpatialAudio_SiblingPortal, "ErrorCode_SpatialAudio_SiblingPortal"},
};

// Expected name and text for one code, looked up by number. Both kSampleRows and kPostedPlainTexts
// use it, but under opposite rules: a code in kSampleRows must be absent from kNameOnlyCodes,
// while a code in kPostedPlainTexts must be present there.
struct SampleRow {
  // A plain number on purpose of the check: it goes straight into GetErrorName and
  // GetErrorTemplate, so the row ties the number to its text without passing through the enum. The
  // link between enumerators and numbers is held by kAllNames.
  VxUInt32 uCode;
  // Repeats the string that kAllNames holds for the same code, but is compared with the result of
  // GetErrorName, whereas kAllNames is compared with the table entry read directly.
  const char* pszName;
  // The whole text, tags and wording alike. The tags fix which values the encoder takes from the
  // argument list and in what order, so turning a "%u" into "%llu" would change that argument from
  // 4 bytes to 8 in the payload.
  const char* pszTemplate;
};

// Every row of the code list that carries a template of its own (tags, placeholders or a text
// that the engine's callers rely on), in code order. Code 52 takes its byte count as "%u".
const SampleRow kSampleRows[] = {
    {1, "ErrorCode_FileNotFound", "File %s not found in path(s): %s"},
    {2, "ErrorCode_CannotOpenFile", "Cannot open file %s in path(s): %s"},
    {4, "ErrorCode_IODevice", "Unknown I/O device error (%s returned %u)"},
    {6, "ErrorCode_PluginUnsupportedChannelConfiguration", "Plug-in unsupported channel configuration: $p"},
    {7, "ErrorCode_PluginMediaUnavailable", "Plug-in media unavailable: $p"},
    {8, "ErrorCode_PluginInitialisationFailed", "Plug-in initialization failure: $p"},
    {9, "ErrorCode_PluginProcessingFailed", "Plug-in execution failure: $p"},
    {10, "ErrorCode_PluginExecutionInvalid", "Invalid plug-in execution mode: $p"},
    {11, "ErrorCode_PluginAllocationFailed", "Could not allocate effect: $p"},
    {28, "ErrorCode_CannotScheduleMusicSwitch", "Cannot schedule music switch transition ($w to $w) in upcoming segments. Using Exit Cue"},
    {36, "ErrorCode_MediaNotLoaded", "Media $m was not loaded for this source"},
    {42, "ErrorCode_PluginNotRegistered", "Plug-in not found: $p"},
    {43, "ErrorCode_CodecNotRegistered", "Codec plug-in not registered: $p"},
    {44, "ErrorCode_PluginVersionMismatch", "Plug-in version doesn't match sound engine version. Please ensure the plug-in is compatible with this version of Vexlo. Plug-in name : $p"},
    {45, "ErrorCode_EventIDNotFound", "Event ID not found"},
    {47, "ErrorCode_SelectedNodeNotAvailable", "Selected node ($w) not available. Make sure the structure associated to the event is loaded or that the event has been prepared"},
    {48, "ErrorCode_SelectedMediaNotAvailable", "Selected media $m not available"},
    {49, "ErrorCode_NoValidSwitch", "Not a valid Switch value $s in group $s."},
    {50, "ErrorCode_BankLoadFailed", "Bank Load Failed: %s (%s)"},
    {52, "ErrorCode_InsufficientSpaceToLoadBank", "Insufficient Space to Load Bank, requires %u bytes."},
    {57, "ErrorCode_UnknownGameObject", "Unknown/Dead game object ID used in function %s. Make sure the game object is registered before using it and do not use it once it was unregistered."},
    {58, "ErrorCode_GameObjectNeverRegistered", "Unknown game object ID used in function %s. This ID was not registered with VX::SoundEngine::RegisterGameObj before."},
    {59, "ErrorCode_DeadGameObject", "Dead game object ID used in function %s. This object was unregistered with VX::SoundEngine::UnregisterGameObj some time prior this call."},
    {60, "ErrorCode_GameObjectIsNotEmitter", "The game object for an event was not registered as an emitter. Make sure the game object is registered as an emitter before using it to post an event."},
    {63, "ErrorCode_CommandQueueFull", "Audio command queue is full, blocking caller.  Reduce number of calls to sound engine or boost command queue memory."},
    {64, "ErrorCode_CommandTooLarge", "Audio command is too large to fit in the command queue.  Break the command in smaller pieces."},
    {78, "ErrorCode_AudioDeviceNotFound", "VxOutputDeviceID not found as an active device in call to function %s"},
    {81, "ErrorCode_MediaDuplicationLength", "Duplicated media has different length in bank $b. Check previously unloaded bank. Stopping sound."},
    {87, "ErrorCode_AddOutputListenerIdWithZeroListeners", "Non-empty array of listeners specified for AddOutput() but uNumListeners is set to zero."},
    {88, "ErrorCode_3DObjectLimitExceeded", "3D audio object limit exceeded; object %u instigated by voice/bus will be mixed."},
    {94, "ErrorCode_PluginCannotRunOnObjectConfig", "Plug-in $p does not support Audio Objects bus configuration."},
    {98, "ErrorCode_MonitorQueueFull", "Monitor queue full. Increase the size of uMonitorQueuePoolSize. Message size %u bytes"},
    {99, "ErrorCode_MonitorMsgTooLarge", "Monitor queue message is too large. Increase the size of uMonitorQueuePoolSize. Message size %u bytes)"},
    {101, "ErrorCode_JobWorkerFuncCallMismatch", "Job worker function was called more often than it was requested. Check your sound engine integration."},
    {102, "ErrorCode_JobMgrOutOfMemory", "Job Manager ran out of memory. Significant loss of performance or instability may occur."},
    {103, "ErrorCode_InvalidFileSize", "Invalid file size for: %s at path %s"},
    {104, "ErrorCode_PluginMsg", "%s (Plugin: $p)"},
    {105, "ErrorCode_SinkOpenSL", "VxSink, OpenSL Event %s on %s:"},
    {106, "ErrorCode_AudioOutOfRange", "Vexlo audio out of range: %s"},
    {107, "ErrorCode_AudioOutOfRangeOnBus", "Vexlo audio out of range: %s, bus ID $w"},
    {108, "ErrorCode_AudioOutOfRangeOnBusFx", "Vexlo audio out of range : Bus Effect %u, bus ID $w"},
    {109, "ErrorCode_AudioOutOfRangeRay", "Vexlo audio out of range : %s, ray %u"},
    {110, "ErrorCode_UnknownDialogueEvent", "Unknown Dialogue Event: %s"},
    {111, "ErrorCode_FailedPostingEvent", "Failed posting event: %s"},
    {112, "ErrorCode_OutputDeviceInitializationFailed", "Initialization of output device failed."},
    {113, "ErrorCode_UnloadBankFailed", "Unload bank failed, requested bank was not found: %s"},
    {114, "ErrorCode_PluginFileNotFound", "Could not find plug-in dynamic library: %s"},
    {115, "ErrorCode_PluginFileIncompatible", "Incompatible plug-in dynamic library file: %s"},
    {116, "ErrorCode_PluginFileNotEnoughMemoryToStart", "System ran out of resources while loading plug-in dynamic library: %s"},
    {117, "ErrorCode_PluginFileInvalid", "Not a plug-in dynamic library: %s"},
    {118, "ErrorCode_PluginFileRegisterFailed", "Could not register plug-in: %s"},
    {119, "ErrorCode_UnknownArgument", "Unknown Argument Value name: %s"},
    {120, "ErrorCode_DynamicSequenceAlreadyClosed", "Dynamic Sequence already closed."},
    {121, "ErrorCode_PendingActionDestroyed", "Pending action was destroyed because a critical memory allocation failed."},
    {124, "ErrorCode_DynamicSequenceIdNotFound", "Dynamic Sequence ID not found: %u"},
    {125, "ErrorCode_BusNotFoundByName", "Bus %s not found in Init bank."},
    {126, "ErrorCode_AudioDeviceShareSetNotFound", "Audio Device ShareSet not found in Init bank."},
    {127, "ErrorCode_AudioDeviceShareSetNotFoundByName", "Audio Device ShareSet not found in Init bank: %s"},
    {128, "ErrorCode_SoundEngineTooManyGameObjects", "%s - Too many game objects in array. Count: %u; Limit: %u"},
    {129, "ErrorCode_SoundEngineTooManyPositions", "%s: too many positions. Count: %u; Limit: %u"},
    {130, "ErrorCode_SoundEngineCantCallOnChildBus", "Can't call %s on child bus.  Use on Master busses only."},
    {131, "ErrorCode_SoundEnginePlayingIdNotFound", "Playing ID %u not found in function %s."},
    {132, "ErrorCode_SoundEngineInvalidTransform", "Invalid transform in function %s."},
    {133, "ErrorCode_SoundEngineTooManyEventPosts", "Too many event posts on event. Function %s; Event $w; Count: %u; Limit: %u"},
    {134, "ErrorCode_AudioSubsystemStoppedResponding", "Hardware audio subsystem stopped responding.  Silent mode is enabled."},
    {135, "ErrorCode_NotEnoughMemInFunction", "Not enough memory to complete the operation in %s"},
    {136, "ErrorCode_FXNotFound", "Effect Shareset not found in function %s"},
    {138, "ErrorCode_AudioNodeNotFound", "Audio node not found in call to %s"},
    {140, "ErrorCode_SetBusConfigUnsupported", "SetBusConfig cannot modify master bus speaker configuration, it is dictated by the audio hardware."},
    {141, "ErrorCode_BusNotFound", "%s: Bus not found in Init bank."},
    {142, "ErrorCode_MismatchingMediaSize", "Mismatching media size error for file $m. Possibly caused by mismatching sound bank or VXM resources. VXM is %u bytes and sound bank expects %u bytes."},
    {143, "ErrorCode_IncompatibleBankVersion", "Load bank failed : incompatible bank version. Bank was generated with %s version of Vexlo. The Bank version is %i and the current runtime SDK version is %i (%s)"},
    {146, "ErrorCode_LoadingBankMismatch", "Type mismatch while loading bank. Object $w is a %s in the currently loading bank. It was a %s in bank $b"},
    {147, "ErrorCode_MasterBusStructureNotLoaded", "Output bus $w not found. Make sure that the Init bank is loaded first."},
    {148, "ErrorCode_TooManyChildren", "Too many children in one single container. Current count: %u; Limit: %u"},
    {150, "ErrorCode_MemoryAllocationFailed", "Memory allocation failed: %u bytes in category '%s' - media?: %s - device?: %s - currently allocated %u / %u bytes"},
    {156, "ErrorCode_XboxACPMessage", "ACP_MESSAGE: %s"},
    {158, "ErrorCode_XboxACPError", "ACP ERROR: %s"},
    {161, "ErrorCode_HardwareOpusDecoderError", "Hardware Opus Decoder error: %i. Sound killed."},
    {162, "ErrorCode_SetGeometryTooManyTriangleConnected", "VX::SpatialAudio::SetGeometry - More than two triangles (%i, %i, %i) are connected to the same edge [%i, %i]."},
    {163, "ErrorCode_SetGeometryTriangleTooLarge", "VX::SpatialAudio::SetGeometry - Triangle %i formed by vertices [%i, %i, %i] is too large."},
    {164, "ErrorCode_SetGeometryFailed", "VX::SpatialAudio::SetGeometry: error setting geometry (ID=%llu)"},
    {165, "ErrorCode_RemovingGeometrySetFailed", "VX::SpatialAudio::RemoveGeometry: error removing geometry set (ID=%llu)"},
    {166, "ErrorCode_SetGeometryInstanceFailed", "VX::SpatialAudio::SetGeometryInstance: error setting geometry instance (ID=%llu)"},
    {167, "ErrorCode_RemovingGeometryInstanceFailed", "VX::SpatialAudio::RemoveGeometryInstance: error removing geometry instance (ID=%llu)"},
    {175, "ErrorCode_SetGeometryTriangleIsSkipped", "VX::SpatialAudio::SetGeometry - Triangle number %i is skipped because it is invalid; two or more of its vertices are at the same position."},
    {178, "ErrorCode_SetPortalNonDistinctRoom", "VX::SpatialAudio::SetPortal: Portal \"%s\" (ID:%llu) must have a front room which is distinct from its back room."},
    {180, "ErrorCode_SpatialAudio_PortalNotFound", "Portal %u not found in function %s."},
    {181, "ErrorCode_InvalidFloatInFunction", "Invalid float in parameter %s of function %s"},
    {182, "ErrorCode_FLTMAXNotSupported", "%s: FLT_MAX not supported"},
    {188, "ErrorCode_Support", "Internal error, contact Support with this information: %s"},
    {189, "ErrorCode_ReplayMessage", "Replay: %s"},
    {190, "ErrorCode_GameMessage", "%s (Game Message)"},
    {191, "ErrorCode_TestMessage", "%s"},
    {192, "ErrorCode_TranslatorStandardTagTest", "%i %f %u %s %llu %l %le %lle %y"},
    {193, "ErrorCode_TranslatorVexloTagTest", "$$w $y $b $g $m $p $w $s $s $w"},
    {194, "ErrorCode_TranslatorStringSizeTest", "%s%s"},
    {195, "ErrorCode_InvalidParameter", "Invalid parameter %s in function call %s"},
    {199, "ErrorCode_NotEnoughSystemObjWin", "VxPlatformInitSettings::uMaxSystemAudioObjects (%u) does not meet minimum requirement of %u System Audio Objects. System Audio Objects will be mixed."},
    {201, "ErrorCode_AlreadyInitialized", "Sound Engine was already initialized. New settings ignored."},
    {202, "ErrorCode_WrongNumberOfArguments", "Wrong number of Arguments for Dialogue Event argument list in function: %s. Expected %i, got %i."},
    {203, "ErrorCode_DataAlignement", "Bank or Media pointer not aligned to %i bytes."},
    {204, "ErrorCode_PluginMsgWithShareSet", "%s (Plugin: $p Shareset: $w)"},
    {205, "ErrorCode_SoundEngineNotInit", "SoundEngine is not initialized yet or Init bank has not been loaded. Function: %s."},
    {206, "ErrorCode_NoDefaultSwitch", "No default Switch value selected in group $s."},
    {207, "ErrorCode_CantSetBoundSwitch", "Switch $s is bound to RTPC $w. It can not be set directly."},
    {209, "ErrorCode_SwitchListEmpty", "Switch Group $s has no Switch Values. Switch container will do nothing."},
    {211, "ErrorCode_FilePermissionError", "File %s could not be opened due to permissions, access rights or conflicting open modes. (Found in path(s): %s)"},
    {212, "ErrorCode_SetEffectOnRendered", "%s: Cannot set Effect because the target object has a rendered Effect (either in the provided slot, or in a lower slot)."},
    {213, "ErrorCode_GeometryNotWatertight", "VX::SpatialAudio::SetGeometryInstance - Geometry %s (%llu) is not watertight. Geometry used for Room definition must be watertight if the Room is a Reverb Zone, or if containment in this Room is managed by Spatial Audio. If that is the case, add the missing triangles with a transmission loss value set to 0."},
    {218, "ErrorCode_MediaUpdatedFromVexlo", "Media updated: $m transferred from Vexlo Project. Glitches might be heard. Previous media from other sources (bank, prepared, etc) will be ignored."},
    {219, "ErrorCode_MediaErrorFromVexlo", "Media $m could not be updated from Vexlo Project. Previous media, if available, will be used."},
    {220, "ErrorCode_OutputAlreadyExists", "VX::SoundEngine::AddOutput: Output already exists, not added a second time. Shareset: $w Device: %u."},
    {221, "ErrorCode_UnknownStateGroup", "Unknown State Group ($w) referred by object. The State Group is added (with empty transition table)."},
    {222, "ErrorCode_MediaErrorVexloMRUFull", "Not enough space to update media $m from Vexlo Project. Increase \"Memory for media updates\" in Audio menu."},
    {223, "ErrorCode_AudioOut2ContextCreateError", "sceAudioOut2ContextCreate failed with error code %i during soundengine initialization. Review documentation for more information (parameters: maxObjectPorts %u, maxPorts %u, numGrains %u, queueDepth %u)"},
    {224, "ErrorCode_AudioOut2UserCreateError", "sceAudioOut2UserCreate failed with error code %i during output device initialization. Review documentation for more information (parameters: userId %u; pluginID: %u)"},
    {225, "ErrorCode_FeedbackOnAudioObjectsBus", "Unsupported feedback connection to Audio Objects bus $w. Some audio data may be lost."},
    {227, "ErrorCode_SpatialAudio_SiblingPortal", "%s: Portals cannot connect rooms that are in the same Reverb Zone hierarchy."},
};

// Texts of argument-less codes exactly as the subsystems that post them show them: the wording,
// capitals, final stops and embedded quotes all reach the game unchanged.
const SampleRow kPostedPlainTexts[] = {
    {5, "ErrorCode_IncompatibleIOSettings", "I/O settings incompatible."},
    {12, "ErrorCode_VorbisSeekTableRecommended", "Seek table is not present, or seek table granularity is larger than the maximum decode buffer size. Conversion settings may need to be updated."},
    {17, "ErrorCode_AudioFileHeaderTooLarge", "File header too large due to markers or envelope."},
    {22, "ErrorCode_TransitionNotAccurateStarvation", "Transition not sample-accurate due to source starvation"},
    {24, "ErrorCode_NothingToPlay", "Nothing to play in Dynamic Sequence"},
    {26, "ErrorCode_StingerCouldNotBeScheduled", "Stinger could not be scheduled in this segment or was dropped."},
    {37, "ErrorCode_VoiceStarving", "Voice Starvation"},
    {46, "ErrorCode_InvalidGroupID", "Invalid State Group ID"},
    {67, "ErrorCode_ModulatorScopeError_Inst", "Triggered a note-scoped or playing-instance-scoped modulator in a global context (such as a bus or bus effect).  Modulator will have global scope."},
    {69, "ErrorCode_SeekAfterEndOfPlaylist", "Ignoring seek after end of playlist"},
    {75, "ErrorCode_UnknownOpusError", "Error while decoding Opus header."},
    {76, "ErrorCode_AudioDeviceInitFailure", "The Output Device specified by AddOutput() or Init() could not be initialized."},
    {97, "ErrorCode_ExternalSourceNoMemorySize", "No memory size provided in VxExternalSource structure, but data pointer was used. Fill uiMemorySize."},
    {122, "ErrorCode_CrossFadeTransitionIgnored", "Cross-Fade transition ignored: Estimated length not available. Make sure sounds with Cross-Fade transitions virtual mode are set to \"Play from elapsed time\" and that only sounds with finite duration are used."},
    {144, "ErrorCode_UnexpectedPrepareGameSyncsCall", "Unexpected call to PrepareGameSyncs. See: \"bEnableGameSyncPreparation\" parameter in VxInitSettings for more information"},
    {149, "ErrorCode_BankContainUneditableEffect", "Warning: Bank contains rendered source effects which can't be edited in Vexlo"},
    {169, "ErrorCode_RevertingToDummyAudioDevice", "Reverting to Dummy Audio Device (no output)."},
    {179, "ErrorCode_SetPortalInvalidExtent", "VX::SpatialAudio::SetPortal: Invalid extent. Extent dimensions must be positive."},
    {217, "ErrorCode_ChannelConfigRequestDenied", "Audio Device could not honor the channel config requested with VxOutputSettings; default config will be used."},
    {226, "ErrorCode_AssetSwapEnabled", "Warning: Live Media Transfer enabled (Experimental feature)."},
};

// The codes the list gives by name only: they are posted with no argument.
const VxUInt32 kNameOnlyCodes[] = {0, 3, 5, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 37, 38, 39, 40, 41, 46, 51, 53, 54, 55, 56, 61, 62, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 79, 80, 82, 83, 84, 85, 86, 89, 90, 91, 92, 93, 95, 96, 97, 100, 122, 123, 137, 139, 144, 145, 149, 151, 152, 153, 154, 155, 157, 159, 160, 168, 169, 170, 171, 172, 173, 174, 176, 177, 179, 183, 184, 185, 186, 187, 196, 197, 198, 200, 208, 210, 214, 215, 216, 217, 226};

// Gives the encoded size of the arguments after the template without writing them anywhere. The
// compiler cannot check those arguments against a template fetched at run time, so the caller must
// pass values whose number, order and types fit its tags, such as 4096u for one "%u". With a
// template free of tags, nothing more needs to be passed.
VxUInt32 ArgsSize(const char* in_pszTemplate, ...) {
  va_list args;
  // va_start has to name the last parameter before the ellipsis. A new fixed parameter added after
  // in_pszTemplate would have to be named here instead.
  va_start(args, in_pszTemplate);
  // The list is walked once only, for counting, so no second pass or copy of it is needed here.
  // Kept in a local because va_end must still run before the function returns.
  const VxUInt32 uSize = ComputeErrorArgsSize(in_pszTemplate, args);
  // Each va_start needs its va_end in the same function, so an early return added above this line
  // would have to close the list first.
  va_end(args);
  return uSize;
}

}  // namespace

// Walks the enum, kAllNames and s_aszMonitorErrorInfos side by side, so that index, enumerator and
// name agree for each code. Adding a code at the end means a new kAllNames row, an entry in either
// kSampleRows or kNameOnlyCodes, and new values for the literal counts and last-code numbers in
// these tests, because 228 and 227 are written out and not derived.
TEST(VxMonitorErrorCodes, EveryNameInCodeOrder) {
  // An ASSERT and not an EXPECT, because the loop below reads kAllNames up to index 227. With a
  // shorter array the test has to end here, before it reads past the last row.
  ASSERT_EQ(sizeof(kAllNames) / sizeof(kAllNames[0]), 228u);
  // Pins the enum's own count to the same number, so a code added to the enum but not to kAllNames
  // is noticed even though the loop would still run over the first 228 codes without complaint.
  ASSERT_EQ((VxUInt32)Num_ErrorCodes, 228u);
  // Collects the table's names as std::string so that duplicates are found by content. A set of
  // const char* would compare addresses, and two equal names stored at different places would
  // count as different.
  std::set<std::string> seen;
  // Covers codes 0 to 227. The table is read directly by index here, not through GetErrorName, so
  // its entries must stand in code order with no gaps.
  for (VxUInt32 i = 0; i < 228; ++i) {
    // Adds the code number to the message of any failure inside this pass of the loop. Without it
    // a failed null check would not tell which of the 228 entries was at fault.
    SCOPED_TRACE(i);
    // Catches a reordered or renumbered enum. If two neighbouring rows such as 36 and 37 were
    // swapped in kAllNames, index 36 would find a value of 37 and index 37 a value of 36, so both
    // would be reported.
    EXPECT_EQ((VxUInt32)kAllNames[i].eCode, i);
    // Must come before the set insertion further down, since building a std::string from a null
    // pointer is undefined. As an ASSERT it ends the whole test, so codes after a null entry are
    // not looked at in that run.
    ASSERT_NE(s_aszMonitorErrorInfos[i].pszName, nullptr);
    // Compares characters, not pointers, and goes on after a mismatch, so one run lists all the
    // names that differ.
    EXPECT_STREQ(s_aszMonitorErrorInfos[i].pszName, kAllNames[i].pszName);
    // Guards the strlen call that follows, which may not be given a null pointer. Name-only codes
    // need a text as well, so null is not an accepted way to say that a code has none.
    ASSERT_NE(s_aszMonitorErrorInfos[i].pszMessage, nullptr);
    // An empty text would pass the null check and the search for tags in
    // NameOnlyCodesHavePlainTexts. For name-only codes that are not in kPostedPlainTexts, this is
    // the check that some text is there at all.
    EXPECT_GT(std::strlen(s_aszMonitorErrorInfos[i].pszMessage), 0u);
    // insert returns a pair whose second member is false when the name was already in the set.
    // This finds a string repeated by mistake in both the table and kAllNames, where the two would
    // agree with each other and the comparison above would pass.
    EXPECT_TRUE(seen.insert(s_aszMonitorErrorInfos[i].pszName).second);
  }
  // States the first value outright, apart from any array position. Code 0 is a real entry with a
  // name and a text, so it is part of the 228 and not a marker outside the table.
  EXPECT_EQ((VxUInt32)ErrorCode_NoError, 0u);
  // The last code is one less than the count, as the numbering starts at 0. A code appended after
  // this one leaves the line true, while a code inserted before it moves the value to 228 and
  // fails here.
  EXPECT_EQ((VxUInt32)ErrorCode_SpatialAudio_SiblingPortal, 227u);
}

// Checks the looked-up name and full text of each kSampleRows entry, and at the same time proves
// that kSampleRows and kNameOnlyCodes split the codes between them. A code that gains its first
// tag has to move from kNameOnlyCodes to kSampleRows, because a row left in both lists is refused
// by the set and a code left in neither makes the final count too small.
TEST(VxMonitorErrorCodes, EveryTemplatedRowMatchesTheList) {
  // Starts from the 109 name-only codes, so the 119 templated rows have to bring the set to 228.
  // Since a set keeps one copy of each value, a number repeated in kNameOnlyCodes is not lost from
  // view: 108 distinct codes plus 119 give 227, and the size check below fails.
  std::set<VxUInt32> covered(std::begin(kNameOnlyCodes), std::end(kNameOnlyCodes));
  // The order of the rows does not matter to this loop, as each carries its own code. Keeping them
  // in code order only helps a reader to find them.
  for (const SampleRow& row : kSampleRows) {
    // Reports the row's code rather than its position in the array, which differ since name-only
    // codes are left out: the fourth row, for example, is code 6.
    SCOPED_TRACE(row.uCode);
    // Goes through the lookup function, while EveryNameInCodeOrder reads the table itself.
    // Together they show that the function returns the entry of the code it was asked for and not
    // that of a neighbour.
    EXPECT_STREQ(GetErrorName(row.uCode), row.pszName);
    // The match is exact to the character, so double spaces, a missing final stop or an unpaired
    // bracket in a row are part of what is expected. Tidying a text in the table alone breaks this
    // check.
    EXPECT_STREQ(GetErrorTemplate(row.uCode), row.pszTemplate);
    // False when the code is already in the set, either from an earlier row here or from
    // kNameOnlyCodes. Being an EXPECT, it lets the remaining rows be checked after such a clash.
    EXPECT_TRUE(covered.insert(row.uCode).second);
  }
  // The templated rows and the name-only codes together are every code, each once.
  EXPECT_EQ(covered.size(), 228u);
  // Closes the proof begun by the size check. 228 different unsigned numbers of which the largest
  // is 227 can only be 0 to 227, so no code is missing. The size alone would also accept a list
  // that left out 40 and held 300 instead. The set is never empty here, so rbegin can be read.
  EXPECT_EQ(*covered.rbegin(), 227u);
  // 228 is the first number past the last code, the value that a bound written with <= in place of
  // < would let through. The null result goes with the payload test for the same number, where a
  // code without a template writes the fixed fields and no arguments.
  EXPECT_EQ(GetErrorTemplate(228), nullptr);
  // The largest 32-bit value tests the other end of the range. A bound written as code + 1 <= 228
  // would wrap to 0 and accept it, and a signed comparison would see -1 and accept it too.
  EXPECT_EQ(GetErrorName(0xFFFFFFFFu), nullptr);
}

// Looks at code 52 from both sides: the text, and the size of what is encoded for it. kSampleRows
// already holds the same text, so a change of wording has to be made in both places.
TEST(VxMonitorErrorCodes, BankSpaceCodeTakesItsByteCount) {
  // Needed beside the size check below, because a size of 4 does not identify the tag: "%i" would
  // also give 4 bytes. Only the text shows that the count is taken as unsigned.
  EXPECT_STREQ(GetErrorTemplate(ErrorCode_InsufficientSpaceToLoadBank),
               "Insufficient Space to Load Bank, requires %u bytes.");
  // One "%u" is one 32-bit value, so 4 bytes in all, whatever number is passed; the words around
  // the tag add nothing. The u suffix matters, since the argument travels through an ellipsis and
  // has to have the type that the tag reads.
  EXPECT_EQ(ArgsSize(GetErrorTemplate(ErrorCode_InsufficientSpaceToLoadBank), 4096u), 4u);
}

// Checks each name-only code twice: by searching its text for tag characters and by measuring what
// the encoder would write. Only the 20 codes repeated in kPostedPlainTexts have their wording
// fixed as well; the other 89 may be reworded freely as long as the text stays non-empty and free
// of both marker characters.
TEST(VxMonitorErrorCodes, NameOnlyCodesHavePlainTexts) {
  // Posters of these codes pass no argument, so a tag in one of their texts would read past the
  // end of the payload on the receiving side.
  ASSERT_EQ(sizeof(kNameOnlyCodes) / sizeof(kNameOnlyCodes[0]), 109u);
  // Takes the codes from the list and not from a run of numbers, because they are scattered: 0 and
  // 3 are in it, while 1, 2 and 4 carry tags and are in kSampleRows.
  for (VxUInt32 uCode : kNameOnlyCodes) {
    // Names the code under test in each failure message, as the checks below show only a pointer
    // or a size and not which text was being read.
    SCOPED_TRACE(uCode);
    // A borrowed pointer that is not released here. It is fetched once so that the null check, the
    // search and the size all look at the same text.
    const char* pszText = GetErrorTemplate(uCode);
    // strpbrk may not be given a null pointer, so a code without a text has to end the test at
    // this point and not merely be noted.
    ASSERT_NE(pszText, nullptr);
    // strpbrk looks for either character, not for the sequence "%$", and returns null when it
    // finds neither. This is stricter than the encoder needs: "%%" or a lone percent sign as in
    // "100%" writes no argument, yet would be refused here. A name-only text therefore has to
    // spell out such a sign in words.
    EXPECT_EQ(std::strpbrk(pszText, "%$"), nullptr);
    // Confirms through the encoder's own counting that nothing would follow the fixed fields of
    // the payload. A size of 0 would not be enough alone, since texts with "$$", "%l" or "$y" also
    // encode to nothing, which is why the characters are searched for first.
    EXPECT_EQ(ArgsSize(pszText), 0u);
  }
}

// Fixes the exact wording of selected codes that are posted without arguments, beyond the absence
// of tags that the test before this one checks. To reword one of these texts, change the table and
// its kPostedPlainTexts row together.
TEST(VxMonitorErrorCodes, PostedPlainTextsAreTheSystemsOwn) {
  // Built as a set so that membership can be asked for by code. Each test makes its own copy and
  // shares no state with the others, so they can run alone or in any order.
  std::set<VxUInt32> nameOnly(std::begin(kNameOnlyCodes), std::end(kNameOnlyCodes));
  // Covers only part of kNameOnlyCodes, so a name-only code may be missing from kPostedPlainTexts
  // without failing this test.
  for (const SampleRow& row : kPostedPlainTexts) {
    // The trace shows the code itself, here the only quick way to find the row, because the codes
    // in kPostedPlainTexts jump from 5 to 12 to 17 and so on.
    SCOPED_TRACE(row.uCode);
    // count on a set is either 0 or 1. A 0 means that the row belongs to a code with an entry in
    // kSampleRows, so its text would be kept in two lists. If code 37 were given a tag and moved
    // to kSampleRows, this line would point out that its row here has to go too.
    EXPECT_EQ(nameOnly.count(row.uCode), 1u);
    // Guards against a row whose number and text are right but whose name was copied from another
    // row; pszName would otherwise go unread in this test.
    EXPECT_STREQ(GetErrorName(row.uCode), row.pszName);
    // Quotes inside a text are written with a backslash in the row, as in code 122, but the
    // comparison sees only the quote itself. A difference in capitals or in the final stop is
    // enough to fail.
    EXPECT_STREQ(GetErrorTemplate(row.uCode), row.pszTemplate);
  }
}

// Reads each message the way a template is scanned, one dollar pair at a time. It looks only at
// dollar markers; the percent tags are held by the exact comparison with kSampleRows. A new dollar
// tag taught to the encoder has to be added to the set of letters here before a message can use
// it.
TEST(VxMonitorErrorCodes, EveryDollarMarkerIsAKnownTag) {
  // A dollar followed by a character that is no tag would silently drop its argument. Only the
  // translator test template uses one on purpose.
  for (VxUInt32 i = 0; i < 228; ++i) {
    // The text of this code holds "$y", and y is not among the accepted letters, so the check
    // below would fail on it. The encoder writes nothing for "$y". Its exact text is still
    // compared in EveryTemplatedRowMatchesTheList.
    if (i == ErrorCode_TranslatorVexloTagTest) continue;
    // Gives the code number along with the message text printed on failure, as the text alone does
    // not say where in the table it stands.
    SCOPED_TRACE(i);
    // Stops at the terminating zero and relies on pszMessage not being null, which
    // EveryNameInCodeOrder asserts. The pointer is also moved inside the body, so one pass may
    // consume two characters.
    for (const char* p = s_aszMonitorErrorInfos[i].pszMessage; *p; ++p) {
      // Everything but a dollar is passed over, tag letters included: in "($w to $w)" only the two
      // dollars are examined, and the w after each is read through p[1] and then skipped as plain
      // text on the next pass.
      if (*p != '$') continue;
      // Has to come before the strchr call. strchr counts the terminating zero as part of the
      // string it searches, so for a message ending in a single dollar it would find a match and
      // the stray marker would pass as a known tag.
      ASSERT_NE(p[1], '\0');
      // Accepts the six tag letters and a second dollar, which stands for a literal dollar sign.
      // Tags are one letter long, so what follows does not matter: "$w)" and "$p." are both fine.
      // The full message is printed on failure, because strchr itself yields only a null pointer.
      EXPECT_NE(std::strchr("bmpswg$", p[1]), nullptr) << s_aszMonitorErrorInfos[i].pszMessage;
      // Steps over the second dollar of a pair so that it is not taken as the start of a new
      // marker. In "$$ 5" the first dollar is accepted, p moves to the second, and the loop then
      // goes on to the space. Without this step the second dollar would be checked against that
      // space and wrongly refused.
      if (p[1] == '$') ++p;
    }
  }
}
