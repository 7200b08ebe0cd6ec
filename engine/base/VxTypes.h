// Fixed-width scalar types and the engine-wide ID types and invalid values.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::uint8_t VxUInt8;
typedef std::uint16_t VxUInt16;
typedef std::uint32_t VxUInt32;
typedef std::uint64_t VxUInt64;
typedef std::int8_t VxInt8;
typedef std::int16_t VxInt16;
typedef std::int32_t VxInt32;
typedef std::int64_t VxInt64;
typedef float VxReal32;
typedef double VxReal64;
typedef std::uintptr_t VxUIntPtr;
typedef std::intptr_t VxIntPtr;
typedef char VxOSChar;  // narrow UTF-8 on this platform
typedef char16_t VxUtf16;

typedef VxUInt32 VxUniqueID;      // authored-object ID; the ID of a name is its FNV-1 hash
typedef VxUInt64 VxGameObjectID;  // the host passes the node's instance ID
typedef VxUInt32 VxPlayingID;     // handed out per posted event
typedef VxUInt32 VxBankID;
typedef VxUInt32 VxFileID;
typedef VxUInt32 VxDeviceID;
typedef VxUInt64 VxOutputDeviceID;  // device ID high 32 bits, share-set ID low 32 bits
typedef VxUInt32 VxAuxBusID;
typedef VxUInt32 VxPluginID;
typedef VxInt32 VxTimeMs;

constexpr VxUniqueID VX_INVALID_UNIQUE_ID = 0;
constexpr VxPlayingID VX_INVALID_PLAYING_ID = 0;
constexpr VxGameObjectID VX_INVALID_GAME_OBJECT = ~0ULL;
constexpr VxFileID VX_INVALID_FILE_ID = ~0U;  // no file ID (0 is a valid file ID)
constexpr VxDeviceID VX_INVALID_DEVICE_ID = ~0U;
constexpr VxOutputDeviceID VX_INVALID_OUTPUT_DEVICE_ID = ~0ULL;
constexpr VxAuxBusID VX_INVALID_AUX_ID = VX_INVALID_UNIQUE_ID;

#define VX_ALIGN(n) alignas(n)
#define VX_FORCEINLINE inline __attribute__((always_inline))
#define VX_ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
