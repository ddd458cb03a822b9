/*
 * Holds one running sound event: starting one binds it by name, creates an instance from the
 * parameter block and keeps the instance pointer, which the later calls act on. Set only stores a
 * word in the block; Notify hands the block to the instance, so several words can change under one
 * notification.
 */
#include "game/audio/car/SoundEvent.h"

#include "game/audio/AudioAssetManager.h"
#include "packages/dresk/Dresk.h"

#include <algorithm>
#include <cstring>

namespace Sound {

namespace {
int gStarted = 0;
}

int SoundEvent::StartedCount() { return gStarted; }

bool SoundEvent::Start(const char* name, const uint32_t* words, int count)
{
    return StartIn(QvXUlmtManager::kEffectGroup, name, words, count);
}

bool SoundEvent::StartIn(uint16_t block, const char* name, const uint32_t* words, int count)
{
    Release();
    if (name == nullptr || !Dresk::IsInitialised())
        return false;
    // Words beyond 35 are dropped and a negative count becomes 0, which keeps the copy inside the
    // block.
    mCount = std::clamp(count, 0, kMaxWords);
    // Clearing first keeps an earlier event's words from showing through where the caller gives
    // fewer.
    std::fill(std::begin(mBlock), std::end(mBlock), 0u);
    if (words != nullptr)
        std::copy(words, words + mCount, mBlock + 1);
    const Dresk::Key key{name, block, QvXUlmtManager::EventNameHash(name)};
    Dresk::Handle handle;
    Dresk::BindEvent(&handle, key);
    Dresk::Instance* instance = nullptr;
    if (Dresk::CreateInstance(&handle, mBlock, &instance) != 0 || instance == nullptr) {
        // Bound again by name, once.
        Dresk::BindEvent(&handle, key);
        if (Dresk::CreateInstance(&handle, mBlock, &instance) != 0 || instance == nullptr)
            return false;
    }
    mInstance = instance;
    ++gStarted;
    return true;
}

void SoundEvent::Set(int index, uint32_t value)
{
    if (index >= 1 && index <= kMaxWords)
        mBlock[index] = value;
}

void SoundEvent::Notify()
{
    if (mInstance != nullptr)
        Dresk::Instance::Notify(mInstance, mBlock);
}

void SoundEvent::Release()
{
    if (mInstance != nullptr)
        Dresk::Instance::Release(mInstance);
    // Cleared so that a second Release, or the destructor's, does nothing.
    mInstance = nullptr;
}

bool SoundEvent::Playing() const
{
    int32_t count = 0;
    return RefCount(&count) && count > 1;
}

bool SoundEvent::RefCount(int32_t* count) const
{
    *count = 0;
    return mInstance != nullptr && Dresk::Instance::GetRefCount(mInstance, count) == 0;
}

} // namespace Sound
