// Audio objects as a 3D-audio sink receives them: each a buffer with its own identity and 3D
// position, handed over once per frame in a list (the records are the voice pipeline's).
#pragma once

#include "voice/VxAudioObject.h"
