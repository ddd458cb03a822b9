#pragma once
// The driver of the default device, "null:": every operation fails. It exists so that the default
// device (which runs opens that go through the search path) has a driver.
#include "packages/zt/filesys/DeviceDriver.h"

namespace zt::core::filesys {

class NullDriver final : public DeviceDriver {
public:
    NullDriver() : DeviceDriver("null:") {}
    void* Open(const char*, uint32_t, File**) override { return nullptr; }
    void Close(void*) override {}
    uint32_t Read(void*, void*, uint32_t, DeviceDriver*, void*) override { return 0; }
    uint64_t Seek(void*, uint64_t, int, DeviceDriver*, void*) override { return ~uint64_t(0); }
    uint64_t GetSize(void*) override { return 0; }
};

} // namespace zt::core::filesys
