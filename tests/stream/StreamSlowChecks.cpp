// The streaming tests run with the automatic streams' slow consistency checks on: a virtual-
// buffering total that drifts from the lists is reported where it happens, through the strict
// assertion hook, instead of showing up later as a wrong schedule.
#include "stream/VxAutoStmBase.h"

namespace {
const bool s_bSlowChecksOn = (VX::StreamMgr::g_bStreamSlowChecks = true);
}  // namespace
