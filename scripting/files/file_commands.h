// The text-file and directory commands, RunBatString and CreateEspBook.
#pragma once

namespace varnik {

struct CommandCall;

void UserFileExists(CommandCall& call);
void RenFile(CommandCall& call);
void DelFile(CommandCall& call);
void StringToTxtFile(CommandCall& call);
void FileToString(CommandCall& call);
void RunBatString(CommandCall& call);
// Windows headers make macros of the plain names FindFirstFile and FindNextFile.
void FindFirstFileCommand(CommandCall& call);
void FindNextFileCommand(CommandCall& call);
void GetFileSize(CommandCall& call);
void CreateEspBook(CommandCall& call);

}  // namespace varnik
