// @faultwalk save NAME PROBE... / @faultwalk exit PROBE...: the step (a save over NAME, or the
// game's exit) runs once for every failure point of its file calls (a power cut at each call;
// each write failing, coming up short and filling the disk; each move, replace, link or
// delete failing), each time from the same files. After each the next start loads NAME and
// runs the probe scripts: each probe must print what it prints after the step without a
// fault when the new save is in place, or without the step when the old one is, or what it
// prints with no co-save when an output line holds the probe's notice (its header line
// `#! notice "TEXT"`: how its plugin says that the data does not match the save); after an
// exit each line of a probe must be one of the two. Then the step runs for real.
#pragma once
#include "sim/cli/directives.h"

namespace sim::cli {

void FaultWalk(ScriptState& state, const Words& words);

}  // namespace sim::cli
