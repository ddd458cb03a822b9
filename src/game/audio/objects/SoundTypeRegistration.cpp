// The game's sound classes: their type records, the load stage's registration lists, the nine
// state managers' creators, and the operations through which the sound system drives the graph.
// Classes whose sound is not built yet are plain stand-ins: an object or controller of that
// record (its name, slot, type index and create flag) that asks for the controllers the class is
// known to need and otherwise does the defaults.
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/SFXCTL_StreamingArbitrator.h"
#include "game/audio/car/BodySounds.h"
#include "game/audio/car/Engine.h"
#include "game/audio/car/Induction.h"
#include "game/audio/car/TrafficEngine.h"
#include "game/audio/car/Tyres.h"
#include "game/audio/car/WhooshProducers.h"
#include "game/audio/car/Wind.h"
#include "game/audio/collision/CollisionAudio.h"
#include "game/audio/main/FrontEndSound.h"
#include "game/audio/main/GlobalControllers.h"
#include "game/audio/moments/AudioMoments.h"
#include "game/audio/music/MusicPlayback.h"
#include "game/audio/siren/Siren.h"
#include "game/audio/world/Ambience.h"
#include "game/audio/world/DriveBy.h"
#include "game/audio/world/Helicopter.h"
#include "game/audio/world/Lfe.h"
#include "game/audio/world/TrafficHorn.h"
#include "game/audio/world/Reverb.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/engine/Seam.h"
#include "game/speech/public/ISpeech.h"

#include <cstring>
#include <iterator>

namespace {

constexpr int kMaxNeeds = 4;

// One class of the table: its record, the name of its base class ("" for SndBase / CSTATE_Base),
// whether the load stage registers it, and the controllers it asks for (ended by -1).
struct SndClassEntry {
    // The registry and the plain objects keep this record's address, and EntryOf finds a row by
    // it, so the rows have to stay in the static tables and not be copied.
    SndTypeInfo info;
    const char* parentName;
    bool registered;
    // Room for three type indices and the closing -1. Places a row leaves out become 0, which is a
    // real type index and not an end mark, so each row has to write its own -1.
    int8_t needs[kMaxNeeds];
};

const SndClassEntry* EntryOf(const SndTypeInfo* record);

// One class stands for many records: the record given at construction supplies its name and type,
// and its address leads back to the row that lists the needed controllers.
class SndPlainObject final : public SFX_Base {
public:
    explicit SndPlainObject(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override
    {
        const SndClassEntry* e = EntryOf(mRecord);
        // A plain object over the SFXOBJ_Induction row answers 16, 3, 1 and -1 for i = 0 to 3, the
        // slot 1 indices of SFXCTL_Induction, SFXCTL_3DCarPos and SFXCTL_Engine. From i = 4 on, or
        // for a record outside the tables, the answer is -1.
        return (e != nullptr && i >= 0 && i < kMaxNeeds) ? e->needs[i] : -1;
    }

private:
    const SndTypeInfo* mRecord;
};

// Asks for no controllers, since it keeps the base answer of -1, and inherits SFXCTL's empty
// InitSFX, so that call neither clears the state's waiting flag nor sets the ready word.
class SndPlainController final : public SFXCTL {
public:
    explicit SndPlainController(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }

private:
    const SndTypeInfo* mRecord;
};

class CSTATE_Plain final : public CSTATE_Base {
public:
    explicit CSTATE_Plain(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }

private:
    const SndTypeInfo* mRecord;
};

// Goes by the flag argument, not by the record's own CreateFlag; any non-zero value asks for the
// top of the pool. The new object keeps the record, and the record's name serves as the allocation
// tag.
AudioMemBase* CreatePlainObject(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SndPlainObject(record);
}
AudioMemBase* CreatePlainController(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SndPlainController(record);
}
AudioMemBase* CreatePlainState(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) CSTATE_Plain(record);
}
AudioMemBase* CreateMainState(int flag, const SndTypeInfo*)
{
    return new ("CSTATE_Main", flag != 0) CSTATE_Main();
}

// The arguments after the name fill the needs and must end with -1. Slot 1, index 10, flag 0 gives
// code 0x000100A0; slot 0, index 0, flag 1 gives 0x01000000. The parent starts null and is filled
// by LinkParents.
#define NR_OBJ(slot, index, flag, name, ...) {{SndObjectCode(slot, index, flag), name, nullptr, &CreatePlainObject}, "", true, {__VA_ARGS__}}
#define NR_CTL(slot, index, flag, name, parent) {{SndObjectCode(slot, index, flag), name, nullptr, &CreatePlainController}, parent, true, {-1}}
// States carry key 0, so the slot alone makes up the code: slot 2 gives 0x00020000.
#define NR_STATE(slot, name, parent) {{SndStateCode(slot, 0), name, nullptr, &CreatePlainState}, parent, true, {-1}}

// States, objects and controllers in the load stage's registration order; records that are never
// registered follow each list.
SndClassEntry gStates[] = {
    NR_STATE(2, "QvXAITunerCar", "QvXTunerCar"),
    NR_STATE(1, "QvXTunerCar", "QvXCar"),
    NR_STATE(7, "CSTATE_Siren", ""),
    NR_STATE(5, "CSTATE_Collision", ""),
    {{SndStateCode(0, 0), "CSTATE_Main", nullptr, &CreateMainState}, "", true, {-1}},
    NR_STATE(6, "CSTATE_DriveBy", ""),
    NR_STATE(3, "CSTATE_TrafficCar", ""),
    NR_STATE(8, "CSTATE_Helicopter", ""),
    NR_STATE(4, "CSTATE_Moment", ""),
    {{SndStateCode(1, 0), "QvXCar", nullptr, &CreatePlainState}, "", false, {-1}},
};

// Slot and type index together tell the rows apart: index 0 occurs in slots 0, 1, 3, 4, 5, 7 and
// 8, but no pair occurs twice. A new row should keep to that, because the factories search from
// the first entry.
SndClassEntry gObjects[] = {
    NR_OBJ(1, 0, 0, "SFXOBJ_Induction", 16, 3, 1, -1),
    NR_OBJ(1, 3, 0, "SFXOBJ_Skids", -1),
    NR_OBJ(1, 4, 0, "SFXOBJ_RollFX", -1),
    NR_OBJ(6, 1, 0, "SFXObj_WooshNG", -1),
    NR_OBJ(1, 10, 0, "SFXObj_Engine", -1),
    NR_OBJ(1, 11, 0, "SFXOBJ_Drivetrain", -1),
    NR_OBJ(1, 2, 0, "SFXOBJ_Sputter", -1),
    NR_OBJ(1, 5, 0, "SFXOBJ_WindNoise", -1),
    NR_OBJ(1, 12, 0, "SFXOBJ_Damage", -1),
    NR_OBJ(5, 0, 0, "SFXObj_Collision", -1),
    NR_OBJ(0, 4, 0, "SFX_Common", -1),
    NR_OBJ(0, 1, 0, "SFXObj_Speech", 2, -1),
    NR_OBJ(0, 0, 1, "SFXOBJ_MusicPlayer", 6, 8, -1),
    NR_OBJ(4, 0, 0, "SFXObj_Moment", -1),
    NR_OBJ(1, 13, 0, "SFXOBJ_BodyFX", -1),
    NR_OBJ(1, 1, 0, "CARSFX_Nitrous", -1),
    NR_OBJ(0, 9, 0, "SFXObj_WorldReverb", 3, 5, -1),
    NR_OBJ(0, 7, 0, "SFXObj_WallReverb", 3, 5, -1),
    NR_OBJ(0, 8, 0, "SFXOBJ_WindTunnel", -1),
    NR_OBJ(1, 6, 0, "SFXOBJ_WindWeather", -1),
    NR_OBJ(3, 0, 0, "SFXObj_TrafficEngine", -1),
    NR_OBJ(3, 2, 0, "SFXObj_TrafficHorn", -1),
    NR_OBJ(7, 0, 0, "SFXOBJ_Siren", -1),
    NR_OBJ(0, 10, 0, "SFXObj_FrontEnd", -1),
    NR_OBJ(8, 0, 0, "SFXObj_Helicopter", -1),
    NR_OBJ(0, 2, 0, "SFXOBJ_Ambience", 8, -1),
    NR_OBJ(3, 3, 0, "SFXOBJ_TrafficSkids", -1),
    NR_OBJ(1, 9, 0, "CARSFX_PreColWoosh", -1),
    NR_OBJ(0, 11, 0, "SFXObj_Lfe", -1),
    NR_OBJ(0, 12, 0, "SFXOBJ_LoadMusic", 8, -1),
    {{SndObjectCode(0, 3), "SFXObj_Movies", nullptr, &CreatePlainObject}, "", false, {-1}},
};

// A base may stand below the rows that name it, since parents are resolved by name later. The
// unregistered SFXCTL_3DObjPos row has to stay: without it the rows naming it would fall back to
// SFXCTL and drop out of ancestor tests against it.
SndClassEntry gControllers[] = {
    {{SndObjectCode(0, 8), "SFXCTL_StreamingArbitrator", nullptr, &SFXCTL_StreamingArbitrator::Create}, "SFXCTL", true, {-1}},
    NR_CTL(0, 6, 1, "SFXCTL_MusicPlayback", "SFXCTL"),
    NR_CTL(0, 7, 0, "SFXCTL_GeoSFX", "SFXCTL"),
    NR_CTL(0, 9, 0, "SFXCTL_Jitter", "SFXCTL"),
    NR_CTL(1, 1, 0, "SFXCTL_Engine", "SFXCTL"),
    NR_CTL(1, 17, 0, "SFXCTL_Drivetrain", "SFXCTL"),
    NR_CTL(1, 16, 0, "SFXCTL_Induction", "SFXCTL"),
    NR_CTL(1, 0, 0, "SFXCTL_Wheel", "SFXCTL"),
    NR_CTL(0, 5, 0, "SFXCTL_Tunnel", "SFXCTL"),
    NR_CTL(0, 0, 0, "SFXCTL_MasterVol", "SFXCTL"),
    NR_CTL(0, 1, 0, "SFXCTL_GameState", "SFXCTL"),
    NR_CTL(1, 3, 0, "SFXCTL_3DCarPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 4, 0, "SFXCTL_3DRearPos", "SFXCTL_3DCarPos"),
    NR_CTL(2, 4, 0, "SFXCTL_3DAIRearPos", "SFXCTL_3DRearPos"),
    NR_CTL(5, 0, 0, "SFXCTL_3DColPos", "SFXCTL_3DObjPos"),
    NR_CTL(5, 1, 0, "SFXCTL_3DScrapePos", "SFXCTL_3DObjPos"),
    NR_CTL(4, 0, 0, "SFXCTL_3DMomentPos", "SFXCTL_3DObjPos"),
    NR_CTL(6, 0, 0, "SFXCTL_3DWooshPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 11, 0, "SFXCTL_3DFrontRightWheelPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 10, 0, "SFXCTL_3DFrontLeftWheelPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 12, 0, "SFXCTL_3DRearRightWheelPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 13, 0, "SFXCTL_3DRearLeftWheelPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 8, 0, "SFXCTL_3DRightWheelPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 9, 0, "SFXCTL_3DLeftWheelPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 15, 0, "SFXCTL_3DRightWindPos", "SFXCTL_3DObjPos"),
    NR_CTL(1, 14, 0, "SFXCTL_3DLeftWindPos", "SFXCTL_3DObjPos"),
    NR_CTL(0, 2, 0, "SFXCTL_3DVoiceActorPos", "SFXCTL_3DObjPos"),
    NR_CTL(0, 3, 0, "SFXCTL_Reverb", "SFXCTL"),
    NR_CTL(0, 4, 0, "SFXCTL_GameFlow", "SFXCTL"),
    NR_CTL(3, 0, 0, "SFXCTL_3DTrafficPos", "SFXCTL_3DCarPos"),
    NR_CTL(7, 0, 0, "SFXCTL_3DCopPos", "SFXCTL_3DCarPos"),
    NR_CTL(7, 1, 0, "SFXCTL_Siren", "SFXCTL"),
    NR_CTL(8, 1, 0, "SFXCTL_3DHelicopterPos", "SFXCTL_3DCarPos"),
    {{SndObjectCode(1, 5), "SFXCTL_3DFrontPos", nullptr, &CreatePlainController}, "SFXCTL_3DCarPos", false, {-1}},
    {{SndObjectCode(1, 6), "SFXCTL_3DObjPos", nullptr, &CreatePlainController}, "SFXCTL", false, {-1}},
};

#undef NR_OBJ
#undef NR_CTL
#undef NR_STATE

// Compares addresses and not contents, so only a record that lives in the table matches; a copy
// with the same name and code gives null.
template <size_t N>
const SndClassEntry* FindIn(SndClassEntry (&table)[N], const SndTypeInfo* record)
{
    for (const SndClassEntry& e : table)
        if (&e.info == record)
            return &e;
    return nullptr;
}

const SndClassEntry* EntryOf(const SndTypeInfo* record)
{
    if (const SndClassEntry* e = FindIn(gObjects, record))
        return e;
    return FindIn(gControllers, record);
}

// Exact, case-sensitive match, or null when no row has the name. Case matters here, as the tables
// use both SFXObj_ and SFXOBJ_ prefixes.
template <size_t N>
const SndTypeInfo* FindByName(SndClassEntry (&table)[N], const char* name)
{
    for (SndClassEntry& e : table)
        if (std::strcmp(e.info.name, name) == 0)
            return &e.info;
    return nullptr;
}

// Fills the parent records once, from the base-class names.
void LinkParents()
{
    // Both Register functions call this, and every reload calls them again. After the first pass
    // the creators and parents stay in the rows, so later calls have nothing to redo.
    static bool linked = false;
    if (linked)
        return;
    linked = true;
    // Classes whose sound is built take their own create functions (one class per name).
    for (SndClassEntry& e : gStates)
        if (SndCreateFunc create = CarSoundStateCreateFor(e.info.name))
            e.info.create = create;
    // A null answer keeps the creator already in the row, here and in the other passes, so a row
    // that no module claims keeps the one from its table.
    for (SndClassEntry& e : gControllers)
        if (SndCreateFunc create = SFXCTL_3DCreateFor(e.info.name))
            e.info.create = create;
    // Listing the arrays in braces turns them into pointers and loses their lengths, so the end is
    // worked out by comparing the pointer with gObjects. A table added to this list needs its own
    // case there, or it would be walked with the wrong length.
    for (SndClassEntry* table : {gObjects, gControllers})
        for (SndClassEntry* e = table; e != table + (table == gObjects ? std::size(gObjects) : std::size(gControllers)); ++e)
            if (SndCreateFunc create = EngineSound::CreateFor(e->info.name))
                e->info.create = create;
    for (SndClassEntry& e : gObjects)
        if (SndCreateFunc create = TrafficEngineSound::CreateFor(e.info.name))
            e.info.create = create;
    for (SndClassEntry* table : {gObjects, gControllers})
        for (SndClassEntry* e = table; e != table + (table == gObjects ? std::size(gObjects) : std::size(gControllers)); ++e)
            if (SndCreateFunc create = TyreSound::CreateFor(e->info.name))
                e->info.create = create;
    for (SndClassEntry* table : {gObjects, gControllers})
        for (SndClassEntry* e = table; e != table + (table == gObjects ? std::size(gObjects) : std::size(gControllers)); ++e)
            if (SndCreateFunc create = BodySound::CreateFor(e->info.name))
                e->info.create = create;
    for (SndClassEntry& e : gControllers)
        if (SndCreateFunc create = InductionSound::CreateFor(e.info.name))
            e.info.create = create;
    for (SndClassEntry* table : {gStates, gObjects})
        for (SndClassEntry* e = table; e != table + (table == gStates ? std::size(gStates) : std::size(gObjects)); ++e)
            if (SndCreateFunc create = CollisionSound::CreateFor(e->info.name))
                e->info.create = create;
    for (SndClassEntry* table : {gObjects, gControllers})
        for (SndClassEntry* e = table; e != table + (table == gObjects ? std::size(gObjects) : std::size(gControllers)); ++e) {
            // Ten separate tests, not an else chain: each module is asked about every row, and if
            // two answered for one name the later would win.
            if (SndCreateFunc create = GlobalSound::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = WindSound::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = ReverbSound::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = WhooshSound::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = HelicopterSound::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = TrafficHornSound::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = FrontEndSound::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = MusicPlayback::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = AmbienceSound::CreateFor(e->info.name))
                e->info.create = create;
            if (SndCreateFunc create = LfeSound::CreateFor(e->info.name))
                e->info.create = create;
        }
    for (SndClassEntry& e : gStates)
        if (SndCreateFunc create = DriveBy::CreateFor(e.info.name))
            e.info.create = create;
    for (SndClassEntry* table : {gStates, gObjects}) {
        const size_t n = table == gStates ? std::size(gStates) : std::size(gObjects);
        for (SndClassEntry* e = table; e != table + n; ++e)
            if (SndCreateFunc create = MomentSound::CreateFor(e->info.name))
                e->info.create = create;
    }
    for (SndClassEntry* table : {gStates, gObjects, gControllers}) {
        const size_t n = table == gStates ? std::size(gStates) : table == gObjects ? std::size(gObjects) : std::size(gControllers);
        for (SndClassEntry* e = table; e != table + n; ++e)
            if (SndCreateFunc create = SirenSound::CreateFor(e->info.name))
                e->info.create = create;
    }
    // The chain for QvXAITunerCar becomes QvXTunerCar, QvXCar, CSTATE_Base. A non-empty name must
    // match a row exactly, as a miss leaves the parent null with no fallback.
    for (SndClassEntry& e : gStates)
        e.info.parent = e.parentName[0] != '\0' ? FindByName(gStates, e.parentName) : &CSTATE_Base::kTypeInfo;
    // SFX_Base and CARSFX have no record of their own, so every object row hangs directly under
    // SndBase and parentName is not read.
    for (SndClassEntry& e : gObjects)
        e.info.parent = &SndBase::kTypeInfo;
    for (SndClassEntry& e : gControllers) {
        // SFXCTL has no row here, so it is tested before the search. The longest chain starts at
        // SFXCTL_3DAIRearPos and runs through SFXCTL_3DRearPos, SFXCTL_3DCarPos, SFXCTL_3DObjPos
        // and SFXCTL to SndBase: five steps, far below the 64 that IsAncestorOf allows.
        const SndTypeInfo* p = std::strcmp(e.parentName, "SFXCTL") == 0 ? &SFXCTL::kTypeInfo
                                                                         : FindByName(gControllers, e.parentName);
        e.info.parent = p != nullptr ? p : &SFXCTL::kTypeInfo;
    }
}

// Appends in table order, which is the order the factories search. Unregistered rows are skipped,
// yet parent links still reach them, as QvXTunerCar's does QvXCar.
template <size_t N>
void RegisterTable(SndTypeRegistry::List list, SndClassEntry (&table)[N])
{
    for (SndClassEntry& e : table)
        if (e.registered)
            SndTypeRegistry::Append(list, &e.info);
}

// ---- the nine managers ----

template <class M, class... A>
CSTATEMGR_Base* MakeManager(const char* tag, A... args)
{
    return new (tag, false) M(args...);
}
CSTATEMGR_Base* CreateMainManager() { return MakeManager<CSTATEMGR_Main>("SND: CSTATEMGR_MAIN"); }
// The player, AI, traffic and helicopter managers come from one function and differ by the enum
// value passed; the moment, collision, drive-by and siren ones come from their own modules.
CSTATEMGR_Base* CreatePlayerCarManager() { return CreateCarSoundStateManager(SM_PLAYER_CAR); }
CSTATEMGR_Base* CreateAICarManager() { return CreateCarSoundStateManager(SM_AI_CAR); }
CSTATEMGR_Base* CreateTrafficCarManager() { return CreateCarSoundStateManager(SM_TRAFFIC_CAR); }
CSTATEMGR_Base* CreateMomentManager() { return MomentSound::CreateManager(); }
CSTATEMGR_Base* CreateCollisionManager() { return CollisionSound::CreateManager(); }
CSTATEMGR_Base* CreateDriveByManager() { return DriveBy::CreateManager(); }
CSTATEMGR_Base* CreateSirenManager() { return SirenSound::CreateManager(); }
CSTATEMGR_Base* CreateHelicopterManager() { return CreateCarSoundStateManager(SM_HELICOPTER); }

// ---- the operations the sound system calls ----

void OpInit(CSTATEMGR_Base* m, int slot) { m->Init(slot); }
void OpStart(CSTATEMGR_Base* m, int gameMode) { m->Start(gameMode); }
// Called per manager, but the clock may advance only once a frame. The loop stops at the first
// installed manager: with stateManagers holding null, A and B, the call for A adds the frame time,
// while the call for B finds A first and adds nothing.
void OpUpdate(CSTATEMGR_Base* m, float dt)
{
    // The class-wide frame time is set once per frame, before the first manager runs.
    for (CSTATEMGR_Base* first : gSoundGlobals.stateManagers) {
        if (first == nullptr)
            continue;
        if (first == m) {
            // Set before m->Update so that the objects it drives see this frame's values. The step
            // comes from gSoundGlobals and not from dt. SndBase's constructor zeroes both fields,
            // so the sum starts over with each construction.
            SndBase::FrameTime = gSoundGlobals.frameTime;
            SndBase::RunningTime += gSoundGlobals.frameTime;
        }
        break;
    }
    m->Update(dt);
}
void OpProcessStates(CSTATEMGR_Base* m) { m->ProcessStates(); }
// Null is accepted here, as delete ignores it; the functions around it dereference their argument
// and need a real manager or state.
void OpDestroy(CSTATEMGR_Base* m) { delete m; }
CSTATE_Base* OpFindState(CSTATEMGR_Base* m, int stateIndex) { return m->GetState(stateIndex); }
SndBase* OpFindNode(CSTATE_Base* s, bool controller, int index)
{
    return controller ? s->FindControllerByIndex(index) : s->FindObjectByIndex(index);
}

// Filled by position, so the order must follow the members of StateManagerOps. SetStateManagerOps
// receives the address, and the object lasts as long as the program.
const StateManagerOps kOps{&OpInit,      &OpStart,     &OpUpdate, &OpProcessStates,
                           &OpDestroy,   &OpFindState, &OpFindNode, &FrontEndSound::Cue};

// Installed while the program starts: the managers' creators, the operations and the lists (the
// sound load stage registers the same lists again).
struct SoundObjectModelInstaller {
    SoundObjectModelInstaller()
    {
        RegisterStateManagerCreate(SM_MAIN, &CreateMainManager);
        RegisterStateManagerCreate(SM_PLAYER_CAR, &CreatePlayerCarManager);
        RegisterStateManagerCreate(SM_AI_CAR, &CreateAICarManager);
        RegisterStateManagerCreate(SM_TRAFFIC_CAR, &CreateTrafficCarManager);
        RegisterStateManagerCreate(SM_MOMENT, &CreateMomentManager);
        RegisterStateManagerCreate(SM_COLLISION, &CreateCollisionManager);
        RegisterStateManagerCreate(SM_DRIVE_BY, &CreateDriveByManager);
        RegisterStateManagerCreate(SM_SIREN, &CreateSirenManager);
        RegisterStateManagerCreate(SM_HELICOPTER, &CreateHelicopterManager);
        SetStateManagerOps(&kOps);
        ReloadSoundTypes();
    }
};
// Defined last, since globals of one file are constructed in order of definition and this
// constructor uses the tables and kOps above.
SoundObjectModelInstaller gSoundObjectModelInstaller;

} // namespace

// Empties the lists and leaves the rows alone, so creators and parent links survive for the next
// registration.
void UnregisterSoundTypes() { SndTypeRegistry::ClearAll(); }

void RegisterSoundStateTypes()
{
    LinkParents();
    RegisterTable(SndTypeRegistry::kStates, gStates);
}

// When the seam offers no creator, the speech row keeps the one it already has, which may come
// from an earlier registration.
void RegisterSoundTypes()
{
    LinkParents();
    // The speech object comes from the police-radio speech behind its seam, asked at every
    // registration: the seam may be filled after the first one (start-up order).
    if (SndCreateFunc create = Seam<ISpeech>::Get().SpeechObjectCreator())
        for (SndClassEntry& e : gObjects)
            if (std::strcmp(e.info.name, "SFXObj_Speech") == 0)
                e.info.create = create;
    RegisterTable(SndTypeRegistry::kObjects, gObjects);
    RegisterTable(SndTypeRegistry::kControllers, gControllers);
}

// Clearing comes first because Append keeps duplicates: without it a reload would grow the lists
// from 9, 30 and 33 entries to 18, 60 and 66.
void ReloadSoundTypes()
{
    UnregisterSoundTypes();
    RegisterSoundStateTypes();
    RegisterSoundTypes();
}
