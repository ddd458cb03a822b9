#pragma once
// The holders between the game's sound objects and the audio core's sample banks and stream
// buffers:
// - `VodoSampleBankManager`: the sample banks the asset manager loads, registered with the audio
//   core's bank manager; at most 16 at once, in the order they were added.
// - `Sound::StreamingManager`: the three shared stream pools 'ZUL0'-'ZUL2' (one 0x20000-byte
//   buffer each) that the moments and the music player take turns to own.
// - `QvXS_StreamManager`: the loaded sound stage's four stream slots; while it exists the sound
//   system knows a sound stage is loaded.
#include "game/audio/AudioMemory.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core {
class SampleBankManager;
class StreamPool;
class System;
} // namespace zt::audio::core
namespace Qv::Allocator {
class ICoreAllocator;
}

class VodoSampleBankManager : public AudioMemBase {
public:
    static constexpr int kMaxBanks = 16;

    struct BankRecord {
        void* block = nullptr;          // the loaded bank file (an audio-heap block)
        size_t bytes = 0;
        const uint8_t* handle = nullptr; // the audio core's handle of the bank
    };

    // Creates the audio core's bank manager with `allocator` ("TheAudioMemCoreAllocator" in the
    // game).
    explicit VodoSampleBankManager(Qv::Allocator::ICoreAllocator* allocator);
    // Destroys the audio core's manager, then the records.
    ~VodoSampleBankManager() override;

    // Registers the bank with the audio core and appends its record. Null, with nothing recorded,
    // when 16 banks are held already, when the core has no manager, or when the core rejects the
    // bank (bad header, version, size, or a bank of that id already registered).
    BankRecord* AddBank(void* block, size_t bytes, const char* name);
    // Unregisters and erases the record of that block, keeping the others' order; null or an
    // unknown block does nothing.
    void RemoveBank(const void* block);

    int BankCount() const { return mCount; }
    const BankRecord* Bank(int index) const { return index >= 0 && index < mCount ? &mBanks[index] : nullptr; }
    zt::audio::core::SampleBankManager* Core() const { return mCore; }

private:
    uint32_t mReserved[3] = {};
    BankRecord mBanks[kMaxBanks];
    int mCount = 0;
    zt::audio::core::SampleBankManager* mCore = nullptr;
};

namespace Sound {

// What owns a shared stream: told (its first operation after the destructor) when the stream
// goes away under it.
class StreamOwner {
public:
    virtual ~StreamOwner() = default;
    virtual void OnStreamReleased(uint32_t streamId) = 0;
};

class StreamingManager {
public:
    static constexpr int kStreamCount = 3;
    static constexpr uint32_t kBufferBytes = 0x20000;
    static constexpr uint32_t kRequestDepth = 4;

    struct StreamRecord {
        zt::audio::core::StreamPool* pool = nullptr; // null when the core could not make it
        uint32_t id = 0;
        StreamOwner* owner = nullptr;                // null while free
    };

    // Creates the manager and its three pools on first use (on the sound system's audio core, or
    // the core's singleton while the sound system has none); later calls return it.
    static StreamingManager* GetInstance();
    // The instance when it exists, else null (creates nothing).
    static StreamingManager* Peek();
    // ReleaseAll, then the manager is gone (the next GetInstance makes a new one).
    static void DestroyInstance();

    // Tells each owner that its stream goes away, releases every pool under the audio-core lock
    // and empties the records.
    void ReleaseAll();

    // The id of record i: 'ZUL' followed by the digit i.
    static constexpr uint32_t StreamId(int index)
    {
        return (uint32_t('Z') << 24) | (uint32_t('U') << 16) | (uint32_t('L') << 8) | uint32_t('0' + index);
    }

    int Count() const { return mCount; }
    // The audio core the pools were made on (null when there was none).
    zt::audio::core::System* OnSystem() const { return mSystem; }
    StreamRecord* Record(int index) { return index >= 0 && index < mCount ? &mRecords[index] : nullptr; }
    // The first free record with a pool, now owned by `owner`; null when none is free.
    StreamRecord* Take(StreamOwner* owner);
    // Gives the record back (clears its owner).
    static void Give(StreamRecord* record);

private:
    StreamingManager() = default;
    ~StreamingManager() = default;
    void CreatePools(zt::audio::core::System* system);

    StreamRecord mRecords[kStreamCount];
    int mCount = 0;
    zt::audio::core::System* mSystem = nullptr;
};

} // namespace Sound

// A stream of the stage (deleted with the stage's stream manager).
class QvXS_Stream : public AudioMemBase {
public:
    ~QvXS_Stream() override = default;
    void* channel = nullptr; // the legacy stream channel
};

class QvXS_StreamManager : public AudioMemBase {
public:
    static constexpr int kSlotCount = 4;
    // Deletes every filled slot and clears it.
    ~QvXS_StreamManager() override;

    uint32_t reserved[3] = {};
    uint8_t reservedBytes[2] = {};
    QvXS_Stream* slots[kSlotCount] = {};
};
