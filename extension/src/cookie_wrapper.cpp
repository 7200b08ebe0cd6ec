#include "extension/src/cookie_wrapper.h"

#include <unordered_set>

#include "extension/src/vexlo_gdextension.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"

using namespace godot;

namespace {
// The wrappers that exist; guarded by Vexlo's callback lock.
std::unordered_set<const void *> &live_wrappers() {
    static std::unordered_set<const void *> set;
    return set;
}
} // namespace

bool cookie_wrapper_is_live(const void *p_cookie) { return live_wrappers().count(p_cookie) != 0; }

CookieWrapper::CookieWrapper() {
    VxAutoLock<CVxLock> lock(Vexlo::callback_data_lock);
    live_wrappers().insert(this);
}

CookieWrapper::~CookieWrapper() {
    VxAutoLock<CVxLock> lock(Vexlo::callback_data_lock);
    live_wrappers().erase(this);
}

void CookieWrapper::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_cookie", "cookie"), &CookieWrapper::set_cookie);
    ClassDB::bind_method(D_METHOD("get_cookie"), &CookieWrapper::get_cookie);
    ADD_PROPERTY(PropertyInfo(Variant::CALLABLE, "cookie"), "set_cookie", "get_cookie");
}

void CookieWrapper::_notification(int p_what) {
    if (p_what != NOTIFICATION_PREDELETE) return;
    {
        // A callback running now on an engine thread finishes first; later ones find it gone.
        VxAutoLock<CVxLock> lock(Vexlo::callback_data_lock);
        live_wrappers().erase(this);
    }
    // The engine keeps the wrapper's address until the callbacks it was given for have come; a
    // script that frees the wrapper earlier would leave that address dangling.
    if (!VX::SoundEngine::IsInitialized()) return;
    VX::SoundEngine::CancelEventCallbackCookie(this);
    VX::SoundEngine::CancelBankCallbackCookie(this);
}
