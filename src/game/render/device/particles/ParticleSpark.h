#pragma once
// The spark pool: short-lived sparks and streaks in one global pool of 2000 records (live records
// packed at the front), spawned from requests queued during the frame and aged once per frame.
// The streak quads are built by the spark sprite list (installed as the streak builder).
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kSparkPoolSize = 2000;

struct SparkRecord {
    float start[3];
    uint32_t colour;      // alpha, red, green, blue bytes from the top
    float velocity[3];
    float gravity;
    float normal[3];      // bounce plane normal
    float bounceTimer;
    float lifetime;
    float age;
    uint8_t restitution;  // 0..255
    uint8_t spare0[3];
    uint32_t flags;       // bit 1: bounces
    uint8_t height, length, spare1[2];
    uint8_t tint[4];
};
static_assert(sizeof(SparkRecord) == 72, "a spark is 72 bytes");
static_assert(offsetof(SparkRecord, restitution) == 56);
static_assert(offsetof(SparkRecord, tint) == 68);

constexpr uint32_t kSparkBounces = 0x2;

struct SparkSpawnRequest {
    float rate = 1.0f;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t word0 = 0, word1 = 0;
    uint32_t effectKey = 0;           // the effect collection whose emitters make the sparks
    const uint32_t* ownerFlags = nullptr; // null, or the owner's flags (bit 0x10: active)
};

class SparkPool {
public:
    static SparkPool& Get();

    void Queue(const SparkSpawnRequest& request);
    void AddTime(float dt) { accumulated_ += dt; }
    void Update();
    // Spawns the sparks of every emitter of the request's effect; returns how many.
    int SpawnFrom(const SparkSpawnRequest& request, float dt);

    int Count() const { return count_; }
    const SparkRecord* Sparks() const { return sparks_; }
    size_t Queued() const { return queue_.size(); }
    void Clear();

    using StreakBuilder = void (*)(const SparkRecord* sparks, int count);
    void SetStreakBuilder(StreakBuilder builder) { builder_ = builder; }
    uint32_t seed = 0x2545F491u;

private:
    SparkRecord sparks_[kSparkPoolSize] = {};
    int count_ = 0;
    float accumulated_ = 0;
    std::vector<SparkSpawnRequest> queue_;
    StreakBuilder builder_ = nullptr;
    bool Bounce(SparkRecord& s, float dt) const;
};
