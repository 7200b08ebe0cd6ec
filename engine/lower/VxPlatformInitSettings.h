// VxPlatformInitSettings: the platform part of the engine's init settings, owned by the lower
// engine and read by the output (audio session, sinks, thread properties, refill count).
// The monitor stores the whole record and capture replay copies it back byte for byte, so the
// layout below, padding included, is fixed at 176 bytes (see the asserts at the end).
#pragma once

#include <cstddef>

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

// Values of the session's category and mode, as the platform names them. The record keeps them
// as plain 32-bit words, because it is copied byte for byte from captures and integrating code:
// a value outside the list must survive the copy and is refused when the session is configured.
enum VxAudioSessionCategory : VxUInt32 {
  VxAudioSessionCategoryAmbient = 0,
  VxAudioSessionCategorySoloAmbient = 1,
  VxAudioSessionCategoryPlayAndRecord = 2,
  VxAudioSessionCategoryPlayback = 3,
};
enum VxAudioSessionMode : VxUInt32 {
  VxAudioSessionModeDefault = 0,
  VxAudioSessionModeVoiceChat = 1,
  VxAudioSessionModeGameChat = 2,
  VxAudioSessionModeVideoRecording = 3,
  VxAudioSessionModeMeasurement = 4,
  VxAudioSessionModeMoviePlayback = 5,
  VxAudioSessionModeVideoChat = 6,
};

// The audio session's configuration: five 32-bit words (category, category options, mode,
// activation options, inactive behaviour).
struct VxAudioSessionProperties {
  VxUInt32 eSessionCategory;      // a VxAudioSessionCategory
  VxUInt32 uCategoryOptionBits;   // mix with others, duck others, allow Bluetooth, default to speaker, -, A2DP
  VxUInt32 eSessionMode;          // a VxAudioSessionMode
  VxUInt32 uActivateOptionBits;   // passed unchanged to the session activation (1: notify others on deactivation)
  VxUInt32 uInactiveBehaviourBits;  // VxAudioSessionBehaviour_* bits
};

// Bits of uInactiveBehaviourBits.
// Suspend the engine while the application is not active, even in Playback and Play And Record.
constexpr VxUInt32 VxAudioSessionBehaviour_SuspendWhenInactive = 0x1;
// The application shares the session with another user that keeps its own I/O running on it (a
// host such as Godot, whose output runs for the application's life): the engine never
// deactivates it. Deactivating a session with running I/O stops that I/O. Without the bit the
// engine deactivates the session when its last user (sink, plug-in) releases it.
constexpr VxUInt32 VxAudioSessionBehaviour_SharedWithHost = 0x2;

namespace VXAPPLE {
struct AudioBufferList;
}
// Callbacks into the integrating code. The input callback gets the microphone as a list of one
// buffer of one channel of float samples and answers VX_Success when it took them (anything
// else is reported to the platform as a failed input). A null interruption callback is never
// called.
typedef VXRESULT (*VxAudioInputCallbackFunc)(VXAPPLE::AudioBufferList* io_pData, void* in_pCookie);
typedef void (*VxAudioInterruptionCallbackFunc)(bool in_bEnterInterruption, void* in_pCookie);
static_assert(sizeof(VxAudioSessionProperties) == 20, "five 32-bit words");
struct VxAudioCallbacks {
  VxAudioInputCallbackFunc inputCallback;
  void* inputCallbackCookie;
  VxAudioInterruptionCallbackFunc interruptionCallback;
  void* interruptionCallbackCookie;
};

struct VxPlatformInitSettings {
  VxThreadProperties audioThreadProps;      // the audio thread "VX::EventManager"
  VxThreadProperties suspendedThreadProps;  // the output manager's "VX Suspended" thread
  VxThreadProperties bankThreadProps;       // "VX::BankManager"
  VxThreadProperties monitorThreadProps;    // "VX::Monitor"
  VxUInt32 uSampleRate;                     // Hz; 0 is applied as 48000
  VxUInt16 uRefillBufferCount;              // buffers of latency between engine and device; 0 is applied as 4
  VxUInt8 padding0[2];
  VxAudioSessionProperties sessionProperties;
  VxUInt8 padding1[4];
  VxAudioCallbacks audioCallbacks;
  VxUInt32 uAllowedOutputAPIs;              // bit 0 the AVAudioEngine output, bit 1 the RemoteIO unit
  VxUInt32 uMaxSystemAudioObjects;          // spatial point sources the AVAudioEngine sink may open
  bool bLogPlatformInfo;                    // informational messages of the session and the sinks
  VxUInt8 padding2[7];
};

static_assert(sizeof(VxThreadProperties) == 24, "thread properties are 24 bytes");
static_assert(sizeof(VxAudioSessionProperties) == 20, "session properties are five words");
static_assert(sizeof(VxAudioCallbacks) == 32, "four pointer-sized words");
static_assert(offsetof(VxPlatformInitSettings, suspendedThreadProps) == 24, "layout");
static_assert(offsetof(VxPlatformInitSettings, bankThreadProps) == 48, "layout");
static_assert(offsetof(VxPlatformInitSettings, monitorThreadProps) == 72, "layout");
static_assert(offsetof(VxPlatformInitSettings, uSampleRate) == 96, "layout");
static_assert(offsetof(VxPlatformInitSettings, uRefillBufferCount) == 100, "layout");
static_assert(offsetof(VxPlatformInitSettings, sessionProperties) == 104, "layout");
static_assert(offsetof(VxPlatformInitSettings, audioCallbacks) == 128, "layout");
static_assert(offsetof(VxPlatformInitSettings, uAllowedOutputAPIs) == 160, "layout");
static_assert(offsetof(VxPlatformInitSettings, uMaxSystemAudioObjects) == 164, "layout");
static_assert(offsetof(VxPlatformInitSettings, bLogPlatformInfo) == 168, "layout");
static_assert(sizeof(VxPlatformInitSettings) == 176, "the stored record is 176 bytes");
