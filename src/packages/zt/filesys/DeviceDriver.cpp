/*
 * Keeps the driver's name and supplies the answers for operations a driver does not override: 0,
 * false or null, with no side effects.
 */
#include "packages/zt/filesys/DeviceDriver.h"

#include <cstring>

namespace zt::core::filesys {

DeviceDriver::DeviceDriver(const char* name)
{
    // A null name leaves mName as the empty string it was initialised to. A 20-character name
    // keeps its first 15, the sixteenth byte being the terminator.
    if (name) {
        size_t n = std::strlen(name);
        if (n > size_t(kMaxNameLength))
            n = size_t(kMaxNameLength);
        std::memcpy(mName, name, n);
        mName[n] = 0;
    }
}

uint32_t DeviceDriver::Write(void*, const void*, uint32_t, DeviceDriver*, void*) { return 0; }
bool DeviceDriver::SetSize(void*, uint64_t) { return false; }
uint64_t DeviceDriver::GetBaseOffset(void*) { return 0; }
bool DeviceDriver::Delete(const char*) { return false; }
bool DeviceDriver::Rename(const char*, const char*) { return false; }
void* DeviceDriver::FindFirst(const char*, FindInfo*) { return nullptr; }
bool DeviceDriver::FindNext(void*, FindInfo*) { return false; }
bool DeviceDriver::FindClose(void*) { return false; }
bool DeviceDriver::MakeDirectory(const char*) { return false; }
bool DeviceDriver::RemoveDirectory(const char*) { return false; }

} // namespace zt::core::filesys
