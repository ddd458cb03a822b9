#pragma once
// The simulation activity that waits for the gameplay's arrest messages and plays the arrest
// cut-scene of the place (NISListener), created by name ("NISListenerActivity") when a game mode
// starts. It listens on the arrest port (requests, and one message type it ignores), the camera
// message port and, while an arrest scene plays, the end-of-scene port.
#include "game/camera/cutscene/CNISAudio.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/sim/SimActivity.h"

#include <cstdint>

class NISListenerActivity final : public Sim::Activity {
public:
    static constexpr const char* kClassName = "NISListenerActivity";
    static constexpr uint32_t kArrestPort = 0xfea34c0au;
    static constexpr uint32_t kArrestType = 0xce28ab70u;
    static constexpr uint32_t kIgnoredType = 0x74d5bb23u;
    static constexpr uint32_t kCameraType = 0x409f28afu;
    static constexpr uint32_t kSceneEndPort = 0x20d60dbfu;
    static constexpr uint32_t kSceneEndType = 0x6638715cu;

    explicit NISListenerActivity(NISListenerServices* services);
    ~NISListenerActivity() override;
    bool OnTask(int32_t task, float dt) override;

    NISListener& Listener() { return mListener; }
    // The game's answers (the playing scene activity, the game status, the results event).
    static NISListenerServices& GameServices();
    static int LiveCount();
    // Arrest requests heard by any listener since start-up.
    static int ArrestCount();

private:
    void OnArrestMessage(const Pellian::Message& message);
    void OnIgnored(const Pellian::Message& message) { (void)message; }
    void OnCameraMessage(const Pellian::Message& message);
    void OnSceneEnd(const Pellian::Message& message);

    NISListener mListener;
    int32_t mTask = 0;
    uint32_t mArrestHandler = 0;
    uint32_t mCameraHandler = 0;
    uint32_t mIgnoredHandler = 0;
    uint32_t mSceneEndHandler = 0;
};
