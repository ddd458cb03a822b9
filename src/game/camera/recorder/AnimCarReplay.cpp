/*
 * Update picks one path per tick: playback when it is requested and a source exists, otherwise
 * recording, otherwise closing an open file. Recording fills either the file or a memory ring,
 * frame by frame with one record per car, and playback turns the simulation clock into a frame
 * number, fetches two neighbouring records per car and blends them onto the cars. mRestart links
 * the two: RecordStep takes it as the order to start a fresh recording, PlaybackStep as the order
 * to prepare the cars and open the recording. For memory playback, EndRecording raises that flag
 * and StartPlayback must follow before the next recorded frame, which would otherwise clear the
 * ring. Poses and controls reach the cars only through the CarReplayWorld set on the object.
 */
#include "game/camera/recorder/AnimCarReplay.h"

#include "game/core/string/bStringHash.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// With the switches off and no world attached the replay has nothing to sample or drive.
class NoCars final : public CarReplayWorld {
public:
    float SimulationTime() const override { return 0.0f; }
    int VehicleCount() const override { return 0; }
    void SampleCar(int, CarAnimRecord*) override {}
    void ApplyCar(int, const CarAnimRecord&, const bVector3&, const bVector4&) override {}
};
// The constructor points mWorld here, so a replay without SetWorld still has an object to call. It
// holds no state and can be shared.
NoCars gNoCars;

} // namespace

AnimCarReplay::AnimCarReplay() : mWorld(&gNoCars) { bIdentityMatrix(&mOrientation); }

// The world is not owned; only the file handle needs releasing.
AnimCarReplay::~AnimCarReplay() { CloseFile(); }

AnimCarReplay& AnimCarReplay::Get()
{
    static AnimCarReplay replay;
    return replay;
}

std::string AnimCarReplay::FilePath() const
{
    // Without this case an empty folder would give "/CarAnimRec.raw", a path at the root instead
    // of in the working folder.
    if (mFolder.empty())
        return kFileName;
    return mFolder + "/" + kFileName;
}

// Only this read accepts a null world. RecordStep and PlaybackStep call mWorld directly, so it
// must be set when they run.
float AnimCarReplay::Now() const { return mWorld != nullptr ? mWorld->SimulationTime() : 0.0f; }

// May be called with no file open. Both fields are reset together because OpenRecording tells a
// file being read from one being written by mFileWriting.
void AnimCarReplay::CloseFile()
{
    if (mFile != nullptr)
        std::fclose(mFile);
    mFile = nullptr;
    mFileWriting = false;
}

// ---- the tick ----

void AnimCarReplay::Update(float dt)
{
    // Playback comes before the switches, so recorderOff does not stop it. A request with neither
    // the memory switch nor a loaded file falls through to the recording branches and stays
    // pending.
    if (mPlayback && (mSwitches.recordToMemory || !mFileBuffer.empty())) {
        PlaybackStep(dt);
        return;
    }
    if (mSwitches.recorderOff)
        return;
    if (mSwitches.recordToMemory || mSwitches.recordToFile) {
        mRecording = true;
        RecordStep(dt);
        return;
    }
    StopRecording();
}

void AnimCarReplay::RecordStep(float dt)
{
    // mAccumulator starts at one full frame time, so the first tick with a positive dt records at
    // once.
    mAccumulator += dt;
    if (!(mAccumulator > kFrameTime))
        return;
    // One frame per tick at most: the rest stays for the ticks that follow.
    mAccumulator -= kFrameTime;
    // The memory switch wins when both are on.
    const bool toFile = mSwitches.recordToFile && !mSwitches.recordToMemory;
    // A file that could not be opened, or was closed after a failed write, leaves mFile null, so
    // the next due frame starts a new recording. Opening with "wb" empties the previous file.
    if (mRestart || (toFile && mFile == nullptr)) {
        CloseFile();
        mWorld->ShowFlasher("Recording...");
        mHeader = CarAnimRecHeader{kHeaderSize, kRecordSize, uint32_t(std::max(mWorld->VehicleCount(), 0)), Now()};
        if (toFile) {
            mFile = std::fopen(FilePath().c_str(), "wb");
            mFileWriting = mFile != nullptr;
            if (mFile == nullptr) {
                host::DebugOutput("nightrun: car recorder could not create its recording file\n");
            } else if (std::fwrite(&mHeader, sizeof mHeader, 1, mFile) != 1) {
                host::DebugOutput("nightrun: car recorder could not write its recording header\n");
                CloseFile();
            }
        } else {
            // The ring holds the last 225 frames of every car.
            mRing.assign(size_t(kRingFrames) * std::max<uint32_t>(mHeader.carCount, 1u), CarAnimRecord{});
            // The ring was sized for at least one car, so the modulo that advances this index
            // never divides by zero.
            mRingWrite = 0;
        }
        mSteps = 0;
    }
    // Frames have a fixed number of records, so a changed vehicle count cannot continue the
    // recording. This frame is dropped and the next due one starts over with a new header.
    if (mWorld->VehicleCount() != int(mHeader.carCount)) {
        mRestart = true;
        return;
    }
    CarAnimRecord record{};
    for (int i = 0; i < int(mHeader.carCount); ++i) {
        mWorld->SampleCar(i, &record);
        record.reserved0 = 0.0f;
        record.reserved1 = 0.0f;
        if (toFile) {
            if (mFile != nullptr && std::fwrite(&record, sizeof record, 1, mFile) != 1) {
                host::DebugOutput("nightrun: car recorder could not write a record; recording stops\n");
                CloseFile();
            }
        } else if (!mRing.empty()) {
            mRing[mRingWrite] = record;
            mRingWrite = uint32_t((mRingWrite + 1) % mRing.size());
        }
    }
    mRestart = false;
    ++mSteps;
}

// ---- reading ----

bool AnimCarReplay::ValidateHeader(const CarAnimRecHeader& h, size_t size, uint32_t* frames)
{
    // These tests also protect the division below: headerSize is at most size, so the subtraction
    // cannot wrap, and carCount is not 0. A partial last frame is dropped: 596 bytes with 2 cars
    // give (596 - 16) / 160 = 3 frames. Zero frames is accepted here and handled by PlaybackStep.
    if (size < sizeof(CarAnimRecHeader) || h.headerSize < sizeof(CarAnimRecHeader) || h.headerSize > size ||
        h.recordSize != kRecordSize || h.carCount == 0 || h.carCount > uint32_t(kMaxCars))
        return false;
    *frames = uint32_t((size - h.headerSize) / (size_t(h.carCount) * h.recordSize));
    return true;
}

bool AnimCarReplay::ValidateRecording(const uint8_t* bytes, size_t size, CarAnimRecHeader* header, uint32_t* frames)
{
    if (bytes == nullptr || size < sizeof(CarAnimRecHeader))
        return false;
    CarAnimRecHeader h;
    std::memcpy(&h, bytes, sizeof h);
    if (!ValidateHeader(h, size, frames))
        return false;
    *header = h;
    return true;
}

bool AnimCarReplay::LoadFile()
{
    std::FILE* f = std::fopen(FilePath().c_str(), "rb");
    if (f == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    size_t got = 0;
    // A recording is at most a few minutes of frames; anything past 64 MiB is not one.
    while ((got = std::fread(block, 1, sizeof block, f)) > 0 && bytes.size() < (size_t(64) << 20))
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(f);
    CarAnimRecHeader header;
    uint32_t frames = 0;
    if (!ValidateRecording(bytes.data(), bytes.size(), &header, &frames)) {
        host::DebugOutput("nightrun: \"CarAnimRec.raw\" refused: bad header, no cars, more than 12 cars or a record "
                          "size other than 80\n");
        return false;
    }
    // Members change only after the check has passed, so a refused file leaves the earlier header
    // and frame count in place.
    mFileBuffer = std::move(bytes);
    mHeader = header;
    mFrameCount = frames;
    return true;
}

void AnimCarReplay::OpenRecording()
{
    if (mSwitches.recordToMemory) {
        // mSteps counts every frame since the recording began, but the ring keeps 225: after 300
        // steps 225 are playable, after 100 all 100.
        mFrameCount = std::min<uint32_t>(mSteps, uint32_t(kRingFrames));
    } else if (!mFileBuffer.empty()) {
        // LoadFile has already set the header and frame count, so only the read position is reset.
        mLastFrameRead = -1;
        return;
    } else if (mFile != nullptr && !mFileWriting) {
        std::fseek(mFile, long(mHeader.headerSize), SEEK_SET);
        return;
    } else {
        // The recording on disc; one being written is flushed first and keeps being written.
        if (mFile != nullptr)
            std::fflush(mFile);
        // A second handle is used for reading, so the write position of a recording in progress
        // does not move. It is kept as mFile only when no file was open.
        std::FILE* f = std::fopen(FilePath().c_str(), "rb");
        if (f == nullptr)
            return;
        CarAnimRecHeader header;
        const bool read = std::fread(&header, 1, sizeof header, f) == sizeof header;
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        uint32_t frames = 0;
        if (!read || size < 0 || !ValidateHeader(header, size_t(size), &frames)) {
            host::DebugOutput("nightrun: \"CarAnimRec.raw\" refused: bad header, no cars, more than 12 cars or a "
                              "record size other than 80\n");
            std::fclose(f);
            return;
        }
        mHeader = header;
        mFrameCount = frames;
        if (mFile == nullptr) {
            std::fseek(f, long(header.headerSize), SEEK_SET);
            mFile = f;
            mFileWriting = false;
        } else {
            std::fclose(f);
        }
    }
    mTimelineStart = Now();
    mLastFrameRead = -1;
}

bool AnimCarReplay::StartFilePlayback()
{
    // Closing first flushes a recording in progress to disc, so LoadFile reads all of it.
    CloseFile();
    mFileBuffer.clear();
    if (!LoadFile())
        return false;
    mRestart = true;
    mPlayback = true;
    return true;
}

const CarAnimRecord* AnimCarReplay::RingRecord(uint32_t frame, int car) const
{
    if (mRing.empty() || car < 0 || uint32_t(car) >= mHeader.carCount)
        return nullptr;
    // The ring's oldest frame is the one after the newest, once it has wrapped.
    const uint64_t index = uint64_t(frame) * mHeader.carCount + uint64_t(car);
    // Once wrapped, the write index stands on the oldest record. With 2 cars the ring has 450
    // entries; after 226 steps the index is 452 % 450 = 2, so frame 0 is the second frame
    // recorded.
    const uint64_t first = mSteps > uint32_t(kRingFrames) ? uint64_t(mRingWrite) : 0;
    return &mRing[size_t((first + index) % mRing.size())];
}

const CarAnimRecord* AnimCarReplay::FileRecord(uint32_t frame, int car) const
{
    if (mFileBuffer.empty() || car < 0 || uint32_t(car) >= mHeader.carCount || frame >= mFrameCount)
        return nullptr;
    // Frame 2, car 1 of a 3-car file with a 16-byte header starts at 16 + (2 * 3 + 1) * 80 = 576.
    // The returned pointer looks into mFileBuffer and is valid only until that buffer changes.
    const size_t at = size_t(mHeader.headerSize) + (size_t(frame) * mHeader.carCount + size_t(car)) * kRecordSize;
    if (at + kRecordSize > mFileBuffer.size())
        return nullptr;
    return reinterpret_cast<const CarAnimRecord*>(mFileBuffer.data() + at);
}

const CarAnimRecord* AnimCarReplay::SourceRecord(uint32_t frame, int car) const
{
    return mSwitches.recordToMemory ? RingRecord(frame, car) : FileRecord(frame, car);
}

// ---- playback ----

void AnimCarReplay::PlaybackStep(float dt)
{
    const float now = Now();
    if (mRestart) {
        mMissing = 0;
        const int cars = int(std::min<uint32_t>(mHeader.carCount, uint32_t(kMaxCars)));
        for (int i = 0; i < cars; ++i) {
            // The vehicle count is read again for each slot, because a car created for an earlier
            // slot may have raised it.
            if (i >= mWorld->VehicleCount()) {
                ++mMissing;
                if (!mWorld->CreateReplayCar())
                    continue;
            }
            mWorld->PrepareCar(i);
        }
        OpenRecording();
        mCurrentFrame = 0;
        mTimelineStart = now;
        mRestart = false;
    }
    // With no frames, mFrameCount - 1 below would wrap round, and more than 12 cars would overrun
    // mWindow. Memory mode returns to recording; file mode just waits.
    if (mFrameCount == 0 || mHeader.carCount == 0 || mHeader.carCount > uint32_t(kMaxCars)) {
        if (mSwitches.recordToMemory) {
            StopPlayback();
            mRecording = true;
            mAccumulator = kFrameTime;
        }
        return;
    }
    // Held still: the timeline's start moves with the clock.
    if (mPaused || !mWorld->IsSimulationRunning())
        mTimelineStart += dt;
    const float last = float(mFrameCount - 1) / 30.0f;
    // At 1.05 s, t * 30 is 31.5: frame 31 is blended with frame 32 at weight 0.5. On the last
    // frame both are the same record.
    const float t = std::clamp(now - mTimelineStart, 0.0f, last);
    const int frame = std::min(int(std::floor(t * 30.0f)), int(mFrameCount) - 1);
    const int next = std::min(frame + 1, int(mFrameCount) - 1);
    const int cars = int(mHeader.carCount);
    // Records are fetched only when the frame changes; ticks in between reuse the window with a
    // new weight. A missing current record becomes zeros, a missing next one repeats the current.
    if (frame != mLastFrameRead) {
        for (int i = 0; i < cars; ++i) {
            mWindow[0][i] = mWindow[1][i];
            const CarAnimRecord* cur = SourceRecord(uint32_t(frame), i);
            const CarAnimRecord* nxt = SourceRecord(uint32_t(next), i);
            mWindow[1][i] = cur != nullptr ? *cur : CarAnimRecord{};
            mWindow[2][i] = nxt != nullptr ? *nxt : mWindow[1][i];
        }
        mLastFrameRead = frame;
    }
    mCurrentFrame = frame;
    const float w = std::clamp(t * 30.0f - float(frame), 0.0f, 1.0f);
    const int driven = std::min(cars, mWorld->VehicleCount());
    for (int i = 0; i < driven; ++i)
        ApplyRecord(i, mWindow[1][i], mWindow[2][i], w);
    // Memory playback ends by itself and the next due frame begins a new, empty recording. File
    // playback holds its last frame until StopPlayback.
    if (mSwitches.recordToMemory && (!mWorld->HasSceneService() || frame >= int(mFrameCount) - 1)) {
        StopPlayback();
        mRecording = true;
        mAccumulator = kFrameTime;
        mCurrentFrame = 0;
        mLastFrameRead = -1;
        mSteps = 0;
        mRestart = true;
    }
}

void AnimCarReplay::ApplyRecord(int car, const CarAnimRecord& a, const CarAnimRecord& b, float w)
{
    const bVector3 pa{a.position[0], a.position[1], a.position[2]};
    const bVector3 pb{b.position[0], b.position[1], b.position[2]};
    const bVector3 position = pa + (pb - pa) * w;
    float qa[4], qb[4];
    std::memcpy(qa, a.orientation, sizeof qa);
    std::memcpy(qb, b.orientation, sizeof qb);
    float sum = 0.0f, diff = 0.0f;
    for (int i = 0; i < 4; ++i) {
        sum += (qa[i] + qb[i]) * (qa[i] + qb[i]);
        diff += (qb[i] - qa[i]) * (qb[i] - qa[i]);
    }
    // A quaternion and its negative are the same rotation. The sum is shorter than the difference
    // exactly when the dot product is negative; flipping one then blends along the short way. For
    // (0,0,0,1) and (0,0,0,-1), sum is 0 and diff is 4, so the second is flipped instead of
    // cancelling the first at weight 0.5.
    if (sum < diff)
        for (float& c : qb)
            c = -c;
    float q[4];
    float length = 0.0f;
    for (int i = 0; i < 4; ++i) {
        q[i] = qa[i] + (qb[i] - qa[i]) * w;
        length += q[i] * q[i];
    }
    length = std::sqrt(length);
    // All-zero records have no length to divide by, so they pass through as zeros.
    if (length > 0.0f)
        for (float& c : q)
            c /= length;
    // Only the pose is blended; controls and audio come unblended from the current record.
    mWorld->ApplyCar(car, a, position, bVector4{q[0], q[1], q[2], q[3]});
}

void AnimCarReplay::StopPlayback()
{
    if (mPlayback) {
        CloseFile();
        if (!mSwitches.recordToMemory)
            mRestart = true;
        mPlayback = false;
        const int cars = std::min(int(mHeader.carCount), mWorld->VehicleCount());
        // Cars are ended while the created ones are still in the vehicle list; those are killed
        // afterwards.
        for (int i = 0; i < cars; ++i)
            mWorld->EndCarPlayback(i);
        if (mMissing > 0)
            mWorld->KillCreatedCars(mMissing);
        mMissing = 0;
    }
    mFileBuffer.clear();
    mFileBuffer.shrink_to_fit();
}

void AnimCarReplay::EndRecording()
{
    if (!mRecording)
        return;
    if (!mSwitches.recordToMemory)
        CloseFile();
    mRestart = true;
    mRecording = false;
}

// Runs on every tick with the recording switches off, so without an open file it must do nothing.
// It closes a file open for reading as well as one being written.
void AnimCarReplay::StopRecording()
{
    if (mFile == nullptr)
        return;
    mWorld->HideFlasher();
    CloseFile();
    mRestart = true;
}

// ---- the scene ----

uint32_t AnimCarReplay::GetSceneKey() const { return bStringHash("_recorder"); }

// 65 frames give (65 - 5) / 30 = 2 seconds; 5 or fewer give 0. While a restart is pending the call
// is not a pure read: OpenRecording may replace the header, frame count and timeline start.
float AnimCarReplay::GetLength() const
{
    if (mRestart) {
        // Reading the header needs the object itself; the file it opens is closed again.
        AnimCarReplay* self = const_cast<AnimCarReplay*>(this);
        const bool hadFile = mFile != nullptr;
        self->OpenRecording();
        if (!hadFile)
            self->CloseFile();
    }
    // A recording shorter than 5 frames has no length to play.
    return mFrameCount > 5 ? float(mFrameCount - 5) / 30.0f : 0.0f;
}

float AnimCarReplay::GetTime() const { return Now() - mTimelineStart; }

// Time is kept only as a start point: at clock 10, SetTime(2) puts the start at 8. The value is
// not limited here; PlaybackStep clamps it to the recording.
void AnimCarReplay::SetTime(float seconds) { mTimelineStart = Now() - seconds; }

void AnimCarReplay::Finish()
{
    if (IsPlaying())
        Pause();
    // GetLength runs before SetTime stores the new start, so a timeline reset made by
    // OpenRecording is overwritten. The pause keeps playback from running on past this point.
    SetTime(GetLength() + 1.0f / 30.0f);
}

bool AnimCarReplay::Pause()
{
    // PlaybackStep does the holding by shifting the timeline start each tick. StopPlayback leaves
    // the flag set; Play clears it.
    mPaused = true;
    return true;
}

bool AnimCarReplay::Play()
{
    mPaused = false;
    return true;
}
