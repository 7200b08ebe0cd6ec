// The scenario runner: a line-oriented script a person can write by hand to drive an extension
// through the host. One command a line; '#' starts a comment. Literals are those of
// VariantText.h, and "@name" names an object the scenario created (or a singleton, or a node of
// the tree by its path from the root, "Main/Player"). README.md in this folder describes the
// whole language.
//
//   scene <res://file.tscn>                the scene becomes the current one (under root)
//   new <name> <Class> [<parent>|root]     create an object; nodes go under the parent
//   add <node> <parent>                    add a node made before under a parent
//   set <name> <property> <literal>
//   call <name> <method> [<literal> ...]   prints the result
//   expect_call <literal> <name> <method> [<literal> ...]
//   connect <name> <signal>                prints each emission as "signal <name>.<signal>(args)"
//   hook <name> <method>                   called once per frame (e.g. hook Vexlo render_audio)
//   frames <count>                         counts are whole numbers; anything else fails the line
//   remove <name> | free <name>
//   echo <text>                            prints the text, as a note to whoever reads the output
//   notify <name> <notification>           e.g. notify root APPLICATION_PAUSED: to the node and its subtree
//   setting <key> <literal> | editor on|off | inject_enter <area> <other> | inject_exit <area> <other>
//   expect_signal <name> <signal> [<count>]
//   expect_print <text> | expect_error <text> | expect_no_errors
#pragma once

#include <string>

#include "tools/vexlo-host/Host.h"

namespace vexlo_host {

// Runs the scenario text against a host (with its extension loaded). Returns the number of
// failures: failed expectations, unknown classes, methods or properties, malformed lines, and
// (one) for a scenario without a check in which errors were printed. Ends with "scenario passed:
// N checks", "scenario failed: ..." or, for a clean run without checks, "scenario ran: no checks"
// on stdout.
int run_scenario(Host &host, const std::string &text, const std::string &name = "scenario");

} // namespace vexlo_host
