// The shader plugin's process-wide state that its binding files share.
#pragma once
#include "common/log/log_writer.h"
#include "host/host_api.h"

namespace lyrex {

// Lyrexv2.log, opened while the library loads.
extern common::LogWriter Log;
constexpr int kError = common::LogWriter::kError;
constexpr int kMessage = common::LogWriter::kMessage;

// Kept from query and load.
extern HostPluginHandle PluginHandle;
extern const HostSerializationInterface* Serialization;
extern const HostMessagingInterface* Messaging;

// Sets the opcode base and registers the twenty commands in their fixed order.
void RegisterCommands(const HostInterface* host);

}  // namespace lyrex
