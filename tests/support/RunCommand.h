// Runs a command line through the shell and gives back what it printed (standard output and
// standard error together) and its wait status. For tests of the command-line tools.
#pragma once

#include <cstdio>
#include <string>

namespace vxtest {

inline std::string RunCommand(const std::string& in_command, int& out_status) {
  std::string out;
  out_status = -1;
  FILE* p = popen((in_command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  out_status = pclose(p);
  return out;
}

}  // namespace vxtest
