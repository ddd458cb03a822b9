/*
 * Keeps addresses and detail records in two parallel arrays, entry i of one belonging to entry i
 * of the other, and strikes from one snapshot what another also holds. removeCommon sorts both
 * snapshots through sortByAddress and then walks them side by side. sortByAddress builds new
 * arrays and swaps them in once every allocation has succeeded.
 */
#include "physics/base/memory/hkAllocationSnapshot.h"

#include <cstring>

#include "physics/base/container/hkAlgorithm.h"
#include "physics/base/memory/hkSystemMemory.h"

namespace {
// Orders two entries (addresses of slots) by the addresses the slots hold.
void lessByHeldAddress(hkBool* out, const void* a, const void* b)
{
    const auto va = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(a));
    const auto vb = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(b));
    *out = va < vb ? 1 : 0;
}

void* systemArray(int64_t bytes)
{
    // The byte count arrives in 64 bits because hkSystemMalloc takes an int: 30,000,000 details of
    // 84 bytes are 2,520,000,000 bytes, which is refused here instead of wrapping.
    if (bytes <= 0 || bytes > 0x7FFFFFFF) {
        return nullptr;
    }
    return hkSystemMalloc(int(bytes), 16);
}
} // namespace

hkResult hkAllocationSnapshot::allocate(int count)
{
    release();
    if (count <= 0) {
        return count == 0 ? HK_SUCCESS : HK_FAILURE;
    }
    auto** addresses = static_cast<void**>(systemArray(int64_t(count) * int64_t(sizeof(void*))));
    auto* details = static_cast<Detail*>(systemArray(int64_t(count) * DETAIL_SIZE));
    if (!addresses || !details) {
        hkSystemFree(addresses);
        hkSystemFree(details);
        return HK_FAILURE;
    }
    std::memset(addresses, 0, sizeof(void*) * size_t(count));
    std::memset(details, 0, DETAIL_SIZE * size_t(count));
    m_addresses = addresses;
    m_details = details;
    m_count = count;
    return HK_SUCCESS;
}

void hkAllocationSnapshot::release()
{
    if (m_addresses) {
        hkSystemFree(m_addresses);
        hkSystemFree(m_details);
    }
    m_addresses = nullptr;
    m_details = nullptr;
    m_count = 0;
}

hkResult hkAllocationSnapshot::sortByAddress()
{
    if (m_count < 2) {
        return HK_SUCCESS;
    }
    const int64_t pointerBytes = int64_t(m_count) * int64_t(sizeof(void*));
    auto** order = static_cast<void**>(systemArray(pointerBytes));
    auto** addresses = static_cast<void**>(systemArray(pointerBytes));
    auto* details = static_cast<Detail*>(systemArray(int64_t(m_count) * DETAIL_SIZE));
    if (!order || !addresses || !details) {
        hkSystemFree(order);
        hkSystemFree(addresses);
        hkSystemFree(details);
        return HK_FAILURE;
    }
    for (int i = 0; i < m_count; ++i) {
        // Slots are sorted, not the addresses themselves, so that a slot's distance from
        // m_addresses still gives the old index and the detail can follow. Addresses {0x30, 0x10,
        // 0x20} give the old indices 1, 2, 0.
        order[i] = &m_addresses[i];
    }
    hkAlgorithm::quickSortPointers(order, 0, m_count - 1, lessByHeldAddress);
    for (int i = 0; i < m_count; ++i) {
        const int from = int(static_cast<void**>(order[i]) - m_addresses);
        addresses[i] = m_addresses[from];
        details[i] = m_details[from];
    }
    hkSystemFree(order);
    hkSystemFree(m_addresses);
    hkSystemFree(m_details);
    m_addresses = addresses;
    m_details = details;
    return HK_SUCCESS;
}

hkResult hkAllocationSnapshot::removeCommon(hkAllocationSnapshot& other)
{
    if (sortByAddress() != HK_SUCCESS || other.sortByAddress() != HK_SUCCESS) {
        return HK_FAILURE;
    }
    int i = 0;
    int j = 0;
    while (i < m_count && j < other.m_count) {
        const auto a = reinterpret_cast<uintptr_t>(m_addresses[i]);
        const auto b = reinterpret_cast<uintptr_t>(other.m_addresses[j]);
        if (a == b) {
            // The entry is nulled in place, so m_count and the details keep their positions. Both
            // cursors move on, so one entry cancels one: {A, A} against {A} leaves one A.
            m_addresses[i] = nullptr;
            ++i;
            ++j;
        } else if (a < b) {
            ++i;
        } else {
            ++j;
        }
    }
    return HK_SUCCESS;
}
