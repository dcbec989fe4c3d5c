// The sound plugin's commands for the command reference (tools/command_reference).
#pragma once
#include "common/command_reference/command_reference.h"

namespace wendrel {

common::PluginReference CommandReference();

}  // namespace wendrel
