#include "packages/vorn/base/Attachments.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "packages/vorn/base/StringUtil.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace Vorn {
namespace {

// Byte order over the shorter length; on a tie the shorter key first.
int CompareKeys(const char* a, const char* b)
{
    const size_t na = std::strlen(a), nb = std::strlen(b);
    const int c = std::memcmp(a, b, na < nb ? na : nb);
    if (c != 0)
        return c;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

bool IsTextType(const char* type, size_t size)
{
    const std::string_view t = FixedText(type, size);
    return t.size() >= 5 && strncasecmp(t.data(), "text/", 5) == 0;
}

void FreeEntry(Attachments::Entry& e)
{
    Allocator::Free(e.data);
    Allocator::Free(e.key);
    e.data = nullptr;
    e.key = nullptr;
    e.size = 0;
}

} // namespace

void* Attachments::operator new(size_t size) { return Allocator::Alloc(size); }
void Attachments::operator delete(void* block) { Allocator::Free(block); }

Attachments* CreateAttachments(int capacity)
{
    void* block = Allocator::Alloc(sizeof(Attachments));
    if (block == nullptr)
        return nullptr;
    Attachments* a = ::new (block) Attachments();
    if (capacity > 0)
        a->m_entries.reserve(size_t(capacity));
    return a;
}

Attachments::~Attachments()
{
    for (Entry& e : m_entries)
        FreeEntry(e);
}

size_t Attachments::LowerBound(const char* key, bool* found) const
{
    size_t lo = 0, hi = m_entries.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (CompareKeys(m_entries[mid].key, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < m_entries.size() && CompareKeys(m_entries[lo].key, key) == 0;
    return lo;
}

const Attachments::Entry* Attachments::Find(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    bool found = false;
    const size_t i = LowerBound(key, &found);
    return found ? &m_entries[i] : nullptr;
}

uint32_t Attachments::GetSize(const char* key) const
{
    const Entry* e = Find(key);
    return e != nullptr ? e->size : 0;
}

const uint8_t* Attachments::GetData(const char* key, uint32_t* size) const
{
    const Entry* e = Find(key);
    if (size != nullptr)
        *size = e != nullptr ? e->size : 0;
    return e != nullptr ? e->data : nullptr;
}

void Attachments::Store(const char* key, const char* type, uint8_t* data, uint32_t size)
{
    bool found = false;
    const size_t i = LowerBound(key, &found);
    if (found) {
        Entry& e = m_entries[i];
        Allocator::Free(e.data);
        CopyFixed(e.type, kTypeSize, type);
        e.data = data;
        e.size = data != nullptr ? size : 0;
        return;
    }
    Entry e{};
    e.key = StrDup(key);
    if (e.key == nullptr) {
        Allocator::Free(data);
        return;
    }
    CopyFixed(e.type, kTypeSize, type);
    e.data = data;
    e.size = data != nullptr ? size : 0;
    m_entries.insert(m_entries.begin() + std::ptrdiff_t(i), e);
}

void Attachments::Set(const char* key, const char* type, const void* data, uint32_t size)
{
    if (key == nullptr || key[0] == 0 || type == nullptr || type[0] == 0 || data == nullptr || size == 0)
        return;
    uint8_t* copy = static_cast<uint8_t*>(Allocator::Alloc(size));
    if (copy == nullptr)
        return;
    std::memcpy(copy, data, size);
    Store(key, type, copy, size);
}

void Attachments::SetOwned(const char* key, const char* type, uint8_t* data, uint32_t size)
{
    if (key == nullptr || key[0] == 0 || type == nullptr || type[0] == 0) {
        Allocator::Free(data);
        return;
    }
    Store(key, type, data, size);
}

void Attachments::ReleaseData(const char* key)
{
    Entry* e = const_cast<Entry*>(Find(key));
    if (e == nullptr)
        return;
    Allocator::Free(e->data);
    e->data = nullptr;
    e->size = 0;
}

void Attachments::ReleaseAll()
{
    for (Entry& e : m_entries) {
        Allocator::Free(e.data);
        e.data = nullptr;
        e.size = 0;
    }
}

void Attachments::Remove(const char* key)
{
    if (key == nullptr)
        return;
    bool found = false;
    const size_t i = LowerBound(key, &found);
    if (!found)
        return;
    FreeEntry(m_entries[i]);
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
}

const char* Attachments::KeyAt(int index) const
{
    if (index < 0 || size_t(index) >= m_entries.size())
        return nullptr;
    const char* k = m_entries[size_t(index)].key;
    return k != nullptr && k[0] != 0 ? k : nullptr;
}

void Attachments::WriteToPacket(FieldPacket& packet, const char* listName) const
{
    const char* list = listName != nullptr ? listName : "";
    const size_t nameSize = std::strlen(list) + 32;
    std::vector<char, StlAllocator<char>> name(nameSize);
    int index = 0;
    for (const Entry& e : m_entries) {
        const int i = index++;
        if (e.key == nullptr || e.key[0] == 0 || e.type[0] == 0 || e.data == nullptr || e.size == 0)
            continue;
        const std::string type(FixedText(e.type, kTypeSize));
        std::snprintf(name.data(), nameSize, "%s.%i.key", list, i);
        packet.SetString(name.data(), e.key);
        std::snprintf(name.data(), nameSize, "%s.%i.type", list, i);
        packet.SetString(name.data(), type.c_str());
        std::snprintf(name.data(), nameSize, "%s.%i.data", list, i);
        if (IsTextType(e.type, kTypeSize)) {
            // Text data is written up to its terminator (the terminator belongs to the data).
            const std::string text(reinterpret_cast<const char*>(e.data), strnlen(reinterpret_cast<const char*>(e.data), e.size));
            packet.SetString(name.data(), text.c_str());
        } else {
            packet.SetBase64(name.data(), e.data, int(e.size));
        }
    }
    std::snprintf(name.data(), nameSize, "%s.[]", list);
    packet.SetIntField(name.data(), index);
}

void Attachments::ReadFromPacket(const FieldPacket& packet, const char* prefix)
{
    const char* pre = prefix != nullptr ? prefix : "";
    const size_t nameSize = std::strlen(pre) + 48;
    std::vector<char, StlAllocator<char>> name(nameSize);
    std::snprintf(name.data(), nameSize, "%sattachments.[]", pre);
    // Every stored entry needs at least its key and type lines ("<prefix>attachments.i.key=x\n").
    const int minEntryBytes = int(2 * (std::strlen(pre) + std::strlen("attachments.0.key=x\n")));
    const int count = packet.GetListCount(name.data(), minEntryBytes);
    if (count < 1)
        return;
    m_entries.reserve(m_entries.size() + size_t(count));
    char key[64];
    char type[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name.data(), nameSize, "%sattachments.%d.key", pre, i);
        packet.GetString(name.data(), key, sizeof(key));
        std::snprintf(name.data(), nameSize, "%sattachments.%d.type", pre, i);
        packet.GetString(name.data(), type, sizeof(type));
        if (key[0] == 0 || type[0] == 0)
            continue;
        std::snprintf(name.data(), nameSize, "%sattachments.%d.data", pre, i);
        const int length = packet.GetStringLength(name.data());
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (length >= 0 && IsTextType(type, sizeof(type))) {
            data = static_cast<uint8_t*>(Allocator::Alloc(size_t(length) + 1));
            if (data != nullptr) {
                packet.GetString(name.data(), reinterpret_cast<char*>(data), length + 1);
                size = uint32_t(length) + 1;
            }
        } else if (length > 0) {
            char* text = static_cast<char*>(Allocator::AllocKind(size_t(length) + 1, "attachment", kAllocTempText));
            if (text != nullptr) {
                packet.GetString(name.data(), text, length + 1);
                const int n = length;
                const uint32_t full = uint32_t(n / 4) * 3;
                // Well-formed base64 only: anything else is stored without data.
                if (full > 0 && n % 4 == 0 && DecodeBase64Bounded(text, n, nullptr, 0) >= 0) {
                    data = static_cast<uint8_t*>(Allocator::Alloc(full));
                    if (data != nullptr) {
                        DecodeBase64Bounded(text, n, data, int(full));
                        size = full - (text[n - 1] == '=' ? 1 : 0) - (text[n - 2] == '=' ? 1 : 0);
                    }
                }
                Allocator::FreeKind(text, kAllocTempText);
            }
        }
        SetOwned(key, type, data, size);
    }
}

} // namespace Vorn
