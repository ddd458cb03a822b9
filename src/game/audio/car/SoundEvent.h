#pragma once
// One running sound event of the sound-event interface, started by name with a parameter block
// and updated by rewriting the block and notifying the instance. Word 0 of a block is the
// instance's place in the stored layout; the instance itself is held natively here, so word 0
// stays 0. A failed creation binds the event again by name and retries once. An instance whose
// reference count has fallen to 1 (only this holder) has ended.
#include <cstdint>

namespace Dresk {
struct Instance;
}

namespace Sound {

class SoundEvent {
public:
    static constexpr int kMaxWords = 35;

    SoundEvent() = default;
    ~SoundEvent() { Release(); }
    SoundEvent(const SoundEvent&) = delete;
    SoundEvent& operator=(const SoundEvent&) = delete;

    // Releases any running instance, then creates one of the named event with `count` words
    // (at most 35) as words 1.. of the block. False when the event does not exist.
    bool Start(const char* name, const uint32_t* words, int count);
    // As Start, for an event of the sound-event data block `block`.
    bool StartIn(uint16_t block, const char* name, const uint32_t* words, int count);
    // Rewrites word `index` (1-based, as in the block) and notifies the instance.
    void Set(int index, uint32_t value);
    void Notify();
    void Release();
    bool Running() const { return mInstance != nullptr; }
    // True while other holders than this one keep the instance (the sound still plays).
    bool Playing() const;
    // The instance's reference count (this holder included); false without an instance.
    bool RefCount(int32_t* count) const;
    // The running instance (null when none).
    Dresk::Instance* Get() const { return mInstance; }
    uint32_t Word(int index) const { return index >= 0 && index <= kMaxWords ? mBlock[index] : 0; }
    // Events started over the program's life (every holder).
    static int StartedCount();

private:
    Dresk::Instance* mInstance = nullptr;
    uint32_t mBlock[kMaxWords + 1] = {};
    int mCount = 0;
};

} // namespace Sound
