/*
 * Holds the fixed statement texts of the query templates and decides which table and column names
 * may be written into them. A template is found by its id, never by its position, and its
 * directives set the number, order and kind of the arguments a caller must give. The name check
 * takes a name through a character filter, then a fixed list, and last a rule for the numbered
 * binding columns of ControlConfig. Everything here is constant data read by functions without
 * state, so no order of calls is needed and the returned pointers stay valid for the whole run.
 */
#include "game/data/db/SqlQueryTable.h"

#include <cstring>
#include <initializer_list>

namespace {

// Arguments follow the directives from left to right, which is not always the order a caller holds
// them in. Template 70 takes value column, table, key column, key, so reading key 5 of UserData
// passes "UDValue", "UserData", "UDKey", 5. A value used twice is passed twice: 64 takes value,
// key, value, and 75 takes the table, the column two times, the delta, the key column and the key.
// Changing a directive therefore means changing each caller of that id. More entries than the two
// counts allow do not compile, but too few leave zeroed elements at the end without an error.
const SqlQueryTemplate kTemplates[kSqlQueryCount + kSqlExtraQueryCount] = {
    {0, "SELECT * FROM test"},
    {1, "INSERT INTO test VALUES( %d, %f, '%s' )"},
    {2, "SELECT * FROM %s"},
    {3, "SELECT StatKey, StatValue, Operation  FROM OnlineStats WHERE Dirty = 1"},
    {4, "UPDATE OnlineStats SET Dirty = 0 WHERE StatKey = %d AND StatValue = %f"},
    {5, "SELECT Key FROM CareerUnlocks WHERE (Type = 0 OR Type = 2) AND Key = %u AND State != 0 LIMIT 1"},
    {6, "SELECT * FROM UserUnlocks WHERE (Type = 0 OR Type = 2)"},
    {7, "SELECT Key FROM UserUnlocks WHERE (Type = 0 OR Type = 2) AND State != 0"},
    {8, "SELECT KEY FROM UserUnlocks WHERE (Type = 0 OR Type = 2) AND State = 2"},
    {9, "SELECT Key FROM CareerUnlocks WHERE (Type = 0 OR Type = 2) AND State != 0"},
    {10, "SELECT * FROM CareerEventTracking"},
    {11, " SELECT COUNT( CareerEventTracking.Key ) FROM CareerEventTracking"},
    {12, "SELECT * FROM CareerUnlocks WHERE Type = 1"},
    {13, "UPDATE CareerUnlocks SET State = %d WHERE (Type = 0 OR Type = 2) AND Key = %u"},
    {14, "SELECT Key FROM CareerUnlocks WHERE Key = %u AND Type = 1 AND State != 0 LIMIT 1"},
    {15, "UPDATE CareerUnlocks SET State = %d WHERE Type = 1 AND Key = %u"},
    {16, "UPDATE CareerUnlocks SET State = 0"},
    {17, "SELECT CareerEventTracking.Key FROM CareerEventTracking INNER JOIN CareerUnlocks ON CareerUnlocks.Key = "
         "CareerEventTracking.Key WHERE CareerEventTracking.Flags < 2 AND (CareerUnlocks.Type = 0 OR "
         "CareerUnlocks.Type = 2) AND CareerUnlocks.State != 0"},
    {18, "SELECT COUNT(CareerEventTracking.Key) FROM CareerEventTracking INNER JOIN CareerUnlocks ON "
         "CareerUnlocks.Key = CareerEventTracking.Key WHERE CareerEventTracking.Flags < 2 AND (CareerUnlocks.Type = 0 "
         "OR CareerUnlocks.Type = 2) AND CareerUnlocks.State != 0"},
    {19, "SELECT Key FROM CareerEventTracking WHERE CareerEventTracking.Flags < 2"},
    {20, "SELECT COUNT( Key ) FROM CareerEventTracking WHERE Flags > 4"},
    {21, "SELECT KEY FROM CareerUnlocks WHERE (Type = 0 OR Type = 2) AND State = 2"},
    {22, "UPDATE CareerUnlocks SET State = 1 WHERE (Type = 0 OR Type = 2) AND State = 2"},
    {23, "UPDATE UserUnlocks SET State = 1 WHERE (Type = 0 OR Type = 2) AND State = 2"},
    {24, "SELECT Key FROM CareerUnlocks WHERE Type = 3 AND State != 0"},
    {25, "SELECT Key FROM CareerUnlocks WHERE Type = 3"},
    {26, "SELECT COUNT(Key) FROM CareerUnlocks WHERE Type = 3"},
    {27, "UPDATE CareerUnlocks SET State = %d WHERE Type = 3 AND Key = %u"},
    {28, "SELECT Key FROM CareerUnlocks WHERE Type = 3 AND Key = %u AND State != 0 LIMIT 1"},
    {29, "SELECT Count(Key) FROM CareerUnlocks WHERE Type = 3 AND State != 0"},
    {30, "SELECT Key FROM MovieData WHERE Key = %u AND Value != 0 LIMIT 1"},
    {31, "UPDATE MovieData SET Value = %d WHERE Key = %u"},
    {32, "SELECT * FROM HighScores WHERE (Type = 0 OR Type = 2)"},
    {33, "UPDATE HighScores SET Time = %f WHERE (Type = 0 OR Type = 2) AND Key = %u"},
    {34, "SELECT * FROM CareerEventTracking WHERE Flags <> 0"},
    {35, "SELECT COUNT(CareerEventTracking.Key) FROM CareerEventTracking WHERE Flags <> 0"},
    {36, "SELECT * FROM CareerEventTracking WHERE Flags > 1"},
    {37, "SELECT Key FROM CareerEventTracking WHERE Flags > 1"},
    {38, "SELECT Key FROM CareerEventTracking WHERE Flags > 4"},
    {39, "SELECT COUNT(CareerEventTracking.Key) FROM CareerEventTracking WHERE Flags > 1"},
    {40, "SELECT Key FROM CareerEventTracking WHERE Flags = 0"},
    {41, "SELECT * FROM CareerEventTracking WHERE ( Flags > 1 AND Key = %u ) LIMIT 1"},
    {42, "SELECT Key FROM CareerEventTracking"},
    {43, "UPDATE CareerEventTracking SET Rank = %d, Flags = %u WHERE Key = %u"},
    {44, "UPDATE CareerEventTracking SET Rank = 0, Flags = 0"},
    {45, "SELECT * FROM CareerPresentationQueue ORDER BY Priority DESC"},
    {46, "SELECT LocalizationTag1 FROM CareerPresentationQueue Where Key = %u LIMIT 1"},
    {47, "SELECT LocalizationTag2 FROM CareerPresentationQueue Where Key = %u LIMIT 1"},
    {48, "UPDATE CareerPresentationQueue SET Status = %d WHERE Type = %d AND Key = %u"},
    {49, "UPDATE CareerPresentationQueue SET Status = 0"},
    {50, "SELECT CDValue FROM CareerData WHERE CDKey = %u"},
    {51, "UPDATE CareerData SET CDValue = %d WHERE CDKey = %u"},
    {52, "UPDATE CareerData SET CDValue = %f WHERE CDKey = %u"},
    {53, "SELECT Name FROM CareerLogic WHERE Key = %u"},
    {54, "DELETE FROM CareerLogic"},
    {55, "UPDATE CareerLogic SET Name = %s WHERE Key = %u"},
    {56, "INSERT INTO CareerLogic VALUES(%u, '%s')"},
    {57, "UPDATE CareerLogic SET Name = \"\""},
    {58, "SELECT AchKey FROM Achievement WHERE State = %d"},
    {59, "SELECT AchKey FROM Achievement WHERE NOT State = %d"},
    {60, "UPDATE Achievement SET State = %d WHERE AchKey = %d AND State < %d"},
    {61, "SELECT UDValue FROM UserData WHERE UDKey = %u LIMIT 1"},
    {62, "UPDATE UserData SET UDValue = %d WHERE UDKey = %u"},
    {63, "UPDATE UserData SET UDValue = %f WHERE UDKey = %u"},
    {64, "UPDATE UserData SET UDValue = %d WHERE UDKey = %u AND %d > UDValue"},
    {65, "UPDATE UserData SET UDValue = %d WHERE UDKey = %u AND %d < UDValue"},
    {66, "UPDATE UserData SET UDValue = %f WHERE UDKey = %u AND %f > UDValue"},
    {67, "UPDATE UserData SET UDValue = %f WHERE UDKey = %u AND %f < UDValue"},
    {68, "UPDATE UserData SET UDValue = UDValue + %d WHERE UDKey = %u"},
    {69, "UPDATE UserData SET UDValue = UDValue + %f WHERE UDKey = %u"},
    {70, "SELECT %s FROM %s WHERE %s = %u"},
    {71, "SELECT %s FROM %s WHERE %s = %u"},
    {72, "UPDATE %s SET %s = \"%s\" WHERE %s = %u"},
    {73, "UPDATE %s SET %s = %d WHERE %s = %u"},
    {74, "UPDATE %s SET %s = %f WHERE %s = %u"},
    {75, "UPDATE %s SET %s = %s + %d WHERE %s = %u"},
    {76, "UPDATE %s SET %s = %s + %f WHERE %s = %u"},
    {77, "UPDATE ControlConfig SET controllerId = 0 WHERE NOT controllerId = 0"},
    {78, "SELECT * FROM ControlConfig WHERE NOT controllerId = 0"},
    {79, "%s"},
    {80, "UPDATE UserUnlocks SET State = %d WHERE (Type = 0 OR Type = 2) AND Key = %u"},
    {81, "INSERT INTO CareerSim( description ) VALUES( '%s' )"},
    {82, "SELECT CodeKey FROM CheatCodes WHERE status = 1"},
    // The career gives a value its row when an update of it found none (the updates 51 and 52
    // would store nothing).
    {kQueryInsertCareerDataInt, "INSERT INTO CareerData (CDValue, CDKey) VALUES (%d, %u)"},
    {kQueryInsertCareerDataFloat, "INSERT INTO CareerData (CDValue, CDKey) VALUES (%f, %u)"},
};

// Tables and columns of the schema; ControlConfig's binding columns are the family below.
const char* const kSchemaNames[] = {
    "UserData", "UDKey", "UDValue",
    "CareerData", "CDKey", "CDValue",
    "CareerUnlocks", "UserUnlocks", "Key", "Type", "State",
    "CareerEventTracking", "Rank", "Flags",
    "CareerPresentationQueue", "Entry", "Priority", "Status", "LocalizationTag1", "LocalizationTag2",
    "CareerLogic", "Name",
    "MovieData", "Value",
    "HighScores", "Time",
    "Achievement", "AchKey",
    "OnlineStats", "StatKey", "StatValue", "Operation", "Dirty",
    "Blobs", "BlobID", "Blob",
    "ControlConfig", "tableIndex", "controllerId",
    "CareerSim", "description",
    "CheatCodes", "CodeKey", "status",
    "test", "IntValue", "RealValue", "TextValue",
};

// configMessageNN{Type,Id}{Prime,Sec}, NN = 01 .. kControlConfigActionCount.
bool IsControlBindingColumn(const char* name)
{
    static constexpr char kPrefix[] = "configMessage";
    // The array's size counts its terminating NUL; leaving it in would compare the NUL too, and no
    // longer name would match.
    const size_t prefixLength = sizeof(kPrefix) - 1;
    if (std::strncmp(name, kPrefix, prefixLength) != 0)
        return false;
    const char* p = name + prefixLength;
    // The tests run from left to right and stop at the first that holds, so for the bare prefix
    // p[0] is the NUL, which is below '0', and p[1] is not read past the end. Both digits are
    // required: "configMessage7IdSec" fails because 'I' is above '9'.
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return false;
    const int n = (p[0] - '0') * 10 + (p[1] - '0');
    // Numbering starts at 01, so "configMessage00IdSec" is refused although it has two digits.
    if (n < 1 || n > kControlConfigActionCount)
        return false;
    p += 2;
    // The whole rest of the name has to equal a suffix. With three digits, as in
    // "configMessage123IdSec", the number is read as 12 and the rest "3IdSec" matches nothing.
    for (const char* suffix : {"TypePrime", "IdPrime", "TypeSec", "IdSec"})
        if (std::strcmp(p, suffix) == 0)
            return true;
    return false;
}

} // namespace

// Searches by id from the front and gives null for an id no entry has, so the result must be
// tested before it is used as text. If two entries shared an id, the first would win.
const char* SqlQueryText(int queryId)
{
    for (const SqlQueryTemplate& entry : kTemplates)
        if (entry.id == queryId)
            return entry.text;
    return nullptr;
}

// The pointer carries no length: a caller that walks the table must stop after kSqlQueryCount +
// kSqlExtraQueryCount entries.
const SqlQueryTemplate* SqlQueryTableEntries() { return kTemplates; }

// Answers for a single name, without regard to which table a column belongs to: "UDKey" passes
// whatever table it is used with. Case matters, so "Key" is accepted and "KEY" is not, while
// "Status" and "status" both pass because both are listed. A new table or column must be added to
// the list before a generic template can name it.
bool SqlIsSchemaName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        // Explicit ranges keep the test independent of the locale, and bytes outside ASCII fall in
        // none of them, whether char is signed or not.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        // The offset counts from 0, so a name of 64 characters passes and the 65th character
        // refuses it.
        if (!plain || p - name >= 64)
            return false;
    }
    for (const char* known : kSchemaNames)
        if (std::strcmp(known, name) == 0)
            return true;
    // Reached only by names not listed, such as "configMessage07IdSec", which passes with number 7
    // and suffix "IdSec" as long as kControlConfigActionCount is at least 7.
    return IsControlBindingColumn(name);
}
