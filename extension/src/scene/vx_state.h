// VxState: sets one state of one state group on the game event its property names, and tells
// scripts with vexlo_state_set(state_group, state_value) when the engine took it. Group and value
// are their Dictionaries' "id", or the ID of their "name" when the id is 0 or absent; a state the
// engine refuses is reported with the node's path. Main thread.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "extension/src/vx_utils.h"

class VxState : public godot::Node {
    GDCLASS(VxState, godot::Node)

public:
    VxState();
    void set_state_group(const godot::Dictionary &p_state_group) { state_group = p_state_group; }
    godot::Dictionary get_state_group() const { return state_group; }
    void set_state_value(const godot::Dictionary &p_state_value) { state_value = p_state_value; }
    godot::Dictionary get_state_value() const { return state_value; }
    void set_trigger_on(VxUtils::GameEvent p_trigger_on) { trigger_on = p_trigger_on; }
    VxUtils::GameEvent get_trigger_on() const { return trigger_on; }

    void handle_game_event(VxUtils::GameEvent p_game_event);
    void set_state();

    void _enter_tree() override;
    void _ready() override;
    void _exit_tree() override;

protected:
    static void _bind_methods();

private:
    godot::Dictionary state_group;
    godot::Dictionary state_value;
    VxUtils::GameEvent trigger_on = VxUtils::GAMEEVENT_NONE;
};
