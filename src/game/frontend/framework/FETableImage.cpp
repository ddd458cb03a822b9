/*
 * Reads a whole file into memory, lends the bytes to a callback and reports why a load failed. The
 * callback must copy whatever it wants to keep.
 */
#include "game/frontend/framework/FETableImage.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "host/DebugOutput.h"

namespace FETableImage {

bool LoadFile(const char* path, const char* missing, const char* malformed,
              bool (*load)(void* context, const void* data, size_t size), void* context)
{
    int size = 0;
    void* data = bGetFile(path, &size, 0);
    if (data == nullptr) {
        if (missing != nullptr)
            host::DebugOutput(missing);
        return false;
    }
    const bool ok = load(context, data, size_t(size));
    // Freed before the result is looked at, so accepted and refused files release the buffer
    // alike.
    bFree(data);
    if (!ok)
        host::DebugOutput(malformed);
    return ok;
}

} // namespace FETableImage
