// Registration of the command table with the host.
#pragma once
#include "host/host_api.h"

namespace varnik {

// Registers the four opcode blocks in order and writes the command list to the log.
void RegisterCommands(const HostInterface* host);

}  // namespace varnik
