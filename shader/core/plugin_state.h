// The shader plugin's process-wide state that its binding files share.
#pragma once
#include "common/guard/entry_guard.h"
#include "common/log/log_writer.h"
#include "host/host_api.h"

namespace lyrex {

// Lyrexv2.log, opened while the library loads.
extern common::LogWriter Log;
// Logs an exception caught at a way into the plugin (common::Guarded's report).
void LogCaught(const char* where, const char* what);
constexpr int kError = common::LogWriter::kError;
constexpr int kMessage = common::LogWriter::kMessage;
// A message line, printf-style: what the record loaders log through.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Kept from query and load.
extern HostPluginHandle PluginHandle;
extern const HostSerializationInterface* Serialization;
extern const HostMessagingInterface* Messaging;

// Sets the opcode base and registers the twenty commands in their fixed order.
void RegisterCommands(const HostInterface* host);

}  // namespace lyrex
