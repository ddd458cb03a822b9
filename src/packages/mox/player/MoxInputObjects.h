#pragma once
// The script objects `Key`, `Mouse` and `Stage`. There is no key-state table: `Key` reads the
// input word of the event whose handlers are running (0 outside input), and its listeners and
// those of `Mouse` go into the current animation target's key and mouse listener sets, whose
// handlers the target calls. `Stage` asks the host for the stage size on every read.
#include "packages/mox/script/MoxObject.h"

#include <cstdint>

class MoxKey : public MoxObject {
public:
    MoxKey();
    // The key constants and methods by their exact names; other names go to the property hash.
    MoxValue* GetMember(const QvString& name) override;
};

class MoxMouse : public MoxObject {
public:
    MoxMouse();
    MoxValue* GetMember(const QvString& name) override;
};

class MoxStage : public MoxObject {
public:
    MoxStage();
    // Read-only members: a write lands in the property hash and changes nothing they read.
    MoxValue* GetMember(const QvString& name) override;
};

// The shared objects (null outside a started runtime).
extern MoxKey* gpMoxKeyObject;
extern MoxMouse* gpMoxMouseObject;
extern MoxStage* gpMoxStageObject;
void MoxCreateInputObjects();
void MoxReleaseInputObjects();

// The decoded code of an input word: bits 17-31, printable characters upper-cased, special key
// codes below 20 turned into their key codes.
int32_t MoxDecodeKeyCode(uint32_t word);
