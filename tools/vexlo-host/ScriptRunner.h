// The part of GDScript the host runs, so that a scene's scripts can drive an extension without
// the game engine: functions whose lines are calls.
//
//   extends Node3D
//   func _enter_tree() -> void:
//       Vexlo.init()                       # a singleton's method
//   func _ready():
//       $Player.set_position(Vector3(1, 0, 0))   # a node's, by path from the script's node
//       print("posted: ", Vexlo.post_event("Play_Hello", $Player))
//   func _on_area_entered(area):          # called by a connection; parameters are names
//       print("entered: ", area, " ", VxUtils.VX_END_OF_EVENT)
//
// Arguments are literals (VariantText.h), `$Path`, `self`, a parameter, `Class.CONSTANT` or such
// a call. `pass`, blank lines and comments do nothing. Any other statement (var, for, if, match,
// an assignment, preload(...), ...) is not run: it is skipped with the lines under it, and the
// rest of its function runs. A script's skipped statements are told once, as one note naming the
// first one's line and the others' lines. Lines outside functions (extends, var, const, ...) are
// not run.
//
// `signal NAME(...)` lines declare signals the object can emit and have connected; `extends`
// names the class an autoload of the script is made of.
//
// A script attached to an object (its "script" property) gives it those functions: the
// lifecycle ones replace the class's virtuals, as a script's do in the engine, and the others
// answer calls by name that the class does not. Main thread, like the scene tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/godot/godot.h"
#include "tools/vexlo-host/SceneLoader.h"

namespace vexlo_host {

// Lines of a script the host does not run: line, what it is.
using SkippedLines = std::vector<std::pair<int, std::string>>;

// Reads the functions of a loaded .gd file and keeps them with its Script. The statements it
// skips, with those the loader skipped outside functions (`outside`), go to `note` as one note.
// False, with one `error`, for a script the game engine refuses at load: one naming a global
// class whose file is missing from the project, or reading an inner class's constant through a
// name nothing declares.
bool compile_script_functions(godot::Script *script, const std::string &path, const std::string &text, const SkippedLines &outside,
                              const LoadErrorSink &note, const LoadErrorSink &error);
// The class a loaded script extends ("extends Node"); "" when it names none.
std::string script_base_class(const godot::Script *script);
// Whether the object's attached script declares the signal ("signal hit(damage)").
bool script_declares_signal(const godot::Object *object, const std::string &signal);

// Attaches a Script to an object (null detaches); false, with an error, for a value that is not one.
bool attach_script(godot::Object *object, const godot::Variant &script);
godot::Variant attached_script(const godot::Object *object);
// Drops what was kept for an object (an attachment, or a Script's functions) when it is freed.
void forget_script_object(uint64_t instance_id);
// Drops everything kept, when the host ends.
void forget_all_scripts();

// The attached script's lifecycle function as a virtual of the object; null when it has none.
GDXVirtualCall script_virtual(const godot::Object *object, const char *name);
bool script_has_function(const godot::Object *object, const std::string &name);
// The script statement running on this thread, innermost call first: its function, file and
// line, as Godot's script backtrace gives them to an error printed during the call. False when
// no script statement runs.
bool current_script_place(std::string &r_function, std::string &r_file, int &r_line);

// Runs a function of the attached script; false when there is none (nothing is reported then).
bool call_script_function(godot::Object *object, const std::string &name, const godot::Variant **args, int argc,
                          godot::Variant &r_return);

} // namespace vexlo_host
