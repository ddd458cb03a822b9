// The operating-system version record from uname(2).
#include "host/OsVersion.h"

#include <cstdlib>
#include <sys/utsname.h>

namespace host {
namespace {

// The part of uname's record used here is the release text alone, which holds the numbers.
bool SystemQuery(OsVersionInfo* info)
{
    utsname u{};
    if (uname(&u) != 0)
        return false;
    OsVersionInfo r;
    r.platform = OsVersionInfo::kPlatformLinux;
    char* end = nullptr;
    // strtol stops at the first character that is no digit: "12.34.5" gives 12 with end at the
    // dot, then 34 from the text after it.
    r.majorVersion = int32_t(std::strtol(u.release, &end, 10));
    if (end != nullptr && *end == '.')
        r.minorVersion = int32_t(std::strtol(end + 1, nullptr, 10));
    *info = r;
    return true;
}

// Null means SystemQuery answers.
OsVersionQuery gQuery = nullptr;

} // namespace

bool QueryOsVersion(OsVersionInfo* info)
{
    if (info == nullptr)
        return false;
    return gQuery != nullptr ? gQuery(info) : SystemQuery(info);
}

void SetOsVersionQuery(OsVersionQuery query) { gQuery = query; }

} // namespace host
