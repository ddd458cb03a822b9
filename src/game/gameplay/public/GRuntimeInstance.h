#pragma once
// A runtime instance of the gameplay data: an object bound to one record of the "gameplay"
// attribute class (an activity with its states and Lua handlers, a trigger, a marker, a
// character, a mission constraint, a track layout). A registered instance sits on the ring of its
// type (construction order), is entered in the gameplay instance table under its collection key,
// and after the link pass holds a sorted list of connections to the instances its record names.
//
// The rest of the game reaches instances through the virtual operations below, which do nothing
// and answer 0, false or null until a type overrides them. An instance made with the default
// constructor is detached: no record, not on a ring, not in the table (stand-ins use it).
#include "game/core/math/bVector.h"
#include "game/gameplay/public/GameplayRecord.h"

#include <cstdint>

class ISimable;
class GRuntimeInstance;
struct GCharacterSpawn;

// One connection of an instance: the connection key, then the target.
// Connection key = ((attribute key >> S) << 8) | (element index & 0xFF), S the connection shift.
struct GConnection {
    uint32_t key;
    GRuntimeInstance* target;
};

class GRuntimeInstance {
public:
    // Type codes.
    enum Type : int {
        kActivity = 0,
        kHandler = 1,
        kState = 2,
        kCharacter = 3,
        kTrigger = 4,
        kMarker = 5,
        kMissionConstraint = 6,
        kTrackLayout = 7,
        kNumTypes = 8,
    };
    // Flag bits; bits 3-15 belong to the subclass.
    static constexpr uint16_t kRegistered = 0x1;
    static constexpr uint16_t kLinked = 0x2;
    static constexpr uint16_t kHeapConnections = 0x4;
    static constexpr uint16_t kBaseFlagMask = 0x7;

    // Tag of the constructor that gives the instance a private copy of its record.
    struct CloneConstructTag {};
    static constexpr CloneConstructTag CloneConstruct{};

    // Unregisters (table, ring), frees a heap-owned connection list, releases the record.
    virtual ~GRuntimeInstance()
    {
        if ((mFlags & kRegistered) != 0 && sRetire)
            sRetire(this);
    }

    // ---- what the rest of the game asks of an instance ----
    // The collection key (0 for a detached instance).
    virtual uint32_t GetKey() const { return mRecord.GetCollectionKey(); }
    // The position and direction of a trigger or a marker (3 floats); others leave `out` alone.
    virtual void GetPosition(bVector3* out) const { (void)out; }
    virtual void GetDirection(bVector3* out) const { (void)out; }
    // Leaves the old state, enters `state` and raises the owner's "STATEENTER_%s" sequence.
    virtual void SetState(GRuntimeInstance* state) { (void)state; }
    // kind 1 enter, 2 leave
    virtual void OnTrigger(ISimable* activator, int kind) { (void)activator, (void)kind; }
    // The character attributes; false when the instance is not a character.
    virtual bool GetCharacterSpawn(GCharacterSpawn* out) const { (void)out; return false; }
    // An integer attribute of the instance's collection; 0 when absent.
    virtual int32_t GetIntAttribute(uint32_t key) const { return mRecord.GetInt(key); }
    // The type code. Detached stand-ins answer 0 unless they override it.
    virtual int GetType() const { return mTypeCode; }
    // A character's vehicle, or null (also for an instance that is not a character).
    virtual ISimable* GetCharacterVehicle() { return nullptr; }
    // A text attribute of the instance's collection; empty when absent.
    virtual const char* GetTextAttribute(uint32_t key) const { return mRecord.GetText(key); }
    // Element `index` of a key-list attribute; 0 when absent.
    virtual uint32_t GetKeyListElement(uint32_t key, uint32_t index) const { return mRecord.GetU32(key, index); }
    // A trigger's state: its kind flags (0x10 barrier posts, 0x100 speed trap, 0x2000/0x4000/0x8000 menu
    // gates), its world icon record (at least two bytes: the kind, then the shown bits 1 and 2; null
    // without one), putting its activation value back to the initial one, and enabling it
    // (registered with the world's trigger system, enabled bit, world models re-created unless
    // flag 0x10 says none, its attached objects told) or disabling it (unregistered, bit cleared,
    // world models removed, attached objects told).
    virtual uint32_t GetTriggerFlags() const { return 0; }
    virtual uint8_t* GetWorldIconRecord() { return nullptr; }
    virtual void ResetActivation() {}
    virtual void SetTriggerEnabled(bool on) { (void)on; }
    // A character's spawn: it leaves the spawn list and its vehicle, takes state 1, stores its place,
    // speed (metres per second) and destination, asks for its vehicle and joins the spawn list. Its
    // despawn: in states 4 and 5 it despawns while its vehicle exists and stays in state 5; in states
    // 2 and 3 it leaves the spawn list, releases its vehicle and returns to state 1.
    virtual void SpawnCharacter(const bVector3& position, const bVector3& direction, float speed,
                                const bVector3& destination, const bVector3& destinationDirection)
    {
        (void)position, (void)direction, (void)speed, (void)destination, (void)destinationDirection;
    }
    virtual void UnspawnCharacter() {}
    // An activity's life: stopping it (its sequencer engine released, children stopped, out of the
    // manager's active lists, no pending state); a new empty script table, its key recorded by the
    // gameplay manager; starting it unless it runs (a sequencer engine at `now`, children started,
    // its saved state or "initial").
    virtual void StopActivity() {}
    virtual void ResetScriptTable() {}
    virtual void StartActivity(float now) { (void)now; }

    // ---- the base machinery (defined by the gameplay library) ----
    // Writes the instance's collection key, 0 for a null instance.
    static void GetKey(uint32_t& out, const GRuntimeInstance* instance);
    // The first instance of the type on its ring whose collection key equals `key`; null for an
    // unknown type or when none matches.
    static GRuntimeInstance* Find(uint32_t key, int type);
    static GRuntimeInstance* FindTrigger(uint32_t key) { return Find(key, kTrigger); }
    static GRuntimeInstance* FindCharacter(uint32_t key) { return Find(key, kCharacter); }
    static GRuntimeInstance* FindMarker(uint32_t key) { return Find(key, kMarker); }
    // The ring head of a type (null when the type has no instance or the code is out of range).
    static GRuntimeInstance* GetRingHead(int type);

    // True (with `out` written) for a trigger or a marker; false, `out` untouched, otherwise.
    bool QueryPosition(bVector3* out) const;
    bool QueryDirection(bVector3* out) const;

    // The connection made by element `index` of the attribute `attributeKey`; null when none.
    GRuntimeInstance* GetConnection(uint32_t attributeKey, uint32_t index) const;
    // The connection key of an attribute key and element index under the current shift.
    static uint32_t MakeConnectionKey(uint32_t attributeKey, uint32_t index);

    // The number of connection entries a record can need: its Children elements plus every
    // GCollectionKey element of the record and its ancestors.
    static uint32_t CountConnections(uint32_t collectionKey);
    static uint32_t CountConnections(const Attrib::Collection* collection);
    // Whether the record is an instance of the template: not a template itself, and its parent or
    // a further ancestor is the template collection. The walk is bounded (a loop of parents ends).
    static bool DerivesFrom(const Attrib::Collection* record, uint32_t templateKey);

    // Takes the instance off its ring (heads of every type that point at it move on).
    void Unlink();

    const Attrib::Gen::gameplay& GetRecord() const { return mRecord; }
    Attrib::Gen::gameplay& GetRecord() { return mRecord; }
    uint16_t GetFlags() const { return mFlags; }
    bool IsRegistered() const { return (mFlags & kRegistered) != 0; }
    bool IsLinked() const { return (mFlags & kLinked) != 0; }
    GRuntimeInstance* GetNext() const { return mNext; }
    GRuntimeInstance* GetPrevious() const { return mPrevious; }

    // The connection list: entries in use, capacity, entries.
    uint16_t GetConnectionCount() const { return mConnectionCount; }
    uint16_t GetConnectionCapacity() const { return mConnectionCapacity; }
    const GConnection* GetConnections() const { return mConnections; }
    // Gives the instance a connection list of `capacity` entries that the caller owns (the block),
    // count 0. A capacity beyond 65,535 is cut to it.
    void SetConnectionStorage(GConnection* entries, uint32_t capacity);
    // Gives the instance a heap-owned connection list of `capacity` entries (freed on destruction);
    // false when memory runs out (the list then has capacity 0).
    bool AllocateConnectionStorage(uint32_t capacity, const char* tag);
    // Empties the list and clears the linked bit.
    void ClearConnections();
    // Appends an entry; false (nothing written) when the list is full.
    bool AppendConnection(uint32_t key, GRuntimeInstance* target);
    // Sorts the list by connection key and sets the linked bit.
    void FinishConnections();

    // Iterates the instances of one type whose flag word shares a bit with the mask, in ring order.
    class Iterator {
    public:
        Iterator(int type, uint32_t mask);
        GRuntimeInstance* Get() const { return mCurrent; }
        bool IsValid() const { return mCurrent != nullptr; }
        void Advance();

    private:
        GRuntimeInstance* mHead = nullptr;
        GRuntimeInstance* mCurrent = nullptr;
        uint32_t mMask = 0;
    };

protected:
    // A detached instance (see above).
    GRuntimeInstance() = default;
    // A copy is detached: the same record and type code, off every ring and table, no connections.
    GRuntimeInstance(const GRuntimeInstance& other) : mRecord(other.mRecord), mTypeCode(other.mTypeCode) {}
    // Assignment keeps the instance's own registration and connections and takes nothing.
    GRuntimeInstance& operator=(const GRuntimeInstance& other)
    {
        (void)other;
        return *this;
    }
    // Binds to the gameplay collection with that key, appends to the ring of `type`, enters the
    // active instance table and sets the registered bit.
    GRuntimeInstance(const uint32_t& collectionKey, int type);
    // As above, but over a private dynamic collection: a fresh key ("GRuntimeInstance_%08X") in
    // the gameplay class, the source's attributes copied in, the source's parent as its parent.
    GRuntimeInstance(CloneConstructTag, const Attrib::Gen::gameplay& source, int type);

    // Subclass flag bits (3-15); the base bits stay as they are.
    void SetSubclassFlags(uint16_t bits, bool on)
    {
        bits = static_cast<uint16_t>(bits & ~kBaseFlagMask);
        mFlags = static_cast<uint16_t>(on ? (mFlags | bits) : (mFlags & ~bits));
    }

private:
    void Register(int type);
    static void Retire(GRuntimeInstance* instance);
    // Installed by the first registering construction: the base destructor's work, kept out of
    // line so that detached stand-ins need nothing of the gameplay library.
    static inline void (*sRetire)(GRuntimeInstance*) = nullptr;

    Attrib::Gen::gameplay mRecord;
    uint16_t mFlags = 0;
    uint16_t mConnectionCount = 0;
    uint16_t mConnectionCapacity = 0;
    int16_t mTypeCode = 0;
    GConnection* mConnections = nullptr;
    GRuntimeInstance* mPrevious = nullptr;
    GRuntimeInstance* mNext = nullptr;
};

// A typed iterator: T has a static `kTypeCode`.
template <typename T>
class GInstanceIterator {
public:
    explicit GInstanceIterator(uint32_t mask = 0xFFFFFFFFu) : mIt(T::kTypeCode, mask) {}
    T* Get() const { return static_cast<T*>(mIt.Get()); }
    T* operator->() const { return Get(); }
    bool IsValid() const { return mIt.IsValid(); }
    void Advance() { mIt.Advance(); }

private:
    GRuntimeInstance::Iterator mIt;
};
