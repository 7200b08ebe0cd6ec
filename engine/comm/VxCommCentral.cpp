#include "comm/VxCommCentral.h"

#include "comm/VxComm.h"

VX::Comm::ICommunicationCentral* g_pCommCentral = nullptr;

namespace VX {
namespace Comm {

void ICommunicationCentral::GetDefaultInitSettings(VxCommSettings& out_settings) {
  VX::Comm::GetDefaultInitSettings(out_settings);
}

const VxCommSettings* ICommunicationCentral::GetCurrentSettings() { return VX::Comm::GetCurrentSettings(); }

}  // namespace Comm
}  // namespace VX
