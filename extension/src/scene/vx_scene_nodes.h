// The scene-node classes, registered with their Godot bases so that scenes can instance them.
// The event, bank, state, switch, listener and environment nodes have their own files; the room,
// portal, geometry and early-reflection nodes are still their base classes and do nothing of
// their own.
#pragma once

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "extension/src/scene/vx_bank.h"
#include "extension/src/scene/vx_environment.h"
#include "extension/src/scene/vx_event.h"
#include "extension/src/scene/vx_listener.h"
#include "extension/src/scene/vx_state.h"
#include "extension/src/scene/vx_switch.h"

#define VEXLO_PLAIN_CLASS(m_class, m_base)        \
    class m_class : public godot::m_base {        \
        GDCLASS(m_class, godot::m_base)           \
                                                  \
    protected:                                    \
        static void _bind_methods() {}            \
    }

VEXLO_PLAIN_CLASS(VxPortal, Area3D);
VEXLO_PLAIN_CLASS(VxGeometry, Node3D);
VEXLO_PLAIN_CLASS(VxRoom, Area3D);
VEXLO_PLAIN_CLASS(VxEarlyReflections, Node);

#undef VEXLO_PLAIN_CLASS
