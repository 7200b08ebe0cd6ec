// VxBank: loads and unloads one SoundBank on the game events its properties name, by name or by
// ID as the project settings say. Synchronous calls of the singleton: the main thread waits for
// the bank thread.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "extension/src/vx_utils.h"

class VxBank : public godot::Node {
    GDCLASS(VxBank, godot::Node)

public:
    VxBank();
    void set_bank(const godot::Dictionary &p_bank) { bank = p_bank; }
    godot::Dictionary get_bank() const { return bank; }
    void set_load_on(VxUtils::GameEvent p_load_on) { load_on = p_load_on; }
    VxUtils::GameEvent get_load_on() const { return load_on; }
    void set_unload_on(VxUtils::GameEvent p_unload_on) { unload_on = p_unload_on; }
    VxUtils::GameEvent get_unload_on() const { return unload_on; }
    bool get_use_soundbank_names() const { return use_soundbank_names; }

    // Load first, then unload, when both name the game event.
    void handle_game_event(VxUtils::GameEvent p_game_event);
    void load_bank();
    void unload_bank();

    // Reads use_soundbank_names as the engine's start does (the ".iOS" key first), then raises
    // Enter Tree.
    void _enter_tree() override;
    void _ready() override;
    void _exit_tree() override;

protected:
    static void _bind_methods();

private:
    godot::Dictionary bank;
    VxUtils::GameEvent load_on = VxUtils::GAMEEVENT_NONE;
    VxUtils::GameEvent unload_on = VxUtils::GAMEEVENT_NONE;
    bool use_soundbank_names = true;
};
