// CookieWrapper: carries a script's cookie value through an engine callback. The callback road
// that fills and reads it comes with the callbacks to scripts; registered now so that scripts and
// scenes can name the class.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>

class CookieWrapper : public godot::Object {
    GDCLASS(CookieWrapper, godot::Object)

protected:
    static void _bind_methods() {}
};
