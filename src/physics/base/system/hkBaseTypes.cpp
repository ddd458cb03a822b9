#include "physics/base/system/hkBaseTypes.h"

#include <cstdio>
#include <cstdlib>

void hkFatalError(const char* text)
{
    std::fprintf(stderr, "physics fatal error: %s\n", text ? text : "(no text)");
    std::fflush(stderr);
    std::abort();
}
