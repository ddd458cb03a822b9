#pragma once
// Models: what the game holds to draw a solid. A model names a solid by hash and stays bound to
// whichever solid of that hash is loaded, following it through loads, unloads and block moves (the
// solid side moves the models; see eSolid.h). A model is in exactly one model list: its solid's,
// the unresolved list or the pending-move list (unlinked while hash and solid are both zero). A
// model may carry a texture-replacement table that swaps some of its solid's textures while that
// model is drawn (liveries). Main thread only.
#include "game/core/math/bVector.h"
#include "game/render/device/assets/eSolid.h"

#include <cstdint>

struct eDrawModel;
struct TextureInfo;
struct eMarker;

struct eTextureReplacementEntry {
    uint32_t sourceHash = 0;
    uint32_t replacementHash = 0;
    TextureInfo* info = nullptr; // cached replacement
};

// A table over a caller-owned array of entries, in the global list of tables while initialised.
class eTextureReplacementTable {
public:
    eTextureReplacementTable() = default;
    eTextureReplacementTable(const eTextureReplacementTable&) = delete;
    eTextureReplacementTable& operator=(const eTextureReplacementTable&) = delete;
    ~eTextureReplacementTable() { Remove(); }

    void Init(eTextureReplacementEntry* entries, int count);
    // Leaves the list of tables (the entries stay the caller's).
    void Remove();
    void SetFrom(int i, uint32_t hash);
    // A different hash clears the entry's cached info.
    void SetTo(int i, uint32_t hash);
    // Every entry without cached info looks its replacement up (default allowed).
    void ResolveInfos();
    // For each of the solid's `count` texture entries, the first table entry with a non-zero
    // replacement of that hash supplies its info; the result goes into the shared scratch table,
    // which replaces *solidTable (the old pointer is saved here). False, with nothing swapped, when
    // the solid has more textures than the scratch table holds. `replaced`: any entry replaced.
    bool Apply(eSolidTextureEntry** solidTable, int count, bool* replaced);
    // Puts the saved pointer back.
    void Restore(eSolidTextureEntry** solidTable);

    eTextureReplacementEntry* Entries() const { return mEntries; }
    int Count() const { return mCount; }
    eSolidTextureEntry* SavedTable() const { return mSaved; }

    eTextureReplacementTable* next = nullptr;
    eTextureReplacementTable* prev = nullptr;

private:
    eTextureReplacementEntry* mEntries = nullptr;
    int mCount = 0;
    eSolidTextureEntry* mSaved = nullptr;
    bool mLinked = false;
};

// A table with room for its own 2 entries (the car render data holds one).
class eTextureReplacementTable2 : public eTextureReplacementTable {
public:
    eTextureReplacementTable2() { Init(mOwn, 2); }
    eTextureReplacementEntry mOwn[2];
};

// A handle {table, index}.
struct eTextureReplacementSlot {
    eTextureReplacementTable* table = nullptr;
    int index = 0;
    uint32_t GetFrom() const;
    uint32_t GetTo() const;
    void SetFrom(uint32_t hash) const;
    void SetTo(uint32_t hash) const;
    void ClearInfo() const;
};

constexpr int kReplacementScratchEntries = 128;
// A texture's data unloaded: every cached info equal to it becomes null.
void eForgetTextureInReplacementTables(const eTextureInfo* info);
// A block moved: cached infos inside [old, old + size) shift by (new - old).
void eMoveReplacementTableInfos(void* newAddress, void* oldAddress, uint32_t size);
eTextureReplacementTable* eReplacementTableList();
int eReplacementTableCount();
// Draws refused a replacement table because the solid had more than 128 textures.
int eReplacementTablesRefused();

class eModel : public eModelLink {
public:
    eModel() = default;
    // The constructor of owners that embed a model: clears everything, then Init(hash).
    explicit eModel(uint32_t nameHash) { Init(nameHash); }
    eModel(const eModel&) = delete;
    eModel& operator=(const eModel&) = delete;
    ~eModel() { UnInit(); }

    // Stores the hash, clears the replacements, tag = -1; a non-zero hash links the model at the
    // tail of the unresolved list and binds it to the loaded solid of that hash.
    void Init(uint32_t nameHash);
    // A model already linked takes the solid's hash and binds to it.
    void InitWithSolid(eSolid* target);
    // Unlinks; clears solid, hash and replacements.
    void UnInit();
    void Release() { UnInit(); }
    // With a hash and a different solid: to the tail of the solid's list, or of the unresolved list.
    void Bind(eSolid* target);
    // With a hash: binds to the hash's solid in that list only (which may be null).
    void RebindInList(eSolidList* solidList);

    // Queries on the bound solid (zeros, null, false without one).
    bool GetBounds(bVector3* min, bVector3* max) const;
    bool GetBounds4(bVector4* min, bVector4* max) const;
    const char* GetSolidName() const;
    const float* GetPivotPosition() const;
    bool TestSolidFlags() const;
    // The light material of the solid's table with that hash gets `object` (false when none).
    bool SetLightMaterial(uint32_t materialHash, void* object);
    eMarker* FindMarker(uint32_t key) const;
    // The marker after `marker` (the first with null), or null at the end.
    eMarker* NextMarker(eMarker* marker) const;

    // Before and after drawing (the view renderer): false when nothing was swapped.
    bool ApplyTextureReplacements(bool resolve);
    void RestoreTextures();

    uint32_t GetNameHash() const { return hash; }
    eSolid* GetSolid() const { return solid; }
    // The draw record the view renderer submits for this model (set by its owner or the world
    // render once the model is resolved).
    eDrawModel* GetDrawModel() const { return drawModel; }
    void SetDrawModel(eDrawModel* model) { drawModel = model; }
    eTextureReplacementTable* GetReplacementTable() const { return replacements; }
    void SetReplacementTable(eTextureReplacementTable* table) { replacements = table; }
    bool IsLinked() const { return list != nullptr; }

    uint8_t ownerBytes[2] = {};
    eTextureReplacementTable* replacements = nullptr;
    int16_t tag = -1;
    uint32_t ownerWord = 0;
    eDrawModel* drawModel = nullptr;
};

// Models from the model slot pool ("Lumora:ModelSlotPool", 3700 slots): null when it is full.
constexpr int kModelSlots = 3700;
struct SlotPool;
// The pool (made on first use, or ahead of any load by the render pools' creation).
SlotPool* eCreateModelPool();
eModel* eNewModel(uint32_t nameHash);
void eDeleteModel(eModel* model);
int eModelsInUse();
// Unlinks every model of the list, clears it and returns it to the model pool (the models must
// have come from it).
void eFreeModelList(eModelLinkList* list);
