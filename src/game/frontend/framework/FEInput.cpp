/*
 * Takes controller input along two paths: button actions become movie codes in a queue, while
 * analog values go to the registered readers of the same pad, which turn them into stick and
 * trigger values when polled. Both paths consult one block flag: the queue notes it beside each
 * entry, the readers report zero. Readers list themselves on construction and leave on
 * destruction, so Feed and Hold need no pointer from the caller.
 */
#include "game/frontend/framework/FEInput.h"

#include "game/input/ActionID.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<FEUiControllerInput> gInput;
uint32_t gGenerations = 0;
bool gBlocked = false;
FEMouseState gMouse;

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

} // namespace

FEUiControllerInput::FEUiControllerInput() : mGeneration(++gGenerations) {}

int32_t FEMovieCodeForAction(int32_t actionId)
{
    switch (actionId) {
    case FRONTENDACTION_UP: return FE_INPUT_UP;
    case FRONTENDACTION_DOWN: return FE_INPUT_DOWN;
    case FRONTENDACTION_LEFT: return FE_INPUT_LEFT;
    case FRONTENDACTION_RIGHT: return FE_INPUT_RIGHT;
    case FRONTENDACTION_ACCEPT: return FE_INPUT_ACCEPT;
    case FRONTENDACTION_CANCEL: return FE_INPUT_BACK;
    case FRONTENDACTION_START: return FE_INPUT_START;
    default: return -1;
    }
}

void FEUiControllerInput::OnAction(int32_t pad, int32_t actionId, bool pressed)
{
    const int32_t code = FEMovieCodeForAction(actionId);
    // Unmapped actions, pads outside 0 to 3 and events that meet a full queue are dropped; entries
    // already queued stay.
    if (code < 0 || pad < 0 || pad > 3 || mCount == kCapacity)
        return;
    mQueue[mCount] = {pad, uint32_t(code), pressed};
    // Noted per event, so a later block or unblock does not change what was recorded for it.
    mBlockedAtQueue[mCount] = gBlocked;
    ++mCount;
}

FEUiControllerInput* CreateUiControllerInput()
{
    // The former object is destroyed here, so pointers to it must be fetched again; the new one
    // carries a higher generation number.
    gInput = std::make_unique<FEUiControllerInput>();
    return gInput.get();
}

FEUiControllerInput* FEGetUiControllerInput() { return gInput.get(); }

void FEBlockMovieInput() { gBlocked = true; }
void FEUnblockMovieInput() { gBlocked = false; }
bool FEIsMovieInputUnblocked() { return !gBlocked; }

namespace {
// The live analog readers (a screen or flow keeps one while it lives).
std::vector<FEAnalogInput*>& AnalogReaders()
{
    static std::vector<FEAnalogInput*> readers;
    return readers;
}
} // namespace

FEAnalogInput::FEAnalogInput(int32_t pad) : mPad(pad) { AnalogReaders().push_back(this); }

// Delegating to the pad constructor registers the copy as a reader in its own right.
FEAnalogInput::FEAnalogInput(const FEAnalogInput& other) : FEAnalogInput(other.mPad)
{
    *this = other;
}

FEAnalogInput::~FEAnalogInput()
{
    std::vector<FEAnalogInput*>& readers = AnalogReaders();
    readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
}

void FEAnalogInput::Feed(int32_t pad, int32_t actionId, float value)
{
    for (FEAnalogInput* reader : AnalogReaders())
        if (reader->mPad == pad)
            reader->OnAction(actionId, value);
}

// Poll reads the slots by position, so this order and its indices must change together.
const int32_t FEAnalogInput::kActionIds[kActions] = {
    FRONTENDACTION_RIGHT, FRONTENDACTION_LEFT,  FRONTENDACTION_UP,       FRONTENDACTION_DOWN,     FRONTENDACTION_RRIGHT,
    FRONTENDACTION_RLEFT, FRONTENDACTION_RUP,   FRONTENDACTION_RDOWN,    FRONTENDACTION_LTRIGGER, FRONTENDACTION_RTRIGGER,
};

int FEAnalogInput::Slot(int32_t actionId)
{
    for (int i = 0; i < kActions; ++i)
        if (kActionIds[i] == actionId)
            return i;
    return -1;
}

void FEAnalogInput::Hold(int32_t pad, int32_t actionId, float value)
{
    for (FEAnalogInput* reader : AnalogReaders())
        if (reader->mPad == pad)
            reader->OnHeld(actionId, value);
}

void FEAnalogInput::OnAction(int32_t actionId, float value)
{
    const int slot = Slot(actionId);
    if (slot >= 0)
        mSeen[slot] = Clamp01(value);
}

void FEAnalogInput::OnHeld(int32_t actionId, float value)
{
    const int slot = Slot(actionId);
    if (slot >= 0)
        mHeld[slot] = Clamp01(value);
}

void FEAnalogInput::Poll()
{
    float v[kActions];
    for (int i = 0; i < kActions; ++i) {
        // The larger source wins: right seen 0.2 and held 0.7, left held 0.1, gives stickX 0.7 -
        // 0.1 = 0.6.
        v[i] = gBlocked ? 0.0f : std::max(mSeen[i], mHeld[i]);
        // Cleared even while blocked, so a value fed then does not surface later; a held value
        // stays until the next Hold.
        mSeen[i] = 0.0f;
    }
    stickX = v[0] - v[1];
    stickY = v[2] - v[3];
    stick2X = v[4] - v[5];
    stick2Y = v[6] - v[7];
    leftTrigger = v[8];
    rightTrigger = v[9];
}

FEMouseState& FEGetMouseState() { return gMouse; }
