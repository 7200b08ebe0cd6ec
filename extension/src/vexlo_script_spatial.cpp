// The Vexlo singleton's spatial-audio methods: geometry from mesh arrays, geometry instances
// placed by a transform, rooms, portals, obstruction, the room a game object is in, the
// spatial-audio listener and the early-reflection sends. Thin adapters like the rest of the
// script API: assert-hook reports for missing arguments, Godot values converted, one engine call,
// check_error's answer. Spatial-audio IDs are the instance IDs of the nodes concerned.
#include <vector>

#include <godot_cpp/variant/utility_functions.hpp>

#include "extension/src/vexlo_error.h"
#include "extension/src/vexlo_gdextension.h"
#include "extension/src/vx_geometry_build.h"
#include "extension/src/vx_transform.h"
#include "spatial/VxSpatialAudio.h"

using namespace godot;

namespace {

VxUInt64 node_id(const Object *p_object) { return static_cast<VxUInt64>(p_object->get_instance_id()); }
VxUInt64 node_id_or_invalid(const Object *p_object) { return p_object ? node_id(p_object) : ~0ULL; }

bool report(VXRESULT p_result, const char *p_function, int p_line) {
    return check_error(p_result, p_function, VEXLO_SOURCE_PATH, p_line, String());
}

void print_mesh_message(const char *p_text, const Object *p_game_object) {
    UtilityFunctions::print(String(p_text).replace("{0}", String::num_int64((int64_t)p_game_object->get_instance_id())));
}

} // namespace

bool Vexlo::set_geometry(const Array &vertices, const Array &triangles, Object *acoustic_texture,
                         float transission_loss_value, Object *game_object, bool enable_diffraction,
                         bool enable_diffraction_on_boundary_edges) {
    (void)transission_loss_value;  // the one surface keeps its defaults
    VEXLO_CHECK(!vertices.is_empty(), "!vertices.is_empty()");
    VEXLO_CHECK(!triangles.is_empty(), "!triangles.is_empty()");
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;

    // One vertex per distinct position and the triangles over them. A mesh the engine cannot take
    // whole (an index naming no vertex, counts past 16 bits) is refused: nothing is read past the
    // vertices and no truncated geometry is sent.
    std::vector<float> positions((size_t)vertices.size() * 3);
    for (int64_t i = 0; i < vertices.size(); ++i) {
        const Vector3 v = vertices[i];
        positions[3 * (size_t)i] = (float)v.x;
        positions[3 * (size_t)i + 1] = (float)v.y;
        positions[3 * (size_t)i + 2] = (float)v.z;
    }
    std::vector<int64_t> indices((size_t)triangles.size());
    for (int64_t i = 0; i < triangles.size(); ++i) indices[(size_t)i] = (int64_t)triangles[i];

    if (indices.size() % 3 != 0) print_mesh_message("Wrong number of triangles on mesh {0}", game_object);
    const VxUInt16 surface = acoustic_texture ? 0 : VX_SPATIAL_INVALID_INDEX;
    vexlo::GeometryBuild build;
    const vexlo::GeometryBuild::Result built =
        build.build(positions.data(), vertices.size(), indices.data(), indices.size(), surface);
    for (size_t i = 0; i < build.skipped_degenerate; ++i)
        print_mesh_message("Skipped degenerate triangles on mesh {0}", game_object);
    if (built != vexlo::GeometryBuild::Built) return report(VX_InvalidParameter, "set_geometry", __LINE__);
    std::vector<VxTriangle> &kept = build.triangles;
    std::vector<VxVertex> &distinct = build.vertices;

    VxAcousticSurface one_surface;
    VxGeometryParams params;
    params.Triangles = kept.empty() ? nullptr : kept.data();
    params.NumTriangles = (VxUInt16)kept.size();
    params.Vertices = distinct.empty() ? nullptr : distinct.data();
    params.NumVertices = (VxUInt16)distinct.size();
    params.Surfaces = &one_surface;
    params.NumSurfaces = 1;
    params.bEnableDiffraction = enable_diffraction;
    params.bEnableDiffractionOnBoundaryEdges = enable_diffraction_on_boundary_edges;
    return report(VX::SpatialAudio::SetGeometry(node_id(game_object), params), "set_geometry", __LINE__);
}

bool Vexlo::remove_geometry(Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    return report(VX::SpatialAudio::RemoveGeometry(node_id(game_object)), "remove_geometry", __LINE__);
}

bool Vexlo::set_geometry_instance(Object *game_object, const Transform3D &transform, Object *instance, Object *room) {
    if (!game_object || !instance) return false;
    VxGeometryInstanceParams params;
    params.GeometrySetID = node_id(game_object);
    VxVector position, front, top;
    vexlo::get_vxvector(transform, position, vexlo::POSITION);
    vexlo::get_vxvector(transform, top, vexlo::UP);
    vexlo::get_vxvector(transform, front, vexlo::FORWARD);
    // The mesh's vertices keep Godot's axes and the scale's third component turns them into the
    // engine's; the rotation is then the transform's own rotation seen in engine axes, whose front
    // is the transformed FORWARD as for game objects. A front turned the other way would stand
    // every mesh half a turn about Y from the emitters and listeners around it.
    params.PositionAndOrientation.Set(ConvertVxVectorToVxVector64(position), front, top);
    const Vector3 scale = transform.basis.get_scale();
    params.Scale = VxVector{(VxReal32)scale.x, (VxReal32)scale.y, (VxReal32)-scale.z};
    params.RoomID = node_id_or_invalid(room);
    return report(VX::SpatialAudio::SetGeometryInstance(node_id(instance), params), "set_geometry_instance", __LINE__);
}

bool Vexlo::remove_geometry_instance(Object *instance) {
    if (!instance) return false;
    return report(VX::SpatialAudio::RemoveGeometryInstance(node_id(instance)), "remove_geometry_instance", __LINE__);
}

bool Vexlo::register_spatial_listener(Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    if (wait_for_init(game_object, String(), Waiting::SpatialListener)) return true;
    return report(VX::SpatialAudio::RegisterListener(node_id(game_object)), "register_spatial_listener", __LINE__);
}

bool Vexlo::set_room(Object *game_object, uint32_t aux_bus_id, float reverb_level, float transmission_loss,
                     const Vector3 &front_vector, const Vector3 &up_vector, bool keep_registered,
                     Object *associated_geometry) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    VxRoomParams params;
    params.ReverbAuxBus = aux_bus_id;
    params.ReverbLevel = reverb_level;
    params.TransmissionLoss = transmission_loss;
    vexlo::vector3_to_vxvector(front_vector, params.Front);
    vexlo::vector3_to_vxvector(up_vector, params.Up);
    params.SelfSendLevel = 0.0f;
    params.KeepRegistered = keep_registered;
    params.GeometryInstanceID = node_id_or_invalid(associated_geometry);
    return report(VX::SpatialAudio::SetRoom(node_id(game_object), params, nullptr), "set_room", __LINE__);
}

bool Vexlo::remove_room(Object *game_object) {
    if (!game_object) return false;
    return report(VX::SpatialAudio::RemoveRoom(node_id(game_object)), "remove_room", __LINE__);
}

bool Vexlo::set_portal(Object *game_object, const Transform3D &transform, const Vector3 &extent, Object *front_room,
                       Object *back_room, bool enabled) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    VxPortalParams params;
    params.Transform = vexlo::to_world_transform(transform);
    // The node gives the full size; the engine wants half sizes.
    params.Extent.halfWidth = (VxReal32)(extent.x * 0.5f);
    params.Extent.halfHeight = (VxReal32)(extent.y * 0.5f);
    params.Extent.halfDepth = (VxReal32)(extent.z * 0.5f);
    params.bEnabled = enabled;
    params.FrontRoom = node_id_or_invalid(front_room);
    params.BackRoom = node_id_or_invalid(back_room);
    return report(VX::SpatialAudio::SetPortal(node_id(game_object), params, nullptr), "set_portal", __LINE__);
}

bool Vexlo::remove_portal(Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    return report(VX::SpatialAudio::RemovePortal(node_id(game_object)), "remove_portal", __LINE__);
}

bool Vexlo::set_portal_obstruction_and_occlusion(Object *portal, float obstruction_value, float occlusion_value) {
    VEXLO_CHECK(portal != nullptr, "portal");
    if (!portal) return false;
    return report(VX::SpatialAudio::SetPortalObstructionAndOcclusion(node_id(portal), obstruction_value, occlusion_value),
                  "set_portal_obstruction_and_occlusion", __LINE__);
}

bool Vexlo::set_game_object_to_portal_obstruction(Object *game_object, Object *portal, float obstruction_value) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(portal != nullptr, "portal");
    if (!game_object || !portal) return false;
    return report(VX::SpatialAudio::SetGameObjectToPortalObstruction(node_id(game_object), node_id(portal), obstruction_value),
                  "set_game_object_to_portal_obstruction", __LINE__);
}

bool Vexlo::set_portal_to_portal_obstruction(Object *portal0, Object *portal1, float obstruction_value) {
    VEXLO_CHECK(portal0 != nullptr, "portal0");
    VEXLO_CHECK(portal1 != nullptr, "portal1");
    if (!portal0 || !portal1) return false;
    return report(VX::SpatialAudio::SetPortalToPortalObstruction(node_id(portal0), node_id(portal1), obstruction_value),
                  "set_portal_to_portal_obstruction", __LINE__);
}

bool Vexlo::set_game_object_in_room(Object *game_object, Object *room) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    VEXLO_CHECK(room != nullptr, "room");
    if (!game_object || !room) return false;
    return report(VX::SpatialAudio::SetGameObjectInRoom(node_id(game_object), node_id(room)), "set_game_object_in_room",
                  __LINE__);
}

bool Vexlo::remove_game_object_from_room(Object *game_object) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    return report(VX::SpatialAudio::SetGameObjectInRoom(node_id(game_object), VxRoomID()),
                  "remove_game_object_from_room", __LINE__);
}

bool Vexlo::set_early_reflections_aux_send(Object *game_object, uint32_t aux_id) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    return report(VX::SpatialAudio::SetEarlyReflectionsAuxSend(node_id(game_object), aux_id),
                  "set_early_reflections_aux_send", __LINE__);
}

bool Vexlo::set_early_reflections_volume(Object *game_object, float volume) {
    VEXLO_CHECK(game_object != nullptr, "game_object");
    if (!game_object) return false;
    return report(VX::SpatialAudio::SetEarlyReflectionsVolume(node_id(game_object), volume),
                  "set_early_reflections_volume", __LINE__);
}
