/*
 * Defines the static storage for the scripted sink's script, counters and recorded values, which
 * the whole test program shares.
 */
#include "tests/output/OutputTestSupport.h"

namespace vxtest {
ScriptedSink::Script ScriptedSink::s_script;
int ScriptedSink::s_live = 0;
int ScriptedSink::s_consumed = 0;
int ScriptedSink::s_frameEnds = 0;
VxUInt32 ScriptedSink::s_ctxDeviceID = 0;
VxUInt32 ScriptedSink::s_ctxPluginID = 0;
VxAudioFormat ScriptedSink::s_proposed;
}  // namespace vxtest
