#pragma once
// The black fade curtain on the UI host's timer. Closing it makes the screen black at once;
// opening it fades back to the picture over a number of seconds. A hold keeps it black until it
// is opened explicitly. The curtain advances by the UI frame time (FETimer::Update, called by the
// UI host every frame).
#include <cstdint>

namespace FETimer {

inline constexpr float kDefaultOpenSeconds = 0.5f;

// Close: black at once, the timer restarted (the direction flag set, elapsed time cleared).
// `hold` 1 keeps it black until opened. `modeValue` is kept as the timer's mode value.
void Start(float modeValue, int hold);
// Open: fade back over `seconds` (the direction flag cleared, the elapsed time kept); clears the
// hold. A non-positive time opens at once.
void StartAlternate(float seconds, int value);
// Open with the default time.
void Stop();
// Advances the fade by `seconds`.
void Update(float seconds);
// Curtain opacity: 1 black, 0 clear.
float Alpha();
bool IsClosed();     // closing or black (direction flag set)
bool IsHeld();
float Elapsed();     // seconds since the last Start
void Reset();        // clear, no hold (tests)

} // namespace FETimer

// The curtain by its other name.
namespace FEFadeCurtain {
inline void Close(bool hold = false) { FETimer::Start(0.0f, hold ? 1 : 0); }
inline void Open(float seconds = FETimer::kDefaultOpenSeconds) { FETimer::StartAlternate(seconds, 0); }
} // namespace FEFadeCurtain
