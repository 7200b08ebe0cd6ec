// Scene nodes in the host's tree with the extension linked in and the game's audio device pumped
// one buffer a frame (DeviceFixture): nodes made by class name, set up, added under a parent, and
// what they sent read back from the engine through its queries.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <godot_cpp/classes/node.hpp>

#include "gameobjects/VxListenerQuery.h"
#include "gameobjects/VxSoundEngineQuery.h"
#include "platform/godot/gd_host_helpers.h"
#include "tests/extension/DeviceFixture.h"

namespace vxtest {

struct Vec3 {
    double x, y, z;
};

template <typename V>
void expect_vec3(const V &got, Vec3 want, const std::string &what) {
    EXPECT_NEAR(want.x, got.X, 1e-5) << what;
    EXPECT_NEAR(want.y, got.Y, 1e-5) << what;
    EXPECT_NEAR(want.z, got.Z, 1e-5) << what;
}

class SceneNodeFixture : public DeviceFixture {
protected:
    // A node of the class, set up by `setup` before it joins `parent` (the root when null).
    template <typename T = godot::Node>
    T *add(const char *class_name, const std::function<void(T *)> &setup = {}, godot::Node *parent = nullptr) {
        T *n = static_cast<T *>(host->instantiate(class_name));
        EXPECT_NE(nullptr, n) << class_name;
        if (!n) return nullptr;
        if (setup) setup(n);
        (parent ? parent : host->root())->add_child(n);
        return n;
    }
    void frames(int n = 3) { host->run_frames(n); }
    VxGameObjectID id(const godot::Object *o) const { return (VxGameObjectID)o->get_instance_id(); }
    bool registered(const godot::Object *o) const {
        VxWorldTransform t;
        return VX::SoundEngine::Query::GetPosition(id(o), t) != VX_IDNotFound;
    }
    VxWorldTransform position(const godot::Object *o) const {
        VxWorldTransform t;
        EXPECT_EQ(VX_Success, VX::SoundEngine::Query::GetPosition(id(o), t));
        return t;
    }
    std::vector<VxAuxSendValue> aux_sends(const godot::Object *o) const {
        VxAuxSendValue sends[8] = {};
        VxUInt32 n = 8;
        if (VX::SoundEngine::Query::GetGameObjectAuxSendValues(id(o), sends, n) != VX_Success) return {};
        return std::vector<VxAuxSendValue>(sends, sends + n);
    }
    size_t errors(const std::string &text) const { return host->count_log(vexlo_host::LogEntry::ERROR, text); }
    size_t warnings(const std::string &text) const { return host->count_log(vexlo_host::LogEntry::WARNING, text); }
};

// The event nodes' 21 signals in the order of their callback types.
inline const std::vector<std::string> &event_signals() {
    static const std::vector<std::string> names = {
        "end_of_event", "end_of_dynamic_sequence_item", "audio_marker", "duration", "speaker_volume_matrix",
        "audio_starvation", "music_playlist_select", "music_play_started", "music_sync_beat", "music_sync_bar",
        "music_sync_entry", "music_sync_exit", "music_sync_grid", "music_sync_user_cue", "music_sync_point",
        "music_sync_all", "midi_event", "callback_bits", "enable_get_source_play_position",
        "enable_get_music_play_position", "enable_get_source_stream_buffering"};
    return names;
}

// An authored-object Dictionary.
inline godot::Dictionary authored(const char *name, int64_t id) {
    godot::Dictionary d;
    d["name"] = godot::String(name);
    d["id"] = id;
    return d;
}

} // namespace vxtest
