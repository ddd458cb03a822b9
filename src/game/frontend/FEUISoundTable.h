#pragma once
// The front end's user-interface sounds by name: the key of a sound is the string hash of its
// name, which the current screens' sound tables (else the global table) map to a sound.
#include "game/core/string/bStringHash.h"
#include "game/frontend/IFrontEnd.h"

#include <cstdint>

namespace FEUISoundTable {

// Plays the sound the front end's tables map `soundKey` to; false when none maps it.
inline bool PlaySound(uint32_t soundKey) { return Seam<IFrontEnd>::Get().PlayUISound(soundKey); }

// PlaySound with the string hash of `name`; false for a null name.
inline bool PlaySoundByName(const char* name) { return name != nullptr && PlaySound(bStringHash(name)); }

} // namespace FEUISoundTable
