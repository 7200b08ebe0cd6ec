#include "output/VxiOSContext.h"

CVxiOSContext::CVxiOSContext() : m_properties{1, 0, 0, 1, 0} {}
