// The shader plugin's commands for the command reference (tools/command_reference).
#pragma once
#include "common/command_reference/command_reference.h"

namespace lyrex {

common::PluginReference CommandReference();

}  // namespace lyrex
