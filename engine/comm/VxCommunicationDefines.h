// What the authoring protocol fixes about this platform: its platform code, its protocol version
// and whether its words travel byte-swapped.
#pragma once

#include "base/VxTypes.h"

namespace CommunicationDefines {
// The platform code the authoring tool knows this platform by.
constexpr VxUInt32 g_eConsoleType = 9;
// The protocol version spoken with the authoring tool (also stamped on capture files).
constexpr VxUInt32 kProtocolVersion = 0x20231006u;
// True when words of that platform must be byte-swapped on their way to the tool: never on a
// little-endian platform like this one.
constexpr bool NeedEndianSwap(VxUInt32 /*in_eConsoleType*/) { return false; }
}  // namespace CommunicationDefines
