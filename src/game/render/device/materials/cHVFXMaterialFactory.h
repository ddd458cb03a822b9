#pragma once
// The material factory: makes the material class an effect's material class name selects, and
// gives each loaded solid its array of material pointers from the "HVFX Material Info Pool"
// (4000 arrays of 10 pointers; a solid has at most 10 materials).
#include <cstdint>

class cEffect;
class cHVFXMaterial;
struct SlotPool;

class cHVFXMaterialFactory {
public:
    static constexpr int kArrays = 4000;
    static constexpr int kMaterialsPerArray = 10;

    cHVFXMaterialFactory();
    ~cHVFXMaterialFactory();
    cHVFXMaterialFactory(const cHVFXMaterialFactory&) = delete;
    cHVFXMaterialFactory& operator=(const cHVFXMaterialFactory&) = delete;

    // A new material of the class the effect's material class name selects (upper-cased and
    // hashed; any unlisted name makes a cHVFXDefault), unbound: no effect, no parameter block.
    cHVFXMaterial* Create(const cEffect* effect) const;
    // An array of 10 material pointers, all null; null when all 4000 arrays are taken (the pool
    // does not grow).
    cHVFXMaterial** TakeArray();
    void ReleaseArray(cHVFXMaterial** array);
    int ArraysInUse() const;

private:
    SlotPool* mPool = nullptr;
};

// The render globals' material factory (made on first use).
cHVFXMaterialFactory& eGetMaterialFactory();
// Makes the solid loader create each material of a loaded solid through the factory (the effect
// of its key's "fx_filename", then Init with the key) and delete it with the solid.
void eInstallSolidMaterialFactory();
