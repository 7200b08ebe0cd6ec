// Engine callbacks to scripts: each event or bank callback becomes one call of the Callable that
// the script put in a CookieWrapper, with one Dictionary describing it. Runs on the engine thread
// that raises the callback, one at a time under callback_data_lock.
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "extension/src/cookie_wrapper.h"
#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_gdextension.h"
#include "extension/src/vexlo_names.h"
#include "extension/src/vx_utils.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "playback/VxPlayingMgr.h"

using namespace godot;

CVxLock Vexlo::callback_data_lock;

namespace {

// The head every event-level record starts with.
struct EventCallbackHead {
    void *pCookie;
    VxGameObjectID gameObjID;
    VxPlayingID playingID;
    VxUniqueID eventID;
};

int64_t game_object_value(VxGameObjectID p_id) { return static_cast<int64_t>(p_id); }


void fill_event_keys(Dictionary &r_data, uint32_t p_type, const void *p_info) {
    const EventCallbackHead *head = static_cast<const EventCallbackHead *>(p_info);
    switch (p_type) {
        case VxUtils::VX_END_OF_EVENT:
        case VxUtils::VX_STARVATION:
        case VxUtils::VX_MUSIC_PLAY_STARTED:
            r_data["eventID"] = static_cast<int64_t>(head->eventID);
            r_data["gameObjID"] = game_object_value(head->gameObjID);
            r_data["playingID"] = static_cast<int64_t>(head->playingID);
            return;
        case VxUtils::VX_MARKER: {
            const VxMarkerCallbackInfo *info = static_cast<const VxMarkerCallbackInfo *>(p_info);
            r_data["uIdentifier"] = static_cast<int64_t>(info->uIdentifier);
            r_data["uPosition"] = static_cast<int64_t>(info->uPosition);
            r_data["strLabel"] = info->strLabel ? String(info->strLabel) : String();
            return;
        }
        case VxUtils::VX_DURATION: {
            const VxDurationCallbackInfo *info = static_cast<const VxDurationCallbackInfo *>(p_info);
            r_data["audioNodeID"] = static_cast<int64_t>(info->audioNodeID);
            r_data["bStreaming"] = info->bStreaming;
            r_data["eventID"] = static_cast<int64_t>(info->eventID);
            r_data["fDuration"] = static_cast<double>(info->fDuration);
            r_data["fEstimatedDuration"] = static_cast<double>(info->fEstimatedDuration);
            r_data["gameObjID"] = game_object_value(info->gameObjID);
            r_data["mediaID"] = static_cast<int64_t>(info->mediaID);
            r_data["playingID"] = static_cast<int64_t>(info->playingID);
            return;
        }
        case VxUtils::VX_CALLBACK_BITS:
        case VxUtils::VX_ENABLE_GET_SOURCE_PLAY_POSITION:
        case VxUtils::VX_ENABLE_GET_MUSIC_PLAY_POSITION:
        case VxUtils::VX_ENABLE_GET_SOURCE_STREAM_BUFFERING:
            return;
        default:
            // Types whose records this engine does not raise yet (sequences, music, MIDI, the
            // speaker matrix) and unknown ones: the script hears only the type.
            vexlo_report_assert("false", __FILE__, __LINE__);
            return;
    }
}

} // namespace

void Vexlo::event_callback(uint32_t type, void *info) {
    VxAutoLock<CVxLock> lock(callback_data_lock);
    void *cookie = info ? static_cast<EventCallbackHead *>(info)->pCookie : nullptr;
    if (!cookie || !cookie_wrapper_is_live(cookie)) {
        check_error(VX_Fail, "event_callback", VEXLO_SOURCE_PATH, __LINE__, "The Event Callback cookie is not valid.");
        return;
    }
    CookieWrapper *wrapper = static_cast<CookieWrapper *>(cookie);
    const Callable callable = wrapper->get_cookie();
    if (!callable.is_valid()) {
        check_error(VX_Fail, "event_callback", VEXLO_SOURCE_PATH, __LINE__, "The Event Callback cookie is not valid.");
        return;
    }
    const uint32_t value = type;  // the engine names a callback by its flag bit, as scripts do
    Dictionary data;
    data["callback_type"] = static_cast<int64_t>(value);
    fill_event_keys(data, value, info);
    Array args;
    args.push_back(data);
    callable.callv(args);
}

namespace {

// One bank answer to its cookie's Callable.
void answer_bank_cookie(uint32_t bank_id, VXRESULT result, void *cookie, const String &message) {
    CookieWrapper *wrapper = cookie && cookie_wrapper_is_live(cookie) ? static_cast<CookieWrapper *>(cookie) : nullptr;
    const Callable callable = wrapper ? wrapper->get_cookie() : Callable();
    if (!wrapper || !callable.is_valid()) {
        check_error(VX_Fail, "bank_callback", VEXLO_SOURCE_PATH, __LINE__, "The Bank Callback cookie is not valid.");
        return;
    }
    Dictionary data;
    data["bank_id"] = static_cast<int64_t>(bank_id);
    data["result"] = static_cast<int64_t>(result);
    data["message"] = message;
    Array args;
    args.push_back(data);
    callable.callv(args);
}

} // namespace

void Vexlo::bank_callback(uint32_t bank_id, const void * /*in_memory_bank_ptr*/, VXRESULT result, void *cookie) {
    VxAutoLock<CVxLock> lock(callback_data_lock);
    answer_bank_cookie(bank_id, result, cookie, String());
}

void Vexlo::bank_load_callback(uint32_t bank_id, const void * /*in_memory_bank_ptr*/, VXRESULT result, void *cookie) {
    VxAutoLock<CVxLock> lock(callback_data_lock);
    String message;
    if (result != VX_Success) {
        // Named as the game named it when it passed the name; the record's words are read here,
        // on the bank thread, before the next load clears them.
        char name[128];
        const String bank = vexlo_name_of(bank_id, name, sizeof name) ? "'" + String::utf8(name) + "'" : String::num_uint64(bank_id);
        Vexlo *vexlo = Vexlo::get_singleton();
        const String reason = vexlo ? vexlo->get_systems().load_failure(result, bank, VX::SoundEngine::GetBankLoadRefusal()) : String();
        message = error_text(result, "load_bank_async", VEXLO_SOURCE_PATH, __LINE__, reason);
        UtilityFunctions::push_error(message);
    }
    answer_bank_cookie(bank_id, result, cookie, message);
}
