// The Vexlo singleton's spatial-audio listener call, as the listener nodes reach it.
#include "extension/src/vexlo_gdextension.h"

using namespace godot;

bool Vexlo::register_spatial_listener(Object *) { return false; }
