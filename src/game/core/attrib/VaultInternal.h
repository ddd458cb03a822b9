#pragma once
// Shared by the vault loader's files: load errors (the first failure's text is kept for
// GetLastVaultError) and the start-up vaults' bookkeeping.
#include <cstdint>

namespace Attrib {

class Vault;

// Records the text (the first one since the load began) and returns false.
bool VaultFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when the address lies inside the `.vlt` block the vault is binding from.
bool VaultPointsIntoDescription(const Vault* vault, const void* address);
// A vault record is being freed: the start-up globals stop naming it.
void ForgetStartupVault(const Vault* vault);

} // namespace Attrib
