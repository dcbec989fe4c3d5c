// The mod index's script commands.
#pragma once

namespace varnik {

struct CommandCall;

void GetEsp(CommandCall& call);
void ModRefEsp(CommandCall& call);
void GetRefEsp(CommandCall& call);

}  // namespace varnik
