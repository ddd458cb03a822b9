#pragma once
// The reader of the game's in-place packfiles: one 48-byte header, a data area whose pointers are
// stored as offsets and patched after loading (local fixups), and the objects that need their
// class's finishing step (virtual fixups, by class-name hash). Every offset is checked against
// the packfile's size before anything is patched, and the SDK objects pass the same checks the
// SDK's own readers run; a packfile that does not fit or is refused is left untouched.
#include <cstdint>

#include "game/physics/scgTypes.h"
#include "physics/base/object/hkReferencedObject.h"

class hkClass;
class hkTypeInfo;

class hkSKDBinaryPackfileReader : public hkReferencedObject {
public:
    enum Result : int { kLoaded = 0, kWrongMagic = 1, kCorrupt = 2 };

    hkSKDBinaryPackfileReader() = default;
    ~hkSKDBinaryPackfileReader() override = default;

    // Patches the packfile of `size` bytes at `header` (16-byte aligned) and records the address
    // it was patched at. kWrongMagic or kCorrupt (with a message) leave every byte untouched.
    virtual int LoadInPlace(hkSKDPackfileHeader* header, int64_t size);

    // Null when the header, the tables and every used fixup entry fit the packfile of `size`
    // bytes; otherwise why not. The magic words are not checked here.
    static const char* Check(const hkSKDPackfileHeader* header, int64_t size);
    // Both assume Check passed; the virtual fixups also assume the local ones are applied.
    static int ApplyLocalFixups(hkSKDPackfileHeader* header);
    // Finishes the SDK objects on the SDK readers' path (members inside the data area, pointer
    // types, load checks, finishing, checks after finishing). False, with a message, when a
    // check refused; objects may then be finished already, so the caller restores the bytes.
    static bool ApplyVirtualFixups(hkSKDPackfileHeader* header);
    // Both fixups, the patched mark set and the address recorded, unless the packfile was already
    // patched at this address. False (nothing touched) for a packfile that does not fit.
    static bool Resolve(hkSKDPackfileHeader* header, int64_t size);

    // Whether this reader patched the packfile at its present address (and it was not forgotten
    // since); a patched packfile found elsewhere has moved and must be patched again.
    static bool IsPatchedHere(const hkSKDPackfileHeader* header);
    // Drops the record of the address (on unload; the memory may then be reused).
    static void ForgetPatched(const hkSKDPackfileHeader* header);

    static uint8_t* DataArea(hkSKDPackfileHeader* header) { return reinterpret_cast<uint8_t*>(header) + header->absoluteDataStart; }
    // Size of the objects part of the data area (where the local fixup table starts).
    static int32_t DataSize(const hkSKDPackfileHeader* header) { return header->localFixupsOffset; }

    // The SDK class of the object the packfile's virtual fixups place at `object`, or null when
    // none does (assumes Check passed).
    static const hkClass* ObjectClassAt(hkSKDPackfileHeader* header, const void* object);

    // The type registry entry of a class-name hash: the game's seven types first, then the SDK's
    // types; null when unknown.
    static const hkTypeInfo* FindType(uint32_t classNameHash);
};
