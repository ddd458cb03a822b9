#pragma once
// The layout of a cut-scene's `nis` attribute collection (keyed by the lower-case attribute key of
// the scene's name): the attribute names the game reads and the content tools write. Integers are
// int32; the flags are int32 or bool (non-zero: set); "Cars" is an array of vehicle references
// (Attrib::RefSpec, 12 bytes: class key, collection key, cache word), one per car the scene borrows.
#include <cstddef>

namespace NISAttributeNames {
constexpr const char* kClass = "nis";
constexpr const char* kEnabled = "isEnabled";
constexpr const char* kKind = "kind";
constexpr const char* kOnlineAvailability = "OnlineAvailability";
constexpr const char* kFinishOutcome = "FinishOutcome";
constexpr const char* kRaceType = "RaceType";
constexpr const char* kArrestLocation = "ArrestLocation";
constexpr const char* kPlacementMode = "PlacementMode";
// The location an arrest scene plays at (text: "BustedAlley", "BustedCity" or "BustedHwy").
constexpr const char* kPlacementName = "PlacementName";
constexpr const char* kSceneHeight = "SceneHeight";
constexpr const char* kNeverEnds = "NeverEnds";
constexpr const char* kCars = "Cars";
// Each car entry's role (int32, one per entry of "Cars"): an entry of the default collection plays
// the model of its role (1 a racer, 2 a police car, 3 a traffic car).
constexpr const char* kCarRoles = "CarRoles";
constexpr const char* kNoAnimation = "NoAnimation";
constexpr const char* kContext = "Context";
// The per-character settings: an array of 8-byte entries {animation name (a text slot), time
// (float, s)}; a character takes the entry whose name, as an animation key, is its animation's.
constexpr const char* kCharacterSettings = "CharacterSettings";
constexpr size_t kCharacterSettingsEntrySize = 8;
} // namespace NISAttributeNames
