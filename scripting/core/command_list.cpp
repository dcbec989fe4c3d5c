// The plugin's command table with its handlers: the rows of command_rows.inc in registration order.
#include <iterator>

#include "scripting/core/command_table.h"
#include "scripting/core/utility_commands.h"
#include "scripting/files/file_commands.h"
#include "scripting/files/ini_commands.h"
#include "scripting/hud/hud_commands.h"
#include "scripting/modindex/modindex_commands.h"
#include "scripting/stores/array_commands.h"
#include "scripting/strings/conversion_commands.h"
#include "scripting/strings/name_commands.h"
#include "scripting/strings/string_commands.h"

namespace varnik {

#define RUN(handler) handler
const CommandRow kCommandRows[] = {
#include "scripting/core/command_rows.inc"
};
#undef RUN

const int kCommandCount = sizeof(kCommandRows) / sizeof(kCommandRows[0]);
static_assert(std::size(kCommandRows) == 126);

}  // namespace varnik
