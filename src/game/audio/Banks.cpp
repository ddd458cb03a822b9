/*
 * Connects loaded sample banks and shared stream buffers to the audio core and keeps the game-side
 * records of both. A bank is registered with the core before it gets a record, and unregistered
 * before its record is erased, so the array holds only banks the core has accepted. The stream
 * pools are made on the first GetInstance call, lent out through Take and Give, and torn down by
 * ReleaseAll, which warns each owner first. A static installer object supplies the audio-core
 * wrapper with the functions that make and delete its bank manager.
 */
#include "game/audio/Banks.h"

#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/decoders/SampleBank.h"

#include <new>

// ---- sample banks ----

VodoSampleBankManager::VodoSampleBankManager(Qv::Allocator::ICoreAllocator* allocator)
    : mCore(zt::audio::core::SampleBankManager::Create(allocator))
{
}

// Only the core's manager is destroyed; the bank files' blocks are not freed here and stay with
// whoever loaded them.
VodoSampleBankManager::~VodoSampleBankManager()
{
    if (mCore != nullptr)
        zt::audio::core::SampleBankManager::Destroy(mCore);
    mCore = nullptr;
    mCount = 0;
}

VodoSampleBankManager::BankRecord* VodoSampleBankManager::AddBank(void* block, size_t bytes, const char* name)
{
    if (mCount >= kMaxBanks || mCore == nullptr || block == nullptr)
        return nullptr;
    const uint8_t* handle = nullptr;
    if (mCore->AddBank(&handle, static_cast<uint8_t*>(block), bytes, name) != 0)
        return nullptr; // rejected by the core: no record, so no one plays from it
    BankRecord& record = mBanks[mCount++];
    record.block = block;
    record.bytes = bytes;
    record.handle = handle;
    // The pointer leads into the array, and RemoveBank shifts later records down: with banks A, B
    // and C, removing A leaves a pointer obtained for B looking at C. Use it before the next
    // removal.
    return &record;
}

void VodoSampleBankManager::RemoveBank(const void* block)
{
    if (block == nullptr)
        return;
    for (int i = 0; i < mCount; ++i) {
        if (mBanks[i].block != block)
            continue;
        // The core must be told while the record still holds the handle, since the shift below
        // overwrites it.
        if (mCore != nullptr)
            mCore->RemoveBank(mBanks[i].handle);
        for (int j = i + 1; j < mCount; ++j)
            mBanks[j - 1] = mBanks[j];
        mBanks[--mCount] = BankRecord{};
        return;
    }
}

namespace {

VodoSampleBankManager* CreateWrapperBanks(ZTAudioCoreWrapper*)
{
    return new ("VodoSampleBankManager", false) VodoSampleBankManager(&AudioMemory::AudioMemCoreAllocator());
}
void DestroyWrapperBanks(VodoSampleBankManager* manager) { delete manager; }

// The wrapper makes its bank manager through these from the start.
struct BanksInstaller {
    BanksInstaller() { ZTAudioCoreWrapper::SetSampleBankManagerFactory(&CreateWrapperBanks, &DestroyWrapperBanks); }
};
// Its constructor runs during static initialization, so no install call is needed; the factory
// itself runs only when it is called.
BanksInstaller gBanksInstaller;

Sound::StreamingManager* gStreaming = nullptr;

zt::audio::core::System* SoundCore()
{
    QvXSound* sound = QvXSound::Get();
    // Each link of the chain may be missing, and then the core's own singleton is used.
    if (sound != nullptr && sound->GetWrapper() != nullptr && sound->GetWrapper()->GetSystem() != nullptr)
        return sound->GetWrapper()->GetSystem();
    return zt::audio::core::System::GetSingleton();
}

} // namespace

// ---- shared streams ----

namespace Sound {

StreamingManager* StreamingManager::GetInstance()
{
    if (gStreaming == nullptr) {
        gStreaming = new (std::nothrow) StreamingManager();
        // The pools are built only with a new manager. Later calls return the manager as it is,
        // even when some of its pools could not be made.
        if (gStreaming != nullptr)
            gStreaming->CreatePools(SoundCore());
    }
    return gStreaming;
}

StreamingManager* StreamingManager::Peek() { return gStreaming; }

void StreamingManager::DestroyInstance()
{
    if (gStreaming == nullptr)
        return;
    // The destructor releases nothing itself, so the pools and owners must be dealt with before
    // the delete.
    gStreaming->ReleaseAll();
    delete gStreaming;
    gStreaming = nullptr;
}

void StreamingManager::CreatePools(zt::audio::core::System* system)
{
    mSystem = system;
    for (int i = 0; i < kStreamCount; ++i) {
        StreamRecord& record = mRecords[i];
        record.id = StreamId(i);
        record.owner = nullptr;
        record.pool = nullptr;
        if (system != nullptr) {
            system->Lock();
            record.pool = zt::audio::core::StreamPool::Create(record.id, 1, kBufferBytes, kRequestDepth, system, nullptr);
            system->Unlock();
        }
    }
    mCount = kStreamCount;
}

void StreamingManager::ReleaseAll()
{
    for (int i = 0; i < mCount; ++i) {
        StreamRecord& record = mRecords[i];
        // The owner is told while the pool still exists; after this step the pool may be gone.
        if (record.owner != nullptr)
            record.owner->OnStreamReleased(record.id);
        record.owner = nullptr;
        if (record.pool != nullptr && mSystem != nullptr) {
            mSystem->Lock();
            record.pool->Release();
            mSystem->Unlock();
        }
        record.pool = nullptr;
    }
    mCount = 0;
}

StreamingManager::StreamRecord* StreamingManager::Take(StreamOwner* owner)
{
    if (owner == nullptr)
        return nullptr;
    for (int i = 0; i < mCount; ++i) {
        // A record whose pool could not be created is skipped, so an owner never receives a stream
        // without a buffer.
        if (mRecords[i].owner == nullptr && mRecords[i].pool != nullptr) {
            mRecords[i].owner = owner;
            return &mRecords[i];
        }
    }
    return nullptr;
}

// Only the ownership is cleared: the pool stays alive for the next Take, and the owner gets no
// OnStreamReleased call.
void StreamingManager::Give(StreamRecord* record)
{
    if (record != nullptr)
        record->owner = nullptr;
}

} // namespace Sound

// ---- the stage's streams ----

QvXS_StreamManager::~QvXS_StreamManager()
{
    // The loop variable is a reference to the pointer, so the slot itself is cleared and not a
    // copy of it.
    for (QvXS_Stream*& slot : slots) {
        delete slot;
        slot = nullptr;
    }
}
