#pragma once
// A set of named text values (attributes of games, players, requests; attachments of messages)
// with typed access built on the text values, iteration, copying, and two ways of writing the set
// into a field packet. Concrete collections supply storage; read-only views refuse every setter
// with -901.
//
// Key check of the editable collections: -906 null or empty key, -905 a key holding a space, a
// tab, a line feed, "}", '"' or "=", -903 a key not shorter than MaxKeyLength.
#include <cstdint>

namespace Vorn {

class FieldPacket;

constexpr int kAttribReadOnly = -901;
constexpr int kAttribFull = -902;
constexpr int kAttribKeyTooLong = -903;
constexpr int kAttribValueTooLong = -904;
constexpr int kAttribBadKeyCharacter = -905;
constexpr int kAttribEmptyKey = -906;

// 0, or the key check's error.
int CheckAttributeKey(const char* key, int maxKeyLength);

class AttributeCollection {
public:
    // An iteration position; 0 is past the end.
    using Position = uintptr_t;

    virtual ~AttributeCollection() = default;
    virtual bool IsReadOnly() const { return m_readOnly; }
    virtual int Count() const = 0;
    virtual int MaxCount() const = 0;
    virtual int MaxKeyLength() const = 0;
    virtual int MaxValueLength() const = 0;
    // The value (at most size - 1 characters and a terminator); an empty buffer and false when
    // absent.
    virtual bool GetString(const char* key, char* buffer, int size) const;
    virtual int SetString(const char* key, const char* value) = 0;
    virtual bool GetBool(const char* key, bool defaultValue) const;
    virtual int SetBool(const char* key, bool value);
    // The value scanned with "%i" (so 0x10 is 16 and 010 is 8); the default when absent.
    virtual int32_t GetInt(const char* key, int32_t defaultValue) const;
    virtual int SetInt(const char* key, int32_t value);
    virtual int64_t GetInt64(const char* key, int64_t defaultValue) const;
    virtual int SetInt64(const char* key, int64_t value);
    virtual float GetFloat(const char* key, float defaultValue) const;
    // Fixed-point with the given number of decimals.
    virtual int SetFloat(const char* key, float value, int decimals);
    virtual Position First() const = 0;
    // The key at the position (at most size - 1 characters) and the position advanced; false at
    // the end.
    virtual bool Next(Position& position, char* keyBuffer, int size) const;
    // Copies every entry of the other collection; the first error stops the copy and is returned.
    virtual int CopyFrom(const AttributeCollection& other);
    // "%s.%i.%s" with the key and the value fields for every entry with a non-empty value
    // (numbered without gaps), then "%s.[]" = the number written.
    virtual void WriteAsList(FieldPacket& packet, const char* listName, const char* keyField,
                             const char* valueField) const;
    // prefix + key + suffix = value for every entry.
    virtual void WriteAsFields(FieldPacket& packet, const char* prefix, const char* suffix) const;
    virtual const char* GetValue(const char* key) const = 0;
    // CopyFrom over the other's flagged iteration (only flagged entries when asked), then AfterCopy.
    virtual int CopyFlaggedFrom(const AttributeCollection& other, bool onlyFlagged);
    // 1 with the key and the entry's flag while entries remain, 0 at the end, or an error.
    virtual int NextWithFlag(Position& position, char* keyBuffer, int size, bool* flag) const = 0;
    virtual void AfterCopy() = 0;

protected:
    bool m_readOnly = false;
};

} // namespace Vorn
