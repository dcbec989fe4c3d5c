// The file commands: names and texts come as string IDs; reads and tests honour RootID,
// renames, deletions and writes stay below the user-file root.
#include "scripting/files/file_commands.h"

#include "scripting/core/command_call.h"
#include "scripting/core/companion.h"
#include "scripting/files/esp_book_binding.h"
#include "scripting/files/user_files_binding.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

// Stores a found name into FileFound and answers whether there was one.
void StoreFound(CommandCall& call, int32_t global, std::string found) {
  call.Result() = found.empty() ? 0 : 1;
  WriteText(call.Int(0), call.ScriptFormId(), global, std::move(found));
}

}  // namespace

void UserFileExists(CommandCall& call) {
  if (const auto name = ReadText(call.Int(0))) call.Result() = FileExistsAt(*name, call.Int(1)) ? 1 : 0;
}

void RenFile(CommandCall& call) {
  const auto from = ReadText(call.Int(0));
  const auto to = ReadText(call.Int(1));
  if (from && to) call.Result() = RenameUserFile(*from, *to) ? 1 : 0;
}

void DelFile(CommandCall& call) {
  if (const auto name = ReadText(call.Int(0))) call.Result() = DeleteUserFile(*name) ? 1 : 0;
}

void StringToTxtFile(CommandCall& call) {
  const auto name = ReadText(call.Int(0));
  const auto text = ReadText(call.Int(1));
  if (name && text) AppendUserText(*name, *text, call.Int(2) != 0);
}

void FileToString(CommandCall& call) {
  const auto name = ReadText(call.Int(0));
  if (!name || !TargetText(call.ScriptFormId(), call.Int(1), call.Int(2))) return;
  if (auto content = ReadUserFile(*name, call.Int(3)))
    WriteText(call.Int(1), call.ScriptFormId(), call.Int(2), std::move(*content));
}

void RunBatString(CommandCall& call) {
  const auto text = ReadText(call.Int(0));
  if (text && Companion.RunScriptLine) Companion.RunScriptLine(text->c_str());
}

void FindFirstFileCommand(CommandCall& call) {
  const auto mask = ReadText(call.Int(1));
  const int32_t global = call.Int(4);
  // When the output cannot take the name, the search is left as it is.
  if (!mask || !TargetText(call.ScriptFormId(), call.Int(0), global)) return;
  StoreFound(call, global, FindFirstUserFile(*mask, call.Int(2), call.Int(3) != 0));
}

void FindNextFileCommand(CommandCall& call) {
  const int32_t global = call.Int(1);
  if (!TargetText(call.ScriptFormId(), call.Int(0), global)) return;
  StoreFound(call, global, FindNextUserFile());
}

void GetFileSize(CommandCall& call) {
  if (const auto name = ReadText(call.Int(0))) call.Result() = UserFileSize(*name, call.Int(1));
}

void CreateEspBook(CommandCall& call) {
  std::optional<std::string> texts[5];
  for (int i = 0; i < 5; ++i)
    if (!(texts[i] = ReadText(call.Int(i)))) return;
  WriteEspBook(*texts[0], {.name = *texts[1], .text = *texts[2], .model = *texts[3], .icon = *texts[4]});
}

}  // namespace varnik
