#pragma once
// The common base of the records that act as parts of the career (the game-mode hubs): an
// accessor bound to the element's gameplay record and one query, its debug name.
#include "game/gameplay/public/GameplayRecord.h"

#include <cstdint>

class GCareerElement {
public:
    static constexpr uint32_t kDebugNameKey = 0x6ADABCFAu; // "DebugName"

    explicit GCareerElement(uint32_t collectionKey) : mRecord(collectionKey) {}
    // Not virtual: the element is never deleted through this base.
    ~GCareerElement() = default;
    // The record's text "DebugName" (empty when absent).
    virtual const char* GetDebugName() const;
    const Attrib::Gen::gameplay& GetRecord() const { return mRecord; }

protected:
    Attrib::Gen::gameplay mRecord;
};
