// The scene-node classes, registered with their Godot bases so that scenes can instance them.
// Their properties, signals and game-event handling come with the nodes' own work; until then
// each node is its base class and does nothing of its own.
#pragma once

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>

#define VEXLO_PLAIN_CLASS(m_class, m_base)        \
    class m_class : public godot::m_base {        \
        GDCLASS(m_class, godot::m_base)           \
                                                  \
    protected:                                    \
        static void _bind_methods() {}            \
    }

VEXLO_PLAIN_CLASS(VxBank, Node);
VEXLO_PLAIN_CLASS(VxListener2D, Node2D);
VEXLO_PLAIN_CLASS(VxListener3D, Node3D);
VEXLO_PLAIN_CLASS(VxState, Node);
VEXLO_PLAIN_CLASS(VxSwitch, Node);
VEXLO_PLAIN_CLASS(VxEnvironmentData, Object);
VEXLO_PLAIN_CLASS(VxEnvironment, Area3D);
VEXLO_PLAIN_CLASS(VxEvent2D, Node2D);
VEXLO_PLAIN_CLASS(VxEvent3D, Node3D);
VEXLO_PLAIN_CLASS(VxPortal, Area3D);
VEXLO_PLAIN_CLASS(VxGeometry, Node3D);
VEXLO_PLAIN_CLASS(VxRoom, Area3D);
VEXLO_PLAIN_CLASS(VxEarlyReflections, Node);

#undef VEXLO_PLAIN_CLASS
