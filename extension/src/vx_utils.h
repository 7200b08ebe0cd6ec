// VxUtils: the engine's enumerations as script constants, and the table that names one Godot
// signal per callback type (the event nodes declare and emit their signals from it).
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/templates/hash_map.hpp>
#include <godot_cpp/variant/string_name.hpp>

// Derives from Object, not RefCounted, so no reference count frees an instance: whoever creates it
// must delete it.
class VxUtils : public godot::Object {
    GDCLASS(VxUtils, godot::Object)

public:
    enum GameEvent {
        GAMEEVENT_NONE = 0,
        GAMEEVENT_ENTER_TREE = 1,
        GAMEEVENT_READY = 2,
        GAMEEVENT_EXIT_TREE = 3,
    };

    enum VxCurveInterpolation {
        VX_CURVE_LOG3 = 0,
        VX_CURVE_SINE = 1,
        VX_CURVE_LOG1 = 2,
        VX_CURVE_INVSCURVE = 3,
        VX_CURVE_LINEAR = 4,
        VX_CURVE_SCURVE = 5,
        VX_CURVE_EXP1 = 6,
        VX_CURVE_SINERECIP = 7,
        VX_CURVE_EXP3 = 8,
        // Shares the value 8 with VX_CURVE_EXP3, so a switch cannot have a case for both, and a
        // value of 8 cannot tell which name was meant.
        VX_CURVE_LASTFADECURVE = 8,
        VX_CURVE_CONSTANT = 9,
    };

    // The single callback types are separate bits and combine with |: VX_MARKER | VX_DURATION is
    // 0x000C. Such a sum is no enumerator, so test it with & rather than ==.
    enum VxCallbackType {
        VX_END_OF_EVENT = 0x0001,
        VX_END_OF_DYNAMIC_SEQUENCE_ITEM = 0x0002,
        VX_MARKER = 0x0004,
        VX_DURATION = 0x0008,
        VX_SPEAKER_VOLUME_MATRIX = 0x0010,
        VX_STARVATION = 0x0020,
        VX_MUSIC_PLAYLIST_SELECT = 0x0040,
        VX_MUSIC_PLAY_STARTED = 0x0080,
        VX_MUSIC_SYNC_BEAT = 0x0100,
        VX_MUSIC_SYNC_BAR = 0x0200,
        VX_MUSIC_SYNC_ENTRY = 0x0400,
        VX_MUSIC_SYNC_EXIT = 0x0800,
        VX_MUSIC_SYNC_GRID = 0x1000,
        VX_MUSIC_SYNC_USER_CUE = 0x2000,
        VX_MUSIC_SYNC_POINT = 0x4000,
        // The seven bits from 0x0100 to 0x4000 added up; VX_MUSIC_PLAYLIST_SELECT and
        // VX_MUSIC_PLAY_STARTED lie below them and are not included.
        VX_MUSIC_SYNC_ALL = 0x7f00,  // every music-sync bit
        VX_MIDI_EVENT = 0x10000,
        // A mask that drops the VX_ENABLE_ flags, which start at bit 20: 0x100001 & 0xfffff leaves
        // 0x1, VX_END_OF_EVENT.
        VX_CALLBACK_BITS = 0xfffff,  // the low 20 bits
        VX_ENABLE_GET_SOURCE_PLAY_POSITION = 0x100000,
        VX_ENABLE_GET_MUSIC_PLAY_POSITION = 0x200000,
        VX_ENABLE_GET_SOURCE_STREAM_BUFFERING = 0x400000,
    };

    enum MultiPositionType {
        TYPE_SINGLE_SOURCE = 0,
        TYPE_MULTI_SOURCES = 1,
        TYPE_MULTI_DIRECTIONS = 2,
    };

    // The numbering has gaps (6, and 23 to 29), so a value cannot serve as an index into a packed
    // table, nor can a loop assume that each number names a codec.
    enum VxCodecID {
        VX_CODECID_BANK = 0,
        VX_CODECID_PCM = 1,
        VX_CODECID_ADPCM = 2,
        VX_CODECID_XMA = 3,
        VX_CODECID_VORBIS = 4,
        VX_CODECID_WIIADPCM = 5,
        VX_CODECID_PCMEX = 7,
        VX_CODECID_EXTERNAL_SOURCE = 8,
        VX_CODECID_XWMA = 9,
        VX_CODECID_AAC = 10,
        VX_CODECID_FILE_PACKAGE = 11,
        VX_CODECID_ATRAC9 = 12,
        VX_CODECID_VAG = 13,
        VX_CODECID_PROFILERCAPTURE = 14,
        VX_CODECID_ANALYSISFILE = 15,
        VX_CODECID_MIDI = 16,
        VX_CODECID_OPUSNX = 17,
        VX_CODECID_CAF = 18,
        VX_CODECID_VXOPUS = 19,
        VX_CODECID_VXOPUS_VXM = 20,
        VX_CODECID_MEMORYMGR_DUMP = 21,
        VX_CODECID_SONY360 = 22,
        // 30 and 31 are also the two bank types that LoadOne in fuzz/BankLoadOne.h passes on; it
        // turns others into 0.
        VX_CODECID_BANK_EVENT = 30,
        VX_CODECID_BANK_BUS = 31,
    };

    // Built once by the constructor; read-only afterwards, so any thread may read it.
    godot::HashMap<VxCallbackType, godot::StringName> signal_names;

    VxUtils();
    ~VxUtils();
    // The registered instance; null before registration and after unregistration.
    static VxUtils *get_singleton();

protected:
    // Run by godot-cpp when the class is registered. An enumerator added above reaches scripts
    // only once it is bound there too.
    static void _bind_methods();

private:
    static VxUtils *singleton;
};

// These casts let bound methods and signals carry the enums as Variants. They specialise godot-cpp
// templates, so they stand at global scope after the class, and a new enum used in a binding needs
// its own line.
VARIANT_ENUM_CAST(VxUtils::GameEvent);
VARIANT_ENUM_CAST(VxUtils::VxCurveInterpolation);
VARIANT_ENUM_CAST(VxUtils::VxCallbackType);
VARIANT_ENUM_CAST(VxUtils::MultiPositionType);
VARIANT_ENUM_CAST(VxUtils::VxCodecID);
