#pragma once
// How a path that is not a regular file is named in a message: content, save, settings and lock
// files are refused when something else (a folder, a FIFO, a device) stands in their place.
#include <sys/types.h>

namespace host {

// "a directory", "a FIFO", "a character device", "a block device", "a socket", or
// "not a regular file".
const char* FileKindName(mode_t mode);

} // namespace host
