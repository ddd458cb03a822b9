#pragma once
// Extension objects: the base of the host's script-visible objects (command objects whose
// members are native functions, screens that expose state). An extension object is a
// garbage-collected value whose members live in its own property hash. The host creates and
// destroys these objects on its own thread, possibly outside any runtime call, so every
// operation that touches runtime state takes the runtime lock.
//
// Host subclasses are made with `new`: the base's operator new takes the block from the
// collected-value allocator and records the whole object's size, which the allocator uses to
// step over it (objects larger than the pooled sizes come from the large-block list).
#include "packages/mox/script/MoxValue.h"

#include <cstddef>
#include <cstdint>

class MoxNativeHash;

class MoxExtObject : public MoxValueGC {
public:
    explicit MoxExtObject(int32_t hashSize = 8);
    ~MoxExtObject() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    MoxNativeHash* GetNativeHash() override { return mpHash; }
    bool ContainsNativeHashVirtual() override { return true; }
    // The member of that name, or null.
    MoxValue* GetMember(const QvString& name) override;
    // Stores the value only when the name has none yet; handled either way.
    bool SetMember(const QvString& name, MoxValue* value) override;
    void DestroyGCPointers() override;
    bool IsGarbageCollected() const override { return true; }
    void MarkReferences() override;

    // The object's name (its global name when registered) and its members.
    virtual const char* GetCommandName() = 0;
    virtual void RegisterCommands() = 0;

    MoxValue* GetMemberLocked(const QvString& name);
    bool SetMemberLocked(const QvString& name, MoxValue* value);
    // Stores (replacing) a member: what RegisterCommands uses.
    void SetMember(const char* name, MoxValue* value);

    uint32_t GetObjectSize() const { return mnObjectSize; }

    // Services for host natives (they run inside a native call, under the lock).
    // Argument n of the running native call when it exists and is valid, else null.
    static MoxValue* GetParam(int32_t n);
    // A variable of the context as a script would read it (null when undefined).
    static MoxValue* GetVariable(MoxValue* context, const char* name);
    static bool SetVariable(MoxValue* context, const char* name, MoxValue* value);

private:
    MoxNativeHash* mpHash = nullptr;
    uint32_t mnObjectSize;
};

// The size recorded for an extension object (the allocator steps over it by this size).
uint32_t MoxExtObjectSize(const MoxValue* value);

// Short forms the game's script bridges use to read the arguments of a native call.
MoxValue* MoxGetArg(int32_t n);
bool MoxGetArgInt(int32_t n, int32_t* out);
bool MoxGetArgFloat(int32_t n, float* out);
bool MoxGetArgBool(int32_t n, bool* out);
// The argument's text cut to the buffer and always terminated.
bool MoxGetArgText(int32_t n, char* out, uint32_t size);
