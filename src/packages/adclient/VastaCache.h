#pragma once
// The advertising media cache: asset media kept between runs in "cacheAssets.dat" under a folder
// the caller names, keyed by creative id ("vasta-media" and the id in decimal, tag 80) with the
// save time and the expiration; counters of lookups and removals, hits and failed verifications
// for the statistics report. The cache system decides at start-up whether the cache is
// read-write, read only or disabled.
#include "packages/adclient/BlockCache.h"

#include <cstdint>

namespace VastaAdClient3 {

class CVastaCache : public CVastaBaseObject {
public:
    enum State : uint32_t { kDisabled = 0, kReadOnly = 1, kReadWrite = 2 };
    CVastaCache() : CVastaBaseObject("CVastaCache") {}
    ~CVastaCache() override;

    // Opens (creating) the file in the folder; the resulting state.
    uint32_t OpenFile(const char* folder);
    bool Contains(uint32_t creativeId);
    // The media bytes (through the allocation pair; the caller frees them), or null.
    uint8_t* Load(uint32_t creativeId, uint32_t mediaSize, const uint8_t* hash);
    bool Save(uint32_t creativeId, uint32_t size, uint64_t expiration, const uint8_t* bytes);
    bool Remove(uint32_t creativeId);
    // Deletes every expired entry (every entry when `all`); the number deleted.
    uint32_t Cleanup(bool all);
    bool SetCacheState(uint32_t state);
    uint32_t CacheState() const { return m_cacheState; }
    bool Changed() const { return m_changed != 0; }
    void ClearChanged() { m_changed = 0; }
    uint16_t LookupsAndDeletions() const { return m_lookups; }
    uint16_t Hits() const { return m_hits; }
    uint16_t Failures() const { return m_failures; }
    BlockCache& Blocks() { return m_blocks; }

private:
    BlockCacheKey Key(uint32_t creativeId, char (&digits)[12]) const;

    uint32_t m_cacheState = kReadWrite;
    uint32_t m_changed = 0;
    uint16_t m_lookups = 0, m_hits = 0, m_failures = 0;
    int m_fd = -1;
    BlockCache m_blocks;
};

class CVastaCacheSystem : public CVastaBaseObject {
public:
    // 1201 when one exists. The folder holds the cache file (none: the user's local data folder).
    static uint32_t Create(const char* folder);
    static uint32_t Destroy();
    static CVastaCacheSystem* Instance();
    CVastaCache& Cache() { return m_cache; }
    bool ReadWrite() const { return m_cache.CacheState() == CVastaCache::kReadWrite; }

    // The free space below which the cache is read only (1 GB by default).
    static void SetMinimumFreeSpace(uint64_t bytes);

    CVastaCacheSystem() : CVastaBaseObject("CVastaCacheSystem") {}

private:
    CVastaCache m_cache;
};

} // namespace VastaAdClient3
