// VX::Comm: start and stop of the authoring connection. Until its channels are built, Init checks
// and keeps the settings and opens no socket: no authoring tool can connect yet, and the
// communication central (g_pCommCentral) stays null, so the audio frame skips it.
#pragma once

#include "base/VxResult.h"
#include "comm/VxCommSettings.h"

namespace VX {
namespace Comm {

// Discovery port 24024, command port 0 (the system chooses), the network library initialised by
// the connection, application name "Unspecified", the tool's local endpoint. No allocation.
void GetDefaultInitSettings(VxCommSettings& out_settings);
// A command port that is not 0 and equals the discovery port goes through the assert hook and
// gives VX_InvalidParameter (nothing else changes). Otherwise stops an existing connection and
// keeps a copy of the settings: VX_Success. Integration thread.
VXRESULT Init(const VxCommSettings& in_settings);
// Stops the connection; safe when not started.
void Term();
bool IsInitialized();
// The settings in force; null when not started.
const VxCommSettings* GetSettings();

}  // namespace Comm
}  // namespace VX
