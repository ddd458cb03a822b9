#pragma once
// The sound output's clock. By default sound plays in real time: the sound device's cursor and the
// audio core's output loop follow the program's clock. A run that simulates fixed frames
// (--fixed-frames) makes the clock stepped instead: sound time then moves only when the game
// advances it, by each frame's share (and by what a wait for the sound asks for), and every step
// runs the output's pass for the new time at once on the calling thread. So what is mixed, and
// where in the sound it lands, depends only on the frames simulated, never on the machine's speed:
// two runs of the same input write the same sound.
#include <cstdint>

namespace host {

// Switches the stepped clock on or off (before the sound output is made; the stepped clock then
// starts at 0).
void SetSoundClockStepped(bool stepped);
bool IsSoundClockStepped();

// The stepped clock's time in nanoseconds (0 at its start); the program's clock when not stepped.
uint64_t SoundClockNanoseconds();
// The same as a 32-bit millisecond count.
uint32_t SoundClockTickCountMs();

// The sound output's pass, run on every step of the stepped clock with the clock at its new time.
// There is one output at a time: attaching fails while another is attached.
using SoundClockPass = void (*)(void* context);
// Keeps the pass's context alive across one pass: called with true before the pass runs and with
// false after it, so an output detached (and released) meanwhile is freed only after its last pass.
using SoundClockHold = void (*)(void* context, bool hold);
bool AttachSoundClockPass(SoundClockPass pass, void* context, SoundClockHold hold = nullptr);
// Detaches the pass attached with `context` (nothing happens for another context). The thread that
// attaches is the one whose waits (SleepOnSoundClock) step the clock. It never waits for a pass
// running on another thread: the pass takes the output's own locks, which the detaching thread may
// hold.
void DetachSoundClockPass(void* context);
bool HasSoundClockPass();

// Moves the stepped clock on by `nanoseconds` and runs the attached pass. Does nothing when the
// clock is not stepped. A pass that steps the clock itself (a wait inside the output) only moves
// the clock: passes are never nested.
void AdvanceSoundClock(uint64_t nanoseconds);

// The wall time (on the program's clock) the passes of the stepped clock have taken so far: the
// sound output's own work, for measuring it apart from the frames that step it.
uint64_t SoundClockPassNanoseconds();

// A wait for the sound output to make progress: with a stepped clock and an output attached the
// wait is sound time (the clock moves on by `milliseconds` and the output runs); otherwise the
// thread sleeps.
void SleepOnSoundClock(uint32_t milliseconds);

} // namespace host
