#include "packages/vorn/base/IpAddress.h"

#include <cstdio>

namespace Vorn {

void IpAddress::FromString(const char* text, uint16_t port)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (text != nullptr)
        std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d);
    // Each number keeps its low eight bits, so 256 counts as 0.
    m_address = ((a & 0xFF) << 24) + ((b & 0xFF) << 16) + ((c & 0xFF) << 8) + (d & 0xFF);
    m_port = port;
}

int IpAddress::ToString(char* buffer) const
{
    return std::snprintf(buffer, 16, "%hu.%hu.%hu.%hu", (unsigned short)(m_address >> 24),
                         (unsigned short)((m_address >> 16) & 0xFF), (unsigned short)((m_address >> 8) & 0xFF),
                         (unsigned short)(m_address & 0xFF));
}

} // namespace Vorn
