/*
 * Writes car states to a replay file at a fixed frame rate and feeds them back to the cars by
 * scene time. Update walks the slots, sets the shared slot member that the file methods work on,
 * and lets the slot's mode start or stop recording and playback. Recording opens its file at the
 * first due frame and fixes the record size and car count there; playback recovers both from the
 * header. Since every frame then has the same length, a frame number alone gives its file offset.
 */
#include "game/render/cars/OnlineReplay.h"

#include "game/core/string/bStringHash.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int gReplayModes[OnlineReplay::kSlots] = {0, 0};

// Lowest byte first whatever the machine's own order: 1800 (0x708) is stored as 08 07 00 00.
void PutU32(uint8_t out[4], uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t in[4])
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

} // namespace

// The modes are shared by all OnlineReplay objects. Any index other than 1 selects slot 0, so the
// array is not overrun.
int& OnlineReplay::Mode(int s) { return gReplayModes[s == 1 ? 1 : 0]; }

std::string OnlineReplay::FileName(int s)
{
    char name[32];
    std::snprintf(name, sizeof(name), "positions%d.rpl", s);
    return name;
}

OnlineReplay::OnlineReplay(IOnlineCarWorld& world) : mWorld(world) { bIdentityMatrix(&mIdentity); }

// Files are closed through the world that opened them, so the world must outlive this object.
OnlineReplay::~OnlineReplay()
{
    for (IReplayFile*& f : mFile) {
        if (f != nullptr)
            mWorld.CloseFile(f);
        f = nullptr;
    }
}

uint32_t OnlineReplay::GetSceneKey() const { return bStringHash("Recorded0001"); }

// Drops the current slot's file and frame count and returns false, so a caller can fail with a
// single return statement.
bool OnlineReplay::Refuse(const std::string& why)
{
    mError = FileName(slot) + ": " + why;
    std::fprintf(stderr, "OnlineReplay: %s\n", mError.c_str());
    if (mFile[slot] != nullptr)
        mWorld.CloseFile(mFile[slot]);
    mFile[slot] = nullptr;
    frameCount[slot] = 0;
    return false;
}

void OnlineReplay::WriteRecord(const PacketBitBuffer& buffer)
{
    // Exactly R bytes: the message, padded with zeros (every full message has the same size).
    uint8_t record[PacketBitBuffer::kCapacityBytes] = {};
    const size_t have = size_t(buffer.ByteSize());
    // A longer message is cut to recordSize. A shorter one, such as the empty buffer of an absent
    // player, leaves zeros behind it and the record keeps its length.
    std::memcpy(record, buffer.Data(), have < recordSize ? have : recordSize);
    mFile[slot]->Write(record, recordSize);
}

bool OnlineReplay::ReadRecord(PacketBitBuffer& buffer)
{
    uint8_t record[PacketBitBuffer::kCapacityBytes];
    if (mFile[slot] == nullptr || recordSize == 0 || recordSize > sizeof(record))
        return false;
    // A partial record at the end of the file counts as none, and the caller's buffer is left
    // untouched.
    if (mFile[slot]->Read(record, recordSize) != recordSize)
        return false;
    buffer.SetData(record, recordSize);
    return true;
}

void OnlineReplay::RecordFrame(ExtrapolatedCar& local, const IOnlineCarVehicle* vehicle, double dt)
{
    if (vehicle == nullptr)
        return;
    const int driverClass = vehicle->DriverClass();
    if (driverClass == 6 || driverClass == 7 || driverClass == 8)
        return;
    if (!mWorld.EventRunning()) {
        local.CaptureLocal(*vehicle, mWorld.SimTime());
        // This message is discarded; the bytes that go to the file come from WriteCurrent below.
        PacketBitBuffer scratch;
        local.WriteForSend(scratch, kRecordFlags);
    }
    frameTimer[slot] = float(double(frameTimer[slot]) + dt);
    // The small tolerance lets a step that rounding left just under 1/60 s still count as a full
    // frame.
    if (!(double(frameTimer[slot]) + 0.00001 > double(kFrameSeconds)))
        return;
    // The remainder is carried over: a step of 0.020 s writes a frame and leaves about 0.0033 s.
    // At most one frame is written per call, so a long step is caught up over the following calls.
    frameTimer[slot] -= kFrameSeconds;
    if (recording[slot]) {
        PacketBitBuffer message;
        local.WriteCurrent(message, kRecordFlags);
        if (needsOpen[slot]) {
            if (mFile[slot] != nullptr)
                mWorld.CloseFile(mFile[slot]);
            mFile[slot] = mWorld.OpenFile(FileName(slot).c_str(), true);
            if (mFile[slot] == nullptr) {
                Refuse("cannot be opened for writing");
                recording[slot] = false;
                return;
            }
            // The first message sets the record size for the whole file; WriteRecord pads or cuts
            // later ones to it.
            recordSize = uint32_t(message.ByteSize());
            startTime = mWorld.SimTime();
            const int players = mWorld.OnlinePlayerCount();
            // The car count is frozen here too, held to 0 to kMaxCars, because it is part of the
            // frame length.
            carCount = players < 0 ? 0u : (uint32_t(players) > kMaxCars ? kMaxCars : uint32_t(players));
            uint8_t header[12];
            PutU32(header, recordSize);
            std::memcpy(header + 4, &startTime, 4);
            PutU32(header + 8, carCount);
            mFile[slot]->Write(header, sizeof(header));
            headerSize = sizeof(header);
            frameCount[slot] = frameIndex[slot] = 0;
            needsOpen[slot] = false;
        }
        WriteRecord(message);
        // Writes carCount records even if the player list has shrunk since the file was opened;
        // skipping one would shift every later frame away from the offset SeekFrame computes.
        for (uint32_t i = 0; i < carCount; ++i) {
            PacketBitBuffer other;
            ExtrapolatedCar* car = int(i) < mWorld.OnlinePlayerCount() ? mWorld.OnlinePlayerCar(int(i)) : nullptr;
            if (car != nullptr)
                car->WriteCurrent(other, kRecordFlags);
            WriteRecord(other);
        }
    }
    ++frameCount[slot];
    ++frameIndex[slot];
}

// Does nothing when the slot already has a file. The layout members are assigned only after all
// header checks have passed, so a refused file does not leave half of its values behind.
bool OnlineReplay::OpenForPlayback()
{
    if (mFile[slot] != nullptr)
        return true;
    IReplayFile* file = mWorld.OpenFile(FileName(slot).c_str(), false);
    if (file == nullptr) {
        mError = FileName(slot) + ": missing";
        return false;
    }
    mFile[slot] = file;
    const uint64_t size = file->Size();
    uint8_t header[12] = {};
    if (size < 4 || file->Read(header, 4) != 4)
        return Refuse("too short for its record size");
    const uint32_t r = GetU32(header);
    if (r == 0)
        return Refuse("record size 0");
    if (r > uint32_t(PacketBitBuffer::kCapacityBytes))
        return Refuse("record size " + std::to_string(r) + " above " + std::to_string(PacketBitBuffer::kCapacityBytes));
    // Everything after the header is whole records, so the remainder is the header size: 612 bytes
    // with records of 100 give 12. This relies on a record being larger than the header.
    const uint32_t h = uint32_t(size % r);
    float start = 0.0f;
    uint32_t n = 0;
    if (h > 4) {
        if (file->Read(header + 4, 4) != 4)
            return Refuse("header cut short");
        std::memcpy(&start, header + 4, 4);
    }
    if (h > 8) {
        if (file->Read(header + 8, 4) != 4)
            return Refuse("header cut short");
        n = GetU32(header + 8);
    }
    if (n > kMaxCars)
        return Refuse("car count " + std::to_string(n) + " above " + std::to_string(kMaxCars));
    // Computed in 64 bits, so the product can not wrap before it is tested.
    const uint64_t frameBytes = (uint64_t(n) + 1) * r;
    if (frameBytes > 0xFFFFFFFFull)
        return Refuse("frame size overflows");
    recordSize = r;
    headerSize = h;
    carCount = n;
    startTime = start;
    // The division drops an incomplete last frame: five records of 100 bytes with one other car
    // (200 bytes a frame) count as 2 frames.
    frameCount[slot] = uint32_t((size - h) / frameBytes);
    publishedLength = float(frameCount[slot]) * kFrameSeconds;
    publishedPosition = 0.0f;
    frameIndex[slot] = 0;
    // No frame has the number -1, so the first wanted frame, even frame 0, counts as new.
    lastDelivered[slot] = -1;
    mError.clear();
    return file->Seek(h);
}

bool OnlineReplay::SeekFrame(uint32_t frame)
{
    if (mFile[slot] == nullptr || frame >= frameCount[slot])
        return false;
    // With a 12-byte header, two other cars and records of 100 bytes, frame 3 starts at 12 + 3 * 3
    // * 100 = 912.
    const uint64_t offset = uint64_t(headerSize) + uint64_t(frame) * (uint64_t(carCount) + 1) * recordSize;
    if (!mFile[slot]->Seek(offset))
        return false;
    frameIndex[slot] = frame;
    return true;
}

// Takes a single record. When carCount is above 0 the file then stands at the first other car's
// record, so seek before reading another frame.
bool OnlineReplay::PlayLocalFrame(ExtrapolatedCar& local)
{
    PacketBitBuffer buffer;
    if (!ReadRecord(buffer))
        return false;
    ++frameIndex[slot];
    const ExtrapolatedCar::BodyView none;
    local.Receive(buffer, none, kRecordFlags, mWorld.SimTime(), 1, 0.0f, sceneStart);
    return true;
}

bool OnlineReplay::PlayFrame(ExtrapolatedCar& local, const ExtrapolatedCar::BodyView& localBody)
{
    PacketBitBuffer buffer;
    if (!ReadRecord(buffer))
        return false;
    ++frameIndex[slot];
    local.Receive(buffer, localBody, kRecordFlags, mWorld.SimTime(), 1, 0.0f, sceneStart);
    frameTimer[slot] = local.current.time - startTime;
    const ExtrapolatedCar::BodyView none;
    for (uint32_t i = 0; i < carCount; ++i) {
        PacketBitBuffer record;
        // Cars earlier in the frame have already received their records when this fails.
        if (!ReadRecord(record))
            return false;
        ExtrapolatedCar* car = int(i) < mWorld.OnlinePlayerCount() ? mWorld.OnlinePlayerCar(int(i)) : nullptr;
        if (car != nullptr)
            car->Receive(record, none, kRecordFlags, mWorld.SimTime(), 1, 0.0f, sceneStart);
        else
            mWorld.RegisterOpponent(int(i));
    }
    return true;
}

void OnlineReplay::StopRecording()
{
    if (mFile[slot] != nullptr)
        mWorld.CloseFile(mFile[slot]);
    mFile[slot] = nullptr;
    // Makes the next recording open the file for writing again and write a new header.
    needsOpen[slot] = true;
    recording[slot] = false;
}

void OnlineReplay::StopPlayback()
{
    if (mFile[slot] != nullptr)
        mWorld.CloseFile(mFile[slot]);
    mFile[slot] = nullptr;
    // Keeps a later recording in this slot from going on without opening its own file.
    needsOpen[slot] = true;
    playing[slot] = false;
}

// While a file is in use this is the count known so far. Otherwise the header is read through a
// temporary open, which also resets the slot's playback position; if that fails, the earlier count
// stands.
float OnlineReplay::GetLength() const
{
    auto* self = const_cast<OnlineReplay*>(this);
    uint32_t frames = frameCount[slot];
    if (needsOpen[slot] && mFile[slot] == nullptr) {
        // Opened for its header only, then closed again.
        if (self->OpenForPlayback())
            frames = frameCount[slot];
        if (self->mFile[slot] != nullptr)
            self->mWorld.CloseFile(self->mFile[slot]);
        self->mFile[slot] = nullptr;
    }
    return float(frames) * kFrameSeconds;
}

float OnlineReplay::GetTime() const { return mWorld.SimTime() - sceneStart; }

// Moves the origin, not the clock: at simulation time 100, SetTime(5) sets sceneStart to 95 and
// GetTime then gives 5.
void OnlineReplay::SetTime(float seconds) { sceneStart = mWorld.SimTime() - seconds; }

float OnlineReplay::NextDelay()
{
    // A 64-bit step that wraps by design; the same starting state repeats the same delays. The top
    // 24 bits fit a float exactly and give u from 0 up to but not including 1.
    randomState = randomState * 6364136223846793005ull + 1442695040888963407ull;
    const float u = float(randomState >> 40) / float(1u << 24);
    return minimumDelay + (maximumDelay - minimumDelay) * u;
}

void OnlineReplay::Update(ExtrapolatedCar& local, const IOnlineCarVehicle* vehicle, float dt, bool playbackOnly)
{
    for (int s = 0; s < kSlots; ++s) {
        slot = s;
        const int mode = Mode(s);
        // A slot leaves its other use before entering the new one, since both share the same file
        // pointer.
        if (mode == 1) {
            if (playing[s])
                StopPlayback();
            recording[s] = true;
        } else if (mode >= 2) {
            if (recording[s])
                StopRecording();
            playing[s] = true;
        } else {
            if (recording[s])
                StopRecording();
            if (playing[s])
                StopPlayback();
            continue;
        }
        if (playing[s]) {
            if (mFile[s] == nullptr && !OpenForPlayback()) {
                // The mode sets playing again on the next update, so a missing file is tried again
                // each time.
                playing[s] = false;
                continue;
            }
            needsOpen[s] = false;
            // Without this, frameCount - 1 below would wrap to the largest 32-bit value.
            if (frameCount[s] == 0)
                continue;
            // A paused scene holds its time: the clock offset absorbs the pause.
            if (paused && s == 0)
                sceneStart += dt;
            const float t = GetTime();
            const double wanted = t > 0.0f ? double(t) / double(kFrameSeconds) : 0.0;
            const uint32_t last = frameCount[s] - 1;
            // The limit is applied in double before the cast, so a time far past the end stays on
            // the last frame. At t = 0.51 s, wanted is about 30.6 and frame 30 is chosen.
            const uint32_t frame = wanted >= double(last) ? last : uint32_t(wanted);
            publishedPosition = float(frame) * kFrameSeconds;
            const bool due = !playbackOnly || t >= nextArrival[s];
            // A frame already delivered is not sent again, as when the scene is paused. SeekFrame
            // comes last, so the file moves only when a frame is to be played.
            if (int64_t(frame) != lastDelivered[s] && due && SeekFrame(frame)) {
                ExtrapolatedCar::BodyView body;
                if (vehicle != nullptr) {
                    const OnlineVehicleBody b = vehicle->Body();
                    body.present = true;
                    std::memcpy(body.orientation, b.orientation, sizeof(body.orientation));
                    float speed2 = 0.0f;
                    for (float v : b.velocity)
                        speed2 += v * v;
                    body.speed = speed2 > 0.0f ? std::sqrt(speed2) : 0.0f;
                }
                PlayFrame(local, body);
                lastDelivered[s] = frame;
                if (playbackOnly)
                    nextArrival[s] = t + NextDelay();
            }
        } else if (recording[s] && !playbackOnly) {
            RecordFrame(local, vehicle, double(dt));
        }
    }
    // Calls made between updates, such as GetLength, then refer to slot 0.
    slot = 0;
}
