#pragma once
// A read-only attribute collection over one received field packet: the fields whose names start
// with a prefix (and, when a suffix is given, hold it after the prefix). A map "name.{key}" is
// read with the prefix "name.{" and the suffix "}"; list entry i with the prefix "name.i." and no
// suffix. Entry names are what lies between prefix and suffix.
#include "packages/vorn/base/AttributeCollection.h"

namespace Vorn {

class ListReader : public AttributeCollection {
public:
    static constexpr int kAffixSize = 32;
    static constexpr int kKeySize = 128;

    // Prefix and suffix are cut to 32 characters (null: empty). The packet is not owned and must
    // outlive the reader.
    ListReader(const FieldPacket& packet, const char* prefix, const char* suffix);

    int Count() const override { return m_count; }
    int MaxCount() const override { return m_count; }
    int MaxKeyLength() const override { return kKeySize; }
    int MaxValueLength() const override { return kKeySize; }

    // Lookups of prefix + key + suffix, with the packet's conversions.
    bool GetString(const char* key, char* buffer, int size) const override;
    bool GetBool(const char* key, bool defaultValue) const override;
    int32_t GetInt(const char* key, int32_t defaultValue) const override;
    int64_t GetInt64(const char* key, int64_t defaultValue) const override;
    float GetFloat(const char* key, float defaultValue) const override;
    // The same by the full field name.
    bool GetStringField(const char* name, char* buffer, int size) const;
    bool GetBoolField(const char* name, bool defaultValue) const;
    int32_t GetIntField(const char* name, int32_t defaultValue) const;
    int64_t GetInt64Field(const char* name, int64_t defaultValue) const;
    float GetFloatField(const char* name, float defaultValue) const;

    int SetString(const char*, const char*) override { return kAttribReadOnly; }
    int CopyFrom(const AttributeCollection&) override { return kAttribReadOnly; }
    int CopyFlaggedFrom(const AttributeCollection&, bool) override { return kAttribReadOnly; }
    void WriteAsList(FieldPacket&, const char*, const char*, const char*) const override {}
    void WriteAsFields(FieldPacket&, const char*, const char*) const override {}
    // The value as written in the packet (not decoded), or null.
    const char* GetValue(const char* key) const override;

    Position First() const override;
    bool Next(Position& position, char* keyBuffer, int size) const override;
    int NextWithFlag(Position&, char*, int, bool*) const override { return kAttribReadOnly; }
    void AfterCopy() override {}

private:
    // prefix + key + suffix into the key buffer; false when it does not fit.
    bool FullName(const char* key, char* out) const;

    int m_count = 0;
    char m_suffix[kAffixSize + 1] = {};
    char m_prefix[kAffixSize + 1] = {};
    const FieldPacket& m_packet;
};

} // namespace Vorn
