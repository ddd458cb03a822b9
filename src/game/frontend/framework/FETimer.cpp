#include "game/frontend/framework/FETimer.h"

namespace FETimer {
namespace {

// The host's timer record: mode value, direction flag (1 closing / black), elapsed seconds, the
// fade time of an opening, the hold mark and the opacity.
struct Curtain {
    float modeValue = 0.0f;
    bool closing = false;
    float elapsed = 0.0f;
    float openSeconds = 0.0f;
    float openFrom = 0.0f;
    float openStart = 0.0f; // elapsed time when the opening began
    bool hold = false;
    float alpha = 0.0f;
};
Curtain gCurtain;

} // namespace

void Start(float modeValue, int hold)
{
    gCurtain.modeValue = modeValue;
    gCurtain.closing = true;
    gCurtain.elapsed = 0.0f;
    gCurtain.hold = hold == 1;
    gCurtain.alpha = 1.0f;
}

void StartAlternate(float seconds, int value)
{
    (void)value;
    gCurtain.closing = false;
    gCurtain.hold = false;
    gCurtain.openSeconds = seconds > 0.0f ? seconds : 0.0f;
    gCurtain.openFrom = gCurtain.alpha;
    gCurtain.openStart = gCurtain.elapsed; // the elapsed time is kept
    if (gCurtain.openSeconds == 0.0f)
        gCurtain.alpha = 0.0f;
}

void Stop() { StartAlternate(kDefaultOpenSeconds, 0); }

void Update(float seconds)
{
    if (!(seconds > 0.0f))
        return;
    gCurtain.elapsed += seconds;
    if (gCurtain.closing) {
        gCurtain.alpha = 1.0f;
        return;
    }
    if (gCurtain.alpha <= 0.0f)
        return;
    const float t = gCurtain.openSeconds > 0.0f ? (gCurtain.elapsed - gCurtain.openStart) / gCurtain.openSeconds : 1.0f;
    gCurtain.alpha = t >= 1.0f ? 0.0f : gCurtain.openFrom * (1.0f - t);
}

float Alpha() { return gCurtain.alpha; }
bool IsClosed() { return gCurtain.closing; }
bool IsHeld() { return gCurtain.hold; }
float Elapsed() { return gCurtain.elapsed; }
void Reset() { gCurtain = Curtain{}; }

} // namespace FETimer
