// VxCommSettings: how the authoring connection listens (discovery and command ports), what it
// calls the game and whether it initialises the network library; its start-up copies the record
// whole. Plain record with the constructor's values (the connection's default-settings function
// fills the usable defaults).
#pragma once

#include <cstddef>

#include "base/VxTypes.h"

struct VxCommSettings {
  struct Ports {
    VxUInt16 uDiscoveryBroadcast = 24024;  // UDP discovery; 0 = no discovery socket
    VxUInt16 uCommand = 0;                 // TCP commands; 0 = chosen by the system, else must differ from discovery
  };

  static constexpr size_t kNetworkNameSize = 64;
  static constexpr size_t kServerUrlSize = 128;

  Ports ports;
  VxUInt32 eCommSystem = 0;        // carried into the settings snapshot; not read otherwise
  bool bInitSystemComms = false;   // the connection initialises the system's network library itself
  char szNetworkName[kNetworkNameSize] = {};  // application name shown to the authoring tool
  char szServerUrl[kServerUrlSize] = {};      // URL of the tool's command server; carried only
};

// The fields occupy 201 bytes in this order; the record's size adds only tail padding.
static_assert(offsetof(VxCommSettings, eCommSystem) == 4 && offsetof(VxCommSettings, bInitSystemComms) == 8 &&
                  offsetof(VxCommSettings, szNetworkName) == 9 && offsetof(VxCommSettings, szServerUrl) == 73 &&
                  offsetof(VxCommSettings, szServerUrl) + VxCommSettings::kServerUrlSize == 201,
              "communication settings layout");
