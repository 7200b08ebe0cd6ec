// The names a game gives the engine (events, banks, switches, states, game parameters, triggers),
// kept by the ID they hash to, so that the engine's messages say "Name: Play_Tone (ID 123)"
// rather than the bare ID wherever the name passed through the script API.
#pragma once

#include <cstdint>

#include <godot_cpp/variant/char_string.hpp>
#include <godot_cpp/variant/string.hpp>

// The name in UTF-8 for an engine call, remembered by its ID. Game thread.
godot::CharString vexlo_named(const godot::String &name);
// The remembered name of an ID, copied into out (size bytes, terminated); false when unknown.
bool vexlo_name_of(uint32_t id, char *out, size_t size);
// Puts the translator that prints remembered names in front of the monitor's chain (after the
// engine started: the chain exists); forgets every name when the engine stops.
void vexlo_names_attach();
void vexlo_names_forget();
