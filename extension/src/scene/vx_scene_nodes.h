// Every scene-node class, for the extension entry that registers them with their Godot bases.
#pragma once

#include "extension/src/scene/vx_bank.h"
#include "extension/src/scene/vx_early_reflections.h"
#include "extension/src/scene/vx_environment.h"
#include "extension/src/scene/vx_event.h"
#include "extension/src/scene/vx_geometry.h"
#include "extension/src/scene/vx_listener.h"
#include "extension/src/scene/vx_portal.h"
#include "extension/src/scene/vx_room.h"
#include "extension/src/scene/vx_state.h"
#include "extension/src/scene/vx_switch.h"
