#pragma once
// The hardware address of this machine's network adapter: the first interface that is up, is not
// the loopback and has a non-zero six-byte address. Tests replace the query.
#include <cstdint>

namespace host {

// True and the six bytes when an adapter answers; false (bytes untouched) when none does.
bool GetAdapterAddress(uint8_t address[6]);

// Replaces the query (null restores the system's). The function must be thread-safe.
using AdapterAddressSource = bool (*)(uint8_t address[6]);
void SetAdapterAddressSource(AdapterAddressSource source);

} // namespace host
