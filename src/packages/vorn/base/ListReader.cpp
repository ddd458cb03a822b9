/*
 * Presents the packet fields that share a prefix and suffix as a keyed collection, without copying
 * them. Lookups build the full field name and ask the packet, while iteration walks the packet's
 * text and strips the affixes again. The entry count is taken once, in the constructor, by running
 * that same iteration. Positions are addresses inside the packet's text, so they hold only while
 * that text stays in place.
 */
#include "packages/vorn/base/ListReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "packages/net/FieldText.h"
#include "packages/net/NetUtil.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace Vorn {

ListReader::ListReader(const FieldPacket& packet, const char* prefix, const char* suffix) : m_packet(packet)
{
    m_readOnly = true;
    std::snprintf(m_prefix, sizeof(m_prefix), "%s", prefix != nullptr ? prefix : "");
    std::snprintf(m_suffix, sizeof(m_suffix), "%s", suffix != nullptr ? suffix : "");
    char key[kKeySize];
    // The affixes must be filled in before this walk, because Next filters by them.
    Position p = First();
    while (Next(p, key, sizeof(key)))
        ++m_count;
}

bool ListReader::FullName(const char* key, char* out) const
{
    // A name that would be cut is refused, since a shortened name could match a different field.
    // Callers then return their default, an empty text or null.
    const int n = std::snprintf(out, kKeySize, "%s%s%s", m_prefix, key != nullptr ? key : "", m_suffix);
    return n >= 0 && n < kKeySize;
}

bool ListReader::GetString(const char* key, char* buffer, int size) const
{
    char name[kKeySize];
    if (!FullName(key, name)) {
        // The buffer is emptied on failure so the caller does not read old contents.
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        return false;
    }
    return GetStringField(name, buffer, size);
}

bool ListReader::GetBool(const char* key, bool defaultValue) const
{
    char name[kKeySize];
    return FullName(key, name) ? GetBoolField(name, defaultValue) : defaultValue;
}

int32_t ListReader::GetInt(const char* key, int32_t defaultValue) const
{
    char name[kKeySize];
    return FullName(key, name) ? GetIntField(name, defaultValue) : defaultValue;
}

int64_t ListReader::GetInt64(const char* key, int64_t defaultValue) const
{
    char name[kKeySize];
    return FullName(key, name) ? GetInt64Field(name, defaultValue) : defaultValue;
}

float ListReader::GetFloat(const char* key, float defaultValue) const
{
    char name[kKeySize];
    return FullName(key, name) ? GetFloatField(name, defaultValue) : defaultValue;
}

bool ListReader::GetStringField(const char* name, char* buffer, int size) const
{
    return m_packet.GetString(name, buffer, size);
}

bool ListReader::GetBoolField(const char* name, bool defaultValue) const { return m_packet.GetBool(name, defaultValue); }

int32_t ListReader::GetIntField(const char* name, int32_t defaultValue) const
{
    return m_packet.GetInt(name, defaultValue);
}

int64_t ListReader::GetInt64Field(const char* name, int64_t defaultValue) const
{
    return m_packet.GetInt64(name, defaultValue);
}

float ListReader::GetFloatField(const char* name, float defaultValue) const
{
    char text[64];
    if (!m_packet.GetString(name, text, sizeof(text)))
        return defaultValue;
    // The default covers only a failed read; a text that does not start with a number gives 0.
    return std::strtof(text, nullptr);
}

const char* ListReader::GetValue(const char* key) const
{
    char name[kKeySize];
    return FullName(key, name) ? m_packet.FindField(name) : nullptr;
}

AttributeCollection::Position ListReader::First() const
{
    return reinterpret_cast<Position>(m_packet.FirstBlock());
}

bool ListReader::Next(Position& position, char* keyBuffer, int size) const
{
    const size_t prefixLength = std::strlen(m_prefix);
    const size_t suffixLength = std::strlen(m_suffix);
    char name[256];
    while (position != 0) {
        const char* at = reinterpret_cast<const char*>(position);
        // Null means this block has no further key, so the walk goes on with the next block, and a
        // null block ends the loop.
        const char* after = FieldTextGetKey(at, name, sizeof(name));
        if (after == nullptr) {
            position = reinterpret_cast<Position>(m_packet.NextBlock(at));
            continue;
        }
        // The position advances before the filters run, so a skipped field is not read again and
        // the next call resumes after the returned one.
        position = reinterpret_cast<Position>(after);
        if (prefixLength > 0 && NetStrNCmpI(name, m_prefix, int(prefixLength)) != 0)
            continue;
        const char* entry = name + prefixLength;
        size_t entryLength = std::strlen(entry);
        // With prefix "stats.{" and suffix "}", the field "stats.{kills}" leaves "kills}", and the
        // suffix found at offset 5 gives the key "kills". Text after the suffix is ignored.
        if (suffixLength > 0) {
            const char* s = NetStrStrI(entry, m_suffix);
            if (s == nullptr)
                continue;
            entryLength = size_t(s - entry);
        }
        // A field with nothing between the affixes, such as "stats.{}", is not an entry.
        if (entryLength == 0)
            continue;
        if (keyBuffer != nullptr && size > 0) {
            std::memset(keyBuffer, 0, size_t(size));
            // At most size - 1 bytes are copied into the zeroed buffer, so a long key is cut but
            // still terminated, and the entry still counts.
            const size_t n = entryLength < size_t(size - 1) ? entryLength : size_t(size - 1);
            std::memcpy(keyBuffer, entry, n);
        }
        return true;
    }
    return false;
}

} // namespace Vorn
