/*
 * Keeps a car's state in step with timed messages from another machine. Take and ReceiveFull check
 * a message's time, build a staged state and pass it to Keep, which puts it in the ring and in
 * current under the lock. The time in current then decides whether the next message is new enough.
 * A separate history of past poses can be recorded, looked up by time with interpolation, and
 * shifted or turned as a whole. Reset gives the starting values that these checks rely on, and the
 * constructor runs it.
 */
#include "game/render/cars/ExtrapolatedCar.h"

#include "game/engine/services/GamePause.h"
#include "game/engine/sim/SimSystem.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kStaleSeconds = 1.5f;
constexpr float kLateSeconds = 0.2f;

bool Receiving() { return Sim::GetState() == Sim::kStateRunning || GamePause::IsPausedForStreaming(); }

// A time that is not a number, or one further ahead of this machine's clock than a state can be
// fresh, is refused: taken, it would be newer than every genuine state after it and the car would
// follow nothing for the rest of the race.
bool FreshEnough(float sendTime, float now, float clockOffset)
{
    // With now = 10 and no offset, a send time of 11.5 passes and 11.6 does not. Old times pass
    // here; the comparison with current.time refuses them.
    return std::isfinite(sendTime) && sendTime + clockOffset <= now + kStaleSeconds;
}

void Nlerp(const float a[4], const float b[4], float s, float out[4])
{
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negative are the same rotation, so b is flipped when the dot product is
    // negative and the blend takes the shorter way round.
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    float length = 0.0f;
    for (int i = 0; i < 4; ++i) {
        out[i] = a[i] + (sign * b[i] - a[i]) * s;
        length += out[i] * out[i];
    }
    length = std::sqrt(length);
    // Opposite inputs can cancel to zero length; the result is then left as it is, not divided by
    // zero.
    if (length > 0.0f)
        for (int i = 0; i < 4; ++i)
            out[i] /= length;
}

} // namespace

ExtrapolatedCar::ExtrapolatedCar() { Reset(); }

void ExtrapolatedCar::WriteCurrent(PacketBitBuffer& buffer, uint8_t flags, CarStateCodec& codec)
{
    zt::core::thread::MutexLock held(lock);
    current.Write(buffer, flags, senderIndex, codec);
    buffer.WriteBits(trailingFlag, 1);
}

// Writes the state in the slot at writeIndex without advancing the index, so the next send uses
// the same slot. The copy to current, under the same lock, lets WriteCurrent repeat what was sent.
void ExtrapolatedCar::WriteForSend(PacketBitBuffer& buffer, uint8_t flags, CarStateCodec& codec)
{
    zt::core::thread::MutexLock held(lock);
    newest = &ring[writeIndex];
    newest->messageFlags = flags;
    newest->Write(buffer, flags, senderIndex, codec);
    buffer.WriteBits(trailingFlag, 1);
    current = *newest;
}

bool ExtrapolatedCar::Receive(PacketBitBuffer& buffer, const BodyView& body, uint8_t flags, float now, int kind,
                              float expectedLatency, float clockOffset, const CarStateCodec& codec)
{
    if (!Receiving())
        return false;
    return Take(buffer, body, flags, now, kind, expectedLatency, clockOffset, codec);
}

bool ExtrapolatedCar::Take(PacketBitBuffer& buffer, const BodyView& body, uint8_t flags, float now, int kind,
                           float expectedLatency, float clockOffset, const CarStateCodec& codec)
{
    float sendTime = buffer.ReadFloat();
    if (!FreshEnough(sendTime, now, clockOffset))
        return false;
    // Counted with the sender's own time, before the offset is added and before the order check,
    // so duplicates and late messages appear in the statistics too.
    CountMessage(sendTime, now, kind, expectedLatency);
    sendTime += clockOffset;
    // Refuses a duplicate as well as an older message, as the time must be strictly later; force
    // lets either through.
    if (!force && !(current.time < sendTime))
        return false;
    // The state is read into a staging copy first: a message cut short for its own flags never
    // reaches the ring.
    const float fullUpdate = (flags & CarState::kControls) ? sendTime : lastFullUpdate;
    CarState staged = current;
    // The known state is carried forward only while both it and the last update with controls are
    // under 1.5 s old. With now = 20 and the last such update at 18, the message is read over a
    // reset state instead.
    if (force || (now - fullUpdate < kStaleSeconds && std::fabs(sendTime - staged.time) < kStaleSeconds))
        staged.ExtrapolateTo(sendTime);
    else
        staged.Reset();
    const uint32_t decode = staged.Read(buffer, sendTime, flags, codec);
    const bool trailing = buffer.ReadBits(1) != 0;
    // Tested after the trailing bit, the last thing read, so one test covers the whole message.
    if (buffer.Overrun())
        return false;
    return Keep(staged, fullUpdate, decode, trailing, body);
}

bool ExtrapolatedCar::ReadFullBody(PacketBitBuffer& buffer, FullBody* out, const CarStateCodec& codec)
{
    // Read into a local so that a failed read leaves the caller's body unchanged. The send time
    // stays on the sender's clock; ReceiveFull adds the offset.
    FullBody read;
    read.sendTime = buffer.ReadFloat();
    read.decode = read.state.Read(buffer, read.sendTime, CarState::kFullMessage, codec);
    read.trailing = buffer.ReadBits(1) != 0;
    if (buffer.Overrun() || !std::isfinite(read.sendTime))
        return false;
    *out = read;
    return true;
}

bool ExtrapolatedCar::ReceiveFull(const FullBody& body, const BodyView& view, float now, int kind,
                                  float expectedLatency, float clockOffset)
{
    if (!Receiving() || !FreshEnough(body.sendTime, now, clockOffset))
        return false;
    CountMessage(body.sendTime, now, kind, expectedLatency);
    const float sendTime = body.sendTime + clockOffset;
    if (!force && !(current.time < sendTime))
        return false;
    // Every field comes from the body (a full message has the controls too), timed on this
    // machine's clock.
    CarState staged = body.state;
    staged.time = sendTime;
    staged.receivedTime = sendTime;
    return Keep(staged, sendTime, body.decode, body.trailing, view);
}

bool ExtrapolatedCar::NewCarTakes(const FullBody& body, float now)
{
    // The same tests as ReceiveFull for a car that has no state yet: the offset is taken as 0, and
    // the time has to be later than 0 instead of later than current.time.
    return Receiving() && FreshEnough(body.sendTime, now, 0.0f) && body.sendTime > 0.0f;
}

void ExtrapolatedCar::CountMessage(float sendTime, float now, int kind, float expectedLatency)
{
    if (statistics == nullptr || !(sendTime > 0.0f))
        return;
    const int k = kind != 0 ? 1 : 0;
    statistics->count[k] += 1;
    statistics->latencySumMs[k] += double(now - sendTime) * 1000.0;
    // Late means more than 0.2 s over the expected latency: 0.35 s against an expected 0.1 s
    // counts, 0.25 s does not.
    if (expectedLatency > 0.0f && (now - sendTime) - expectedLatency > kLateSeconds)
        ++statistics->late;
    // Measured against current before this message replaces it, so it is the time since the last
    // state kept.
    const float gap = (now - current.time) * 1000.0f;
    if (gap > statistics->largestGapMs)
        statistics->largestGapMs = gap;
}

bool ExtrapolatedCar::Keep(const CarState& staged, float fullUpdate, uint32_t decode, bool trailing,
                           const BodyView& body)
{
    zt::core::thread::MutexLock held(lock);
    const int next = (writeIndex + 1) % kRingSize;
    // One slot always stays free, as equal indices mean an empty ring. When it is full the message
    // is dropped before any member changes.
    if (next == readIndex)
        return false;
    CarState* slot = &ring[writeIndex];
    newest = slot;
    writeIndex = next;
    *slot = staged;
    lastFullUpdate = fullUpdate;
    if (!slot->upright)
        snapPending = true;
    if (snapPending && slot->upright && body.present) {
        float dot = 0.0f;
        for (int i = 0; i < 4; ++i)
            dot += slot->orientation[i] * body.orientation[i];
        // Rounding can take the dot product of two unit quaternions just past 1, where the arc
        // sine is not a number and could not be converted to an integer.
        dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
        // The arc sine as a 16-bit angle (0x4000 = 90 degrees).
        const int a = int(std::asin(dot) * (32768.0f / kPi));
        // 0xE38 is about 20 degrees, so the angle must be over 70 degrees, a dot product above
        // about 0.94. The snap stays pending until an upright state nearly matches a body that is
        // almost at rest.
        if (0x4000 - a < 0xE38 && body.speed < 0.1f)
            snapPending = false;
    }
    trailingFlag = trailing;
    newData = true;
    if (decode != lastDecode)
        changed = true;
    lastDecode = decode;
    current = *slot;
    return true;
}

// The two values are dropped; reading them moves the buffer past the time and the trailing bit.
// When the simulation is not running, nothing is read.
void ExtrapolatedCar::ReceiveTimeOnly(PacketBitBuffer& buffer)
{
    if (Sim::GetState() != Sim::kStateRunning)
        return;
    zt::core::thread::MutexLock held(lock);
    buffer.ReadFloat();
    buffer.ReadBits(1);
}

void ExtrapolatedCar::RecordHistory(const HistorySample& sample)
{
    // The write index is at the oldest sample, which is overwritten. Samples must be recorded in
    // rising time order, because LookupHistory walks back from the newest and stops at the first
    // one not later than t.
    history[historyWriteIndex] = sample;
    historyWriteIndex = (historyWriteIndex + 1) % kHistorySize;
}

bool ExtrapolatedCar::LookupHistory(float t, float position[3], float orientation[4], float velocity[3],
                                    float angularVelocity[3]) const
{
    int newer = -1;
    for (int n = 0; n < kHistorySize; ++n) {
        const int i = (historyWriteIndex - 1 - n + 2 * kHistorySize) % kHistorySize;
        const HistorySample& older = history[i];
        // A negative time marks a slot not filled since Reset, so there is nothing older to find.
        if (older.time < 0.0f)
            return false;
        if (older.time > t) {
            newer = i;
            continue;
        }
        // When even the newest sample is not later than t, there is nothing to blend toward: the
        // outputs keep the caller's values and the result is still true.
        if (newer >= 0 && history[newer].time > t) {
            const HistorySample& later = history[newer];
            // Samples at 1.0 and 1.2 with t = 1.05 give f = 0.25. The divisor is above zero
            // because the later time is past t and the older one is not.
            const float f = (t - older.time) / (later.time - older.time);
            for (int k = 0; k < 3; ++k) {
                position[k] = older.position[k] + (later.position[k] - older.position[k]) * f;
                velocity[k] = older.velocity[k] + (later.velocity[k] - older.velocity[k]) * f;
                angularVelocity[k] = older.angularVelocity[k] + (later.angularVelocity[k] - older.angularVelocity[k]) * f;
            }
            Nlerp(older.orientation, later.orientation, f, orientation);
        }
        return true;
    }
    return false;
}

void ExtrapolatedCar::ShiftHistory(const float offset[3])
{
    for (HistorySample& s : history)
        for (int k = 0; k < 3; ++k)
            s.position[k] += offset[k];
}

void ExtrapolatedCar::RotateHistory(float dx, float dz, float yaw)
{
    // The yaw counts half turns: 0.5 becomes 16384, a quarter turn, and -0.5 wraps to 49152, three
    // quarters.
    const uint16_t angle16 = uint16_t(int32_t(std::lround(yaw * 32768.0f)));
    const float radians = float(angle16) * (2.0f * kPi / 65536.0f);
    const float c = std::cos(radians), s = std::sin(radians);
    const float half = radians * 0.5f;
    const float turn[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    auto rotate = [c, s](float v[3]) {
        const float x = v[0], z = v[2];
        v[0] = c * x + s * z;
        v[2] = -s * x + c * z;
    };
    for (HistorySample& sample : history) {
        // Positions are only moved by the offset; the turn applies to the velocities and the
        // orientation.
        sample.position[0] += dx;
        sample.position[2] += dz;
        rotate(sample.velocity);
        rotate(sample.angularVelocity);
        // turn (x) orientation
        const float* q = sample.orientation;
        // All four parts are worked out before the copy, because q points into the orientation
        // being replaced.
        const float out[4] = {turn[3] * q[0] + turn[1] * q[2], turn[3] * q[1] + turn[1] * q[3],
                              turn[3] * q[2] - turn[1] * q[0], turn[3] * q[3] - turn[1] * q[1]};
        std::memcpy(sample.orientation, out, sizeof(out));
    }
}

void ExtrapolatedCar::Reset()
{
    writeIndex = readIndex = 0;
    newest = &ring[0];
    ring[0].Reset();
    current.Reset();
    for (int i = 0; i < 3; ++i)
        positionCorrection[i] = rotationCorrection[i] = 0.0f;
    snapPending = false;
    blendWeight = 0.0f;
    for (HistorySample& s : history) {
        std::memset(&s, 0, sizeof(s));
        // The cleared sample gets the identity rotation, since an all-zero quaternion is no
        // rotation, and a time of -1, which LookupHistory takes as empty.
        s.orientation[3] = 1.0f;
        s.time = -1.0f;
    }
    historyWriteIndex = 0;
    working.Reset();
    workingValid = false;
    age = kNoAge;
    lastSnapTime = 0.0f;
    shownTime = 0.0f;
    initialised = false;
    interpolatedPose = false;
    freshAtSnapRequest = false;
    correctionTime = 0.0f;
    for (float& o : overrides)
        o = kNoOverride;
}
