// How the extension reports through Godot's output: result names, failed results with their
// context, failed engine assertions and the monitor's coded messages.
#pragma once

#include <godot_cpp/variant/string.hpp>

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "monitor/VxMonitorErrorCodes.h"

// A source place as Godot prints it: a file of the extension by its path from the extension's folder
// ("src/vexlo_script_api.cpp"), any other file by its name. Points into in_path; no allocation.
constexpr const char *vexlo_source_path(const char *in_path) {
    const char *name = in_path;
    const char *from_extension = nullptr;
    for (const char *p = in_path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
        if ((p == in_path || p[-1] == '/' || p[-1] == '\\') && p[0] == 'e' && p[1] == 'x' && p[2] == 't' &&
            p[3] == 'e' && p[4] == 'n' && p[5] == 's' && p[6] == 'i' && p[7] == 'o' && p[8] == 'n' &&
            (p[9] == '/' || p[9] == '\\') && p[10] == 's' && p[11] == 'r' && p[12] == 'c' && (p[13] == '/' || p[13] == '\\'))
            from_extension = p + 10;
    }
    return from_extension ? from_extension : name;
}

// The file that the report at this place names: the file the macro is written in.
#define VEXLO_SOURCE_PATH vexlo_source_path(__FILE__)

// The name of a result ("VX_Fail", ...), "Unknown Error" for a value without one. Never null; no
// allocation, no lock.
const char *vexlo_error_string(VXRESULT result);

// True exactly for VX_Success. Any other result is pushed as one Godot error, "[name]: function in
// file:line. message". Any thread; takes no lock of its own.
bool check_error(VXRESULT result, const char *function, const char *file, int line, const godot::String &message);
// A line that repeats the one printed last (the same failure every frame) is counted, not
// printed; the count follows as one more line, "<line> (repeated N more times)", once a frame
// passes without it, another line comes, or the engine stops. vexlo_end_of_frame marks a game
// frame (render_audio); vexlo_flush_repeats prints a pending count now. Any thread.
void vexlo_end_of_frame();
void vexlo_flush_repeats();
// The text check_error pushes for a failed result (for a callback that hands it to a script too).
godot::String error_text(VXRESULT result, const char *function, const char *file, int line, const godot::String &message);

// The engine's assert hook while the extension runs it: one Godot warning, "VXASSERT: " and the
// expression, at "VexloAssertHook" and the file and line of the failed check, and the same text as
// one line on standard error; the asserting thread's stack follows there only when the project
// setting vexlo/debug/assert_stack_trace is true. Execution goes on. Any thread.
void VexloAssertHook(const char *expression, const char *file, VxInt32 line);

// The monitor's local output: every message with a non-zero code is printed as "Vexlo monitor: "
// and the message, an error-level one as a Godot error, a message-level one (a notice such as
// the audio thread's suspension) as ordinary output; code 0 is dropped. Serialised by
// g_localOutputLock.
void LocalOutput(VX::Monitor::ErrorCode code, const char *message, VX::Monitor::ErrorLevel level, VxPlayingID playing_id,
                 VxGameObjectID game_object);

// The engine's local output while logging is off: an error-level message goes to standard error,
// as the engine prints it without a local output of its own, unless a call gathers it (below).
void QuietLocalOutput(VX::Monitor::ErrorCode code, const char *message, VX::Monitor::ErrorLevel level,
                      VxPlayingID playing_id, VxGameObjectID game_object);

// The monitor's error messages that one script call causes, so that its failure line says why
// ("[VX_InitBankNotLoaded]: load_bank in ... Output bus 12 not found. ..."), whether logging is on
// or not. While one is open, the local output holds error-level messages back (16 at most; the
// ones past them are printed as they come); reasons() waits
// until the monitor has delivered what is queued (the bank thread's messages of a synchronous
// load among them) and takes them; whatever is not taken is printed when it closes, as it would
// have been. Game thread; one open at a time (an inner one shares the outer one's messages).
class VexloCallReasons {
public:
    VexloCallReasons();
    ~VexloCallReasons();
    VexloCallReasons(const VexloCallReasons &) = delete;
    VexloCallReasons &operator=(const VexloCallReasons &) = delete;
    // The gathered messages (but those of code skip), each followed by a period where it has none,
    // joined by blanks.
    godot::String reasons(VX::Monitor::ErrorCode skip = VX::Monitor::ErrorCode_NoError);
    // The code of the first gathered message (ErrorCode_NoError when none); call after reasons().
    VX::Monitor::ErrorCode first_code() const { return first; }

private:
    VX::Monitor::ErrorCode first = VX::Monitor::ErrorCode_NoError;
};

// Why a post gave no playing ID: VX_NotInitialized when the engine is not running, VX_IDNotFound
// for an event it does not know, else VX_Fail; the monitor's words follow io_message.
VXRESULT vexlo_post_failure(VexloCallReasons &why, godot::String &io_message);

// Reports a failed check of the extension through the engine's current assert hook, or through
// VexloAssertHook while the engine's default hook (which prints a raw stack) is in place.
void vexlo_report_assert(const char *expression, const char *file, int line);

// Reads the extension's debug settings (vexlo/debug/assert_stack_trace, false when absent).
// Game thread.
void vexlo_read_debug_settings();
#define VEXLO_CHECK(cond, text) \
    do { \
        if (!(cond)) vexlo_report_assert(text, __FILE__, __LINE__); \
    } while (0)

extern CVxLock g_localOutputLock;
