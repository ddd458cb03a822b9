#include "packages/vorn/base/AttributeMap.h"

#include <cstring>
#include <new>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {
namespace {

struct Limits {
    int key;
    int value;
};
const Limits kKinds[5] = {{0, 0}, {64, 64}, {128, 128}, {32, 128}, {256, 256}};

} // namespace

void* AttributeMap::operator new(size_t size) { return Allocator::Alloc(size); }
void AttributeMap::operator delete(void* block) { Allocator::Free(block); }

AttributeMap::AttributeMap(int kind, int capacity, int keyLimit, int valueLimit, Entry* entries, char* texts)
    : m_entries(entries), m_capacity(capacity), m_kind(kind), m_keyLimit(keyLimit), m_valueLimit(valueLimit),
      m_texts(texts)
{
}

AttributeMap* AttributeMap::Create(int kind, int capacity)
{
    if (kind < 1 || kind > 4 || capacity < 0 || capacity > (1 << 20))
        return nullptr;
    const Limits l = kKinds[kind];
    Entry* entries = nullptr;
    char* texts = nullptr;
    if (capacity > 0) {
        entries = static_cast<Entry*>(Allocator::Alloc(sizeof(Entry) * size_t(capacity)));
        texts = static_cast<char*>(Allocator::Alloc(size_t(capacity) * size_t(l.key + l.value)));
        if (entries == nullptr || texts == nullptr) {
            Allocator::Free(entries);
            Allocator::Free(texts);
            return nullptr;
        }
    }
    void* block = Allocator::Alloc(sizeof(AttributeMap));
    if (block == nullptr) {
        Allocator::Free(entries);
        Allocator::Free(texts);
        return nullptr;
    }
    return ::new (block) AttributeMap(kind, capacity, l.key, l.value, entries, texts);
}

AttributeMap::~AttributeMap()
{
    Allocator::Free(m_entries);
    Allocator::Free(m_texts);
}

int AttributeMap::LowerBound(const char* key, bool* found) const
{
    int lo = 0, hi = m_count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (std::strcmp(m_entries[mid].key, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < m_count && std::strcmp(m_entries[lo].key, key) == 0;
    return lo;
}

bool AttributeMap::EntryFlag(const char* key) const
{
    if (key == nullptr)
        return false;
    bool found = false;
    const int i = LowerBound(key, &found);
    return found && m_entries[i].flag != 0;
}

int AttributeMap::SetString(const char* key, const char* value)
{
    if (m_readOnly)
        return kAttribReadOnly;
    const int keyCheck = CheckAttributeKey(key, m_keyLimit);
    if (keyCheck != 0)
        return keyCheck;
    const char* v = value != nullptr ? value : "";
    const size_t valueLength = std::strlen(v);
    if (valueLength >= size_t(m_valueLimit))
        return kAttribValueTooLong;
    bool found = false;
    const int i = LowerBound(key, &found);
    if (!found) {
        if (m_count >= m_capacity)
            return kAttribFull;
        // The new entry takes the next unused text slot (entries are never removed).
        char* slot = m_texts + size_t(m_count) * size_t(m_keyLimit + m_valueLimit);
        std::memmove(&m_entries[i + 1], &m_entries[i], sizeof(Entry) * size_t(m_count - i));
        Entry& e = m_entries[i];
        e.key = slot;
        e.value = slot + m_keyLimit;
        std::memcpy(e.key, key, std::strlen(key) + 1);
        e.value[0] = 0;
        e.flag = 0;
        ++m_count;
    }
    Entry& e = m_entries[i];
    if (std::strcmp(e.value, v) == 0)
        return 0;
    std::memcpy(e.value, v, valueLength + 1);
    e.flag = 1;
    m_changed = 1;
    return 0;
}

const char* AttributeMap::GetValue(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    bool found = false;
    const int i = LowerBound(key, &found);
    return found ? m_entries[i].value : nullptr;
}

AttributeCollection::Position AttributeMap::First() const { return m_count > 0 ? 1 : 0; }

int AttributeMap::NextWithFlag(Position& position, char* keyBuffer, int size, bool* flag) const
{
    if (position == 0 || position > Position(m_count)) {
        position = 0;
        return 0;
    }
    const Entry& e = m_entries[position - 1];
    if (keyBuffer != nullptr && size > 0) {
        const size_t n = std::strlen(e.key);
        const size_t k = n < size_t(size - 1) ? n : size_t(size - 1);
        std::memcpy(keyBuffer, e.key, k);
        keyBuffer[k] = 0;
    }
    if (flag != nullptr)
        *flag = e.flag != 0;
    position = position < Position(m_count) ? position + 1 : 0;
    return 1;
}

void AttributeMap::AfterCopy()
{
    for (int k = 0; k < m_count; ++k)
        m_entries[k].flag = 0;
    m_changed = 0;
}

AttributeMap* CreateAttributeMap(int capacity, int keyLimit, int valueLimit)
{
    int kind = 2;
    if (keyLimit <= 64 && valueLimit <= 64)
        kind = 1;
    else if (keyLimit > 128 || valueLimit > 128)
        kind = 4;
    return AttributeMap::Create(kind, capacity);
}

AttributeMap* CopyAttributeMap(const AttributeMap& map, bool onlyFlagged)
{
    AttributeMap* copy = AttributeMap::Create(map.Kind(), map.MaxCount());
    if (copy == nullptr)
        return nullptr;
    copy->CopyFlaggedFrom(map, onlyFlagged);
    copy->AfterCopy();
    return copy;
}

} // namespace Vorn
