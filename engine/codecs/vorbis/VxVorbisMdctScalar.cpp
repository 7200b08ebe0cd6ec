// The scalar twin of the inverse transform: the reference the vector build is compared with.
#define VXSIMD_FORCE_SCALAR 1
#define VXVORBIS_MDCT_NAME mdct_backward_scalar
#include "codecs/vorbis/VxVorbisMdct.h"
#include "codecs/vorbis/VxVorbisMdct.inl"
