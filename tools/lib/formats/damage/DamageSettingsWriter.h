#pragma once
// Writes damage settings texts in the material-library style the game reads: an optional
// material section (ignored by the game) and one "Parameters" section holding every key.
#include "game/damage/DamageSettings.h"

#include <string>

// The text of `settings`. The stored gravity is in game axes and metres; the text carries it in
// the authoring tool's axes and units, so `axisConversion` must match the reader's switch for
// the gravity to come back (within float rounding of the 0.01 scale).
std::string WriteDamageSettingsText(const DamageSettings& settings, bool axisConversion,
                                    const char* materialName = "default");
