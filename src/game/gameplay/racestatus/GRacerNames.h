#pragma once
// Names for racers that have none: in career play the racer collection's own RacerName; else a
// random name from the language's racer-name list ("RACERNAME_000" to "RACERNAME_161") that no
// other racer carries; else "racer1" to "racer6" in turn, counted across races.
#include <cstddef>
#include <cstdint>

namespace GRacerNames {

constexpr int kCareerPlayMode = 3;
constexpr int kLanguageNames = 162;
constexpr int kCounterNames = 6;
// Draws of the random list before the counter names are used instead (the list may hold fewer
// free names than racers).
constexpr int kMaxDraws = 1024;
constexpr size_t kNameSize = 32;

uint32_t RacerNameKey(); // "RacerName" of the racer collection

// Writes the name of the racer with `racerKey` into `out` (`size` bytes, at most kNameSize).
// `taken` are the names of the other racers (null entries are skipped).
void NameRacer(char* out, size_t size, uint32_t racerKey, int playMode, const char* const* taken, int takenCount);

// The counter of the "racerN" names (0: the next is "racer1").
int GetCounter();
void SetCounter(int value);

} // namespace GRacerNames
