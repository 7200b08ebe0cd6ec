// The event nodes: VxEvent3D (a Node3D) and VxEvent2D (a Node2D) attach one authored event to a
// place in the scene. Each node is its own game object (its instance ID): it registers itself on
// entering the tree, sends its position every frame, posts and stops its event on the game events
// its properties name, and turns the engine's callbacks for its playing event into signals. Both
// keep their state and behaviour in one VxEventCore; they differ only in how they send positions
// and in the 3D node's environment awareness. The event is its Dictionary's "id", or the ID of its
// "name" when the id is 0 or absent; a post that fails, or an event with neither, is reported
// with the node's path. Main thread, except callback_emitter.
#pragma once

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include "extension/src/scene/vx_scene_common.h"
#include "extension/src/vx_utils.h"

class CookieWrapper;
class VxEnvironmentData;

// The fields and steps both event nodes share. `node` is a back-pointer to the owning node; the
// cookie is owned and freed at the node's PREDELETE.
class VxEventCore {
public:
    explicit VxEventCore(godot::Object *p_node);
    ~VxEventCore();

    godot::Dictionary event;
    uint32_t playing_id = 0;
    uint32_t stop_fade_time = 0;
    uint32_t interpolation_mode = VxUtils::VX_CURVE_LINEAR;
    uint32_t callback_flags = 0;
    CookieWrapper *cookie = nullptr;
    bool in_editor = false;
    VxUtils::GameEvent trigger_on = VxUtils::GAMEEVENT_NONE;
    VxUtils::GameEvent stop_on = VxUtils::GAMEEVENT_NONE;

    // Post first, then stop, so that equal properties stop the playing ID this post returned.
    void handle_game_event(VxUtils::GameEvent p_game_event);
    // Asks for the callbacks of the signals connected now (a signal disconnected since the last
    // post no longer holds the cookie in the engine); no signal connected posts without one.
    void post_event();
    void stop_event();
    // Any thread: the engine's delivering thread, under the extension's callback lock.
    void callback_emitter(const godot::Dictionary &p_data);
    // False in the editor (in_editor set, nothing registered); otherwise registers the game object.
    bool enter_tree();
    // The engine forgets the cookie and waits for a callback of it running elsewhere (the
    // wrapper's own PREDELETE), so nothing reaches it after this.
    void free_cookie();

    // The callback types whose signals have a connection on this node now.
    uint32_t connected_callback_flags() const;

private:
    godot::Object *node;
};

// The accessors and methods both nodes bind, forwarding to their core.
#define VEXLO_EVENT_NODE_METHODS                                                                              \
public:                                                                                                       \
    void set_event(const godot::Dictionary &p_event) { core.event = p_event; }                                \
    godot::Dictionary get_event() const { return core.event; }                                                \
    void set_trigger_on(VxUtils::GameEvent p_trigger_on) { core.trigger_on = p_trigger_on; }                  \
    VxUtils::GameEvent get_trigger_on() const { return core.trigger_on; }                                     \
    void set_stop_on(VxUtils::GameEvent p_stop_on) { core.stop_on = p_stop_on; }                              \
    VxUtils::GameEvent get_stop_on() const { return core.stop_on; }                                           \
    void set_stop_fade_time(uint32_t p_stop_fade_time) { core.stop_fade_time = p_stop_fade_time; }            \
    uint32_t get_stop_fade_time() const { return core.stop_fade_time; }                                       \
    void set_interpolation_mode(VxUtils::VxCurveInterpolation p_mode) { core.interpolation_mode = p_mode; }   \
    VxUtils::VxCurveInterpolation get_interpolation_mode() const {                                            \
        return static_cast<VxUtils::VxCurveInterpolation>(core.interpolation_mode);                           \
    }                                                                                                         \
    void handle_game_event(VxUtils::GameEvent p_game_event) { core.handle_game_event(p_game_event); }         \
    void post_event() { core.post_event(); }                                                                  \
    void stop_event() { core.stop_event(); }                                                                  \
    void callback_emitter(const godot::Dictionary &p_data) { core.callback_emitter(p_data); }                 \
    uint32_t get_playing_id() const { return core.playing_id; }                                               \
    uint32_t get_callback_flags() const { return core.callback_flags; }                                       \
    CookieWrapper *get_cookie() const { return core.cookie; }                                                 \
    bool is_in_editor() const { return core.in_editor; }                                                      \
                                                                                                              \
private:                                                                                                      \
    VxEventCore core{this};

class VxEvent3D : public godot::Node3D {
    GDCLASS(VxEvent3D, godot::Node3D)
    VEXLO_EVENT_NODE_METHODS

public:
    ~VxEvent3D();
    void set_is_environment_aware(bool p_is_environment_aware) { is_environment_aware = p_is_environment_aware; }
    bool get_is_environment_aware() const { return is_environment_aware; }
    // Exists while the node is environment-aware and inside the tree; owned.
    VxEnvironmentData *get_environment_data() const { return environment_data; }

    void _enter_tree() override;
    void _ready() override;
    void _exit_tree() override;
    // Sends the global transform, then the aux sends of the environments the node stands in.
    void _process(double p_delta) override;
    void _notification(int p_what);

protected:
    static void _bind_methods();

private:
    bool is_environment_aware = false;
    VxEnvironmentData *environment_data = nullptr;
    void free_environment_data();
};

class VxEvent2D : public godot::Node2D {
    GDCLASS(VxEvent2D, godot::Node2D)
    VEXLO_EVENT_NODE_METHODS

public:
    void _enter_tree() override;
    void _ready() override;
    void _exit_tree() override;
    // Sends the global 2D transform at the node's z index.
    void _process(double p_delta) override;
    void _notification(int p_what);

protected:
    static void _bind_methods();
};

#undef VEXLO_EVENT_NODE_METHODS
