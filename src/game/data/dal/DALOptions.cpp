/*
 * Answers option ids from three sources: UserData rows in the game database, members that last as
 * long as this object, and the installed display. OptionKeys maps a stored id to its row keys,
 * either from a table or by hashing a generated name, and the getters and setters then run one
 * query with that key. Ids that IsSpecialId names have no key and are handled by explicit branches
 * in GetInt and SetInt. The constructor publishes the object through SetDALOptions, and the
 * destructor withdraws it.
 */
#include "game/data/dal/DALOptions.h"

#include "game/core/string/bStringHash.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"

#include <cstdio>

namespace {

constexpr const char* kTable = "UserData";
constexpr const char* kKeyColumn = "UDKey";
constexpr const char* kValueColumn = "UDValue";

// The two ranges adjoin at 5022 and 5023, so OptionKeys can check both with a single test from
// kFirstFloat to kLastInt. A gap between them would need a second test there.
constexpr int32_t kFirstFloat = 5000;
constexpr int32_t kLastFloat = 5022;
constexpr int32_t kFirstInt = 5023;
constexpr int32_t kLastInt = 5098;

// An option whose keys the table gives; 0 means "no getter" / "no setter".
struct DALOptionRow {
    int32_t id;
    uint32_t getKey;
    uint32_t setKey;
};

// Several ids may share a row: 5049, 5050 and 5056 read the same key, so writing 5050 changes what
// all three return. The set key of 5049 is 0, so SetInt refuses that id. An id missing here falls
// back to the hashed name, so removing a row moves the option to another key rather than disabling
// it.
constexpr DALOptionRow kOptionRows[] = {
    {5001, 3473946684u, 3473946684u}, {5006, 3352491067u, 3352491067u}, {5007, 1069187111u, 1069187111u},
    {5008, 466670171u, 466670171u},   {5009, 2763727706u, 3352491067u}, {5010, 3752776334u, 3752776334u},
    {5011, 1112450559u, 2763727706u}, {5012, 2101499187u, 2101499187u}, {5014, 903471019u, 903471019u},
    {5018, 805645017u, 805645017u},   {5021, 4199218816u, 3352491067u}, {5024, 298418242u, 298418242u},
    {5026, 2163474647u, 2163474647u}, {5029, 143938103u, 143938103u},   {5030, 2221722242u, 2221722242u},
    {5031, 3779796240u, 3779796240u}, {5033, 1073959511u, 1073959511u}, {5037, 233384824u, 233384824u},
    {5038, 1171213918u, 1171213918u}, {5039, 989746038u, 989746038u},   {5040, 1410533288u, 1410533288u},
    {5041, 2528307290u, 2528307290u}, {5042, 1840809993u, 1840809993u}, {5044, 3074117987u, 3074117987u},
    {5045, 3740643935u, 3740643935u}, {5047, 2915719098u, 2915719098u}, {5048, 526515601u, 526515601u},
    {5049, 1576562432u, 0u},          {5050, 1576562432u, 1576562432u}, {5056, 1576562432u, 1576562432u},
    {5059, 3276142919u, 3276142919u}, {5060, 0u, 1496088008u},          {5061, 2728770581u, 2728770581u},
    {5074, 484372829u, 484372829u},   {5075, 2724146370u, 2724146370u}, {5076, 21360088u, 21360088u},
    {5085, 2773877812u, 2773877812u}, {5088, 2773877812u, 3835871876u},
};

// Ids that are not stored options (display answers, run-time values, the display save).
bool IsSpecialId(int32_t id) { return id == 5025 || (id >= 5067 && id <= 5073) || id == 5077; }

const DALOptionRow* FindRow(int32_t id)
{
    for (const DALOptionRow& row : kOptionRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// The key of a plain stored option: its row in the shipped database carries this key.
uint32_t PlainOptionKey(int32_t id)
{
    char name[32];
    std::snprintf(name, sizeof(name), "DAL_OPTION_%d", id);
    return bStringHash(name);
}

DALOptions::Display gDefaultDisplay;
DALOptions::Display* gDisplay = &gDefaultDisplay;

// Packs the run-time ids into five slots: 5067 to 5070 give 0 to 3, and 5073 gives 4. Ids 5071 and
// 5072 must not get here, as they live in mFlags; 5072 would give 5, past the end of the array.
int32_t RunTimeSlot(int32_t id) { return id == 5073 ? 4 : id - 5067; }

} // namespace

DALOptions::Display* DALOptions::SetDisplay(Display* display)
{
    // Null is returned when the built-in display was active, so the result can be handed back
    // later to restore the earlier state. gDisplay itself is never null, which is why its users do
    // not test it. The caller keeps ownership of the display it installs.
    Display* previous = gDisplay == &gDefaultDisplay ? nullptr : gDisplay;
    gDisplay = display != nullptr ? display : &gDefaultDisplay;
    return previous;
}

DALOptions::DALOptions() : DALInterface(kDALOptions) { SetDALOptions(this); }

DALOptions::~DALOptions()
{
    // A newer object may have published itself already, as when a replacement is constructed
    // before the old one is deleted; the check keeps its pointer intact.
    if (GetDALOptions() == this)
        SetDALOptions(nullptr);
}

bool DALOptions::OptionKeys(int32_t id, uint32_t* getKey, uint32_t* setKey)
{
    if (id < kFirstFloat || id > kLastInt || IsSpecialId(id))
        return false;
    uint32_t get = 0;
    uint32_t set = 0;
    if (const DALOptionRow* row = FindRow(id)) {
        get = row->getKey;
        set = row->setKey;
    } else {
        // Id 5000 has no row, for example, so both keys become the hash of "DAL_OPTION_5000".
        get = set = PlainOptionKey(id);
    }
    if (getKey != nullptr)
        *getKey = get;
    if (setKey != nullptr)
        *setKey = set;
    // True means that the id is a stored option, not that both directions work; callers must still
    // test their key for 0.
    return true;
}

bool DALOptions::IsAvailable(int32_t, int32_t, int32_t, int32_t)
{
    return GetPlayerCarDB() != nullptr && SQLDatabase::Get() != nullptr;
}

bool DALOptions::GetFloat(int32_t id, float* out, int32_t, int32_t, int32_t)
{
    if (id < kFirstFloat || id > kLastFloat)
        return false;
    if (!IsAvailable(id, -1, -1, -1))
        return true;
    uint32_t key = 0;
    // A null output is tested only after availability, so it still gets true while the databases
    // are absent; GetInt refuses it at once.
    if (!OptionKeys(id, &key, nullptr) || key == 0 || out == nullptr)
        return false;
    *out = SqlQuery::SelectFloat(kTable, kKeyColumn, kValueColumn, key);
    return true;
}

bool DALOptions::SetFloat(int32_t id, float value, int32_t, int32_t, int32_t)
{
    if (id < kFirstFloat || id > kLastFloat)
        return false;
    if (!IsAvailable(id, -1, -1, -1))
        return true;
    uint32_t key = 0;
    if (!OptionKeys(id, nullptr, &key) || key == 0)
        return false;
    SqlQuery::UpdateFloat(kTable, kKeyColumn, kValueColumn, key, value);
    return true;
}

bool DALOptions::GetInt(int32_t id, int32_t* out, int32_t, int32_t, int32_t)
{
    if (id < kFirstInt || id > kLastInt || id == 5077 || out == nullptr)
        return false;
    uint32_t key = 0;
    const bool stored = OptionKeys(id, &key, nullptr);
    // Id 5060 has get key 0 because its answer comes from the display, so it is exempt from this
    // refusal. Special ids pass as well, since OptionKeys returned false for them.
    if (stored && key == 0 && id != 5060)
        return false;
    if (!IsAvailable(id, -1, -1, -1))
        return true;
    // Option 21 must exceed 480 to give 1, so the default display's 480 gives 0.
    if (id == 5025) {
        *out = gDisplay->GetOption(21) > 480 ? 1 : 0;
    } else if (id == 5060) {
        *out = gDisplay->IsWidescreen() ? 1 : 0;
    } else if (id == 5071 || id == 5072) {
        *out = mFlags[id - 5071];
    } else if (id >= 5067 && id <= 5073) {
        *out = mRunTime[RunTimeSlot(id)];
    } else {
        *out = SqlQuery::SelectInt(kTable, kKeyColumn, kValueColumn, key);
    }
    return true;
}

bool DALOptions::SetInt(int32_t id, int32_t value, int32_t, int32_t, int32_t)
{
    if (id < kFirstInt || id > kLastInt || id == 5025)
        return false;
    // This applies to the in-memory values and the display save too: none of them can be set until
    // both databases exist.
    if (!IsAvailable(id, -1, -1, -1))
        return false;
    // The special ids must return before the key lookup below, because OptionKeys fails for them
    // and the call would be refused.
    if (id == 5077) {
        gDisplay->SaveOptions();
        return true;
    }
    if (id == 5071 || id == 5072) {
        // Any non-zero value is stored as 1, so 256 does not turn into 0 in the eight-bit flag.
        mFlags[id - 5071] = value != 0 ? 1 : 0;
        return true;
    }
    if (id >= 5067 && id <= 5073) {
        mRunTime[RunTimeSlot(id)] = value;
        return true;
    }
    uint32_t key = 0;
    if (!OptionKeys(id, nullptr, &key) || key == 0)
        return false;
    SqlQuery::UpdateInt(kTable, kKeyColumn, kValueColumn, key, value);
    return true;
}
