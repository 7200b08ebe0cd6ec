// VX::Comm: start and stop of the authoring connection, the link by which the authoring tool
// finds a running game, connects, receives its monitoring data and edits it live.
//
// The connection is built only where VX_AUTHORING_CONNECTION is 1 (the CMake option
// VEXLO_AUTHORING_CONNECTION: on for Debug and RelWithDebInfo builds, off for Release, so a
// shipped game never listens on the network). Without it Init keeps the settings and opens
// nothing. With it the integration still starts the connection only when the game's
// communication settings ask.
//
// Start-up creates what it does not own through hooks: the proxy framework that runs the tool's
// commands (required) and the remote file I/O (optional). The code that builds them installs the
// hooks before Init; tests install their own.
#pragma once

#include "base/VxResult.h"
#include "comm/VxCommHandlers.h"
#include "comm/VxCommSettings.h"

namespace VX {
namespace Comm {

// True when this build contains the connection.
bool IsConnectionBuilt();

// Discovery port 24024, command port 0 (the system chooses), the network library initialised by
// the connection, application name "Unspecified", the tool's local endpoint. No allocation.
void GetDefaultInitSettings(VxCommSettings& out_settings);
// A command port that is not 0 and equals the discovery port goes through the assert hook and
// gives VX_InvalidParameter (nothing else changes). Otherwise, under the global lock: stops a
// running connection, keeps a copy of the settings, creates the proxy framework and the central,
// opens the discovery socket (unless its port is 0) and the command channel's listening socket.
// VX_InsufficientMemory when the framework (or its hook) or the central is missing, VX_Fail when
// a socket cannot be set up (everything is stopped again). Without the connection built:
// VX_NotImplemented after the copy. Allocates; takes the global lock.
VXRESULT Init(const VxCommSettings& in_settings);
// Stops the connection (profiler capture first, then under the global lock); safe when not
// started and when called twice.
void Term();
// Term, then Init with the current settings.
VXRESULT Reset();
// True while the connection runs (Init succeeded and no Term since).
bool IsInitialized();
// The settings of the last Init (the record's constructor values before any). Never null.
const VxCommSettings* GetCurrentSettings();
// The command channel's port, 0 when the connection does not run.
VxUInt16 GetCommandPort();

// ---- creation hooks ------------------------------------------------------------------------
// The proxy framework: created by each Init, Term()ed and Destroy()ed by Term.
typedef IProxyFrameworkConnected* (*ProxyFrameworkCreateFunc)();
// The remote file I/O of a running connection (not stand-alone): created after the framework,
// destroyed first at Term. Null from the create hook is not an error (no remote files).
typedef IRemoteLLIOHandler* (*RemoteLLIOCreateFunc)();
typedef void (*RemoteLLIODestroyFunc)(IRemoteLLIOHandler* in_pHandler);
void SetProxyFrameworkFactory(ProxyFrameworkCreateFunc in_pfnCreate);
// The factory in force, so that whoever replaces it for a while can put it back.
ProxyFrameworkCreateFunc GetProxyFrameworkFactory();
void SetRemoteLLIOFactory(RemoteLLIOCreateFunc in_pfnCreate, RemoteLLIODestroyFunc in_pfnDestroy);

}  // namespace Comm
}  // namespace VX
