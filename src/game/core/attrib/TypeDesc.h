#pragma once
// Attribute value types: the type table entry and the handlers of types that need more than a
// byte copy.
#include <cstddef>
#include <cstdint>

namespace Attrib {

class Vault;

// Operations of a type whose values hold resources (cached references, curves). Handlers are
// static singletons. The flag byte says which operations exist.
class ITypeHandler {
public:
    static constexpr uint8_t kConstruct = 0x01;
    static constexpr uint8_t kDestruct = 0x02;
    static constexpr uint8_t kCopy = 0x04;
    static constexpr uint8_t kClean = 0x08;

    explicit constexpr ITypeHandler(uint8_t flags) : mFlags(flags) {}
    virtual ~ITypeHandler() = default;
    virtual void Construct(void* value, int unused) const = 0;
    virtual void Destruct(void* value) const = 0;
    virtual void Copy(void* destination, const void* source) const = 0;
    // Drops cached state held by the value without destroying it.
    virtual void Clean(void* value) const = 0;
    // The value has just arrived in loaded data (vault blocks, static blocks): whatever its cached
    // state words hold was not made by this program, so they are cleared without being released.
    virtual void ForgetLoadedState(void* value) const { (void)value; }
    // The value size the handler works on, or 0 for any. A type registered with another size gets
    // no handler (its values are then plain bytes), unless that size is the stored size.
    virtual uint32_t GetValueSize() const { return 0; }
    // Values that loaded data keeps in a layout of their own (32-bit words where memory holds
    // pointers): the size of that layout (0: none), and the decoding of one stored value into a
    // constructed native value, its pointer slots resolved through the vault being bound. False,
    // with the native value left constructed, when the stored value is malformed.
    virtual uint32_t GetStoredSize() const { return 0; }
    virtual bool DecodeStored(void* value, const uint8_t* stored, const Vault& vault) const
    {
        (void)value, (void)stored, (void)vault;
        return false;
    }

    uint8_t GetFlags() const { return mFlags; }

private:
    uint8_t mFlags;
};

// Texts ("Qv::Reflection::Text"): a native string pointer in memory, a 32-bit pointer slot in
// loaded data.
constexpr uint32_t kTextValueSize = sizeof(const char*);
constexpr uint32_t kStoredTextSize = 4;

// One entry of the database's type table. Entry 0 is the empty type.
struct TypeDesc {
    uint32_t key = 0;
    const char* name = "";
    const ITypeHandler* handler = nullptr;
    uint32_t sizeAndFlags = 0; // low 24 bits: value size; high 8 bits: the handler's flag byte
    uint32_t storedSize = 0;   // size of a value in loaded data when it differs from memory (decoded)

    uint32_t GetSize() const { return sizeAndFlags & 0xFFFFFFu; }
    uint8_t GetHandlerFlags() const { return static_cast<uint8_t>(sizeAndFlags >> 24); }
    bool HasHandler() const { return handler != nullptr; }
    bool CanConstruct() const { return handler && (GetHandlerFlags() & ITypeHandler::kConstruct); }
    bool CanDestruct() const { return handler && (GetHandlerFlags() & ITypeHandler::kDestruct); }
    bool CanClean() const { return handler && (GetHandlerFlags() & ITypeHandler::kClean); }

    // Handler Construct, else a zero fill of the type's size.
    void Construct(void* value) const;
    void Destruct(void* value) const;
    void Clean(void* value) const;
    // Handler ForgetLoadedState (values of types without a handler hold no cached state).
    void ForgetLoadedState(void* value) const;
    // Handler Copy whenever the type has a handler, else a byte copy of the type's size.
    void Copy(void* destination, const void* source) const;
};

// A value of loaded data taken into use: its loaded state forgotten, then constructed when its
// type has Construct.
void PrepareLoadedValue(const TypeDesc& type, void* value);

// The registered handler of a type key, or null. The table is constant, sorted by key and laid
// out as an implicit binary search tree (children of entry i at 2i + 1 and 2i + 2).
const ITypeHandler* FindTypeHandler(uint32_t typeKey);

struct TypeHandlerEntry {
    uint32_t key;
    const ITypeHandler* handler;
};
// The search over such a tree: from entry 0, left (2i + 1) for a smaller key, right (2i + 2) for
// a larger one; null once the index reaches the size.
const ITypeHandler* SearchHandlerTree(const TypeHandlerEntry* table, size_t size, uint32_t typeKey);
// Lays entries sorted by key out as such a tree (output has the same size).
void BuildHandlerTree(const TypeHandlerEntry* sorted, size_t size, TypeHandlerEntry* tree);

} // namespace Attrib
