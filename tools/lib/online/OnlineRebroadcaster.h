#pragma once
// A scripted stand-in for the relay that runs an online game: it answers clock samples, hands
// each peer its room set-up, drives the room (data, timer, states), loads the event, sends the
// grid and the start time, gathers the racers' results into official results and ends the event.
// Whatever else a peer sends (car states, car data and its fragments) is relayed to the others.
// Outgoing datagrams are held for a seeded delay; unreliable ones may be lost (seeded). It writes
// the race messages' wire layouts with a bit writer of its own (most significant bit first).
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

class OnlineRebroadcaster {
public:
    struct Config {
        uint32_t fingerprint = 0; // the build fingerprint the room set-up carries
        int peers = 2;
        uint32_t seed = 1;
        int lossPercent = 0;      // of unreliable datagrams
        int maxDelaySteps = 3;    // a datagram waits 0 to this many steps
        int clockSamplesBeforeRoom = 3; // answered clock samples per peer before the room set-up
    };
    using SendFn = std::function<void(int peer, const std::vector<uint8_t>& bytes)>;

    OnlineRebroadcaster(const Config& config, SendFn send);
    // A datagram from peer `peer`; `now` is the relay's clock in seconds.
    void OnDatagram(int peer, const uint8_t* bytes, size_t count, float now);
    // One step of the script, then the datagrams that are due go out.
    void Step(float now);
    bool Finished() const { return mPhase == kDone && mQueue.empty(); }
    int Phase() const { return mPhase; }
    uint32_t Relayed() const { return mRelayed; }
    uint32_t Lost() const { return mLost; }

    // Wire helpers (also used by tests to build expectations).
    class BitWriter {
    public:
        void Bits(uint32_t value, int n);
        void U32(uint32_t value) { Bits(value, 32); }
        void Float(float value);
        void Flag(bool value) { Bits(value ? 1u : 0u, 1); }
        void Block(const void* bytes, uint16_t length);
        std::vector<uint8_t> bytes;

    private:
        int mBits = 0;
    };

private:
    enum Phase { kStart, kClockSync, kRoom, kLoad, kWaitReady, kRacing, kDone };
    struct Pending {
        int peer;
        std::vector<uint8_t> bytes;
        int release;
    };
    // False when an unreliable datagram was lost.
    bool Queue(int peer, std::vector<uint8_t> bytes, bool reliable);
    void ToAll(const std::vector<uint8_t>& bytes);

    Config mConfig;
    SendFn mSend;
    std::mt19937 mRng;
    int mPhase = kStart;
    int mStep = 0;
    std::vector<Pending> mQueue;
    std::vector<int> mLastReliableRelease;
    std::vector<int> mClockSamples;
    std::vector<bool> mReady;
    std::vector<bool> mFinished;
    std::vector<std::vector<uint8_t>> mResults; // 120-byte blocks
    uint32_t mRelayed = 0;
    uint32_t mLost = 0;
};
