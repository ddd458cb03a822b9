// The gameplay state block: GManager::SaveState and GManager::RestoreState.
//
// Layout (little-endian, zero-filled, the whole block's length given by the caller):
//   0   16  MD5 of bytes 16 to the end
//   16  4   "Game"          20  4  version 12
//   24  4   saved spans     28  4  timer records (8)
//   32  4   statistics      36  4  challenges
//   40  4   speed traps     44  4  0
//   48  4   flag bits (512) 52  76 0
//   128     the saved spans in key order {key, size, data, padding to 16}
//   next 16 8 timer records of 32 bytes; statistic records (16 each); challenge records (20 each)
//   next 16 speed-trap records (20 each)
//   next 16 the 64 flag bytes, the first zone-menu key, and 16 bytes after it the second.
//
// Restoring checks every count, span and section against the block's length and the manager's
// tables before anything is reset; a block that fails any check changes nothing.
#include "game/core/attrib/Database.h"
#include "game/core/crypto/MD5.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/manager/GManager.h"

#include <cmath>
#include <cstring>

namespace {

using namespace GStateBlockLayout;

void StatePutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t StateGetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StatePutF32(uint8_t* p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    StatePutU32(p, v);
}

float StateGetF32(const uint8_t* p)
{
    const uint32_t v = StateGetU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The offsets of the sections after the spans, from where the spans end.
struct StateSections {
    uint32_t timers;
    uint32_t stats;
    uint32_t challenges;
    uint32_t speedTraps;
    uint32_t flags;
    uint32_t zoneKeys;
    uint64_t end; // one past the second zone-menu key
};

StateSections StateLayoutAfterSpans(uint32_t spansEnd, uint32_t timers, uint32_t stats, uint32_t challenges,
                                    uint32_t speedTraps, uint32_t flagBytes)
{
    StateSections s{};
    // 64-bit sums: counts read from a block must not wrap the layout.
    uint64_t pos = (uint64_t(spansEnd) + 15u) & ~uint64_t(15);
    s.timers = uint32_t(pos);
    pos += uint64_t(timers) * kTimerRecordBytes;
    s.stats = uint32_t(pos);
    pos += uint64_t(stats) * kStatRecordBytes;
    s.challenges = uint32_t(pos);
    pos += uint64_t(challenges) * kChallengeRecordBytes;
    pos = (pos + 15u) & ~uint64_t(15);
    s.speedTraps = uint32_t(pos);
    pos += uint64_t(speedTraps) * kSpeedTrapRecordBytes;
    pos = (pos + 15u) & ~uint64_t(15);
    s.flags = uint32_t(pos);
    pos += flagBytes;
    pos = (pos + 15u) & ~uint64_t(15);
    s.zoneKeys = uint32_t(pos);
    s.end = pos + kZoneKeyStride + 4u;
    if (s.end > 0xFFFFFFFFu)
        s.end = UINT64_MAX;
    return s;
}

bool StateCollectionExists(uint32_t key)
{
    return key != 0 && Attrib::FindCollection(GManagerBase::kGameplayClassKey, key) != nullptr;
}

} // namespace

bool GManager::SaveState(uint8_t* block, uint32_t length)
{
    if (block == nullptr)
        return false;
    std::memset(block, 0, length);
    // Every activity writes its script state into its span first; one that cannot (a table too
    // large for its length field, a full store) fails the save rather than losing its state.
    for (GInstanceIterator<GActivity> it; it.IsValid(); it.Advance()) {
        if (!it->SaveScriptState(false))
            return false;
    }
    if (length < kHeaderBytes)
        return false;
    if (!SaveSections(block, length)) {
        std::memset(block, 0, length);
        return false;
    }
    uint8_t digest[16];
    MD5::Digest(block + kDigestBytes, length - kDigestBytes, digest);
    std::memcpy(block, digest, sizeof(digest));
    return true;
}

bool GManager::SaveSections(uint8_t* block, uint32_t length)
{
    StatePutU32(block + kOffMagic, kMagic);
    StatePutU32(block + kOffVersion, kVersion);

    uint32_t pos = kHeaderBytes;
    const uint32_t spanCount = mStore.Count(true);
    for (uint32_t i = 0; i < spanCount; ++i) {
        const GObjectStateStore::SpanView span = mStore.At(true, i);
        const uint32_t spanLength = GObjectStateStore::SpanLength(span.size);
        if (uint64_t(pos) + spanLength > length)
            return false;
        StatePutU32(block + pos, span.key);
        StatePutU32(block + pos + 4, span.size);
        std::memcpy(block + pos + GObjectStateStore::kHeaderBytes, span.data, span.size);
        pos += spanLength;
    }

    const uint32_t statCount = mStatTable.StatCount();
    const uint32_t challengeCount = mStatTable.ChallengeCount();
    const uint32_t speedTrapCount = mSpeedTraps.GetCount();
    const StateSections s = StateLayoutAfterSpans(pos, kTimerCount, statCount, challengeCount, speedTrapCount, kFlagBytes);
    if (s.end > length)
        return false;

    for (int i = 0; i < kTimerCount; ++i) {
        const GScriptTimer& timer = mTimers[i];
        uint8_t* record = block + s.timers + uint32_t(i) * kTimerRecordBytes;
        StatePutF32(record + 0, timer.period);
        record[4] = timer.active ? 1 : 0;
        StatePutF32(record + 8, timer.elapsed);
        std::memcpy(record + 12, timer.name, GScriptTimer::kMaxNameLength);
    }
    if (statCount != 0 && mStatTable.SaveStats(block + s.stats, statCount * kStatRecordBytes) == 0)
        return false;
    if (challengeCount != 0 && mStatTable.SaveChallenges(block + s.challenges, challengeCount * kChallengeRecordBytes) == 0)
        return false;
    if (!mSpeedTraps.Save(block + s.speedTraps, size_t(speedTrapCount) * kSpeedTrapRecordBytes))
        return false;
    std::memcpy(block + s.flags, mFlags, kFlagBytes);
    StatePutU32(block + s.zoneKeys, mDefaultStartKey);
    StatePutU32(block + s.zoneKeys + kZoneKeyStride, mAlternateStartKey);

    StatePutU32(block + kOffSpanCount, spanCount);
    StatePutU32(block + kOffTimerCount, kTimerCount);
    StatePutU32(block + kOffStatCount, statCount);
    StatePutU32(block + kOffChallengeCount, challengeCount);
    StatePutU32(block + kOffSpeedTrapCount, speedTrapCount);
    StatePutU32(block + kOffFlagBitCount, kFlagBits);
    return true;
}

bool GManager::RestoreState(const uint8_t* block, uint32_t length)
{
    // ---- checks: nothing changes until the whole block has passed ----
    if (block == nullptr || length < kHeaderBytes)
        return false;
    uint8_t digest[16];
    MD5::Digest(block + kDigestBytes, length - kDigestBytes, digest);
    if (std::memcmp(digest, block, sizeof(digest)) != 0)
        return false;
    if (StateGetU32(block + kOffMagic) != kMagic || StateGetU32(block + kOffVersion) < kVersion)
        return false;

    const uint32_t spanCount = StateGetU32(block + kOffSpanCount);
    const uint32_t timerCount = StateGetU32(block + kOffTimerCount);
    const uint32_t statCount = StateGetU32(block + kOffStatCount);
    const uint32_t challengeCount = StateGetU32(block + kOffChallengeCount);
    const uint32_t speedTrapCount = StateGetU32(block + kOffSpeedTrapCount);
    const uint32_t flagBits = StateGetU32(block + kOffFlagBitCount);
    // Counts beyond what the manager holds: more timers than eight, statistics or challenges the
    // loaded data does not define, more speed traps than are loaded, more flag bits than 512.
    if (timerCount > uint32_t(kTimerCount) || statCount > mStatTable.StatCount() ||
        challengeCount > mStatTable.ChallengeCount() || speedTrapCount > mSpeedTraps.GetCount() ||
        flagBits > kFlagBits)
        return false;
    if (spanCount != 0 && (mScratch == nullptr || spanCount > mStore.Capacity() / 16u))
        return false;

    // Spans: each inside the block, keys ascending, all of them together inside the scratch
    // buffer (which Reset empties), so that every AllocSpan below succeeds.
    uint32_t pos = kHeaderBytes;
    uint64_t storeBytes = 0;
    uint32_t previousKey = 0;
    for (uint32_t i = 0; i < spanCount; ++i) {
        if (uint64_t(pos) + GObjectStateStore::kHeaderBytes > length)
            return false;
        const uint32_t key = StateGetU32(block + pos);
        const uint32_t size = StateGetU32(block + pos + 4);
        if (size > mStore.Capacity())
            return false;
        const uint32_t spanLength = GObjectStateStore::SpanLength(size);
        if (uint64_t(pos) + spanLength > length)
            return false;
        if (i != 0 && key <= previousKey)
            return false;
        previousKey = key;
        storeBytes += spanLength;
        if (storeBytes > mStore.Capacity())
            return false;
        pos += spanLength;
    }
    const uint32_t flagBytes = (flagBits + 7u) / 8u;
    const StateSections s = StateLayoutAfterSpans(pos, timerCount, statCount, challengeCount, speedTrapCount, flagBytes);
    if (s.end > length)
        return false;
    for (uint32_t i = 0; i < timerCount; ++i) {
        const uint8_t* name = block + s.timers + i * kTimerRecordBytes + 12;
        if (std::memchr(name, 0, GScriptTimer::kMaxNameLength + 1) == nullptr)
            return false;
    }

    // ---- the block is sound: take it over ----
    Reset();
    pos = kHeaderBytes;
    for (uint32_t i = 0; i < spanCount; ++i) {
        const uint32_t key = StateGetU32(block + pos);
        const uint32_t size = StateGetU32(block + pos + 4);
        uint8_t* data = mStore.AllocSpan(key, size, true);
        if (data != nullptr)
            std::memcpy(data, block + pos + GObjectStateStore::kHeaderBytes, size);
        pos += GObjectStateStore::SpanLength(size);
    }
    for (uint32_t i = 0; i < timerCount; ++i) {
        const uint8_t* record = block + s.timers + i * kTimerRecordBytes;
        GScriptTimer& timer = mTimers[i];
        timer.period = StateGetF32(record + 0);
        timer.active = record[4] != 0 ? 1 : 0;
        timer.elapsed = StateGetF32(record + 8);
        std::memset(timer.name, 0, sizeof(timer.name));
        std::memcpy(timer.name, record + 12, GScriptTimer::kMaxNameLength);
        // The key is the name's; a timer never set keeps the key 0 it was built with.
        timer.key = (timer.active || timer.name[0] != '\0') ? bStringHash(timer.name) : 0;
    }
    mStatTable.RestoreStats(block + s.stats, statCount * kStatRecordBytes, statCount);
    mStatTable.RestoreChallenges(block + s.challenges, challengeCount * kChallengeRecordBytes, challengeCount);
    mSpeedTraps.Restore(block + s.speedTraps, speedTrapCount);
    std::memcpy(mFlags, block + s.flags, flagBytes);
    const uint32_t first = StateGetU32(block + s.zoneKeys);
    const uint32_t second = StateGetU32(block + s.zoneKeys + kZoneKeyStride);
    if (StateCollectionExists(first))
        mDefaultStartKey = first;
    if (StateCollectionExists(second))
        mAlternateStartKey = second;
    return true;
}
