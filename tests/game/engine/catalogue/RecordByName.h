#pragma once
// The start of every record the catalogue tests build: a record builder for the event type of
// the given name.
#include "game/core/UCrc32.h"
#include "game/engine/events/records/EventRecordBuilder.h"

namespace cataloguetest {

inline EventSys::EventRecordBuilder Record(const char* name)
{
    return EventSys::EventRecordBuilder(UCrc32::HashString(name));
}

} // namespace cataloguetest
