// CVxParamTarget: registry of parameter targets of game syncs.
#pragma once

class CVxParamTarget {
 public:
  static void TermTargets() {}
};
