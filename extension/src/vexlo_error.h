// How the extension reports through Godot's output: result names, failed results with their
// context, failed engine assertions and the monitor's coded messages.
#pragma once

#include <godot_cpp/variant/string.hpp>

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "monitor/VxMonitorErrorCodes.h"

// The source path that the extension's own reports name.
#define VEXLO_SOURCE_PATH "src/vexlo_gdextension"

// The name of a result ("VX_Fail", ...), "Unknown Error" for a value without one. Never null; no
// allocation, no lock.
const char *vexlo_error_string(VXRESULT result);

// True exactly for VX_Success. Any other result is pushed as one Godot error, "[name]: function in
// file:line. message". Any thread; takes no lock of its own.
bool check_error(VXRESULT result, const char *function, const char *file, int line, const godot::String &message);

// The engine's assert hook while the extension runs it: a Godot warning ("VXASSERT: " and the
// expression, then "VexloAssertHook", the file and the line) and the same text on standard error.
// Execution goes on. Any thread.
void VexloAssertHook(const char *expression, const char *file, VxInt32 line);

// The monitor's local output: every message with a non-zero code is pushed as a Godot error with
// the source "Vexlo monitor"; code 0 is dropped. Serialised by g_localOutputLock.
void LocalOutput(VX::Monitor::ErrorCode code, const char *message, VX::Monitor::ErrorLevel level, VxPlayingID playing_id,
                 VxGameObjectID game_object);

// Reports a failed check of the extension through the engine's current assert hook (the
// engine's default one before the sound engine starts, VexloAssertHook afterwards).
void vexlo_report_assert(const char *expression, const char *file, int line);
#define VEXLO_CHECK(cond, text) \
    do { \
        if (!(cond)) vexlo_report_assert(text, __FILE__, __LINE__); \
    } while (0)

extern CVxLock g_localOutputLock;
