#pragma once
// What the system asks of the operating system's version query: the version numbers, the suite
// mask and the product type of the Windows family, and the platform they belong to. On Linux the
// record names the Linux platform with the kernel's release numbers, so nothing that expects a
// Windows version mistakes a kernel release for one.
#include <cstdint>

namespace host {

struct OsVersionInfo {
    enum Platform : int32_t { kPlatformUnknown = 0, kPlatformWindowsNt = 2, kPlatformLinux = 100 };
    static constexpr uint32_t kSuitePersonal = 0x200;
    static constexpr int32_t kProductWorkstation = 1;

    int32_t platform = kPlatformUnknown;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    uint32_t suiteMask = 0;
    int32_t productType = 0;
};

// Fills the record; false when the version cannot be read (the record is left as it was).
bool QueryOsVersion(OsVersionInfo* info);

// Replaces the query (tests); null restores the system's own.
using OsVersionQuery = bool (*)(OsVersionInfo* info);
void SetOsVersionQuery(OsVersionQuery query);

} // namespace host
