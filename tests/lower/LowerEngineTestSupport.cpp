/*
 * Holds the scripted voices' shared state, reset by each new LowerEngine.
 */
#include "LowerEngineTestSupport.h"

namespace vxtest {
// Atomic, since lent workers may run voices concurrently.
std::atomic<int> ScriptedVoice::s_runs{0};
VXRESULT ScriptedVoice::s_eAddPipeline = VX_Success;
}  // namespace vxtest
