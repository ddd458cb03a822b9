/*
 * Builds, runs and tears down the list of states one manager owns, and finds sound nodes across
 * the managers by id. A class is picked from the registry by slot plus key or type index, its
 * record's create function makes the instance, and the identity it is later found by is written
 * into it. Update and ProcessStates do nothing until Start has set active. Children are made here
 * on request of a CSTATE_Base, which then links and owns them. The id lookups go from slot to
 * state to child and give null at the first gap.
 */
#include "game/audio/objects/CSTATEMGR_Base.h"

#include "game/audio/QvXSound.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndAssetQueue.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <cstdio>

namespace {

// The chosen record of a state class for (slot, key): the first record of the slot, replaced by a
// later one of the requested key when the choice's key differs, or by a more derived one of the
// same key.
const SndTypeInfo* ChooseState(int slot, int key)
{
    const SndTypeInfo* choice = nullptr;
    for (const SndTypeInfo* r : SndTypeRegistry::Records(SndTypeRegistry::kStates)) {
        if (r == nullptr || r->Slot() != slot)
            continue;
        // The slot's first record doubles as the fallback for an unknown key: with keys 0 and 3
        // registered in that order, asking for 7 gives the key 0 record.
        if (choice == nullptr) {
            choice = r;
        } else if (r->Key() == key) {
            if (choice->Key() != key || choice->IsAncestorOf(r))
                choice = r;
        }
    }
    return choice;
}

// The chosen record of an object or controller class: own-slot records win over the player car's
// records the AI car manager borrows; among own-slot records the most derived wins.
const SndTypeInfo* ChooseChild(SndTypeRegistry::List list, int slot, int typeIndex)
{
    const SndTypeInfo* choice = nullptr;
    bool choiceOwn = false;
    for (const SndTypeInfo* r : SndTypeRegistry::Records(list)) {
        if (r == nullptr || r->TypeIndex() != typeIndex)
            continue;
        const bool own = r->Slot() == slot;
        const bool borrowed = !own && slot == 2 && r->Slot() == 1;
        if (!own && !borrowed)
            continue;
        if (choice == nullptr) {
            choice = r;
            choiceOwn = own;
        } else if (own && (!choiceOwn || choice->IsAncestorOf(r))) {
            // An own record replaces a borrowed one whatever their ancestry. A borrowed record
            // never replaces a choice, so for slot 2 the first matching slot 1 record stays until
            // an own one turns up.
            choice = r;
            choiceOwn = true;
        }
    }
    return choice;
}

SndBase* MakeChild(SndTypeRegistry::List list, int slot, int stateIndex, int typeIndex)
{
    const SndTypeInfo* record = ChooseChild(list, slot, typeIndex);
    if (record == nullptr || record->create == nullptr)
        return nullptr;
    auto* child = static_cast<SndBase*>(record->create(record->CreateFlag(), record));
    if (child == nullptr)
        return nullptr;
    // The id holds the three numbers FindChild later takes apart to reach this child. Nothing owns
    // the child yet; the calling state has to bind and link it.
    child->id = SoundId::Make(slot, stateIndex, typeIndex);
    return child;
}

} // namespace

CSTATEMGR_Base::~CSTATEMGR_Base()
{
    while (states != nullptr) {
        CSTATE_Base* s = states;
        states = s->next;
        delete s;
    }
    stateCount = 0;
}

void CSTATEMGR_Base::Start(int gameMode) { (void)gameMode; active = 1; }

// The state is not reserved: a second call before the caller attaches it returns the same state.
CSTATE_Base* CSTATEMGR_Base::GetFreeState(void* owner)
{
    (void)owner;
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        if (!s->attached)
            return s;
    return nullptr;
}

void CSTATEMGR_Base::Update(float dt)
{
    if (!active)
        return;
    if (QvXSound::IsBlockedByGameState()) {
        frameTime = 0.0f;
    } else {
        frameTime = dt;
        elapsed += dt;
    }
    // States get the full dt even while sound is blocked, since each makes the same check for its
    // own clock.
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        s->Update(dt);
}

void CSTATEMGR_Base::ProcessStates()
{
    if (!active)
        return;
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        s->ProcessObjects();
}

void CSTATEMGR_Base::Reset()
{
    active = 0;
    stateCount = 0;
    while (states != nullptr) {
        CSTATE_Base* s = states;
        states = s->next;
        // Detach comes before the delete because it withdraws the asset requests that name the
        // state's objects. The state is already off the list here, so OnStateDetached cannot find
        // it there.
        s->Detach();
        delete s;
    }
}

bool CSTATEMGR_Base::IsAssetQueueIdle()
{
    // A manager without states counts as idle and the queue is not asked.
    return states == nullptr || !GetSndAssetQueue().HasPendingForManager(this);
}

CSTATE_Base* CSTATEMGR_Base::CreateState(int key)
{
    const SndTypeInfo* record = ChooseState(slot, key);
    if (record == nullptr || record->create == nullptr)
        return nullptr;
    auto* state = static_cast<CSTATE_Base*>(record->create(record->CreateFlag(), record));
    if (state == nullptr)
        return nullptr;
    // These fields must be filled before the caller runs Init, which uses manager and stateIndex
    // to create the children.
    state->manager = this;
    // The count can serve as a unique index because states are never removed singly: three calls
    // give 0, 1 and 2, and a Reset starts again at 0.
    state->stateIndex = stateCount;
    state->managerSlot = slot;
    // This is the key asked for, which differs from the record's key when ChooseState fell back to
    // the slot's first class.
    state->key = key;
    state->next = nullptr;
    state->previous = nullptr;
    if (states == nullptr) {
        states = state;
    } else {
        CSTATE_Base* tail = states;
        while (tail->next != nullptr)
            tail = tail->next;
        tail->next = state;
        state->previous = tail;
    }
    ++stateCount;
    return state;
}

SndBase* CSTATEMGR_Base::CreateObject(int stateIndex, int typeIndex)
{
    return MakeChild(SndTypeRegistry::kObjects, slot, stateIndex, typeIndex);
}

SndBase* CSTATEMGR_Base::CreateController(int stateIndex, int typeIndex)
{
    return MakeChild(SndTypeRegistry::kControllers, slot, stateIndex, typeIndex);
}

CSTATE_Base* CSTATEMGR_Base::GetState(int stateIndex) const
{
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        if (s->stateIndex == stateIndex)
            return s;
    return nullptr;
}

CSTATE_Base* CSTATEMGR_Base::FindStateByOwner(const void* owner) const
{
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        if (s->owner == owner)
            return s;
    return nullptr;
}

void CSTATEMGR_Base::DropMixIO()
{
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        s->DropMixIO();
}

void CSTATEMGR_Main::Start(int gameMode)
{
    (void)gameMode;
    CSTATE_Base* state = CreateState(0);
    if (state != nullptr) {
        // Mask 0x1E9F asks for object types 0 to 4, 7 and 9 to 12. Init also sorts the controllers
        // those objects need.
        state->Init(kObjectMask);
        // Mask 0x393 adds controller types 0, 1, 4, 7, 8 and 9 where absent. This must precede
        // Attach, which runs InitSFX on the controllers listed at that moment.
        state->AddControllers(kControllerMask);
    }
    active = 1;
    if (state != nullptr)
        state->Attach(nullptr);
}

void CSTATEMGR_Plain::Start(int gameMode)
{
    (void)gameMode;
    // A state that cannot be created is skipped and the loop goes on, so fewer than mStartCount
    // may exist. They stay free until someone attaches them; a count of 0 leaves an active manager
    // with an empty list.
    for (int i = 0; i < mStartCount; ++i)
        if (CSTATE_Base* state = CreateState(0))
            state->Init(mStartMask);
    active = 1;
}

namespace SoundObjectModel {

CSTATEMGR_Base* Manager(int slot)
{
    return (slot >= 0 && slot < SM_NUM_SLOTS) ? gSoundGlobals.stateManagers[slot] : nullptr;
}

namespace {
SndBase* FindChild(uint32_t id, bool controller)
{
    CSTATEMGR_Base* manager = Manager(SoundId::Slot(id));
    if (manager == nullptr)
        return nullptr;
    CSTATE_Base* state = manager->GetState(SoundId::StateIndex(id));
    if (state == nullptr)
        return nullptr;
    return controller ? state->FindControllerByIndex(SoundId::TypeIndex(id))
                      : state->FindObjectByIndex(SoundId::TypeIndex(id));
}
} // namespace

SndBase* FindObjectById(uint32_t id)
{
    return SoundId::Kind(id) == SoundId::kKindObject ? FindChild(id, false) : nullptr;
}

SndBase* FindNodeById(uint32_t id)
{
    const uint32_t kind = SoundId::Kind(id);
    if (kind == SoundId::kKindObject)
        return FindChild(id, false);
    if (kind == SoundId::kKindController || kind == SoundId::kKindController2)
        return FindChild(id, true);
    return nullptr;
}

void DropAllMixIO()
{
    for (CSTATEMGR_Base* manager : gSoundGlobals.stateManagers)
        if (manager != nullptr)
            manager->DropMixIO();
}

std::string Describe()
{
    int managers = 0, active = 0, states = 0, attached = 0, objects = 0, controllers = 0;
    for (CSTATEMGR_Base* manager : gSoundGlobals.stateManagers) {
        if (manager == nullptr)
            continue;
        ++managers;
        active += manager->active ? 1 : 0;
        for (CSTATE_Base* s = manager->states; s != nullptr; s = s->next) {
            ++states;
            attached += s->attached ? 1 : 0;
            objects += s->objectCount;
            controllers += s->controllerCount;
        }
    }
    // The fixed text takes 86 characters and seven int values at most 11 each, so the longest line
    // is 163 characters plus the terminator.
    char text[200];
    std::snprintf(text, sizeof(text),
                  "sound graph: %d of %d managers, %d active, %d state(s) (%d attached), %d object(s), "
                  "%d controller(s)",
                  managers, int(SM_NUM_SLOTS), active, states, attached, objects, controllers);
    return text;
}

} // namespace SoundObjectModel
