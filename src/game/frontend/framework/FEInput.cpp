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
    if (code < 0 || pad < 0 || pad > 3 || mCount == kCapacity)
        return;
    mQueue[mCount] = {pad, uint32_t(code), pressed};
    mBlockedAtQueue[mCount] = gBlocked;
    ++mCount;
}

FEUiControllerInput* CreateUiControllerInput()
{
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

void FEAnalogInput::OnAction(int32_t actionId, float value)
{
    const float v = Clamp01(value);
    switch (actionId) {
    case FRONTENDACTION_RIGHT: mRight = v; break;
    case FRONTENDACTION_LEFT: mLeft = v; break;
    case FRONTENDACTION_UP: mUp = v; break;
    case FRONTENDACTION_DOWN: mDown = v; break;
    case FRONTENDACTION_RRIGHT: mRRight = v; break;
    case FRONTENDACTION_RLEFT: mRLeft = v; break;
    case FRONTENDACTION_RUP: mRUp = v; break;
    case FRONTENDACTION_RDOWN: mRDown = v; break;
    case FRONTENDACTION_LTRIGGER: mLTrigger = v; break;
    case FRONTENDACTION_RTRIGGER: mRTrigger = v; break;
    default: break;
    }
}

void FEAnalogInput::Poll()
{
    if (gBlocked) {
        stickX = stickY = stick2X = stick2Y = leftTrigger = rightTrigger = 0.0f;
    } else {
        stickX = mRight - mLeft;
        stickY = mUp - mDown;
        stick2X = mRRight - mRLeft;
        stick2Y = mRUp - mRDown;
        leftTrigger = mLTrigger;
        rightTrigger = mRTrigger;
    }
    mRight = mLeft = mUp = mDown = mRRight = mRLeft = mRUp = mRDown = mLTrigger = mRTrigger = 0.0f;
}

FEMouseState& FEGetMouseState() { return gMouse; }
