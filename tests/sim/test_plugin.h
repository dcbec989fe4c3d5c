// The entry points shared by the sim's test plugins: a name, and one block of commands at
// an opcode base of its own.
#pragma once
#include <cstdint>

#include "host/host_api.h"

inline bool QueryTestPlugin(HostPluginInfo* info, const char* name) {
  info->infoVersion = 1;
  info->name = name;
  info->version = 1;
  return true;
}

template <int N>
bool LoadTestPlugin(const HostInterface* host, uint32_t opcodeBase, HostCommandDef (&commands)[N]) {
  host->SetOpcodeBase(opcodeBase);
  for (HostCommandDef& command : commands) host->RegisterCommand(&command);
  return true;
}
