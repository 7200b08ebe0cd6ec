// The writer's byte output is header-only; this unit keeps the library non-empty until the
// bank and media writers land beside it.
#include "vxbank/VxbBytes.h"
