/*
 * Plays the relay of an online race, leading a fixed number of peers through a scripted event from
 * clock sync to the official results. OnDatagram answers or records what a peer sends, or relays
 * it to the others. Step advances the script by at most one phase per call, then sends the
 * datagrams that are due. The two meet in the per-peer counters and flags, which OnDatagram sets
 * and Step waits for. Outgoing datagrams pass through Queue, which simulates loss and delay
 * counted in steps.
 */
#include "online/OnlineRebroadcaster.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kRbStartClockSync = 0, kRbClockSync = 1, kRbGameRoomInitInfo = 3, kRbGameRoomData = 4,
                   kRbTimer = 5, kRbRoomStateChanged = 14, kRbLoadEvent = 20, kRbEventReady = 21,
                   kRbStartingGrid = 22, kRbStartRace = 27, kRbCarState = 28, kRbRacerFinished = 30,
                   kRbOfficialResults = 39, kRbExitEvent = 41;
// Size of one racer's result block. OnDatagram copies this many bytes and Step sends the same
// number back, so both rely on it.
constexpr size_t kRbResultBytes = 120;

// The type is the first four bytes, most significant first. The caller must have checked that they
// exist.
uint32_t RbTypeOf(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }
} // namespace

// Appends the low n bits of value, highest first, opening a new byte whenever the last one is
// full. On an empty writer, Bits(5, 3) leaves 0xA0. Nothing is padded, so after an odd number of
// bits later values straddle bytes. n may be at most 32.
void OnlineRebroadcaster::BitWriter::Bits(uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        if (mBits % 8 == 0)
            bytes.push_back(0);
        if ((value >> i) & 1u)
            bytes.back() |= uint8_t(0x80u >> (mBits % 8));
        ++mBits;
    }
}

void OnlineRebroadcaster::BitWriter::Float(float value)
{
    uint32_t bits = 0;
    // Copies the bit pattern rather than converting the number: 1.0f is sent as 0x3F800000.
    std::memcpy(&bits, &value, sizeof(bits));
    U32(bits);
}

void OnlineRebroadcaster::BitWriter::Block(const void* data, uint16_t length)
{
    Bits(length, 16);
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint16_t i = 0; i < length; ++i)
        Bits(p[i], 8);
}

OnlineRebroadcaster::OnlineRebroadcaster(const Config& config, SendFn send)
    : mConfig(config), mSend(std::move(send)), mRng(config.seed), mLastReliableRelease(size_t(config.peers), 0),
      mClockSamples(size_t(config.peers), 0), mReady(size_t(config.peers), false),
      mFinished(size_t(config.peers), false), mResults(size_t(config.peers))
{
}

// Returns false when the datagram was dropped, which can only happen to unreliable ones. With
// lossPercent 5, remainders 0 to 4 are lost. The loss draw is skipped for reliable datagrams, so
// the random sequence depends on the order and kind of the calls.
bool OnlineRebroadcaster::Queue(int peer, std::vector<uint8_t> bytes, bool reliable)
{
    if (!reliable && int(mRng() % 100) < mConfig.lossPercent) {
        ++mLost;
        return false;
    }
    // The added one makes the limit inclusive: maxDelaySteps 3 gives 0 to 3 steps. It must not be
    // negative, as -1 would divide by zero.
    int release = mStep + int(mRng() % uint32_t(mConfig.maxDelaySteps + 1));
    // A reliable datagram never overtakes an earlier reliable one to the same peer.
    if (reliable) {
        // If the previous reliable datagram leaves at step 7 and this one drew 5, it is raised to
        // 7. Equal steps keep their order because Step scans the queue from the front.
        release = std::max(release, mLastReliableRelease[size_t(peer)]);
        mLastReliableRelease[size_t(peer)] = release;
    }
    mQueue.push_back({peer, std::move(bytes), release});
    return true;
}

void OnlineRebroadcaster::ToAll(const std::vector<uint8_t>& bytes)
{
    for (int p = 0; p < mConfig.peers; ++p)
        Queue(p, bytes, true);
}

void OnlineRebroadcaster::OnDatagram(int peer, const uint8_t* bytes, size_t count, float now)
{
    if (peer < 0 || peer >= mConfig.peers || count < 4)
        return;
    const uint32_t type = RbTypeOf(bytes);
    // A clock sync shorter than 12 bytes does not match here and is relayed like any other
    // datagram.
    if (type == kRbClockSync && count >= 12) {
        // The answer: the sender's time back, with the relay's clock.
        BitWriter w;
        w.U32(kRbClockSync);
        w.U32(uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7]);
        w.Float(now);
        // Only answers that go out count towards the room set-up, so every peer is synced by then.
        if (Queue(peer, w.bytes, false))
            ++mClockSamples[size_t(peer)];
        return;
    }
    // The flag is stored in whatever phase it arrives, so a peer that is ready early still counts
    // once Step waits for it.
    if (type == kRbEventReady) {
        mReady[size_t(peer)] = true;
        return;
    }
    // The result block starts at byte 10, so at least 130 bytes are needed. A repeated message
    // replaces the stored result.
    if (type == kRbRacerFinished && count >= 4 + 4 + 2 + kRbResultBytes) {
        mFinished[size_t(peer)] = true;
        mResults[size_t(peer)].assign(bytes + 10, bytes + 10 + kRbResultBytes);
        return;
    }
    // Anything else is relayed to the other peers as it came.
    const bool reliable = type != kRbCarState;
    for (int p = 0; p < mConfig.peers; ++p)
        if (p != peer)
            Queue(p, std::vector<uint8_t>(bytes, bytes + count), reliable);
    // Counts the incoming datagram once, however many peers it went to.
    ++mRelayed;
}

void OnlineRebroadcaster::Step(float now)
{
    const int n = mConfig.peers;
    switch (mPhase) {
    case kStart: {
        BitWriter w;
        w.U32(kRbStartClockSync);
        ToAll(w.bytes);
        mPhase = kClockSync;
        break;
    }
    case kClockSync:
        // One slow peer holds back the whole room. With no peers at all, this test and the later
        // ones are true at once.
        if (std::all_of(mClockSamples.begin(), mClockSamples.end(),
                        [&](int c) { return c >= mConfig.clockSamplesBeforeRoom; })) {
            // Racer id and grid slot differ per peer, so each gets its own message instead of a
            // ToAll.
            for (int p = 0; p < n; ++p) {
                BitWriter w;
                w.U32(kRbGameRoomInitInfo);
                w.U32(mConfig.fingerprint);
                w.U32(uint32_t(p + 1)); // racer id
                w.U32(5);               // room value for the hub
                w.U32(uint32_t(p));     // grid slot
                w.Float(0.0f);
                w.U32(42);              // kept by the manager
                w.Float(0.05f);         // car-state interval
                w.U32(9);
                w.U32(7);
                w.U32(6);
                w.Flag(false);
                w.Flag(true);
                Queue(p, w.bytes, true);
            }
            mPhase = kRoom;
        }
        break;
    case kRoom: {
        BitWriter data;
        data.U32(kRbGameRoomData);
        data.U32(mConfig.fingerprint);
        data.Flag(false);
        data.U32(0);
        data.Flag(true); // public room
        ToAll(data.bytes);
        BitWriter timer;
        timer.U32(kRbTimer);
        timer.U32(1);
        timer.Float(now);
        timer.Float(30.0f);
        ToAll(timer.bytes);
        // Both states are sent reliably, so a peer receives 1 before 3 even when the delays
        // differ.
        for (uint32_t state : {1u, 3u}) {
            BitWriter s;
            s.U32(kRbRoomStateChanged);
            s.U32(state);
            ToAll(s.bytes);
        }
        mPhase = kLoad;
        break;
    }
    case kLoad: {
        BitWriter w;
        w.U32(kRbLoadEvent);
        w.U32(uint32_t(n));
        for (int p = 0; p < n; ++p) {
            w.U32(uint32_t(p + 1));
            w.U32(7);
        }
        ToAll(w.bytes);
        mPhase = kWaitReady;
        break;
    }
    case kWaitReady:
        if (std::all_of(mReady.begin(), mReady.end(), [](bool r) { return r; })) {
            BitWriter grid;
            grid.U32(kRbStartingGrid);
            grid.U32(uint32_t(n));
            for (int p = 0; p < n; ++p) {
                grid.U32(uint32_t(p + 1));
                // With four peers, racers 1, 2, 3 and 4 get slots 3, 2, 1 and 0.
                grid.U32(uint32_t(n - 1 - p)); // the grid reversed
            }
            ToAll(grid.bytes);
            BitWriter start;
            start.U32(kRbStartRace);
            start.Float(now + 1.0f);
            ToAll(start.bytes);
            mPhase = kRacing;
        }
        break;
    case kRacing:
        if (std::all_of(mFinished.begin(), mFinished.end(), [](bool f) { return f; })) {
            BitWriter results;
            results.U32(kRbOfficialResults);
            results.U32(uint32_t(n));
            for (int p = 0; p < n; ++p) {
                results.U32(uint32_t(p + 1));
                // The stored block is complete here, because OnDatagram fills it in the same call
                // that sets the finished flag tested above.
                results.Block(mResults[size_t(p)].data(), uint16_t(kRbResultBytes));
            }
            ToAll(results.bytes);
            BitWriter exit;
            exit.U32(kRbExitEvent);
            ToAll(exit.bytes);
            mPhase = kDone;
        }
        break;
    // Once the script is done, Step still sends the datagrams that were delayed.
    default:
        break;
    }
    // Due datagrams go out in the order they were queued.
    std::vector<Pending> later;
    // A datagram queued above with no delay leaves in this same call. mSend must not lead back
    // into Queue, since adding to mQueue during the loop would invalidate the iteration.
    for (Pending& d : mQueue) {
        if (d.release <= mStep)
            mSend(d.peer, d.bytes);
        else
            later.push_back(std::move(d));
    }
    mQueue.swap(later);
    ++mStep;
}
