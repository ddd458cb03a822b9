#pragma once
// The command-object base of the host: an extension object whose name (its global name once
// registered) is given at construction and kept as that pointer. It goes in one of the two ways
// every value has: Destroy deletes it (its members are let go first, as a deleted extension object
// must), Finalize first releases what it refers to and clears its members (MoxValue::Finalize).
#include "packages/mox/script/MoxExtObject.h"

#include <cstdint>

class MoxCmdParser : public MoxExtObject {
public:
    // `commandName` must outlive the object (a literal, or a name the screen keeps).
    explicit MoxCmdParser(const char* commandName, int32_t hashSize = 8)
        : MoxExtObject(hashSize), mCommandName(commandName)
    {
    }

    // The name pointer given at construction.
    const char* GetCommandName() override { return mCommandName; }
    void Destroy() override;

    // Null-safe forms: delete the object; release, clear and delete it.
    static void Destroy(MoxCmdParser* parser)
    {
        if (parser != nullptr)
            parser->Destroy();
    }
    static void Finalize(MoxCmdParser* parser)
    {
        if (parser != nullptr)
            parser->Finalize();
    }
    using MoxExtObject::Finalize;

private:
    const char* mCommandName;
};
