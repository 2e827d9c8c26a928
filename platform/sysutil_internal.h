// What only the process utilities and their tests use.
#pragma once

#include "platform/sysutil.h"

namespace platform {

// The per-descriptor path of markFdsCloexec, for kernels without close_range.
void markFdsCloexecFallback();

}  // namespace platform
