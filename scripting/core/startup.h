// Start-up text rules of the plugin: folder names and the command log's layout.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace varnik {

inline constexpr const char* PluginName = "OBSE_Orvo_Varnik";
inline constexpr uint32_t PluginVersion = 125;

// The path with a "\" appended when its last character is not one (an empty path stays empty).
std::string EnsureTrailingBackslash(std::string path);
// The folder part of a Windows path, up to and including its last "\"; the rest is the file name.
std::string FolderOf(std::string_view path);
std::string FileNameOf(std::string_view path);
// Lower case of the letters A-Z only.
std::string LowerAscii(std::string text);

// The command list of the log: its header, its rule and one line per command name.
std::string CommandLogHeader();
std::string CommandLogRule();
std::string CommandLogLine(std::string_view name, std::string_view help, uint32_t opcode);

}  // namespace varnik
