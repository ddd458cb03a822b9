/*
 * Splits a slash-separated path into three fixed-size parts and joins them again. Parse replaces
 * all parts or leaves them all alone, and Format stops at the first empty part. Comparison ignores
 * case, so two equal partitions may format differently.
 */
#include "packages/vorn/base/DomainPartition.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Vorn {
namespace {

void CopyPart(char* out, const char* from, const char* to)
{
    // A part longer than 32 characters is cut, leaving room for the terminator.
    size_t n = size_t(to - from);
    if (n > size_t(DomainPartition::kPartSize - 1))
        n = DomainPartition::kPartSize - 1;
    std::memcpy(out, from, n);
    out[n] = 0;
}

} // namespace

void DomainPartition::Parse(const char* text)
{
    if (text == nullptr)
        return;
    if (text[0] == 0) {
        m_domain[0] = m_subDomain[0] = m_key[0] = 0;
        return;
    }
    if (text[0] != '/')
        return;
    char copy[101];
    std::snprintf(copy, sizeof(copy), "%s", text);
    char* parts[3] = {m_domain, m_subDomain, m_key};
    // All parts are cleared first, so "/a" also empties an earlier sub-domain and key.
    for (char* p : parts)
        p[0] = 0;
    const char* at = copy + 1;
    // "/a/b/c/d" gives "a", "b" and "c"; the rest is dropped. "//b" gives an empty domain, which
    // Format writes as an empty text.
    for (int k = 0; k < 3; ++k) {
        const char* slash = std::strchr(at, '/');
        const char* end = slash != nullptr ? slash : at + std::strlen(at);
        CopyPart(parts[k], at, end);
        if (slash == nullptr)
            break;
        at = slash + 1;
    }
}

int DomainPartition::Format(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return 0;
    int n = 0;
    if (m_domain[0] == 0)
        n = std::snprintf(buffer, size_t(size), "%s", "");
    else if (m_subDomain[0] == 0)
        n = std::snprintf(buffer, size_t(size), "/%s", m_domain);
    else if (m_key[0] == 0)
        n = std::snprintf(buffer, size_t(size), "/%s/%s", m_domain, m_subDomain);
    else
        n = std::snprintf(buffer, size_t(size), "/%s/%s/%s", m_domain, m_subDomain, m_key);
    // snprintf returns the length the full text would have had, so a cut text reports size - 1.
    return n < size ? n : size - 1;
}

bool DomainPartition::operator==(const DomainPartition& o) const
{
    return strcasecmp(m_domain, o.m_domain) == 0 && strcasecmp(m_subDomain, o.m_subDomain) == 0 &&
           strcasecmp(m_key, o.m_key) == 0;
}

} // namespace Vorn
