// The scalar twins of the inverse transform and the overlap: the reference the vector build is compared with.
#define VXSIMD_FORCE_SCALAR 1
#define VXVORBIS_MDCT_NAME mdct_backward_scalar
#define VXVORBIS_LAP_NAME mdct_unroll_lap_scalar
#include "codecs/vorbis/VxVorbisMdct.h"
#include "codecs/vorbis/VxVorbisMdct.inl"
