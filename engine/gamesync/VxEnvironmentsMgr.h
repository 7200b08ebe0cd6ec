// CVxEnvironmentsMgr: conversion tables of environmental effects (filled by banks).
#pragma once

#include "base/VxResult.h"

class CVxEnvironmentsMgr {
 public:
  VXRESULT Init() { return VX_Success; }
  void Term() {}
};
