#pragma once
// Shared by the vault loader's files: load errors (the first failure's text of the current load is
// kept for GetLastVaultError) and the start-up vaults' bookkeeping.
#include <cstdint>
#include <cstring>

namespace Attrib {

class Vault;

// Little-endian words of the vault data (the data lies in host order on x86_64).
inline uint32_t R32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t R16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Every load operation begins here: the previous load's error text is forgotten.
void BeginVaultLoad();
// Records the text (the first one since the load began) and returns false.
bool VaultFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when the address lies inside the `.vlt` block the vault is binding from.
bool VaultPointsIntoDescription(const Vault* vault, const void* address);
// A vault record is being freed: the start-up globals stop naming it.
void ForgetStartupVault(const Vault* vault);

} // namespace Attrib
