#pragma once
// What the online layer's files share over the online-service client: a service of the client's
// hub by its slot (null before the hub exists or for an empty slot) and a bounded text copy.
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

#include <cstddef>
#include <cstring>

template <class ServiceType>
ServiceType* OnlineHubService(int slot)
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<ServiceType*>(hub->GetService(slot)) : nullptr;
}

// Copies at most `size` - 1 characters of `text` (null: none) and a terminator; nothing when
// `size` is 0.
inline void OnlineCopyText(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
    if (n > 0)
        std::memcpy(out, text, n);
    out[n] = '\0';
}
