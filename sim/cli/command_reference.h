// The command reference (docs/commands.md): every command that the loaded plugins register
// with the script extender, per plugin file in load order. Registration is generated from each
// plugin's command table, so a plugin with a new table shows here as soon as it registers.
#pragma once
#include <string>

namespace sim::cli {

std::string CommandReference();

}  // namespace sim::cli
