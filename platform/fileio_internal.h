// Test hooks of platform/fileio.cpp; only the module and its tests include this.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

// The read call of readRegularFile; null restores read(2). Lets a test make a
// read fail or the file shrink part-way.
using ReadFn = ssize_t (*)(int fd, void* buffer, std::size_t size);
void setFileReadForTest(ReadFn fn);

}  // namespace platform
