#include "extension/src/vexlo_error.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "base/VxAssert.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngine.h"

using namespace godot;

CVxLock g_localOutputLock;

namespace {

// The debug setting that adds the asserting thread's stack to an assertion's report; read on the
// game thread, used by the hook on any thread.
const char *const kAssertStackTraceSetting = "vexlo/debug/assert_stack_trace";
std::atomic<bool> s_assert_stack_trace{false};

struct ResultName {
    int value;
    const char *name;
};

// Every named result; the values without an entry have no name.
const ResultName kResultNames[] = {
    {0, "VX_NotImplemented"}, {1, "VX_Success"}, {2, "VX_Fail"}, {3, "VX_PartialSuccess"}, {4, "VX_NotCompatible"},
    {5, "VX_AlreadyConnected"}, {7, "VX_InvalidFile"}, {8, "VX_AudioFileHeaderTooLarge"}, {9, "VX_MaxReached"},
    {14, "VX_InvalidID"}, {15, "VX_IDNotFound"}, {16, "VX_InvalidInstanceID"}, {17, "VX_NoMoreData"},
    {20, "VX_InvalidStateGroup"}, {21, "VX_ChildAlreadyHasAParent"}, {22, "VX_InvalidLanguage"},
    {23, "VX_CannotAddItselfAsAChild"}, {31, "VX_InvalidParameter"}, {35, "VX_ElementAlreadyInList"},
    {36, "VX_PathNotFound"}, {37, "VX_PathNoVertices"}, {38, "VX_PathNotRunning"}, {39, "VX_PathNotPaused"},
    {40, "VX_PathNodeAlreadyInList"}, {41, "VX_PathNodeNotInList"}, {43, "VX_DataNeeded"}, {44, "VX_NoDataNeeded"},
    {45, "VX_DataReady"}, {46, "VX_NoDataReady"}, {52, "VX_InsufficientMemory"}, {53, "VX_Cancelled"},
    {54, "VX_UnknownBankID"}, {56, "VX_BankReadError"}, {57, "VX_InvalidSwitchType"}, {63, "VX_FormatNotReady"},
    {64, "VX_WrongBankVersion"}, {66, "VX_FileNotFound"}, {67, "VX_DeviceNotReady"}, {69, "VX_BankAlreadyLoaded"},
    {71, "VX_RenderedFX"}, {72, "VX_ProcessNeeded"}, {73, "VX_ProcessDone"}, {74, "VX_MemManagerNotInitialized"},
    {75, "VX_StreamMgrNotInitialized"}, {76, "VX_SSEInstructionsNotSupported"}, {77, "VX_Busy"},
    {78, "VX_UnsupportedChannelConfig"}, {79, "VX_PluginMediaNotAvailable"}, {80, "VX_MustBeVirtualized"},
    {81, "VX_CommandTooLarge"}, {82, "VX_RejectedByFilter"}, {83, "VX_InvalidCustomPlatformName"},
    {84, "VX_DLLCannotLoad"}, {85, "VX_DLLPathNotFound"}, {86, "VX_NoJavaVM"}, {87, "VX_OpenSLError"},
    {88, "VX_PluginNotRegistered"}, {89, "VX_DataAlignmentError"}, {90, "VX_DeviceNotCompatible"},
    {91, "VX_DuplicateUniqueID"}, {92, "VX_InitBankNotLoaded"}, {93, "VX_DeviceNotFound"},
    {94, "VX_PlayingIDNotFound"}, {95, "VX_InvalidFloatValue"}, {96, "VX_FileFormatMismatch"},
    {97, "VX_NoDistinctListener"}, {98, "VX_ACP_Error"}, {99, "VX_ResourceInUse"}, {100, "VX_InvalidBankType"},
    {101, "VX_AlreadyInitialized"}, {102, "VX_NotInitialized"}, {103, "VX_FilePermissionError"},
    {104, "VX_UnknownFileError"}, {105, "VX_TooManyConcurrentOperations"}, {106, "VX_InvalidFileSize"},
    {107, "VX_Deferred"}, {108, "VX_FilePathTooLong"}, {109, "VX_InvalidState"},
};

} // namespace

const char *vexlo_error_string(VXRESULT result) {
    for (const ResultName &entry : kResultNames)
        if (entry.value == static_cast<int>(result)) return entry.name;
    return "Unknown Error";
}

String error_text(VXRESULT result, const char *function, const char *file, int line, const String &message) {
    String text = vformat("[%s]: %s in %s:%d. %s", String(vexlo_error_string(result)), String(function),
                          String(file), line, message);
    // A code that says what to do whatever the call: its advice follows the call's own words.
    if (result == VX_NotInitialized)
        text = (message.is_empty() ? text : text + " ") + "The sound engine is not running: call Vexlo.init() first.";
    return text;
}

namespace {

// The line printed last, and how often it came again since; a failure a game repeats every frame
// is printed once, then once more with its count when it stops (or another line comes).
enum class LineKind { GodotError, GodotPrint, StderrError, StderrMessage };
std::mutex s_repeat_lock;
struct LastLine {
    LineKind kind = LineKind::GodotError;
    std::string text;
    uint32_t repeats = 0;
    bool again = false;    // it came in the current frame
    bool crossed = false;  // a frame ended since it was printed: from now on it is counted
} s_last;

void emit(LineKind kind, const std::string &text) {
    switch (kind) {
        case LineKind::GodotError: UtilityFunctions::push_error(String::utf8(text.c_str())); break;
        case LineKind::GodotPrint: UtilityFunctions::print(String::utf8(text.c_str())); break;
        case LineKind::StderrError:
        case LineKind::StderrMessage:
            VXPLATFORM::OutputDebugMsg(kind == LineKind::StderrMessage ? "VX Message: " : "VX Error: ");
            VXPLATFORM::OutputDebugMsg(text.c_str());
            VXPLATFORM::OutputDebugMsg("\n");
            break;
    }
}

// Under s_repeat_lock.
void flush_repeats_locked() {
    if (s_last.repeats != 0)
        emit(s_last.kind, s_last.text + " (repeated " + std::to_string(s_last.repeats) + " more times)");
    s_last = LastLine();
}

void print_line(LineKind kind, const std::string &text) {
    std::lock_guard<std::mutex> lock(s_repeat_lock);
    if (!s_last.text.empty() && s_last.kind == kind && s_last.text == text) {
        s_last.again = true;
        // The same failure twice in one frame is two calls that failed, each told.
        if (!s_last.crossed) {
            emit(kind, text);
            return;
        }
        ++s_last.repeats;
        return;
    }
    flush_repeats_locked();
    emit(kind, text);
    s_last.kind = kind;
    s_last.text = text;
    s_last.again = true;
}

} // namespace

void vexlo_end_of_frame() {
    std::lock_guard<std::mutex> lock(s_repeat_lock);
    if (s_last.again) {
        s_last.again = false;
        s_last.crossed = true;
        return;
    }
    flush_repeats_locked();
}

void vexlo_flush_repeats() {
    std::lock_guard<std::mutex> lock(s_repeat_lock);
    flush_repeats_locked();
}

bool check_error(VXRESULT result, const char *function, const char *file, int line, const String &message) {
    if (result == VX_Success) return true;
    print_line(LineKind::GodotError, error_text(result, function, file, line, message).utf8().get_data());
    return false;
}

void VexloAssertHook(const char *expression, const char *file, VxInt32 line) {
    const String text = String("VXASSERT: ") + String::utf8(expression ? expression : "");
    // One warning that names the place, as Godot's own warnings do; the stack only on request.
    _err_print_error("VexloAssertHook", vexlo_source_path(file ? file : ""), static_cast<int>(line), text, false, true);
    VXPLATFORM::OutputDebugMsg((text + "\n").utf8().get_data());
    if (s_assert_stack_trace.load(std::memory_order_relaxed)) VxAssertPrintStack();
}

namespace {

// What an open VexloCallReasons holds back; under g_localOutputLock.
struct Gathered {
    VX::Monitor::ErrorCode code;
    std::string text;
    bool quiet;  // logging was off: printed to standard error, not to Godot's output
};
std::vector<Gathered> s_gathered;
constexpr size_t kMaxGathered = 16;
// Open VexloCallReasons, and messages held back and neither printed nor taken yet. Atomics, so
// that a call that succeeds (nearly every post) opens and closes without taking a lock: only a
// call that closes while something is held back takes g_localOutputLock.
std::atomic<int> s_gathering{0};
std::atomic<uint32_t> s_held{0};

// True when the message was held back for the call that is running. Under g_localOutputLock.
bool gather(VX::Monitor::ErrorCode code, const char *message, VX::Monitor::ErrorLevel level, bool quiet) {
    if (level != VX::Monitor::ErrorLevel_Error) return false;
    // Counted before the open calls are read, as the closing call decrements them before it reads
    // the count (both sequentially consistent): either the last call to close sees this message
    // and prints it, or this sees no call open and the message is printed now.
    s_held.fetch_add(1);
    // One call's line carries 16 reasons at most; a message past them is printed as it comes,
    // not held back where nothing would print it.
    if (s_gathering.load() == 0 || s_gathered.size() >= kMaxGathered) {
        s_held.fetch_sub(1);
        return false;
    }
    s_gathered.push_back(Gathered{code, message ? message : "", quiet});
    return true;
}

void print_monitor_message(const char *message, VX::Monitor::ErrorLevel level, bool quiet) {
    const bool notice = level == VX::Monitor::ErrorLevel_Message;
    if (quiet) {
        print_line(notice ? LineKind::StderrMessage : LineKind::StderrError, message ? message : "");
        return;
    }
    // The item's level decides: an error is a Godot error, a notice an ordinary line of output.
    print_line(notice ? LineKind::GodotPrint : LineKind::GodotError, std::string("Vexlo monitor: ") + (message ? message : ""));
}

} // namespace

void LocalOutput(VX::Monitor::ErrorCode code, const char *message, VX::Monitor::ErrorLevel level, VxPlayingID,
                 VxGameObjectID) {
    VxAutoLock<CVxLock> lock(g_localOutputLock);
    if (code == VX::Monitor::ErrorCode_NoError || gather(code, message, level, false)) return;
    print_monitor_message(message, level, false);
}

void QuietLocalOutput(VX::Monitor::ErrorCode code, const char *message, VX::Monitor::ErrorLevel level, VxPlayingID,
                      VxGameObjectID) {
    VxAutoLock<CVxLock> lock(g_localOutputLock);
    if (code == VX::Monitor::ErrorCode_NoError || gather(code, message, level, true)) return;
    print_monitor_message(message, level, true);
}

VexloCallReasons::VexloCallReasons() {
    // What earlier calls and the other threads posted is theirs: printed before this call's start.
    // Nothing to wait for unless the monitor has items queued; while a profiler watches, the
    // queue is never empty and the call does not wait for it (an earlier message may then join
    // this call's reasons).
    VxMonitor *monitor = VxMonitor::Get();
    if (monitor && !monitor->IsQueueEmpty() && monitor->IsLocalMonitorOnly()) monitor->DispatchAll();
    s_gathering.fetch_add(1);
}

VexloCallReasons::~VexloCallReasons() {
    if (s_gathering.fetch_sub(1) != 1 || s_held.load() == 0) return;
    VxAutoLock<CVxLock> lock(g_localOutputLock);
    // Another call opened meanwhile: what is held back is its to take or print.
    if (s_gathering.load() != 0) return;
    for (const Gathered &g : s_gathered) print_monitor_message(g.text.c_str(), VX::Monitor::ErrorLevel_Error, g.quiet);
    s_gathered.clear();
    s_held.store(0);
}

VXRESULT vexlo_post_failure(VexloCallReasons &why, String &io_message) {
    const String reasons = why.reasons();
    if (!reasons.is_empty()) io_message += " " + reasons;
    if (!VX::SoundEngine::IsInitialized()) return VX_NotInitialized;
    return why.first_code() == VX::Monitor::ErrorCode_EventIDNotFound ? VX_IDNotFound : VX_Fail;
}

String VexloCallReasons::reasons(VX::Monitor::ErrorCode skip) {
    // The monitor delivers on its own thread: what the call posted reaches the output first.
    if (VxMonitor *monitor = VxMonitor::Get()) monitor->DispatchAll();
    VxAutoLock<CVxLock> lock(g_localOutputLock);
    String text;
    for (const Gathered &g : s_gathered) {
        if (first == VX::Monitor::ErrorCode_NoError) first = g.code;
        if (g.code == skip) continue;
        String one = String::utf8(g.text.c_str()).strip_edges();
        if (one.is_empty()) continue;
        if (!one.ends_with(".")) one += ".";
        text += (text.is_empty() ? "" : " ") + one;
    }
    s_gathered.clear();
    s_held.store(0);
    return text;
}

void vexlo_report_assert(const char *expression, const char *file, int line) {
    // The engine's default hook prints a raw stack; the extension's reports stay one warning.
    VxAssertHook hook = g_pAssertHook;
    if (hook == &VxAssertHookFunc) hook = &VexloAssertHook;
    if (hook) hook(expression, file, line);
}

void vexlo_read_debug_settings() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    const bool on = settings && static_cast<bool>(settings->get_setting(kAssertStackTraceSetting, false));
    s_assert_stack_trace.store(on, std::memory_order_relaxed);
}
