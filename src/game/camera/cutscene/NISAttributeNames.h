#pragma once
// The layout of a cut-scene's `nis` attribute collection (keyed by the lower-case attribute key of
// the scene's name): the attribute names the game reads and the content tools write. Integers are
// int32; the flags are int32 or bool (non-zero: set); "Cars" is an array whose length is the number
// of cars the scene lists.
namespace NISAttributeNames {
constexpr const char* kClass = "nis";
constexpr const char* kEnabled = "isEnabled";
constexpr const char* kKind = "kind";
constexpr const char* kOnlineAvailability = "OnlineAvailability";
constexpr const char* kFinishOutcome = "FinishOutcome";
constexpr const char* kRaceType = "RaceType";
constexpr const char* kArrestLocation = "ArrestLocation";
constexpr const char* kPlacementMode = "PlacementMode";
constexpr const char* kSceneHeight = "SceneHeight";
constexpr const char* kNeverEnds = "NeverEnds";
constexpr const char* kCars = "Cars";
constexpr const char* kNoAnimation = "NoAnimation";
constexpr const char* kContext = "Context";
} // namespace NISAttributeNames
