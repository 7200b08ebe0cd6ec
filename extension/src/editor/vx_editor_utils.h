// VxEditorUtils: the editor's icon service. One instance serves the whole editor process; the
// icons of the browser and its buttons load on first use and stay cached.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/templates/hash_map.hpp>

// The kind of authored object a node property names.
enum class VxType {
    EVENT = 0,
    BANK = 1,
    GAME_PARAMETER = 2,
    STATE_GROUP = 3,
    STATE = 4,
    SWITCH_GROUP = 5,
    SWITCH = 6,
    BUS = 7,
    AUX_BUS = 8,
};

enum class VxEditorIconType {
    ACOUSTIC_TEXTURE = 0,
    AUX_BUS = 1,
    BUS = 2,
    EVENT = 3,
    FOLDER = 4,
    GAME_PARAMETER = 5,
    PROJECT = 6,
    SOUNDBANK = 7,
    SOUNDBANK_INIT = 8,
    STATE = 9,
    STATE_GROUP = 10,
    SWITCH = 11,
    SWITCH_GROUP = 12,
    WORKUNIT = 13,
};

class VxEditorUtils : public godot::Object {
    GDCLASS(VxEditorUtils, godot::Object)

public:
    // The first instance becomes the singleton; another one reports the failed condition and
    // leaves the singleton as it was.
    VxEditorUtils();
    ~VxEditorUtils() override;
    static VxEditorUtils *get_singleton() { return singleton; }

    // The icon a type's items and button show.
    godot::Ref<godot::Texture2D> get_editor_icon(VxType p_type);
    // Cached once loaded; a file that does not load gives null and is tried again next time.
    godot::Ref<godot::Texture2D> get_editor_icon(VxEditorIconType p_icon);

    // The icon file of each icon type, inside the add-on's own folder (PROJECT for any other).
    static godot::String icon_path(VxEditorIconType p_icon);
    static VxEditorIconType icon_type_of(VxType p_type);

protected:
    static void _bind_methods() {}

private:
    static VxEditorUtils *singleton;
    godot::HashMap<int, godot::Ref<godot::Texture2D>> icon_cache;
};
