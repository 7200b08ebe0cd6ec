// Forwards this header name to the binding layer, so extension sources keep their includes.
#pragma once

#include "platform/godot/gd_packed_scene.h"
