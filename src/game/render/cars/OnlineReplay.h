#pragma once
// Records the online car states of a race into position files "positions%d.rpl" (one per replay
// slot) and plays them back through the cars' receive path, so remote-car extrapolation can be
// replayed without a network. It is also a cinematic scene: its timeline is the replay's.
//
// File (little-endian): record size R (u32), start time (f32), car count N (u32), then frames of
// N + 1 records of R bytes: the local car's full car-state message body, then one per online
// player. A shorter header is read as absent fields (header size = file size mod R).
#include "game/camera/public/ICEScene.h"
#include "game/core/math/bMatrix.h"
#include "game/render/cars/ExtrapolatedCar.h"
#include "game/render/cars/OnlineCarPorts.h"

#include <cstdint>
#include <string>

class OnlineReplay final : public ICEScene {
public:
    static constexpr int kSlots = 2;
    static constexpr float kFrameSeconds = 0.016666668f;
    static constexpr uint8_t kRecordFlags = CarState::kFullMessage; // 47
    // The largest car count a file may claim (the online player list holds 8).
    static constexpr uint32_t kMaxCars = 64;

    // The replay mode of each slot: 0 off, 1 record, 2 or more play back. Both stay 0 unless set.
    static int& Mode(int slot);
    static bool IsReplayActive() { return Mode(0) > 0; }

    explicit OnlineReplay(IOnlineCarWorld& world);
    ~OnlineReplay() override;
    OnlineReplay(const OnlineReplay&) = delete;
    OnlineReplay& operator=(const OnlineReplay&) = delete;

    // Algorithm of one frame while the current slot records: captures the local car (when no event
    // runs), and every 1/60 s of `dt` writes a frame.
    void RecordFrame(ExtrapolatedCar& local, const IOnlineCarVehicle* vehicle, double dt);
    // Opens the current slot's file and reads its header; false when it is missing or refused (the
    // reason in LastError()).
    bool OpenForPlayback();
    // Positions the current slot's file before frame f (f below the frame count).
    bool SeekFrame(uint32_t frame);
    // Reads one frame and hands its records to the local car and the online players' cars (records
    // without a player register opponents). False at the end of the file.
    bool PlayFrame(ExtrapolatedCar& local, const ExtrapolatedCar::BodyView& localBody);
    // Reads one record into the local car's receive path.
    bool PlayLocalFrame(ExtrapolatedCar& local);
    void StopRecording();
    void StopPlayback();

    // The per-frame driver over both slots: the slot's mode chooses recording or playback; playback
    // delivers the frame of the scene's time once the replay clock passes its arrival time, the next
    // arrival a seeded random delay later.
    void Update(ExtrapolatedCar& local, const IOnlineCarVehicle* vehicle, float dt, bool playbackOnly);

    // ICEScene.
    uint32_t GetSceneKey() const override;
    int GetTakeIndex() const override { return 0; }
    // Ends the timeline: paused at its end.
    void Finish() override
    {
        Pause();
        SetTime(GetLength());
    }
    // The scene never reports the cinematic started state (the replay's own activity is
    // IsReplayActive).
    bool IsActive() const override { return false; }
    bool UsesSceneHeight() const override { return false; }
    bool UsesSceneUpAxis() const override { return false; }
    float GetLength() const override;
    float GetTime() const override;
    void SetTime(float seconds) override;
    bool Pause() override
    {
        paused = true;
        return true;
    }
    bool Play() override
    {
        paused = false;
        return true;
    }
    bool IsPlaying() const override { return !paused; }
    bool IsPaused() const override { return paused; }
    bool IsCameraFrozen() const override { return false; }
    const bMatrix4* GetOrientation() const override { return &mIdentity; }
    const float* GetPosition() const override { return mOrigin; }

    const std::string& LastError() const { return mError; }
    static std::string FileName(int slot);

    bool recording[kSlots] = {false, false};
    bool playing[kSlots] = {false, false};
    bool paused = false;
    bool needsOpen[kSlots] = {true, true};
    float startTime = 0.0f;
    float sceneStart = 0.0f;
    float frameTimer[kSlots] = {0.0f, 0.0f};
    uint32_t headerSize = 0;
    uint32_t recordSize = 0;
    uint32_t frameCount[kSlots] = {0, 0};
    uint32_t frameIndex[kSlots] = {0, 0};
    uint32_t carCount = 0;
    int slot = 0;
    // Playback delivery: the replay published length and position, the delay range and clock.
    float publishedLength = 0.0f;
    float publishedPosition = 0.0f;
    float minimumDelay = 0.1f;
    float maximumDelay = 0.1f;
    float nextArrival[kSlots] = {0.0f, 0.0f};
    int64_t lastDelivered[kSlots] = {-1, -1};
    uint64_t randomState = 0x9E3779B97F4A7C15ull;

private:
    bool ReadRecord(PacketBitBuffer& buffer);
    void WriteRecord(const PacketBitBuffer& buffer);
    bool Refuse(const std::string& why);
    float NextDelay();

    IOnlineCarWorld& mWorld;
    IReplayFile* mFile[kSlots] = {nullptr, nullptr};
    std::string mError;
    bMatrix4 mIdentity;
    float mOrigin[3] = {0.0f, 0.0f, 0.0f};
};
