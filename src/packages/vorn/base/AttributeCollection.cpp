// Base behaviour of attribute collections.
#include "packages/vorn/base/AttributeCollection.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace Vorn {

int CheckAttributeKey(const char* key, int maxKeyLength)
{
    if (key == nullptr || key[0] == 0)
        return kAttribEmptyKey;
    if (std::strpbrk(key, " \t\n}\"=") != nullptr)
        return kAttribBadKeyCharacter;
    if (int(std::strlen(key)) >= maxKeyLength)
        return kAttribKeyTooLong;
    return 0;
}

bool AttributeCollection::GetString(const char* key, char* buffer, int size) const
{
    const char* v = GetValue(key);
    if (buffer == nullptr || size <= 0)
        return v != nullptr;
    if (v == nullptr) {
        buffer[0] = 0;
        return false;
    }
    std::snprintf(buffer, size_t(size), "%s", v);
    return true;
}

bool AttributeCollection::GetBool(const char* key, bool defaultValue) const
{
    return GetInt(key, defaultValue ? 1 : 0) != 0;
}

int AttributeCollection::SetBool(const char* key, bool value) { return SetInt(key, value ? 1 : 0); }

int32_t AttributeCollection::GetInt(const char* key, int32_t defaultValue) const
{
    char text[16];
    if (!GetString(key, text, sizeof(text)))
        return defaultValue;
    int value = 0;
    if (std::sscanf(text, "%i", &value) != 1)
        return 0;
    return value;
}

int AttributeCollection::SetInt(const char* key, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%i", value);
    return SetString(key, text);
}

int64_t AttributeCollection::GetInt64(const char* key, int64_t defaultValue) const
{
    char text[32];
    if (!GetString(key, text, sizeof(text)))
        return defaultValue;
    int64_t value = 0;
    if (std::sscanf(text, "%" SCNd64, &value) != 1)
        return 0;
    return value;
}

int AttributeCollection::SetInt64(const char* key, int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRId64, value);
    return SetString(key, text);
}

float AttributeCollection::GetFloat(const char* key, float defaultValue) const
{
    char text[32];
    if (!GetString(key, text, sizeof(text)))
        return defaultValue;
    float value = 0;
    if (std::sscanf(text, "%f", &value) != 1)
        return 0;
    return value;
}

int AttributeCollection::SetFloat(const char* key, float value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 20)
        decimals = 20;
    char format[16];
    std::snprintf(format, sizeof(format), "%%.%if", decimals);
    char text[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof(text), format, double(value));
#pragma GCC diagnostic pop
    return SetString(key, text);
}

bool AttributeCollection::Next(Position& position, char* keyBuffer, int size) const
{
    bool flag = false;
    return NextWithFlag(position, keyBuffer, size, &flag) == 1;
}

int AttributeCollection::CopyFrom(const AttributeCollection& other)
{
    char key[1024];
    char value[1024];
    Position p = other.First();
    while (other.Next(p, key, sizeof(key))) {
        other.GetString(key, value, sizeof(value));
        const int r = SetString(key, value);
        if (r != 0)
            return r;
    }
    return 0;
}

int AttributeCollection::CopyFlaggedFrom(const AttributeCollection& other, bool onlyFlagged)
{
    char key[1024];
    char value[1024];
    Position p = other.First();
    bool flag = false;
    int result = 0;
    while (other.NextWithFlag(p, key, sizeof(key), &flag) == 1) {
        if (onlyFlagged && !flag)
            continue;
        other.GetString(key, value, sizeof(value));
        const int r = SetString(key, value);
        if (r != 0) {
            result = r;
            break;
        }
    }
    AfterCopy();
    return result;
}

void AttributeCollection::WriteAsList(FieldPacket& packet, const char* listName, const char* keyField,
                                      const char* valueField) const
{
    const char* list = listName != nullptr ? listName : "";
    const size_t nameSize = std::strlen(list) + 1024 + 32;
    char* name = static_cast<char*>(Allocator::AllocKind(nameSize, "WriteAsList", kAllocTempText));
    char* key = static_cast<char*>(Allocator::AllocKind(1024, "WriteAsList", kAllocTempText));
    char* value = static_cast<char*>(Allocator::AllocKind(1024, "WriteAsList", kAllocTempText));
    if (name != nullptr && key != nullptr && value != nullptr) {
        int written = 0;
        Position p = First();
        while (Next(p, key, 1024)) {
            if (!GetString(key, value, 1024) || value[0] == 0)
                continue;
            std::snprintf(name, nameSize, "%s.%i.%s", list, written, keyField != nullptr ? keyField : "");
            packet.SetString(name, key);
            std::snprintf(name, nameSize, "%s.%i.%s", list, written, valueField != nullptr ? valueField : "");
            packet.SetString(name, value);
            ++written;
        }
        std::snprintf(name, nameSize, "%s.[]", list);
        packet.SetIntField(name, written);
    }
    Allocator::FreeKind(name, kAllocTempText);
    Allocator::FreeKind(key, kAllocTempText);
    Allocator::FreeKind(value, kAllocTempText);
}

void AttributeCollection::WriteAsFields(FieldPacket& packet, const char* prefix, const char* suffix) const
{
    char key[1024];
    char value[1024];
    char name[2200];
    Position p = First();
    while (Next(p, key, sizeof(key))) {
        if (!GetString(key, value, sizeof(value)))
            continue;
        std::snprintf(name, sizeof(name), "%s%s%s", prefix != nullptr ? prefix : "", key,
                      suffix != nullptr ? suffix : "");
        packet.SetString(name, value);
    }
}

} // namespace Vorn
