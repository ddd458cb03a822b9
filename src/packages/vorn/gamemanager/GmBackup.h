#pragma once
// Reliable system messages that could not be sent, kept for a later attempt: their bytes packed
// into 1200-byte pages (the first page with room, a new page when none has), one entry per message
// with its target (a player id, or the host). Each frame the entries are tried in order; one whose
// send succeeds or whose target is gone is removed and its bytes are cut out of their page.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

constexpr uint32_t kGmBackupPageBytes = 1200;
// At most this many pages are kept; a message that finds no room then is dropped (logged), so a
// peer that never takes its messages cannot grow the backup without bound.
constexpr int kGmBackupMaxPages = 64;
constexpr int32_t kGmBackupToHost = -1;

class GmBackup {
public:
    // (context, target, bytes, length): whether the send succeeded. It only sends: it must not
    // keep messages in the backup it is called from.
    using SendFn = bool (*)(void* context, int32_t target, const uint8_t* bytes, uint32_t length);
    // (context, target): whether the target can still be reached (a player of the game, or the host link).
    using ReachableFn = bool (*)(void* context, int32_t target);

    GmBackup() = default;
    ~GmBackup() { Clear(); }
    GmBackup(const GmBackup&) = delete;
    GmBackup& operator=(const GmBackup&) = delete;

    // Keeps a message that failed to send ("GM: System message failed to send. Backing up.\n").
    // False for an empty message, one longer than a page, a refused page or a full backup.
    bool Keep(int32_t target, const uint8_t* bytes, uint32_t length);
    // Tries every entry once, in order; the number removed.
    int Retry(SendFn send, ReachableFn reachable, void* context);
    // Frees every entry and page.
    void Clear();

    int Count() const { return int(m_entries.size()); }
    int Pages() const { return int(m_pages.size()); }
    // The bytes used in a page (0 outside the pages).
    uint32_t PageUsed(int page) const;

private:
    struct Page {
        uint8_t* bytes;
        uint32_t used;
    };
    struct Entry {
        int32_t target;
        uint32_t length;
        Page* page; // pages are allocated one by one, so these stay put while the list grows
        uint32_t offset;
    };
    void Cut(size_t entry);

    std::vector<Page*, StlAllocator<Page*>> m_pages;
    std::vector<Entry, StlAllocator<Entry>> m_entries;
};

} // namespace Vorn
