// The SHA-1 engine switch, for the SHA-1 code, its tests and its benchmark.
#pragma once

#include "launcher/sha1.h"

namespace launcher {

// Best is the fastest this CPU offers; the other two exist so that both
// paths can be checked on one machine.
enum class Sha1Engine : int { Best = 0, Portable = 1, ShaExtensions = 2 };

// True when `engine` can run on this CPU (Best and Portable always can).
bool sha1EngineAvailable(Sha1Engine engine);

// Starts a computation with `engine`; one the CPU lacks falls back to Portable.
void sha1Init(Sha1Context& ctx, Sha1Engine engine);

}  // namespace launcher
