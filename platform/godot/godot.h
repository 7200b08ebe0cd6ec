// Everything of the binding layer in one include: what extension code is written against.
#pragma once

#include "platform/godot/gd_binding.h"
#include "platform/godot/gd_classdb.h"
#include "platform/godot/gd_core.h"
#include "platform/godot/gd_editor.h"
#include "platform/godot/gd_hash_map.h"
#include "platform/godot/gd_math.h"
#include "platform/godot/gd_object.h"
#include "platform/godot/gd_packed_scene.h"
#include "platform/godot/gd_scene.h"
#include "platform/godot/gd_string.h"
#include "platform/godot/gd_variant.h"
