// The backup of unsent reliable system messages.
#include "packages/vorn/gamemanager/GmBackup.h"

#include <cstddef>
#include <cstring>

#include "packages/vorn/base/Debug.h"

namespace Vorn {

// Packs each unsent message into the first page with room and notes its place in an entry, so that
// Retry can walk the entries in order and hand the same bytes to a send callback. A finished entry
// goes through Cut, which closes the gap in its page and shifts the entries behind it, so a page's
// used bytes stay one unbroken run from offset 0. The entries point into the pages, so the two
// lists must change together.
bool GmBackup::Keep(int32_t target, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0 || length > kGmBackupPageBytes)
        return false;
    Logf("GM: System message failed to send. Backing up.\n");
    Page* page = nullptr;
    for (Page* p : m_pages) {
        if (kGmBackupPageBytes - p->used >= length) {
            page = p;
            break;
        }
    }
    if (page == nullptr) {
        if (int(m_pages.size()) >= kGmBackupMaxPages) {
            Logf("GM: System message backup is full; message dropped.\n");
            return false;
        }
        void* block = Allocator::AllocKind(sizeof(Page) + kGmBackupPageBytes, "GM backup page", kAllocGeneral);
        if (block == nullptr)
            return false;
        page = static_cast<Page*>(block);
        page->bytes = static_cast<uint8_t*>(block) + sizeof(Page);
        page->used = 0;
        m_pages.push_back(page);
    }
    std::memcpy(page->bytes + page->used, bytes, length);
    m_entries.push_back(Entry{target, length, page, page->used});
    page->used += length;
    return true;
}

void GmBackup::Cut(size_t index)
{
    // A copy, because the erase below ends or overwrites this slot while its page, offset and
    // length are still needed.
    const Entry gone = m_entries[index];
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(index));
    Page* page = gone.page;
    const uint32_t end = gone.offset + gone.length;
    std::memmove(page->bytes + gone.offset, page->bytes + end, page->used - end);
    page->used -= gone.length;
    // With messages of 100, 50 and 30 bytes in one page, cutting the second moves the third from
    // offset 150 to 100.
    for (Entry& e : m_entries)
        if (e.page == page && e.offset > gone.offset)
            e.offset -= gone.length;
    if (page->used == 0) {
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            if (*it == page) {
                m_pages.erase(it);
                break;
            }
        }
        Allocator::FreeKind(page, kAllocGeneral);
    }
}

int GmBackup::Retry(SendFn send, ReachableFn reachable, void* context)
{
    int removed = 0;
    size_t k = 0;
    while (k < m_entries.size()) {
        const Entry e = m_entries[k];
        const bool gone = reachable != nullptr && !reachable(context, e.target);
        // A null reachable treats every target as present, and a null send leaves the entries of
        // present targets waiting.
        if (gone || (send != nullptr && send(context, e.target, e.page->bytes + e.offset, e.length))) {
            Cut(k);
            ++removed;
        } else {
            // Advances only past an entry that stays: after Cut the next entry already sits at
            // index k.
            ++k;
        }
    }
    return removed;
}

void GmBackup::Clear()
{
    m_entries.clear();
    for (Page* p : m_pages)
        Allocator::FreeKind(p, kAllocGeneral);
    m_pages.clear();
}

uint32_t GmBackup::PageUsed(int page) const
{
    return page >= 0 && size_t(page) < m_pages.size() ? m_pages[size_t(page)]->used : 0;
}

} // namespace Vorn
