// RendererProxyConnected: executes the tool's engine-wide commands (the connection handshake,
// events, game objects, positions and listeners, game syncs, limits, monitoring, banks), each
// record one call on the sound engine or one of its managers, as a game would make it.
#pragma once

#include "base/VxTypes.h"
#include "comm/VxCommHandlers.h"  // IHandshakeResponder, g_pHandshakeResponder
#include "soundengine/VxExternalSourceArray.h"  // VxCustomParamType

class CommandDataSerializer;

// The handshake: the central (when it runs) takes the tool's name and fills the response, which
// is appended to the reply in the discovery layout but this processor's byte order.
bool WriteHandshakeReply(const char* in_pszToolName, CommandDataSerializer& io_reply);

// The custom parameter of an event the tool posts: its value widened, and reserved flags that
// mark the post as the tool's (0x40000000, plus 1 when a value is given). No external sources.
VxCustomParamType ToolPostCustomParam(VxUInt32 in_uValue);

class RendererProxyConnected {
 public:
  // Reads one record (header unread at the reader's position), makes its call and writes its
  // reply, if any. False when the record is not one of ours or cannot be read whole (past the
  // payload, a string without its zero, an array that cannot be had, spatialization offsets
  // that do not match the channel count): the caller refuses the rest of the buffer. Audio
  // thread, global lock held; arrays are copied (memory category 14) and freed before return.
  bool HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer& io_reply);
};
