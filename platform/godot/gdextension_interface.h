/* Forwards the C boundary's usual header name to ours; the types carry both names. */
#pragma once

#include "platform/godot/gdx_interface.h"
