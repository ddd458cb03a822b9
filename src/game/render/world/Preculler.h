#pragma once
// The preculler's exception cells: a 128 x 128 bitmap of 32-unit cells (repeating every 4096
// units) in which preculling must not be used, marked by the region's hand-written script
// "TRACKS\\PrecullerBooBooScript.hoo" ("BOOBOO:" commands). Main thread only.
#include <cstdint>

constexpr const char* kPrecullerScriptFile = "TRACKS\\PrecullerBooBooScript.hoo";

class PrecullerCells {
public:
    static constexpr int kBytes = 2048;
    // The byte and bit of the cell holding the world point (x, y).
    static void CellOf(float x, float y, int* byte, int* bit);
    bool IsMarked(float x, float y) const;
    void Set(float x, float y, bool on);
    void Clear();
    int MarkedCount() const;
    const uint8_t* Bits() const { return mBits; }

private:
    uint8_t mBits[kBytes] = {};
};

// The bitmap the scenery rendering reads.
PrecullerCells& PrecullerBooBooCells();

// Reads the script (clearing the bitmap first when asked); commands of other regions than the
// current one are skipped. A missing file leaves the bitmap as cleared.
void ReadPrecullerScript(const char* path, bool clearFirst);
// The region-bundle stage's call: ReadPrecullerScript(kPrecullerScriptFile, true).
void LoadPrecullerScript();
// The same over a script's text (tests and tools).
void ReadPrecullerScriptText(const char* name, const char* text, bool clearFirst);
