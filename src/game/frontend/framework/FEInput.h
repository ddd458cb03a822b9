#pragma once
// The UI host's input: the controller input object (made afresh on request) that turns the front
// end's actions into the movie's input, a block flag that keeps every pad, option and trigger input
// from the movie and the UI-event natives, the analog readers (sticks and triggers per pad) and
// the mouse state.
#include <cstdint>

// Movie input codes of the pad buttons the controller input hands the root movie: the runtime's
// own codes, so its button navigation moves on the arrows and accept presses the focused button
// (code 0), and a script's Key.getCode reads the arrows, Backspace (back) and Escape (start).
enum FEMovieInputCode : uint32_t {
    FE_INPUT_ACCEPT = 0,
    FE_INPUT_LEFT = 1,
    FE_INPUT_RIGHT = 2,
    FE_INPUT_BACK = 8,
    FE_INPUT_UP = 14,
    FE_INPUT_DOWN = 15,
    FE_INPUT_START = 19,
};

// The block flag: while set, no pad, option or trigger input reaches the movie.
void FEBlockMovieInput();
void FEUnblockMovieInput();
bool FEIsMovieInputUnblocked();

// The controller input object; the host feeds its movie through it every update.
class FEUiControllerInput {
public:
    FEUiControllerInput();
    // A front-end action went down (pressed true) or up on a pad (0..3).
    void OnAction(int32_t pad, int32_t actionId, bool pressed);
    // The buttons queued since the last Deliver, oldest first, handed to `deliver`; nothing goes
    // while the movie input is blocked (the queue is dropped).
    template <typename F>
    void Deliver(F&& deliver)
    {
        for (int i = 0; i < mCount; ++i)
            if (!mBlockedAtQueue[i] && FEIsMovieInputUnblocked())
                deliver(mQueue[i].pad, mQueue[i].code, mQueue[i].pressed);
        mCount = 0;
    }
    int32_t Queued() const { return mCount; }
    uint32_t Generation() const { return mGeneration; }

    static constexpr int kCapacity = 64;

private:
    struct Press {
        int32_t pad;
        uint32_t code;
        bool pressed;
    };
    Press mQueue[kCapacity];
    bool mBlockedAtQueue[kCapacity];
    int mCount = 0;
    uint32_t mGeneration;
};

// Makes the controller input object afresh (the old one goes) and returns it.
FEUiControllerInput* CreateUiControllerInput();
// The current one, or null before the first CreateUiControllerInput.
FEUiControllerInput* FEGetUiControllerInput();


// The movie input code of a front-end action (FRONTENDACTION_*), -1 for others.
int32_t FEMovieCodeForAction(int32_t actionId);

// One analog reader per pad: an "FEAnalogInput" action queue's values.
class FEAnalogInput {
public:
    static constexpr const char* kQueueName = "FEAnalogInput";
    // Every reader alive hears the front end's pad actions (Feed); a copy is a reader of its own.
    explicit FEAnalogInput(int32_t pad);
    FEAnalogInput(const FEAnalogInput& other);
    FEAnalogInput& operator=(const FEAnalogInput& other) = default;
    ~FEAnalogInput();
    // Hands an action of a pad with its value to every live reader of that pad.
    static void Feed(int32_t pad, int32_t actionId, float value);
    // Hands how far an action's controls of a pad are held now (0 when let go) to every live
    // reader of that pad; the pad input tells it every frame, so a held key keeps its value.
    static void Hold(int32_t pad, int32_t actionId, float value);

    // An analog action with its value (0..1) arrived for this pad.
    void OnAction(int32_t actionId, float value);
    // The action's controls are held by `value` (0..1) now.
    void OnHeld(int32_t actionId, float value);
    // Fills the stick and trigger values: per action the larger of the last action seen since
    // the last poll (so that a tap shorter than a poll still counts once) and the held value (so
    // that a held key counts on every poll until it is let go). The horizontal value is +v for
    // FRONTENDACTION_RIGHT and -v for FRONTENDACTION_LEFT (the vertical one +v for
    // FRONTENDACTION_UP, -v for FRONTENDACTION_DOWN). Values while the movie input is blocked are
    // all zero.
    void Poll();

    int32_t Pad() const { return mPad; }
    float stickX = 0.0f, stickY = 0.0f;
    float stick2X = 0.0f, stick2Y = 0.0f;
    float leftTrigger = 0.0f, rightTrigger = 0.0f;

    // The actions a reader hears, in the order of its values.
    static constexpr int kActions = 10;
    static const int32_t kActionIds[kActions];

private:
    // The slot of an action in the value arrays, -1 for one the reader does not hear.
    static int Slot(int32_t actionId);

    int32_t mPad;
    // Per action: the value of the last action seen since the last poll, and the held value.
    float mSeen[kActions] = {};
    float mHeld[kActions] = {};
};

// The host's mouse state: wheel value, horizontal and vertical drag, drag released.
struct FEMouseState {
    int32_t wheel = 0;
    float dragX = 0.0f;
    float dragY = 0.0f;
    bool dragReleased = false;
};
FEMouseState& FEGetMouseState();
