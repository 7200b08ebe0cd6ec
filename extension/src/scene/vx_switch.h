// VxSwitch: sets one switch of one switch group on the game object of the node its vx_event path
// names, on the game event its property names, and tells scripts with
// vexlo_switch_set(target, switch_group, switch_value) when the engine took it. Group and value
// resolve as VxState's do; a switch the engine refuses is reported with both nodes' paths. Main
// thread.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include "extension/src/vx_utils.h"

class VxSwitch : public godot::Node {
    GDCLASS(VxSwitch, godot::Node)

public:
    VxSwitch();
    void set_vx_event(const godot::NodePath &p_vx_event) { vx_event = p_vx_event; }
    godot::NodePath get_vx_event() const { return vx_event; }
    void set_switch_group(const godot::Dictionary &p_switch_group) { switch_group = p_switch_group; }
    godot::Dictionary get_switch_group() const { return switch_group; }
    void set_switch_value(const godot::Dictionary &p_switch_value) { switch_value = p_switch_value; }
    godot::Dictionary get_switch_value() const { return switch_value; }
    void set_trigger_on(VxUtils::GameEvent p_trigger_on) { trigger_on = p_trigger_on; }
    VxUtils::GameEvent get_trigger_on() const { return trigger_on; }

    void handle_game_event(VxUtils::GameEvent p_game_event);
    // An empty path: a warning naming this node's instance ID; a path to nowhere: Godot's
    // missing-node error. Neither sets anything.
    void set_switch();

    void _enter_tree() override;
    void _ready() override;
    void _exit_tree() override;

protected:
    static void _bind_methods();

private:
    godot::NodePath vx_event;
    godot::Dictionary switch_group;
    godot::Dictionary switch_value;
    VxUtils::GameEvent trigger_on = VxUtils::GAMEEVENT_NONE;
};
