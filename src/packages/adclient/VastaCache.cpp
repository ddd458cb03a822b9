/*
 * Keeps downloaded media on disk in a single block file, with entries keyed by creative id. One
 * process-wide cache system owns the cache; Create opens the file, settles whether it may be
 * written, and hooks the counters into the process's reporting, which Destroy undoes. Save stores
 * the bytes with a creation and an expiry time, Load hands them back only after checking them, and
 * Cleanup drops what has expired. Entries are opened one at a time, so each path closes its entry
 * before another is opened.
 */
#include "packages/adclient/VastaCache.h"

#include "packages/adclient/VastaProcess.h"

#include "host/OsVersion.h"
#include "host/UserFolders.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace VastaAdClient3 {

namespace {
constexpr char kKeyPart1[] = "vasta-media";
constexpr uint16_t kKeyTag = 80;
// 1 GiB. Create compares against this value once, so a new minimum must be set before Create to
// have an effect.
uint64_t gMinimumFree = 0x40000000ull;
CVastaCacheSystem* gCacheSystem = nullptr;

// Without a cache system the three outputs are left untouched, so the caller may read them only
// after a true answer.
bool CacheReport(uint16_t* removed, uint16_t* loaded, uint16_t* failed)
{
    if (gCacheSystem == nullptr)
        return false;
    CVastaCache& c = gCacheSystem->Cache();
    *removed = c.LookupsAndDeletions();
    *loaded = c.Hits();
    *failed = c.Failures();
    return c.Changed();
}
// Clearing the flag is a separate step, so reading the counts does not by itself mark them as
// reported.
void CacheReportDone()
{
    if (gCacheSystem != nullptr)
        gCacheSystem->Cache().ClearChanged();
}
} // namespace

CVastaCache::~CVastaCache()
{
    // The block file works on this descriptor, so it has to be closed before the descriptor is.
    m_blocks.Close();
    if (m_fd >= 0)
        ::close(m_fd);
}

// The key points into the caller's digits buffer, which must stay alive while the key is in use.
// Twelve bytes hold the longest id, 4294967295, with its terminator. Id 1234 gives "vasta-media"
// with length 11 and "1234" with length 4, both counted without the terminator.
BlockCacheKey CVastaCache::Key(uint32_t creativeId, char (&digits)[12]) const
{
    int n = std::snprintf(digits, sizeof digits, "%u", creativeId);
    BlockCacheKey k;
    k.part1 = reinterpret_cast<const uint8_t*>(kKeyPart1);
    k.length1 = uint16_t(sizeof kKeyPart1 - 1);
    k.part2 = reinterpret_cast<const uint8_t*>(digits);
    k.length2 = uint16_t(n);
    k.tag = kKeyTag;
    return k;
}

uint32_t CVastaCache::OpenFile(const char* folder)
{
    std::string dir = folder != nullptr && folder[0] != '\0' ? folder : host::UserLocalAppDataFolder() + "/Vasta";
    if (dir.empty()) {
        VastaLog(1, GetName(), "Failed to get User Appdata Location");
        m_cacheState = kDisabled;
        return m_cacheState;
    }
    // An existing folder is fine. mkdir makes only the last level, so a missing parent disables
    // the cache.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        m_cacheState = kDisabled;
        return m_cacheState;
    }
    // The file name is fixed: nothing received from the network becomes part of a path.
    std::string path = dir + "/cacheAssets.dat";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    bool writable = m_fd >= 0;
    if (m_fd < 0) {
        // The second attempt asks for reading only and creates nothing, so it succeeds just for a
        // file that already exists. When the first open works, the state is left as it was.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_cacheState = m_fd >= 0 ? kReadOnly : kDisabled;
    }
    if (m_fd >= 0 && m_blocks.Open(m_fd, writable) != 0) {
        VastaLog(1, GetName(), "Failed to Open Backing File");
        m_cacheState = kDisabled;
    }
    VastaLog(3, GetName(), m_cacheState == kReadWrite   ? "Cache Initialization: Successful"
                           : m_cacheState == kReadOnly ? "Cache Initialization: Read Only"
                                                       : "Cache Initialization: Disabled");
    return m_cacheState;
}

// Tells only that an entry exists; its size, hash and expiry are not looked at, so Load can still
// refuse it. Misses count as lookups too, but a disabled cache or id 0 does not.
bool CVastaCache::Contains(uint32_t creativeId)
{
    if (m_cacheState == kDisabled || creativeId == 0)
        return false;
    ++m_lookups;
    m_changed = 1;
    char digits[12];
    BlockCacheInfo info;
    if (m_blocks.OpenEntry(Key(creativeId, digits), &info) != 0)
        return false;
    m_blocks.CloseEntry(false);
    return true;
}

// Returns a block from VastaAlloc that the caller must release with VastaFree, or null. The size
// must match the stored one exactly; a null hash skips the content check, otherwise it must point
// to 20 bytes of SHA-1.
uint8_t* CVastaCache::Load(uint32_t creativeId, uint32_t mediaSize, const uint8_t* hash)
{
    if (m_cacheState == kDisabled || creativeId == 0 || mediaSize == 0)
        return nullptr;
    char digits[12];
    BlockCacheInfo info;
    if (m_blocks.OpenEntry(Key(creativeId, digits), &info) != 0)
        return nullptr;
    if (info.size != mediaSize) {
        // The entry is closed first because Remove opens it again by its key.
        m_blocks.CloseEntry(false);
        VastaLog(1, GetName(), "Data Verification Failed, Invalid Size for CrexID: %d - size: %d", int(creativeId),
                 int(info.size));
        Remove(creativeId);
        ++m_failures;
        m_changed = 1;
        return nullptr;
    }
    uint8_t* bytes = static_cast<uint8_t*>(VastaAlloc(mediaSize));
    if (bytes == nullptr) {
        VastaLog(1, GetName(), "ALLOCATION Failed for m_pDataBuffer");
        m_blocks.CloseEntry(false);
        return nullptr;
    }
    if (m_blocks.Read(bytes, mediaSize) != 0) {
        VastaLog(1, GetName(), "FAILED File load from cache: %d", int(creativeId));
        // Passing true drops the entry on closing, as Remove does. This path leaves the failure
        // counter alone; that one counts size and hash mismatches.
        m_blocks.CloseEntry(true);
        VastaFree(bytes);
        return nullptr;
    }
    if (hash != nullptr) {
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_Digest(bytes, mediaSize, digest, &n, EVP_sha1(), nullptr) == 1 && n == 20 &&
            std::memcmp(digest, hash, 20) != 0) {
            m_blocks.CloseEntry(false);
            VastaLog(1, GetName(), "Data Verification Failed, Invalid Hash for CrexID: %d", int(creativeId));
            Remove(creativeId);
            ++m_failures;
            m_changed = 1;
            VastaFree(bytes);
            return nullptr;
        }
    }
    m_blocks.CloseEntry(false);
    ++m_hits;
    m_changed = 1;
    VastaLog(4, GetName(), "File loaded from cache: %d", int(creativeId));
    return bytes;
}

bool CVastaCache::Save(uint32_t creativeId, uint32_t size, uint64_t expiration, const uint8_t* bytes)
{
    if (m_cacheState == kDisabled || creativeId == 0 || size == 0 || bytes == nullptr)
        return false;
    if (m_cacheState == kReadOnly) {
        VastaLog(2, GetName(), "Cache is Read Only, File Not saved: %d", int(creativeId));
        return false;
    }
    char digits[12];
    BlockCacheInfo info;
    info.size = size;
    uint64_t now = VastaClockNow();
    // The 64-bit times are split into low and high halves, and Cleanup joins them in the same
    // order. An expiration of 0x19000000005 is stored as 5 in user[2] and 0x190 in user[3].
    info.user[0] = uint32_t(now);
    info.user[1] = uint32_t(now >> 32);
    info.user[2] = uint32_t(expiration);
    info.user[3] = uint32_t(expiration >> 32);
    if (m_blocks.Create(Key(creativeId, digits), info) != 0)
        return false;
    uint32_t w = m_blocks.Write(bytes, size);
    // The close runs before either result is judged, so a failed write does not leave the entry
    // open.
    uint32_t c = m_blocks.CloseEntry(false);
    if (w != 0 || c != 0)
        return false;
    VastaLog(4, GetName(), "File Added to Cache: %d", int(creativeId));
    return true;
}

bool CVastaCache::Remove(uint32_t creativeId)
{
    char digits[12];
    BlockCacheInfo info;
    if (m_blocks.OpenEntry(Key(creativeId, digits), &info) != 0 || m_blocks.CloseEntry(true) != 0) {
        VastaLog(2, GetName(), "FAILED to remove File from Cache: %d", int(creativeId));
        return false;
    }
    VastaLog(4, GetName(), "File removed from Cache: %d", int(creativeId));
    return true;
}

// With all set, expiry is ignored. Otherwise an entry goes only when its expiry lies before now;
// one that expires exactly now stays until a later call.
uint32_t CVastaCache::Cleanup(bool all)
{
    if (m_cacheState != kReadWrite)
        return 0;
    uint64_t now = VastaClockNow();
    uint32_t deleted = 0;
    BlockCacheInfo info;
    uint32_t code = m_blocks.Enumerate(0, &info);
    // The guard ends the walk after kRows + 1 steps even if the enumeration never reports its end.
    for (uint32_t guard = 0; guard <= BlockCache::kRows && code == 0; ++guard) {
        uint64_t expiration = uint64_t(info.user[2]) | (uint64_t(info.user[3]) << 32);
        if (all || expiration < now) {
            m_blocks.Enumerate(3, nullptr);
            ++deleted;
            ++m_lookups;
            m_changed = 1;
            // The step after a deletion uses a different code from the step after a kept entry,
            // because the current entry is gone.
            code = m_blocks.Enumerate(4, &info);
        } else {
            code = m_blocks.Enumerate(2, &info);
        }
    }
    if (deleted > 0) {
        m_blocks.Flush();
        VastaLog(3, GetName(), "Cache Cleanup Succesful, Files Deleted: %d", int(deleted));
    }
    return deleted;
}

bool CVastaCache::SetCacheState(uint32_t state)
{
    // The check relies on kReadWrite being the highest state value. Only the state changes here:
    // the file is neither reopened nor closed, so raising the state does not make a read-only
    // descriptor writable.
    if (state > kReadWrite) {
        VastaLog(1, GetName(), "Invalid State set: %d", int(state));
        return false;
    }
    m_cacheState = state;
    VastaLog(3, GetName(), "Vasta Cache State Change: %d", int(state));
    return true;
}

// ---- cache system ----

void CVastaCacheSystem::SetMinimumFreeSpace(uint64_t bytes) { gMinimumFree = bytes; }

CVastaCacheSystem* CVastaCacheSystem::Instance() { return gCacheSystem; }

// Answers 0 even when the cache ends up disabled or read-only, so callers who care must ask for
// the state. 1201 means a system already exists, 101 that memory ran out.
uint32_t CVastaCacheSystem::Create(const char* folder)
{
    if (gCacheSystem != nullptr)
        return 1201;
    CVastaCacheSystem* s = VastaNew<CVastaCacheSystem>();
    if (s == nullptr)
        return 101;
    CVastaCache& c = s->m_cache;
    c.OpenFile(folder);
    // The version check belongs to the Windows family; on other platforms it does not apply.
    host::OsVersionInfo os;
    if (host::QueryOsVersion(&os) && os.platform == host::OsVersionInfo::kPlatformWindowsNt && os.majorVersion < 5) {
        c.SetCacheState(CVastaCache::kDisabled);
    } else if (c.CacheState() == CVastaCache::kReadWrite) {
        std::string dir = folder != nullptr && folder[0] != '\0' ? folder : host::UserLocalAppDataFolder();
        struct statvfs v {};
        // Free space equal to the minimum is already too little, and a failed query is treated the
        // same way. Existing entries can still be loaded, but Save refuses new ones.
        if (::statvfs(dir.c_str(), &v) != 0 || uint64_t(v.f_bavail) * v.f_frsize <= gMinimumFree)
            c.SetCacheState(CVastaCache::kReadOnly);
    }
    gCacheSystem = s;
    Process().cacheReport = CacheReport;
    Process().cacheReportDone = CacheReportDone;
    return 0;
}

uint32_t CVastaCacheSystem::Destroy()
{
    if (gCacheSystem == nullptr)
        return 1200;
    // The hooks are taken out before the object is deleted, so the process no longer holds them
    // while the cache is being torn down.
    Process().cacheReport = nullptr;
    Process().cacheReportDone = nullptr;
    VastaDelete(gCacheSystem);
    gCacheSystem = nullptr;
    return 0;
}

} // namespace VastaAdClient3
