#include "extension/src/editor/vx_editor_utils.h"

#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/core/error_macros.hpp>

using namespace godot;

VxEditorUtils *VxEditorUtils::singleton = nullptr;

VxEditorUtils::VxEditorUtils() {
    ERR_FAIL_COND(singleton != nullptr);
    singleton = this;
}

VxEditorUtils::~VxEditorUtils() {
    ERR_FAIL_COND(singleton != this);
    singleton = nullptr;
}

String VxEditorUtils::icon_path(VxEditorIconType p_icon) {
    // The add-on's folder is addons/vexlo/ (lower case, as the manifest's library paths name it):
    // on a case-sensitive file system any other spelling finds no icon.
    static const char *const kFiles[] = {
        "AcousticTexture_nor.svg", "AuxBus_nor.svg",      "BusSimple_nor.svg",     "Event_nor.svg",
        "Folder_nor.svg",          "GameParameter_nor.svg", "Project_nor.svg",     "Soundbank_nor.svg",
        "SoundbankInit_nor.svg",   "State_nor.svg",       "StateGroup_nor.svg",    "Switch_nor.svg",
        "SwitchGroup_nor.svg",     "Workunit_nor.svg",
    };
    const int index = (int)p_icon;
    const char *file = (index >= 0 && index < (int)(sizeof(kFiles) / sizeof(kFiles[0]))) ? kFiles[index] : "Project_nor.svg";
    return String("res://addons/vexlo/editor/images/") + file;
}

VxEditorIconType VxEditorUtils::icon_type_of(VxType p_type) {
    switch (p_type) {
        case VxType::EVENT: return VxEditorIconType::EVENT;
        case VxType::BANK: return VxEditorIconType::SOUNDBANK;
        case VxType::GAME_PARAMETER: return VxEditorIconType::GAME_PARAMETER;
        case VxType::STATE_GROUP: return VxEditorIconType::STATE_GROUP;
        case VxType::STATE: return VxEditorIconType::STATE;
        case VxType::SWITCH_GROUP: return VxEditorIconType::SWITCH_GROUP;
        case VxType::SWITCH: return VxEditorIconType::SWITCH;
        case VxType::BUS: return VxEditorIconType::BUS;
        case VxType::AUX_BUS: return VxEditorIconType::AUX_BUS;
    }
    return VxEditorIconType::PROJECT;
}

Ref<Texture2D> VxEditorUtils::get_editor_icon(VxType p_type) { return get_editor_icon(icon_type_of(p_type)); }

Ref<Texture2D> VxEditorUtils::get_editor_icon(VxEditorIconType p_icon) {
    const int key = (int)p_icon;
    if (const Ref<Texture2D> *cached = icon_cache.getptr(key)) return *cached;
    Ref<Resource> loaded = ResourceLoader::get_singleton()->load(icon_path(p_icon), "", ResourceLoader::CACHE_MODE_REUSE);
    Ref<Texture2D> texture = loaded;
    if (texture.is_null()) return Ref<Texture2D>();
    icon_cache.insert(key, texture);
    return texture;
}
