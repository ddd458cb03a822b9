#include "game/engine/sim/SimServices.h"

#include "host/DebugOutput.h"

#include <algorithm>
#include <memory>

namespace Sim {
namespace Collision {
namespace {

struct Record {
    HSIMABLE handle;
    IListener* listener;
    const char* name;
    uint32_t spare;
};

struct Table {
    Record records[kMaxListenerRecords];
    int32_t count = 0;
};

std::unique_ptr<Table> gTable;

Record* LowerBound(HSIMABLE handle)
{
    return std::lower_bound(gTable->records, gTable->records + gTable->count, handle,
                            [](const Record& r, HSIMABLE h) { return r.handle < h; });
}

template <class Pred>
void RemoveIf(Pred pred)
{
    if (!gTable)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < gTable->count; ++i)
        if (!pred(gTable->records[i]))
            gTable->records[kept++] = gTable->records[i];
    gTable->count = kept;
}

void DispatchTo(HSIMABLE handle, const Info& collision)
{
    // A listener may change the table while it is told: walk by handle from a fresh search.
    for (int32_t i = int32_t(LowerBound(handle) - gTable->records); gTable && i < gTable->count; ++i) {
        const Record r = gTable->records[i];
        if (r.handle != handle)
            break;
        r.listener->OnCollision(collision);
    }
}

} // namespace

void CreateTable()
{
    if (!gTable)
        gTable = std::make_unique<Table>();
}

void FreeTable()
{
    gTable.reset();
}

bool TableExists()
{
    return gTable != nullptr;
}

bool AddListener(IListener* listener, HSIMABLE handle, const char* name)
{
    if (!gTable || listener == nullptr)
        return false;
    Record* at = LowerBound(handle);
    for (Record* r = at; r != gTable->records + gTable->count && r->handle == handle; ++r)
        if (r->listener == listener)
            return false;
    if (gTable->count >= kMaxListenerRecords) {
        host::DebugOutput("nightrun: the collision-listener table is full; a listener is not registered\n");
        return false;
    }
    // Records of the same handle keep their registration order: insert after them.
    while (at != gTable->records + gTable->count && at->handle == handle)
        ++at;
    std::move_backward(at, gTable->records + gTable->count, gTable->records + gTable->count + 1);
    *at = Record{handle, listener, name, 0};
    ++gTable->count;
    return true;
}

bool AddSimableListener(IListener* listener, ISimable* object, const char* name)
{
    return object != nullptr && AddListener(listener, object->GetHandle(), name);
}

void RemoveListener(IListener* listener, ISimable* object)
{
    if (object == nullptr)
        return;
    const HSIMABLE handle = object->GetHandle();
    RemoveIf([&](const Record& r) { return r.handle == handle && r.listener == listener; });
}

void RemoveListenerAll(IListener* listener)
{
    RemoveIf([&](const Record& r) { return r.listener == listener; });
}

void RemoveObject(HSIMABLE handle)
{
    RemoveIf([&](const Record& r) { return r.handle == handle; });
}

void Dispatch(const Info& collision)
{
    if (!gTable)
        return;
    DispatchTo(collision.body1, collision);
    if (gTable && collision.Kind() == 1 && collision.body2 != 0)
        DispatchTo(collision.body2, collision);
}

int32_t RecordCount()
{
    return gTable ? gTable->count : 0;
}

} // namespace Collision
} // namespace Sim
