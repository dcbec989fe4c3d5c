// The simulated system libraries as PE images import them: for each Windows DLL name, its
// exports that the plugins and their MinGW runtime use, at the stand-ins of sim/win32 and
// sim/d3d9 (Windows calling conventions) or at the runtime's parts written out here.
#pragma once
#include <string>

namespace simpe {

// The address of `name` in the system library `dll` (its file name in any letter case);
// null when the simulation has no such export.
const void* SystemExport(const std::string& dll, const std::string& name);

}  // namespace simpe
