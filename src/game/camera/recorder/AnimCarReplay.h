#pragma once
// The car motion recorder: samples every vehicle's pose and driver controls 30 times a second of
// simulation time into "CarAnimRec.raw" (or a ring of frames in memory) and plays recorded motion
// back onto the cars, as a scene the cinematic cameras can follow. Three process-wide switches
// choose what the recorder's tick does; all are off by default, and with them off the tick only
// closes a recording file a replay cut-scene left open.
//
// The file: a 16-byte header {u32 header size 16, u32 record size 80, u32 car count N, f32
// simulation time at the start}, then frames of N 80-byte records (all floats): orientation
// quaternion x y z w, position x y z, six driver controls (the sixth a 0/1 flag), 0, five audio
// values, 0. A file with 0 cars, more than 12, a record size other than 80 or a header size
// outside the file is refused.
#include "game/camera/public/ICEScene.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CarAnimRecord {
    float orientation[4];
    float position[3];
    float controls[6];
    float reserved0;
    float audio[5];
    float reserved1;
};
static_assert(sizeof(CarAnimRecord) == 80);
static_assert(offsetof(CarAnimRecord, position) == 16);
static_assert(offsetof(CarAnimRecord, controls) == 28);
static_assert(offsetof(CarAnimRecord, reserved0) == 52);
static_assert(offsetof(CarAnimRecord, audio) == 56);
static_assert(offsetof(CarAnimRecord, reserved1) == 76);

struct CarAnimRecHeader {
    uint32_t headerSize;
    uint32_t recordSize;
    uint32_t carCount;
    float startTime;
};
static_assert(sizeof(CarAnimRecHeader) == 16);

// What the replay needs of the running game: the simulation clock and the vehicles in the
// simulation's vehicle-list order. Tests put a recording world in its place.
class CarReplayWorld {
public:
    virtual ~CarReplayWorld() = default;
    virtual float SimulationTime() const = 0;
    virtual bool IsSimulationRunning() const { return true; }
    virtual int VehicleCount() const = 0;
    // Writes the fields the car's interfaces provide (pose at 0 and 16, controls at 28-48, audio
    // at 56); fields of a missing interface are left as they are.
    virtual void SampleCar(int index, CarAnimRecord* record) = 0;
    // Places the car at the pose, stops it and hands it the record's controls.
    virtual void ApplyCar(int index, const CarAnimRecord& record, const bVector3& position,
                          const bVector4& orientation) = 0;
    // Stops the car and resets its controls before playback.
    virtual void PrepareCar(int index) { (void)index; }
    // Creates a car for a recorded slot the vehicle list lacks; false when none could be made.
    virtual bool CreateReplayCar() { return false; }
    // Kills the `count` cars that playback created (the last ones of the list).
    virtual void KillCreatedCars(int count) { (void)count; }
    virtual void EndCarPlayback(int index) { (void)index; }
    // The first player's debug flasher.
    virtual void ShowFlasher(const char* text) { (void)text; }
    virtual void HideFlasher() {}
    // A cut-scene service exists (memory playback ends without one).
    virtual bool HasSceneService() const { return false; }
};

class AnimCarReplay final : public ICEScene {
public:
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kRecordSize = 80;
    static constexpr int kMaxCars = 12;
    static constexpr int kRingFrames = 225;
    static constexpr float kFrameTime = 0.0333333f;
    static constexpr const char* kFileName = "CarAnimRec.raw";

    // The process-wide switches (all off unless a developer turns them on).
    struct Switches {
        bool recordToFile = false;
        bool recordToMemory = false;
        bool recorderOff = false;
    };

    AnimCarReplay();
    ~AnimCarReplay() override;
    AnimCarReplay(const AnimCarReplay&) = delete;
    AnimCarReplay& operator=(const AnimCarReplay&) = delete;

    // The program-wide object.
    static AnimCarReplay& Get();

    void SetWorld(CarReplayWorld* world) { mWorld = world; }
    CarReplayWorld* World() const { return mWorld; }
    Switches& GetSwitches() { return mSwitches; }
    // Whether the switches ask the recorder's tick to record (into the file or the memory ring)
    // rather than to do nothing.
    bool RecordingSwitchedOn() const
    {
        return !mSwitches.recorderOff && (mSwitches.recordToFile || mSwitches.recordToMemory);
    }
    // The folder "CarAnimRec.raw" lives in ("" : the working folder).
    void SetFolder(const std::string& folder) { mFolder = folder; }
    std::string FilePath() const;

    // The recorder's tick.
    void Update(float dt);
    // Reads the recording's header (memory: its recorded steps) and positions reading at frame 0.
    void OpenRecording();
    void StartPlayback()
    {
        mPlayback = true;
        ++mPlaybackRequests;
    }
    int PlaybackRequestCount() const { return mPlaybackRequests; }
    void StopPlayback();
    void EndRecording();
    void StopRecording();
    // Loads "CarAnimRec.raw" whole and requests its playback (the file source of playback); false
    // when the file is missing or refused.
    bool StartFilePlayback();
    void CloseFile();

    // ---- ICEScene ----
    uint32_t GetSceneKey() const override;
    int GetTakeIndex() const override { return 0; }
    void Finish() override;
    bool IsActive() const override { return mPlayback; }
    bool UsesSceneHeight() const override { return false; }
    bool UsesSceneUpAxis() const override { return false; }
    float GetLength() const override;
    float GetTime() const override;
    void SetTime(float seconds) override;
    bool Pause() override;
    bool Play() override;
    bool IsPlaying() const override { return mPlayback && !mPaused; }
    bool IsPaused() const override { return mPaused; }
    bool IsCameraFrozen() const override { return false; }
    const bMatrix4* GetOrientation() const override { return &mOrientation; }
    const float* GetPosition() const override { return mPositionZero; }

    // ---- state ----
    bool IsRecording() const { return mRecording; }
    bool IsPlaybackRequested() const { return mPlayback; }
    bool RestartPending() const { return mRestart; }
    float Accumulator() const { return mAccumulator; }
    const CarAnimRecHeader& Header() const { return mHeader; }
    uint32_t FrameCount() const { return mFrameCount; }
    uint32_t RecordedSteps() const { return mSteps; }
    int CurrentFrame() const { return mCurrentFrame; }
    int MissingCars() const { return mMissing; }
    // The record of (frame, car) in the ring (memory recordings); null outside it.
    const CarAnimRecord* RingRecord(uint32_t frame, int car) const;
    // The record of (frame, car) of the loaded file; null outside it.
    const CarAnimRecord* FileRecord(uint32_t frame, int car) const;
    // Checks a recording's bytes (header and frames); false when refused.
    static bool ValidateRecording(const uint8_t* bytes, size_t size, CarAnimRecHeader* header, uint32_t* frames);
    // The same for a header read apart from a file of `size` bytes.
    static bool ValidateHeader(const CarAnimRecHeader& header, size_t size, uint32_t* frames);

private:
    void RecordStep(float dt);
    void PlaybackStep(float dt);
    const CarAnimRecord* SourceRecord(uint32_t frame, int car) const;
    void ApplyRecord(int car, const CarAnimRecord& current, const CarAnimRecord& next, float w);
    float Now() const;
    bool LoadFile();

    CarReplayWorld* mWorld = nullptr;
    Switches mSwitches;
    std::string mFolder;
    float mTimelineStart = 0.0f;
    float mAccumulator = kFrameTime;
    bool mRecording = false;
    bool mPlayback = false;
    bool mPaused = false;
    bool mRestart = true;
    std::FILE* mFile = nullptr;
    bool mFileWriting = false;
    std::vector<uint8_t> mFileBuffer; // the whole file, while a file plays back
    std::vector<CarAnimRecord> mRing;
    uint32_t mRingWrite = 0;
    CarAnimRecHeader mHeader{kHeaderSize, kRecordSize, 0, 0.0f};
    uint32_t mFrameCount = 0;
    int mCurrentFrame = 0;
    int mLastFrameRead = -1;
    int mMissing = 0;
    uint32_t mSteps = 0;
    int mPlaybackRequests = 0;
    CarAnimRecord mWindow[3][kMaxCars] = {};
    bMatrix4 mOrientation{};
    float mPositionZero[3] = {0.0f, 0.0f, 0.0f};
};
