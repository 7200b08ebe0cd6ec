// CookieWrapper: carries a script's Callable through an engine callback. Its address is the cookie
// the engine hands back with each event or bank callback; Vexlo::event_callback and
// Vexlo::bank_callback call the Callable with one Dictionary.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

class CookieWrapper : public godot::Object {
    GDCLASS(CookieWrapper, godot::Object)

public:
    CookieWrapper();
    ~CookieWrapper();
    void set_cookie(const godot::Callable &p_cookie) { cookie = p_cookie; }
    godot::Callable get_cookie() const { return cookie; }

protected:
    static void _bind_methods();
    // At PREDELETE the engine forgets every callback that still names this wrapper, so that no
    // callback can reach a freed wrapper. Waits for a callback of it running on another thread.
    void _notification(int p_what);

private:
    godot::Callable cookie;
};

// True while the wrapper at that address exists (created and not yet at PREDELETE). Callers hold
// Vexlo's callback lock, which the wrapper's end also takes, so the answer holds while they use it.
bool cookie_wrapper_is_live(const void *p_cookie);
