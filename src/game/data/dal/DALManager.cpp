/*
 * Routes value ids to a table of interfaces that the manager owns, and controls how long those
 * objects live. Init fills the table once; until then lookups find null and forwarded calls return
 * false, unless SetInterface has placed an object. Value calls, commands and notifications that
 * carry an id share InterfaceFor, so the range and empty-entry rules sit in one place. Reset
 * deletes the objects and clears the initialised state, after which Init can build a new set. Two
 * global pointers beside the table give direct access to the options and world-map interfaces.
 */
#include "game/data/dal/DALManager.h"

#include "game/data/commands/DALChallenge.h"
#include "game/data/commands/DALLanguage.h"
#include "game/data/commands/DALOnline.h"
#include "game/data/commands/DALPauseStates.h"
#include "game/data/commands/DALPursuit.h"
#include "game/data/commands/DALRacer.h"
#include "game/data/commands/DALTemplate.h"
#include "game/data/commands/DALVehicle.h"
#include "game/data/commands/DALWorldMap.h"
#include "game/data/dal/DALCareer.h"
#include "game/data/dal/DALEvent.h"
#include "game/data/dal/DALOptions.h"
#include "game/data/dal/DALStandIns.h"
#include "game/data/dal/DLCommandObject.h"
#include "game/data/save/DALMemcard.h"
#include "host/DebugOutput.h"

#include <new>
#include <utility>

namespace {

// These pointers do not own their objects; nothing is deleted through them, so whoever sets one
// must clear it before the object goes away.
DALOptions* gDALOptions = nullptr;
DALInterface* gDALWorldMap = nullptr;

} // namespace

DALOptions* GetDALOptions() { return gDALOptions; }
DALInterface* GetDALWorldMap() { return gDALWorldMap; }
void SetDALOptions(DALOptions* options) { gDALOptions = options; }
void SetDALWorldMap(DALInterface* worldMap) { gDALWorldMap = worldMap; }

// The instance from Get is never deleted, so this cleanup serves managers created elsewhere.
DALManager::~DALManager() { Reset(); }

DALManager& DALManager::Get()
{
    // Lives until the process ends; its interfaces are never destroyed at exit.
    static DALManager* instance = new DALManager();
    return *instance;
}

DALInterface* DALManager::GetInterface(int32_t index) const
{
    if (index < 0 || index >= kDALInterfaceCount)
        return nullptr;
    return mTable[index];
}

// Ids 5000 to 5999 all divide to entry 5, and 14999 to entry 14. The range test must come before
// the division, which truncates towards zero: ids -999 to -1 would otherwise land in entry 0.
DALInterface* DALManager::InterfaceFor(int32_t id) const
{
    // An id outside the table's range has no interface (the table has fifteen entries).
    if (id < kFirstId || id > kLastId)
        return nullptr;
    return mTable[id / 1000];
}

bool DALManager::IsAvailable(int32_t id, int32_t a, int32_t b, int32_t c)
{
    DALInterface* target = InterfaceFor(id);
    return target != nullptr && target->IsAvailable(id, a, b, c);
}

void DALManager::IdHook1(int32_t id)
{
    if (DALInterface* target = InterfaceFor(id))
        target->IdHook1(id);
}

void DALManager::IdHook2(int32_t id)
{
    if (DALInterface* target = InterfaceFor(id))
        target->IdHook2(id);
}

// Expands to the whole body of a forwarding method and relies on a parameter called id. The &&
// stops before the call when there is no interface, so the output stays untouched. GetInt with id
// 5030, for example, picks entry 5 and returns whatever that object's GetInt returns.
#define NIGHTRUN_DAL_FORWARD(call)                 \
    DALInterface* target = InterfaceFor(id);       \
    return target != nullptr && target->call

bool DALManager::GetFloat(int32_t id, float* out, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(GetFloat(id, out, a, b, c));
}
bool DALManager::SetFloat(int32_t id, float value, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(SetFloat(id, value, a, b, c));
}
bool DALManager::AddFloat(int32_t id, float delta, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(AddFloat(id, delta, a, b, c));
}
bool DALManager::AddFloat2(int32_t id, float delta, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(AddFloat2(id, delta, a, b, c));
}
bool DALManager::GetInt(int32_t id, int32_t* out, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(GetInt(id, out, a, b, c));
}
bool DALManager::SetInt(int32_t id, int32_t value, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(SetInt(id, value, a, b, c));
}
bool DALManager::AddInt(int32_t id, int32_t delta, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(AddInt(id, delta, a, b, c));
}
bool DALManager::AddInt2(int32_t id, int32_t delta, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(AddInt2(id, delta, a, b, c));
}
bool DALManager::GetString(int32_t id, char* out, int32_t capacity, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(GetString(id, out, capacity, a, b, c));
}
bool DALManager::SetString(int32_t id, const char* text, int32_t a, int32_t b, int32_t c, int32_t d)
{
    NIGHTRUN_DAL_FORWARD(SetString(id, text, a, b, c, d));
}
bool DALManager::GetBool(int32_t id, int32_t* out, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(GetBool(id, out, a, b, c));
}
bool DALManager::GetInt2(int32_t id, int32_t* out, int32_t a, int32_t b, int32_t c)
{
    NIGHTRUN_DAL_FORWARD(GetInt2(id, out, a, b, c));
}

#undef NIGHTRUN_DAL_FORWARD

bool DALManager::Execute(DLCommandObject* command)
{
    if (command == nullptr)
        return false;
    command->Execute();
    return true;
}

bool DALManager::ExecuteCommand(DLCommandObject* command, int32_t id)
{
    if (command == nullptr)
        return false;
    // This test has to precede the lookup, since InterfaceFor gives null for -1 and the command
    // would not run.
    if (id == -1) {
        command->Execute();
        return true;
    }
    DALInterface* target = InterfaceFor(id);
    return target != nullptr && target->Execute(command);
}

void DALManager::NotifyInterface(int32_t arg, int32_t id)
{
    if (id == -1)
        return;
    if (DALInterface* target = InterfaceFor(id))
        target->Notify(arg);
}

namespace {

template <class T, class... Args>
T* MakeInterface(Args&&... args)
{
    // The nothrow form gives null when memory runs out, which lets Init go on with the remaining
    // interfaces.
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

} // namespace

void DALManager::Init()
{
    if (mInitialised)
        return;
    // Set before any interface is built, so a constructor that reached Init again would return at
    // once instead of building a second set.
    mInitialised = true;
    // The start-up order: 0 to 4, then 6 before 5, 7 to 9, 14, 10, 11, 13 and 12 last.
    int created = 0;
    // The index is recorded even if the object is null, so the creation order lists attempts,
    // while the table shows what exists. The argument is built before this body runs, so an
    // interface cannot find itself in the table during its own constructor. The fifteen calls
    // below fill mCreationOrder exactly; one more would need a larger array.
    auto put = [this, &created](int32_t index, DALInterface* object) {
        mCreationOrder[created++] = index;
        if (object == nullptr)
            host::DebugOutput("DALManager: no memory for a data-access interface\n");
        mTable[index] = object;
    };
    put(kDALTemplate, MakeInterface<DALTemplate>());
    put(kDALRacer, MakeInterface<DALRacer>());
    put(kDALVehicle, MakeInterface<DALVehicle>());
    put(kDALEvent, MakeInterface<DALEvent>());
    put(kDALLangHash, MakeInterface<DALLangHash>());
    put(kDALCareer, MakeInterface<DALCareer>());
    put(kDALOptions, MakeInterface<DALOptions>());
    put(kDALFeVehicle, MakeInterface<DALFeVehicle>());
    put(kDALPauseStates, MakeInterface<DALPauseStates>());
    put(kDALPursuit, MakeInterface<DALPursuit>());
    put(kDALWorldMap, MakeInterface<DALWorldMap>());
    put(kDALChallenge, MakeInterface<DALChallenge>());
    put(kDALOnline, MakeInterface<DALOnline>());
    put(kDALMemcardTaskInterface, MakeInterface<DALMemcardTaskInterface>());
    put(kDALMemcard, MakeInterface<DALMemcard>());
}

void DALManager::SetInterface(int32_t index, DALInterface* object)
{
    if (index < 0 || index >= kDALInterfaceCount) {
        // Ownership passes to the manager even when the index is refused, so the caller must not
        // use or delete the object afterwards.
        delete object;
        return;
    }
    // The new object is in place before the old one is destroyed, so a lookup made from the old
    // destructor finds the replacement.
    DALInterface* previous = mTable[index];
    mTable[index] = object;
    delete previous;
}

void DALManager::Reset()
{
    // Deletion follows table order, 0 to 14, not the reverse of creation. Each entry is emptied
    // first, so a destructor that calls back through the manager meets null for itself and for
    // lower indices, while higher ones are still alive.
    for (DALInterface*& entry : mTable) {
        DALInterface* object = entry;
        entry = nullptr;
        delete object;
    }
    for (int32_t& index : mCreationOrder)
        index = -1;
    mInitialised = false;
}
