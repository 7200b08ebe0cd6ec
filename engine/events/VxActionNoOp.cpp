/*
 * Allocates the do-nothing action, whose protected constructor keeps outside code from building
 * one directly.
 */
#include "events/VxActionNoOp.h"

#include "memory/VxMemoryMgr.h"

CVxActionNoOp* CVxActionNoOp::Create() { return VxNew(VxMemID_Event, CVxActionNoOp()); }
