/*
 * Manages one sound state's two child lists, objects and controllers, from creation to deletion,
 * and passes the frame calls on to them. Init builds the objects from the mask and then the
 * controllers they need, so manager and stateIndex must be set beforehand. Attach hands the state
 * to an owner and starts the asset requests, Update drives the children while attached is set, and
 * Detach stops them but keeps them, so the state can be attached again. Both lists own their
 * children, and a controller that several children ask for stands in its list once.
 */
#include "game/audio/objects/CSTATE_Base.h"

#include "game/audio/QvXSound.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndAssetQueue.h"
#include "game/audio/objects/SndBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// An object names its controllers as a list ended by -1; a list longer than this is taken as
// ended (a malformed list never holds the graph's build in a loop).
constexpr int kMaxControllerNeeds = 256;

void ZeroInputs(SndBase* child)
{
    if (child->mixIO != nullptr && child->mixIO->input != nullptr)
        std::memset(child->mixIO->input, 0, sizeof(int32_t) * Tabrel::DMixIO::kInputWords);
}
} // namespace

const SndTypeInfo CSTATE_Base::kTypeInfo{0, "CSTATE_Base", nullptr, nullptr};
const SndTypeInfo CSTATE_Main::kTypeInfo{SndStateCode(0, 0), "CSTATE_Main", &CSTATE_Base::kTypeInfo, nullptr};

// A virtual call made in a destructor stops at this class, so a derived override of
// DestroyChildren does not run here.
CSTATE_Base::~CSTATE_Base() { DestroyChildren(); }

void CSTATE_Base::Init(uint32_t mask)
{
    objectMask = mask;
    owner = nullptr;
    attached = 0;
    waitingForAssets = 0;
    // Objects come first because ResolveControllers walks them for their needs. Existing children
    // are not removed: a second Init without DestroyChildren would append another set of objects.
    CreateObjects();
    ResolveControllers();
}

void CSTATE_Base::Attach(void* newOwner)
{
    // The hook runs before the fields change, so the manager still sees the state as free. Detach
    // likewise calls its hook while owner and attached are still set.
    if (manager != nullptr)
        manager->OnStateAttached(this);
    owner = newOwner;
    attached = 1;
    waitingForAssets = 1;
    // Controllers are initialised before any object requests its assets.
    for (SndBase* c = controllers; c != nullptr; c = c->next)
        c->InitSFX();
    InitObjects();
}

void CSTATE_Base::InitObjects()
{
    for (SndBase* o = objects; o != nullptr; o = o->next)
        o->RequestAssets();
}

void CSTATE_Base::Update(float dt)
{
    if (QvXSound::IsBlockedByGameState()) {
        frameTime = 0.0f;
    } else {
        frameTime = dt;
        elapsed += dt;
    }
    // The state's own clock has already moved on by now, so elapsed also grows while the state is
    // free.
    if (!attached)
        return;
    // Controllers run before objects, so an object works with controllers already updated in this
    // frame.
    for (SndBase* c = controllers; c != nullptr; c = c->next) {
        c->UpdateParams(dt);
        c->UpdateMixInputs();
    }
    for (SndBase* o = objects; o != nullptr; o = o->next) {
        o->UpdateParams(dt);
        o->UpdateMixInputs();
    }
}

void CSTATE_Base::ProcessObjects()
{
    // Unlike Update this does not test attached, so objects of a free state get the call too.
    for (SndBase* o = objects; o != nullptr; o = o->next)
        o->ProcessUpdate();
}

void CSTATE_Base::Detach()
{
    if (manager != nullptr)
        manager->OnStateDetached(this);
    carContext = nullptr;
    owner = nullptr;
    attached = 0;
    SndAssetQueue& queue = GetSndAssetQueue();
    for (SndBase* o = objects; o != nullptr; o = o->next) {
        o->StopAll();
        if (o->mixIO != nullptr && o->mixIO->output != nullptr)
            o->mixIO->output[Tabrel::DMixIO::kReadyWord] = 0;
        // Requests name the object by pointer; one left queued would dangle once the object is
        // deleted.
        queue.RemoveRequestsOf(o);
        ZeroInputs(o);
    }
    for (SndBase* c = controllers; c != nullptr; c = c->next) {
        c->StopAll();
        ZeroInputs(c);
    }
}

void CSTATE_Base::DestroyChildren()
{
    while (controllers != nullptr) {
        SndBase* c = controllers;
        // The head moves on before the delete, as the child's next pointer dies with it.
        controllers = c->next;
        delete c;
    }
    while (objects != nullptr) {
        SndBase* o = objects;
        objects = o->next;
        delete o;
    }
    objectCount = 0;
    controllerCount = 0;
}

void CSTATE_Base::CreateObjects()
{
    if (manager == nullptr)
        return;
    SndBase* tail = objects;
    while (tail != nullptr && tail->next != nullptr)
        tail = tail->next;
    // Ascending bits give ascending type order in the list: mask 0xD, binary 1101, creates types
    // 0, 2 and 3.
    for (int i = 0; i < 32; ++i) {
        if ((objectMask & (1u << i)) == 0)
            continue;
        SndBase* object = manager->CreateObject(stateIndex, i);
        if (object == nullptr)
            continue; // no class for this bit, or no memory: the bit stays without object
        object->BindState(this);
        ++objectCount;
        object->next = nullptr;
        if (tail == nullptr)
            objects = object;
        else
            tail->next = object;
        tail = object;
    }
}

void CSTATE_Base::AppendController(SndBase* controller)
{
    controller->next = nullptr;
    if (controllers == nullptr) {
        controllers = controller;
        return;
    }
    SndBase* tail = controllers;
    while (tail->next != nullptr)
        tail = tail->next;
    tail->next = controller;
}

SndBase* CSTATE_Base::FindController(int typeIndex) const
{
    for (SndBase* c = controllers; c != nullptr; c = c->next)
        if (c->GetStaticTypeInfo().TypeIndex() == typeIndex)
            return c;
    return nullptr;
}

SndBase* CSTATE_Base::GetOrCreateController(int typeIndex)
{
    // Looking first is what makes controllers shared: when two objects ask for type 4, the second
    // gets the one made for the first.
    if (SndBase* found = FindController(typeIndex))
        return found;
    if (typeIndex == -1 || manager == nullptr)
        return nullptr;
    SndBase* controller = manager->CreateController(stateIndex, typeIndex);
    if (controller == nullptr)
        return nullptr; // no class or no memory: the caller goes on without it
    controller->BindState(this);
    AppendController(controller);
    ++controllerCount;
    return controller;
}

void CSTATE_Base::AddControllers(uint32_t mask)
{
    for (int i = 0; i < 32; ++i)
        if ((mask & (1u << i)) != 0)
            GetOrCreateController(i);
}

void CSTATE_Base::ResolveControllers()
{
    // New controllers raise the count from 0 and ones already listed do not, so it is only right
    // again after SortControllers sets it from the list.
    controllerCount = 0;
    for (SndBase* o = objects; o != nullptr; o = o->next) {
        for (int i = 0; i < kMaxControllerNeeds; ++i) {
            const int type = o->GetControllerType(i);
            if (type == -1)
                break;
            if (SndBase* c = GetOrCreateController(type))
                o->AttachController(c);
        }
    }
    // Controllers appended while this pass runs are visited too.
    for (SndBase* c = controllers; c != nullptr; c = c->next) {
        // If an object needs type 4 and controller 4 needs type 1, type 1 is appended behind 4 and
        // this walk reaches it in turn. Mutual needs also end, because an existing type is found
        // and not created again.
        for (int i = 0; i < kMaxControllerNeeds; ++i) {
            const int type = c->GetControllerType(i);
            if (type == -1)
                break;
            if (SndBase* needed = GetOrCreateController(type))
                c->AttachController(needed);
        }
    }
    // Sorting has to wait until the walk is over, since it relinks the list being walked.
    SortControllers();
}

void CSTATE_Base::SortControllers()
{
    // Every listed controller takes part, however many there are, and the count follows the list.
    std::vector<SndBase*> list;
    for (SndBase* c = controllers; c != nullptr; c = c->next)
        list.push_back(c);
    std::stable_sort(list.begin(), list.end(),
                     [](const SndBase* a, const SndBase* b) { return a->TypeIndex() < b->TypeIndex(); });
    // The list is rebuilt from the sorted pointers, so 4, 1, 2 becomes 1, 2, 4. Clearing each next
    // pointer on the way leaves the last one null.
    controllers = nullptr;
    SndBase* tail = nullptr;
    for (SndBase* c : list) {
        c->next = nullptr;
        if (tail == nullptr)
            controllers = c;
        else
            tail->next = c;
        tail = c;
    }
    controllerCount = static_cast<int>(list.size());
}

SndBase* CSTATE_Base::FindObjectByIndex(int typeIndex) const
{
    for (SndBase* o = objects; o != nullptr; o = o->next)
        if (o->TypeIndex() == typeIndex)
            return o;
    return nullptr;
}

SndBase* CSTATE_Base::FindControllerByIndex(int typeIndex) const
{
    for (SndBase* c = controllers; c != nullptr; c = c->next)
        if (c->TypeIndex() == typeIndex)
            return c;
    return nullptr;
}

void CSTATE_Base::DropMixIO()
{
    // The blocks belong to the mixer, so the pointers are just forgotten here. Detach and
    // ZeroInputs test for null and still work afterwards.
    for (SndBase* o = objects; o != nullptr; o = o->next)
        o->mixIO = nullptr;
    for (SndBase* c = controllers; c != nullptr; c = c->next)
        c->mixIO = nullptr;
}
