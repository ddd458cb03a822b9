#pragma once
// A UDP proxy on loopback between two peers, for tests and benchmarks of datagram protocols: side
// A sends to portA and side B to portB; each side's address is learned from its first datagram.
// Every datagram is dropped, duplicated or held back (so later ones overtake it) by a seeded
// generator, and may be delayed by a fixed time each way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace nettest {

class LossyProxy {
public:
    struct Settings {
        double drop = 0;      // probability a datagram is lost
        double duplicate = 0; // probability it is sent twice
        double reorder = 0;   // probability it is held back behind later ones
        uint32_t delayMs = 0; // one-way delay added to every datagram
        uint32_t holdMs = 4;  // how long a held-back datagram waits
        uint32_t seed = 1;
    };

    explicit LossyProxy(const Settings& settings) : mSettings(settings), mRandom(settings.seed)
    {
        for (int k = 0; k < 2; ++k) {
            mFd[k] = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(mFd[k], reinterpret_cast<sockaddr*>(&a), sizeof(a));
            socklen_t len = sizeof(a);
            getsockname(mFd[k], reinterpret_cast<sockaddr*>(&a), &len);
            mPort[k] = ntohs(a.sin_port);
        }
        mThread = std::thread([this] { Run(); });
    }
    ~LossyProxy()
    {
        mStop.store(true);
        mThread.join();
        close(mFd[0]);
        close(mFd[1]);
    }
    uint16_t PortA() const { return mPort[0]; }
    uint16_t PortB() const { return mPort[1]; }

    std::atomic<int> forwarded{0}, dropped{0}, duplicated{0}, reordered{0};

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        int side; // the proxy socket it leaves from
        std::vector<uint8_t> bytes;
    };

    void Run()
    {
        std::vector<uint8_t> buffer(65536);
        while (!mStop.load()) {
            pollfd fds[2] = {{mFd[0], POLLIN, 0}, {mFd[1], POLLIN, 0}};
            poll(fds, 2, 1);
            for (int k = 0; k < 2; ++k) {
                sockaddr_in from{};
                socklen_t len = sizeof(from);
                const ssize_t n =
                    recvfrom(mFd[k], buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0)
                    continue;
                mPeer[k] = from;
                mKnown[k] = true;
                Decide(1 - k, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
            }
            const auto now = Clock::now();
            while (!mQueue.empty() && mQueue.begin()->first <= now) {
                const Pending& p = mQueue.begin()->second;
                if (mKnown[p.side]) {
                    sendto(mFd[p.side], p.bytes.data(), p.bytes.size(), 0,
                           reinterpret_cast<const sockaddr*>(&mPeer[p.side]), sizeof(sockaddr_in));
                    forwarded.fetch_add(1);
                }
                mQueue.erase(mQueue.begin());
            }
        }
    }

    void Decide(int side, std::vector<uint8_t> bytes)
    {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double roll = u(mRandom);
        auto due = Clock::now() + std::chrono::milliseconds(mSettings.delayMs);
        if (roll < mSettings.drop) {
            dropped.fetch_add(1);
            return;
        }
        if (roll < mSettings.drop + mSettings.duplicate) {
            duplicated.fetch_add(1);
            mQueue.emplace(due, Pending{side, bytes});
        } else if (roll < mSettings.drop + mSettings.duplicate + mSettings.reorder) {
            reordered.fetch_add(1);
            due += std::chrono::milliseconds(mSettings.holdMs);
        }
        mQueue.emplace(due, Pending{side, std::move(bytes)});
    }

    Settings mSettings;
    std::mt19937 mRandom;
    int mFd[2] = {-1, -1};
    uint16_t mPort[2] = {0, 0};
    sockaddr_in mPeer[2] = {};
    bool mKnown[2] = {false, false};
    std::multimap<Clock::time_point, Pending> mQueue;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

} // namespace nettest
