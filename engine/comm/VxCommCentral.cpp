#include "comm/VxCommCentral.h"

VX::Comm::ICommunicationCentral* g_pCommCentral = nullptr;
