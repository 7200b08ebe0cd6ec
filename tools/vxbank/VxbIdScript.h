// The generated ID script: a GDScript global class "VX" listing a project's authored objects by
// name with their IDs, which the editor's inspector browser reads and game scripts may name
// (VX.EVENTS.PLAY_HELLO). Written by `vxbank build` from the recipe's names.
//
// Shape: one inner class per list (EVENTS, BANKS, GAME_PARAMETERS, STATES, SWITCHES, AUX_BUSSES),
// each with a constant "_dict". In the flat lists "_dict" maps every name to its ID; in STATES and
// SWITCHES it maps every group's name to {"GROUP": the group's ID, "STATE"/"SWITCH": {value name:
// ID}}. Beside "_dict", every name is also a constant of its class (a group is a class holding
// GROUP and a STATE or SWITCH class of its values), its identifier made from the name: letters
// upper-cased, every character a GDScript identifier cannot hold replaced by '_', a leading digit
// given a '_' before it, and a name whose identifier another of the same class already has, or
// that is a built-in constant (PI, TAU, INF, NAN), given "_2", "_3", ... after it. "_dict" always
// holds the names as they are. Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vxbank {

struct IdName {
  std::string name;
  std::uint32_t id;
};

// A state group or a switch group and its values.
struct IdGroup {
  std::string name;
  std::uint32_t id;
  std::vector<IdName> values;
};

struct IdLists {
  std::vector<IdName> events, banks, gameParameters, auxBusses;
  std::vector<IdGroup> states, switches;
};

// A name that is not an identifier as it stands, and the constant it became, for the tool to tell.
struct IdRenamed {
  std::string list;  // "EVENTS", "STATES.MUSIC.STATE", ...
  std::string name;
  std::string constant;
};

// The name as a GDScript constant identifier (before the duplicates' suffixes).
std::string IdentifierOf(const std::string& in_name);

// The script's text; every name whose constant is not its name upper-cased is added to
// out_renamed (when given), in the order written.
std::string IdScriptText(const IdLists& in_lists, std::vector<IdRenamed>* out_renamed = nullptr);

// Names and IDs read back from an ID script's "_dict" entries ("name": id), in file order, the
// groups' names and their values' alike: what a listing names a bank's IDs with.
std::vector<IdName> IdScriptNames(const std::string& in_text);

}  // namespace vxbank
