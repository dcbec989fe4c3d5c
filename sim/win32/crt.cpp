// The parts of the Windows C run-time library (msvcrt.dll) that behave otherwise than the C
// library's and that the plugins' results depend on. Plugins of the sim build find these
// before the C library's; the win32 build's DLLs import them (sim/pe).
#include <cstdlib>

namespace {
thread_local unsigned long randomSeed = 1;  // each thread starts unseeded
}  // namespace

extern "C" {

// msvcrt's generator: RAND_MAX is 0x7FFF.
int rand() {
  randomSeed = randomSeed * 214013 + 2531011;
  return int((randomSeed >> 16) & 0x7FFF);
}

void srand(unsigned seed) { randomSeed = seed; }

}  // extern "C"
