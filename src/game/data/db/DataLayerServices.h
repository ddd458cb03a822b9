#pragma once
// Small services of the data-layer unit that other subsystems call directly: the car-type slot
// class, option-derived collection keys, the front-end tuning values, the front end's marker
// manager and a few record tests and accessors.
#include "game/core/attrib/Instance.h"

#include <cstdint>

// 0, 1, 3 and 4 map to themselves; every other car type to 2.
int CarTypeToSlotClass(int type);

// The front end's profile of options as these services use it: the mode byte and the camera view.
struct OptionsProfile {
    uint8_t mode = 0;
    int32_t cameraView = 0;

    // The attribute collection key of kind 0 or 1 (any other kind: 0). Kind 1 with `flag`:
    // 0xCFA83654 when a gameplay status exists and the mode byte is 2, else 1830345844; kind 1
    // without it follows option 5037 (1 -> 6757562, 2 -> 758102791, 3 -> 1002807440,
    // 4 -> 1830345844, anything else 0xB564FF0B).
    uint32_t SelectCollectionKey(int kind, bool flag) const;
    // Option 5040 takes the view, and the profile keeps it.
    void SetCameraView(int32_t view);
};

// The front end's tuning collection and the attributes read from it.
constexpr uint32_t kFrontEndTuningClass = 1564572024u;
constexpr uint32_t kFrontEndTuningCollection = 0xEEC2271Au;
constexpr uint32_t kFrontEndScaledValueAttributes[3] = {1438204299u, 120365703u, 763993901u};
constexpr uint32_t kFrontEndDefaultPaintAttribute = 0x824C7D74u;

// max(1, value x x), value the float attribute `which` (1 to 3) of the front-end tuning collection
// (0 when it is absent; any other `which` reads 0 as well).
float FrontEndScaledValue(int which, float x);
// The second 32-bit word of the default-paint attribute of the front-end tuning collection; 0 when
// absent.
uint32_t FrontEndDefaultPaint();

// An instance of class `classKey` bound to `collectionKey`, or to the class's "default" collection
// when there is no such collection (unbound when neither exists).
Attrib::Instance MakeAttribInstance(uint32_t classKey, uint32_t collectionKey);
// The scalar attribute `attributeKey` of that instance read as T (the class default applies through
// the instance's lookup); `otherwise` when absent or shorter than T.
template <class T>
T ReadAttribOr(uint32_t classKey, uint32_t collectionKey, uint32_t attributeKey, T otherwise);

// The front end's marker manager, made on first use and kept for the run.
class FEMarkerManager {
public:
    static FEMarkerManager& Get();

private:
    FEMarkerManager() = default;
};

// The driver-skill index a reward name stands for (the career values' reward table; 13: none).
int RewardIndexByName(const char* name);

// One-line forward to an object's release; null is ignored.
template <class T>
void ForwardRelease(T* object)
{
    if (object != nullptr)
        object->Release();
}

// A simulation record's pair of flags: true when the first is set and the second clear.
struct SimFlagRecord {
    bool first = false;
    bool second = false;
};
bool CheckSimFlags(const SimFlagRecord& record);

// A timer record: true when both flags are set and the elapsed time has reached the duration.
struct TimerRecord {
    bool started = false;
    bool enabled = false;
    float elapsed = 0.0f;
    float duration = 0.0f;
};
bool CheckTimerDone(const TimerRecord& record);
