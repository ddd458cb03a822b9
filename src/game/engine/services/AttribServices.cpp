/*
 * Connects the engine to the attribute database: loads it, reads single records from it and
 * reports on its contents. LoadAttributeDatabase comes first in the order of use, yet the lookups
 * also cope with an absent database by falling back to a size of 0, a curve value of 0 or a
 * summary marked as not loaded. Both record readers take the layout size from the collection's
 * class before they build an accessor. DescribeAttributeDatabase only words what
 * SummarizeAttributeDatabase has counted, so the two agree.
 */
#include "game/engine/services/AttribServices.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Node.h"
#include "game/core/attrib/Vault.h"
#include "game/core/debug/bDebug.h"
#include "game/core/math/Curve.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A result of 0 means that the collection or its class was not found. EvaluateSampleCurve relies
// on this to tell real data from default data.
uint32_t LayoutSizeOf(uint32_t classKey, uint32_t collectionKey)
{
    const Attrib::Collection* c = Attrib::FindCollection(classKey, collectionKey);
    const Attrib::Class* cls = c ? c->GetClass() : nullptr;
    return cls ? cls->GetLayoutSize() : 0;
}

// The copy lets a float be read from raw layout bytes at any address, without alignment or
// aliasing trouble.
float ReadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The classes whose class-level (static) data the program keeps, each in a block of its own that
// the attribute database fills when the class loads: "adaptivedifficulty" holds five curves (the
// AI's two difficulty curves, the career set-up's catch-up by the adaptive value, and the shares
// of a rise and of a fall of the adaptive value by career progress), read by the race bonus.
Curve gAdaptiveDifficultyCurves[5];
const Attrib::StaticBlockEntry* ProgramStaticBlocks()
{
    // One entry: the search tree is its root.
    static const Attrib::StaticBlockEntry table[1] = {
        {Attrib::StringToKey("adaptivedifficulty"), gAdaptiveDifficultyCurves, uint32_t(sizeof gAdaptiveDifficultyCurves)}};
    // The table is static, so the pointer stays valid after the return.
    return table;
}

} // namespace

Attrib::Gen::Accessor LoadingScreenInstance(uint32_t collectionKey)
{
    return Attrib::Gen::Accessor(kLoadingScreenClass, LayoutSizeOf(kLoadingScreenClass, collectionKey), collectionKey,
                                 nullptr);
}

float EvaluateSampleCurve(float x, uint32_t collectionKey)
{
    const uint32_t layoutSize = LayoutSizeOf(kSampleCurveClass, collectionKey);
    // With an unknown size the accessor still asks for 16 bytes, enough for lo, hi and the array
    // header.
    Attrib::Gen::Accessor curve(kSampleCurveClass, layoutSize ? layoutSize : SampleCurveLayout::kMinimumSize,
                                collectionKey, nullptr);
    const uint8_t* layout = static_cast<const uint8_t*>(curve.GetLayout());
    // A non-null layout does not prove that there is data, so the size found before the
    // substitution is tested as well.
    if (layout == nullptr || layoutSize < SampleCurveLayout::kMinimumSize)
        return 0.0f; // the default block: no samples
    Attrib::Array header;
    std::memcpy(&header, layout + SampleCurveLayout::kSamplesOffset, sizeof header);
    const uint32_t dataAt = SampleCurveLayout::kSamplesOffset + header.HeaderSize();
    uint32_t n = header.GetCount();
    // Testing dataAt here keeps the unsigned subtraction below from wrapping around.
    if (header.mSize != sizeof(float) || dataAt > layoutSize)
        return 0.0f;
    // With a layout of 40 bytes and samples from byte 16, 24 bytes remain, so a stored count of 10
    // is cut to 6.
    if (n > (layoutSize - dataAt) / sizeof(float))
        n = (layoutSize - dataAt) / sizeof(float); // never read past the layout block
    if (n == 0)
        return 0.0f;
    const uint8_t* samples = layout + dataAt;
    const float lo = ReadFloat(layout + SampleCurveLayout::kLoOffset);
    const float hi = ReadFloat(layout + SampleCurveLayout::kHiOffset);
    const float first = ReadFloat(samples);
    const float last = ReadFloat(samples + (n - 1) * sizeof(float));
    // An empty range would divide by zero below, so it acts as a step at lo.
    if (hi == lo)
        return x < lo ? first : last;
    // Below the second sample's place (whole part of t at most 0) the first value holds flat.
    const float t = float(n) * (x - lo) / (hi - lo);
    // NaN fails every ordinary comparison, so without its own test it would reach the conversion
    // to an integer index, which is undefined for it.
    if (std::isnan(t) || t < 1.0f)
        return first;
    const float whole = std::floor(t);
    // This keeps sample i + 1 inside the array and also catches an infinite t before the
    // conversion. For lo 0, hi 10 and 4 samples, x = 7.5 gives t = 3 and already returns the last
    // sample, well before hi.
    if (whole + 1.0f >= float(n))
        return last;
    const uint32_t i = uint32_t(whole);
    const float a = ReadFloat(samples + i * sizeof(float));
    const float b = ReadFloat(samples + (i + 1) * sizeof(float));
    // With the same 4 samples over 0 to 10, x = 6 gives t = 2.4, so the result lies 0.4 of the way
    // from sample 2 to sample 3.
    return a + (b - a) * (t - whole);
}

uint32_t GetAttributeCount(const Attrib::Instance& instance)
{
    return instance.Get(kAttributeCountKey).GetLength();
}

Attrib::AllocatorHooks SwapBlockLoadingAllocator(const Attrib::AllocatorHooks& allocator)
{
    Attrib::CollectGarbage();
    return Attrib::SetAllocator(allocator);
}

bool LoadAttributeDatabase()
{
    // The table must be registered before the load, because the static blocks are filled as their
    // classes load. The count has to match the number of entries in ProgramStaticBlocks.
    Attrib::SetStaticBlockTable(ProgramStaticBlocks(), 1);
    if (Attrib::LoadGlobalAttributes())
        return true;
    bDebugOutput(0, "attribute database not loaded: ");
    bDebugOutput(0, Attrib::GetLastVaultError());
    bDebugOutput(0, "\n");
    return false;
}

AttributeDatabaseSummary SummarizeAttributeDatabase()
{
    AttributeDatabaseSummary s;
    // Garbage counters and vault flags are taken before the database test, so they are filled in
    // even when no database exists.
    const Attrib::GarbageCounters& garbage = Attrib::GetGarbageCounters();
    s.garbageRuns = garbage.runs;
    s.garbageDestroyed = garbage.collectionsDestroyed + garbage.classesDestroyed;
    s.globalVault = Attrib::GetGlobalVault() != nullptr;
    s.carsVault = Attrib::GetCarsVault() != nullptr;
    const Attrib::Database* db = Attrib::Database::Get();
    if (db == nullptr)
        return s;
    s.loaded = true;
    s.classes = db->GetNumClasses();
    // Key 0 ends both walks, over the classes and over the collections of each class. The cost
    // grows with the total number of collections.
    for (uint32_t k = db->GetFirstClass(); k != 0; k = db->GetNextClass(k)) {
        const Attrib::Class* cls = db->GetClass(k);
        for (uint32_t c = cls->GetFirstCollection(); c != 0; c = cls->GetNextCollection(c)) {
            ++s.collections;
            if (cls->GetCollection(c)->GetParent() != nullptr)
                ++s.collectionsWithParent;
        }
    }
    return s;
}

std::string DescribeAttributeDatabase()
{
    const AttributeDatabaseSummary s = SummarizeAttributeDatabase();
    char text[256];
    if (!s.loaded) {
        std::snprintf(text, sizeof text,
                      "no attribute database; garbage collection ran %llu time(s)",
                      static_cast<unsigned long long>(s.garbageRuns));
        // The return type is std::string, so the text is copied out before the local buffer goes
        // away.
        return text;
    }
    // The vaults are named only when "db" is loaded; "cars" alone gives the general wording.
    const char* vaults = s.globalVault && s.carsVault ? "vaults \"db\" and \"cars\""
                         : s.globalVault             ? "vault \"db\""
                                                     : "its vaults";
    std::snprintf(text, sizeof text,
                  "attribute database: %u class(es), %u collection(s) (%u inheriting from a parent) from %s; "
                  "garbage collection ran %llu time(s) and destroyed %llu object(s)",
                  s.classes, s.collections, s.collectionsWithParent, vaults,
                  static_cast<unsigned long long>(s.garbageRuns), static_cast<unsigned long long>(s.garbageDestroyed));
    return text;
}
