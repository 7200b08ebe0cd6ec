// The Vexlo singleton's script methods for positions, play-position and segment queries, a game
// object's mixing values towards its listeners, and further outputs. Thin adapters like the rest
// of the script API: assert-hook reports for missing arguments, Godot values converted, one
// engine call, check_error's answer.
#include <algorithm>
#include <vector>

#include <godot_cpp/variant/char_string.hpp>

#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_gdextension.h"
#include "extension/src/vx_transform.h"
#include "music/VxMusicEngine.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "soundengine/VxSoundEngineOutputs.h"
#include "soundengine/VxSoundEnginePlayPosition.h"
#include "spatial/VxSpatialAudio.h"

using namespace godot;

namespace {

// Both the emitter and the listener position of the game object.
constexpr VxUInt8 kPositionFlags = 3;
// The aux-send list always holds this many records.
constexpr int64_t kAuxSends = 4;

VxGameObjectID object_id(const Object *p_object) { return static_cast<VxGameObjectID>(p_object->get_instance_id()); }
// The mixing-value methods report no null object; a null one names no game object.
VxGameObjectID object_id_or_none(const Object *p_object) {
    return p_object ? object_id(p_object) : VX_INVALID_GAME_OBJECT;
}

bool report(VXRESULT p_result, const char *p_function, int p_line) {
    return check_error(p_result, p_function, VEXLO_SOURCE_PATH, p_line, String());
}

// The engine refuses a type above 2; a script value too wide for its byte must not wrap into range.
VxUInt8 multi_position_type(int64_t p_type) { return (VxUInt8)std::min<uint64_t>((uint64_t)p_type, 255u); }

// How many transforms a multiple-position call may fill: what both the array and the count
// allow, and what the engine's 16-bit count holds.
int64_t positions_to_fill(int64_t p_size, int64_t p_count) {
    return std::max<int64_t>(0, std::min<int64_t>(std::min<int64_t>(p_size, p_count), 65535));
}

} // namespace

// ---- Positions ----

bool Vexlo::set_3d_position(Object *game_object, const Transform3D &transform_3d) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    const VxWorldTransform t = vexlo::to_world_transform(transform_3d);
    return report(VX::SoundEngine::SetPosition(object_id(game_object), t, kPositionFlags), "set_3d_position", __LINE__);
}

bool Vexlo::set_2d_position(Object *game_object, const Transform2D &transform_2d, float z_depth) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    const VxWorldTransform t = vexlo::to_world_transform(transform_2d, z_depth, -1.0f);
    return report(VX::SoundEngine::SetPosition(object_id(game_object), t, kPositionFlags), "set_2d_position", __LINE__);
}

bool Vexlo::set_multiple_positions_3d(Object *game_object, const Array &positions, int64_t num_positions,
                                      int64_t multi_position_type) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(positions.size() > 0, "positions.size() > 0");
    VEXLO_CHECK(positions.size() == num_positions, "positions.size() == num_positions");
    if (!game_object) return false;
    std::vector<VxWorldTransform> transforms((size_t)positions_to_fill(positions.size(), num_positions));
    for (size_t i = 0; i < transforms.size(); ++i)
        transforms[i] = vexlo::to_world_transform(Transform3D(positions[(int64_t)i]));
    return report(VX::SoundEngine::SetMultiplePositions(object_id(game_object), transforms.empty() ? nullptr : transforms.data(),
                                                        (VxUInt16)transforms.size(),
                                                        ::multi_position_type(multi_position_type), kPositionFlags),
                  "set_multiple_positions_3d", __LINE__);
}

bool Vexlo::set_game_object_radius(Object *game_object, float outer_radius, float inner_radius) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    return report(VX::SpatialAudio::SetGameObjectRadius(object_id(game_object), outer_radius, inner_radius),
                  "set_game_object_radius", __LINE__);
}

bool Vexlo::set_multiple_positions_2d(Object *game_object, const Array &positions, const Array &z_depths,
                                      int64_t num_positions, int64_t multi_position_type) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(positions.size() > 0, "positions.size() > 0");
    VEXLO_CHECK(positions.size() == num_positions, "positions.size() == num_positions");
    VEXLO_CHECK(z_depths.size() == num_positions, "z_depths.size() == num_positions");
    if (!game_object) return false;
    const int64_t n = positions_to_fill(std::min(positions.size(), z_depths.size()), num_positions);
    std::vector<VxWorldTransform> transforms((size_t)n);
    for (int64_t i = 0; i < n; ++i)
        transforms[(size_t)i] = vexlo::to_world_transform(Transform2D(positions[i]), (float)z_depths[i], 1.0f);
    return report(VX::SoundEngine::SetMultiplePositions(object_id(game_object), transforms.empty() ? nullptr : transforms.data(),
                                                        (VxUInt16)transforms.size(),
                                                        ::multi_position_type(multi_position_type), kPositionFlags),
                  "set_multiple_positions_2d", __LINE__);
}

// ---- Queries ----

int64_t Vexlo::get_source_play_position(uint32_t playing_id, bool extrapolate) {
    VxTimeMs position = 0;
    if (!report(VX::SoundEngine::GetSourcePlayPosition(playing_id, &position, extrapolate), "get_source_play_position",
                __LINE__))
        return 0;
    return position;
}

// The nine fields in the order scripts read them; a failed query leaves the record as zeroed here.
Dictionary Vexlo::get_playing_segment_info(uint32_t playing_id, bool extrapolate) {
    VxSegmentInfo info;
    const VXRESULT result = VX::MusicEngine::GetPlayingSegmentInfo(playing_id, info, extrapolate);
    if (result != VX_Success) report(result, "get_playing_segment_info", __LINE__);
    Dictionary d;
    d["fBarDuration"] = info.fBarDuration;
    d["fBeatDuration"] = info.fBeatDuration;
    d["fGridDuration"] = info.fGridDuration;
    d["fGridOffset"] = info.fGridOffset;
    d["iActiveDuration"] = info.iActiveDuration;
    d["iCurrentPosition"] = info.iCurrentPosition;
    d["iPostExitDuration"] = info.iPostExitDuration;
    d["iPreEntryDuration"] = info.iPreEntryDuration;
    d["iRemainingLookAheadTime"] = info.iRemainingLookAheadTime;
    return d;
}

// ---- Mixing values ----

bool Vexlo::set_game_object_output_bus_volume(Object *game_object, Object *listener, float f_control_value) {
    return report(VX::SoundEngine::SetGameObjectOutputBusVolume(object_id_or_none(game_object), object_id_or_none(listener),
                                                                f_control_value),
                  "set_game_object_output_bus_volume", __LINE__);
}

// Always four records (the sends the Array gives, then zero records); the engine reads the first
// num_send_values of them, never more than the four there are.
bool Vexlo::set_game_object_aux_send_values(Object *game_object, const Array &vx_aux_send_values, uint32_t num_send_values) {
    VxAuxSendValue sends[kAuxSends] = {};
    const int64_t given = std::min<int64_t>(vx_aux_send_values.size(), kAuxSends);
    for (int64_t i = 0; i < given; ++i) {
        const Dictionary d = vx_aux_send_values[i];
        sends[i].listenerID = VX_INVALID_GAME_OBJECT;
        sends[i].auxBusID = (VxUniqueID)(int64_t)d.get("aux_bus_id", 0);
        sends[i].fControlValue = (float)d.get("control_value", 0.0);
    }
    const VxUInt32 count = std::min<VxUInt32>(num_send_values, (VxUInt32)kAuxSends);
    return report(VX::SoundEngine::SetGameObjectAuxSendValues(object_id_or_none(game_object), sends, count),
                  "set_game_object_aux_send_values", __LINE__);
}

bool Vexlo::set_object_obstruction_and_occlusion(Object *game_object, Object *listener, float calculated_obs,
                                                 float calculated_occ) {
    return report(VX::SoundEngine::SetObjectObstructionAndOcclusion(object_id_or_none(game_object),
                                                                    object_id_or_none(listener), calculated_obs,
                                                                    calculated_occ),
                  "set_object_obstruction_and_occlusion", __LINE__);
}

// ---- Outputs ----

bool Vexlo::add_output(const String &share_set, uint32_t output_id) {
    const CharString utf8 = share_set.utf8();
    const VxOutputSettings settings(utf8.get_data(), output_id, VxChannelConfig(), VxPanningRule_Speakers);
    return report(VX::SoundEngine::AddOutput(settings, nullptr, nullptr, 0), "add_output", __LINE__);
}

bool Vexlo::remove_output(uint32_t output_id) {
    return report(VX::SoundEngine::RemoveOutput((VxOutputDeviceID)output_id), "remove_output", __LINE__);
}
