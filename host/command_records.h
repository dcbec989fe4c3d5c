// Host command records made from a plugin's declarative command table: one record per row,
// in table order, whose handler gathers its eight arguments and runs the row.
#pragma once
#include <array>
#include <cstddef>
#include <utility>

#include "host/host_api.h"

// Runs row `index` of a plugin's table with the handler's arguments.
using RunRowFn = void (*)(int index, const CommandExecuteContext& context);

template <RunRowFn Run, int I>
bool ExecuteRow(HostParamDef* paramInfo, void* scriptData, TESObjectREFR* thisObj, TESObjectREFR* containingObj,
                Script* scriptObj, ScriptEventList* eventList, ScriptResult* result, uint32_t* opcodeOffsetPtr) {
  Run(I, {paramInfo, scriptData, thisObj, containingObj, scriptObj, eventList, result, opcodeOffsetPtr});
  return true;
}

// A row needs name, help, params and paramCount; the records have no alias, parse or eval
// routine and need no parent.
template <RunRowFn Run, typename Row, int... I>
std::array<HostCommandDef, sizeof...(I)> MakeCommandRecords(const Row* rows, std::integer_sequence<int, I...>) {
  return {HostCommandDef{rows[I].name, "", 0, rows[I].help, 0, rows[I].paramCount, rows[I].params,
                         &ExecuteRow<Run, I>, nullptr, nullptr, 0}...};
}

// Sets the opcode base and registers one record per row, in table order. The host keeps
// pointers to the records for the life of the process.
template <RunRowFn Run, typename Row, size_t N>
void RegisterCommandTable(const HostInterface* host, uint32_t opcodeBase, const Row (&rows)[N]) {
  static auto records = MakeCommandRecords<Run>(rows, std::make_integer_sequence<int, int(N)>());
  host->SetOpcodeBase(opcodeBase);
  for (HostCommandDef& record : records) host->RegisterCommand(&record);
}
