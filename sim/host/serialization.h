// The host's save records: what plugins write through the serialization interface when the
// game is saved, kept in a co-save beside the save game ("NAME.obse" beside "NAME.ess") with
// the load order of that moment, and read back by the plugins when that save is loaded. Each
// plugin reads only its own records; saved form IDs resolve through the saved load order.
#pragma once
#include <cstdint>
#include <string>

#include "host/host_api.h"

namespace sim::host {

// The serialization interface's record calls.
bool WriteRecord(uint32_t type, uint32_t version, const void* buffer, uint32_t length);
bool GetNextRecordInfo(uint32_t* type, uint32_t* version, uint32_t* length);
uint32_t ReadRecordData(void* buffer, uint32_t length);
// The saved form ID in the current load order; false when its mod is no longer active.
bool ResolveFormId(uint32_t savedID, uint32_t* outID);

// The co-save of a save game: its Windows path with ".obse" in place of ".ess".
std::string CoSavePath(const std::string& savePath);

// Saving: forget what earlier saves wrote; each plugin's callback writes while it is the
// current plugin; then the co-save is written (none when no plugin wrote a record). Answers
// an empty text, else what went wrong.
void BeginSaveRecords();
std::string WriteCoSave(const std::string& savePath);

// Loading: read the co-save (none: no records); each plugin's callback then reads its own
// records from the first while it is the current plugin. Answers an empty text, else what
// went wrong with the file (its records are then dropped).
std::string ReadCoSave(const std::string& savePath);

// The plugin whose callback runs now (by its file name, stable across runs).
void SelectRecordsOf(const std::string& pluginName);

}  // namespace sim::host
