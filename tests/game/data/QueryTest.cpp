// SQL queries: the template table, bound values, schema-only names, the single-value operations
// with their caches, blobs with a capacity, and the statement object's steps.
#include "tests/game/data/DbTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/data/db/SqlQueryTable.h"

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using dbtest::GameDbFixture;
using QueryDb = GameDbFixture;

constexpr uint32_t kQueryPlainKey = 0x0A0B0C0Du; // a UserData key outside the caches

// Asks for the connection on each call, because tests here close and reopen the database and a
// handle kept across that would be stale.
sqlite3* QueryConnection() { return SQLDatabase::Get()->GetConnection(); }

// Query 79 takes the statement text itself. The -1 for a failed step cannot be mistaken for a real
// count, not even for that of an empty table.
int64_t QueryCount(const char* table)
{
    SqlQuery query(79, QueryConnection(), std::string("SELECT COUNT(*) FROM ") + table);
    return query.Step() == SQLITE_ROW ? query.GetInt(0) : -1;
}

TEST(QueryTable, HoldsIdsZeroToEightyTwoOnce)
{
    const SqlQueryTemplate* entries = SqlQueryTableEntries();
    for (int i = 0; i < kSqlQueryCount; ++i) {
        // An entry's id must equal its position, since the lookup by id has to give the text found
        // at that index.
        EXPECT_EQ(entries[i].id, i);
        EXPECT_EQ(SqlQueryText(i), entries[i].text);
    }
    EXPECT_EQ(SqlQueryText(-1), nullptr);
    EXPECT_EQ(SqlQueryText(83), nullptr);
    // Callers name queries by number only, so a shifted or reworded entry would quietly run
    // another statement. These samples pin the wording.
    EXPECT_STREQ(SqlQueryText(57), "UPDATE CareerLogic SET Name = \"\"");
    EXPECT_STREQ(SqlQueryText(72), "UPDATE %s SET %s = \"%s\" WHERE %s = %u");
    EXPECT_STREQ(SqlQueryText(61), "SELECT UDValue FROM UserData WHERE UDKey = %u LIMIT 1");
}

TEST(QuerySchemaNames, AcceptOnlyTheSchemasOwn)
{
    // Matching is exact and minds upper and lower case. The numbered configMessage names run from
    // 01 to 64 with two digits, which is why 00, 65 and a bare 1 are refused below.
    for (const char* name : {"UserData", "UDKey", "UDValue", "CareerData", "ControlConfig", "configMessage01TypePrime",
                             "configMessage64IdSec", "tableIndex"})
        EXPECT_TRUE(SqlIsSchemaName(name)) << name;
    for (const char* name : {"", "userdata", "UserData'", "UserData;", "UDKey--", "UserData WHERE 1", "sqlite_master",
                             "configMessage00TypePrime", "configMessage65IdSec", "configMessage1TypePrime"})
        EXPECT_FALSE(SqlIsSchemaName(name)) << name;
    EXPECT_FALSE(SqlIsSchemaName(nullptr));
}

TEST_F(QueryDb, SelectIntReadsTheTableOrZero)
{
    ASSERT_NE(Boot(), nullptr);
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    // A missing row reads as 0, so a caller cannot tell it from a stored 0.
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", 0xDEADBEEFu), 0);
    EXPECT_FLOAT_EQ(SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", 0xDEADBEEFu), 0.0f);
}

TEST_F(QueryDb, PrimedKeyKeepsItsValueUntilUpdateOrPriming)
{
    ASSERT_NE(Boot(), nullptr);
    const uint32_t key = dbtest::kPrimedIntKey;
    // Query 62 writes the row directly and leaves the cache alone. The table then holds 50 while
    // SelectInt still answers the primed value.
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(62, 50, key), SQLITE_OK);
    EXPECT_EQ(RowValue(key), 50);
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", key), dbtest::kPrimedIntValue);
    // UpdateInt changes the cached value and the row together, so both show 60.
    SqlQuery::UpdateInt("UserData", "UDKey", "UDValue", key, 60);
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", key), 60);
    EXPECT_EQ(RowValue(key), 60);
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(62, 70, key), SQLITE_OK);
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", key), 60);
    // Priming reads the table again, which is how the 70 written directly above finally becomes
    // visible.
    PrimeValueCaches(QueryConnection());
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", key), 70);

    // The float cache alike.
    const uint32_t fkey = dbtest::kPrimedFloatKey;
    // The row becomes 0.75 behind the cache, so the read still gives the primed 0.25 until
    // UpdateFloat replaces it.
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(63, 0.75, fkey), SQLITE_OK);
    EXPECT_FLOAT_EQ(SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", fkey), 0.25f);
    SqlQuery::UpdateFloat("UserData", "UDKey", "UDValue", fkey, 0.5f);
    EXPECT_FLOAT_EQ(SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", fkey), 0.5f);
}

TEST_F(QueryDb, UpdateOfAnUnprimedKeyAddsNoCacheEntry)
{
    ASSERT_NE(Boot(), nullptr);
    const uint32_t key = dbtest::kDiscMarkerKey;
    SqlQuery::UpdateInt("UserData", "UDKey", "UDValue", key, 5);
    // An entry made here would hide later direct writes to this key. Without one, the 6 written
    // next is read straight from the table.
    EXPECT_EQ(SqlQuery::integerCache["UserData"].count(key), 0u);
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(62, 6, key), SQLITE_OK);
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", key), 6);
}

TEST_F(QueryDb, AddsAndTextsAndFloats)
{
    ASSERT_NE(Boot(), nullptr);
    // With query 79 the caller's text carries ? placeholders, and the key and 1.5 are bound to
    // them in order.
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(79, std::string("INSERT INTO UserData VALUES (?, ?)"),
                                                   kQueryPlainKey, 1.5),
              SQLITE_OK);
    // The addition works on the stored value: 1.5 + 0.25 = 1.75.
    SqlQuery::AddFloat("UserData", "UDKey", "UDValue", kQueryPlainKey, 0.25f);
    EXPECT_FLOAT_EQ(SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", kQueryPlainKey), 1.75f);
    // The integer update replaces the 1.75 outright, so adding -3 starts from 10 and gives 7.
    SqlQuery::UpdateInt("UserData", "UDKey", "UDValue", kQueryPlainKey, 10);
    SqlQuery::AddInt("UserData", "UDKey", "UDValue", kQueryPlainKey, -3);
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", kQueryPlainKey), 7);

    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(56, 42u, "first"), SQLITE_OK);
    char text[SqlQuery::kTextCapacity];
    // The filler would show up in the comparison if the read left out its terminator.
    std::memset(text, 'z', sizeof text);
    SqlQuery::SelectText("CareerLogic", "Key", "Name", 42, text);
    EXPECT_STREQ(text, "first");
    // Of 150 characters only 99 come back, followed by the terminator. Longer names are cut
    // without an error, so callers must not expect the full text.
    const std::string longText(150, 'q');
    SqlQuery::UpdateText("CareerLogic", "Key", "Name", 42, longText.c_str());
    SqlQuery::SelectText("CareerLogic", "Key", "Name", 42, text);
    EXPECT_EQ(std::string(text), std::string(99, 'q'));
    // No row leaves the output alone.
    std::strcpy(text, "kept");
    // Unlike the number reads, which answer 0, this one writes nothing for a missing row. The
    // caller has to give the buffer a sensible content first.
    SqlQuery::SelectText("CareerLogic", "Key", "Name", 43, text);
    EXPECT_STREQ(text, "kept");
}

// Outside text reaches no statement: names that are not of the schema run nothing, and values are
// stored as they are.
TEST_F(QueryDb, HostileNamesRunNothing)
{
    ASSERT_NE(Boot(), nullptr);
    const char* hostile[] = {"UserData; DROP TABLE UserData", "UserData'", "UDValue--", "UDValue = 1 --",
                             "\"UserData\"", "UDValue /*"};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        // The bad name is tried as table, as key column and as value column in turn, because each
        // position has to be checked on its own.
        SqlQuery::UpdateInt(name, "UDKey", "UDValue", dbtest::kDiscMarkerKey, 1);
        SqlQuery::UpdateInt("UserData", name, "UDValue", dbtest::kDiscMarkerKey, 1);
        SqlQuery::UpdateInt("UserData", "UDKey", name, dbtest::kDiscMarkerKey, 1);
        SqlQuery::AddInt("UserData", "UDKey", name, dbtest::kDiscMarkerKey, 1);
        SqlQuery::UpdateText(name, "UDKey", "UDValue", dbtest::kDiscMarkerKey, "x");
        EXPECT_EQ(SqlQuery::SelectInt(name, "UDKey", "UDValue", dbtest::kDiscMarkerKey), 0);
        SqlQuery all(2, QueryConnection(), name);
        // A refused name leaves the object without a statement, and stepping it reports an error
        // instead of running anything.
        EXPECT_EQ(all.GetStatement(), nullptr);
        EXPECT_EQ(all.Step(), SQLITE_ERROR);
    }
    // An update that got through would have set the marker to 1 or added 1 to it, and a dropped
    // table would have no four rows to count.
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    EXPECT_EQ(QueryCount("UserData"), 4);
}

TEST_F(QueryDb, HostileValuesAreStoredAsText)
{
    ASSERT_NE(Boot(), nullptr);
    // The "%s %d" entry checks that a value is not itself read as a template with placeholders.
    const char* values[] = {"x'); DROP TABLE CareerLogic; --", "\" OR 1 = 1 --", "%s %d", "Robert'); --"};
    uint32_t key = 100;
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(56, key, value), SQLITE_OK);
        // The result is not checked here; what counts is that the row still reads back as the
        // exact value afterwards.
        SqlQuery(QueryConnection()).ExecWith(55, value, key); // unquoted in the template: still a value
        SqlQuery::UpdateText("CareerLogic", "Key", "Name", key, value);
        // Reading the row back by key compares the stored text character for character, quotes and
        // semicolons included.
        SqlQuery read(53, QueryConnection(), key);
        ASSERT_EQ(read.Step(), SQLITE_ROW);
        EXPECT_STREQ(read.GetText(0), value);
        ++key;
    }
    // Four values under keys 100 to 103 make four rows. The count also shows that the table is
    // still there.
    EXPECT_EQ(QueryCount("CareerLogic"), 4);
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(81, "a'); DELETE FROM UserData; --"), SQLITE_OK);
    EXPECT_EQ(QueryCount("UserData"), 4);
}

TEST_F(QueryDb, StatementTemplateTakesNoLiteralText)
{
    ASSERT_NE(Boot(), nullptr);
    // Between them these texts carry single quotes, a semicolon with a second statement, both
    // comment forms and double quotes. Values belong in placeholders, so text for query 79 has no
    // need of these.
    const char* refused[] = {"DELETE FROM UserData WHERE UDKey = 'x'", "DELETE FROM UserData; SELECT 1",
                             "SELECT 1 -- comment", "SELECT 1 /* comment */", "DELETE FROM \"UserData\""};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        SqlQuery query(79, QueryConnection(), text);
        EXPECT_EQ(query.GetStatement(), nullptr);
        // The constructor and ExecWith are separate ways in, so both must refuse the same text.
        EXPECT_NE(SqlQuery(QueryConnection()).ExecWith(79, text), SQLITE_OK);
    }
    EXPECT_EQ(QueryCount("UserData"), 4);
    // Placeholders must match the values given.
    EXPECT_FALSE(SqlQuery(QueryConnection()).PrepareWith(79, QueryConnection(), "SELECT ?"));
    // One placeholder takes exactly one value: none and two are refused, one is accepted below.
    EXPECT_FALSE(SqlQuery(QueryConnection()).PrepareWith(79, QueryConnection(), "SELECT ?", 1, 2));
    EXPECT_TRUE(SqlQuery(QueryConnection()).PrepareWith(79, QueryConnection(), "SELECT ?", 1));
}

TEST_F(QueryDb, ArgumentsMustFitTheTemplate)
{
    ASSERT_NE(Boot(), nullptr);
    sqlite3* c = QueryConnection();
    // One object goes through all the failures on purpose. The last PrepareWith succeeds on it, so
    // a refused call does not spoil the object for later use.
    SqlQuery q(c);
    EXPECT_FALSE(q.PrepareWith(61, c));                        // too few
    EXPECT_FALSE(q.PrepareWith(61, c, 1u, 2u));                // too many
    EXPECT_FALSE(q.PrepareWith(61, c, "1"));                   // text for %u
    EXPECT_FALSE(q.PrepareWith(1, c, 1, "x", "y"));            // text for %f
    EXPECT_FALSE(q.PrepareWith(56, c, 1u, 2));                 // number for '%s'
    EXPECT_FALSE(q.PrepareWith(83, c));                        // no such query
    EXPECT_FALSE(q.PrepareWith(-1, c));
    EXPECT_FALSE(q.PrepareWith(61, nullptr, 1u));              // no connection
    // After the refusals no half-prepared statement may be left behind.
    EXPECT_EQ(q.GetStatement(), nullptr);
    EXPECT_TRUE(q.PrepareWith(61, c, dbtest::kDiscMarkerKey));
    ASSERT_EQ(q.Step(), SQLITE_ROW);
    EXPECT_EQ(q.GetInt(0), dbtest::kDiscMarkerValue);
}

TEST_F(QueryDb, UnsignedKeysAndSignedValuesKeepTheirMeaning)
{
    ASSERT_NE(Boot(), nullptr);
    // A key above 2^31 is stored and found as the unsigned number; %d takes the signed value.
    const uint32_t key = 0xF0000001u;
    // 0xF0000001 is 4026531841. Bound as a signed 32-bit number it would become -268435455, and
    // the row would be stored under another key.
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(79, std::string("INSERT INTO UserData VALUES (?, 0)"), key),
              SQLITE_OK);
    // The same call carries both kinds: -5 keeps its sign as the value, while the key stays
    // unsigned and still finds the row.
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(62, -5, key), SQLITE_OK);
    EXPECT_EQ(RowValue(key), -5);
    SqlQuery check(79, QueryConnection(), std::string("SELECT UDKey FROM UserData WHERE UDValue = ?"), -5);
    ASSERT_EQ(check.Step(), SQLITE_ROW);
    // The key is read as 64 bits because it does not fit a signed 32-bit integer.
    EXPECT_EQ(sqlite3_column_int64(check.GetStatement(), 0), 4026531841LL);
}

TEST_F(QueryDb, StepOnAFinishedStatementIsReadyToRunAgain)
{
    ASSERT_NE(Boot(), nullptr);
    SqlQuery query(61, QueryConnection(), dbtest::kDiscMarkerKey);
    ASSERT_EQ(query.Step(), SQLITE_ROW);
    // The single row has been used up, so this step reports the end. The next one starts the query
    // over and returns the row again, so a loop must stop at the first SQLITE_DONE.
    EXPECT_EQ(query.Step(), SQLITE_DONE);
    ASSERT_EQ(query.Step(), SQLITE_ROW);
    EXPECT_EQ(query.GetInt(0), dbtest::kDiscMarkerValue);
    EXPECT_EQ(query.Reset(), SQLITE_OK);
    ASSERT_EQ(query.Step(), SQLITE_ROW); // the template's key stays bound after a reset
    EXPECT_EQ(query.GetInt(0), dbtest::kDiscMarkerValue);

    // An object with no statement answers errors, zeros and a null text, so GetText needs a null
    // check before its result is used.
    SqlQuery empty(QueryConnection());
    EXPECT_EQ(empty.Step(), SQLITE_ERROR);
    EXPECT_EQ(empty.Reset(), SQLITE_ERROR);
    EXPECT_EQ(empty.GetInt(0), 0);
    EXPECT_EQ(empty.GetFloat(0), 0.0f);
    EXPECT_EQ(empty.GetText(0), nullptr);
}

TEST_F(QueryDb, StatementTextIsCutAt1023Characters)
{
    ASSERT_NE(Boot(), nullptr);
    // "SELECT 7" padded so that a stray "8" would be character 1,024: cut away, the text runs.
    std::string text = "SELECT 7";
    // The 8 characters of "SELECT 7" and 1015 spaces make 1023, which puts the appended "8" one
    // place past the limit.
    text.resize(1023, ' ');
    SqlQuery cut(79, QueryConnection(), text + "8");
    ASSERT_EQ(cut.Step(), SQLITE_ROW);
    EXPECT_EQ(cut.GetInt(0), 7);
    // One space fewer makes the "8" character 1023, the last one kept. It now reaches the parser
    // and spoils the statement.
    text.resize(1022);
    SqlQuery kept(79, QueryConnection(), text + "8");
    EXPECT_EQ(kept.GetStatement(), nullptr); // "SELECT 7 ... 8" is no statement
}

TEST_F(QueryDb, BlobsNeedRoomInTheCallersBuffer)
{
    ASSERT_NE(Boot(), nullptr);
    // Query 1 inserts the row first, because UpdateBlob fills a column of a row that already
    // exists.
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(1, 9, 0.5, "row"), SQLITE_OK);
    uint8_t blob[40];
    // The pattern runs from 0 to 117, so it starts with a zero byte, which would end a text, and
    // never equals the 0xCC filler used below.
    for (int i = 0; i < 40; ++i)
        blob[i] = static_cast<uint8_t>(i * 3);
    ASSERT_EQ(SqlQuery::UpdateBlob("test", "IntValue", "TextValue", 9, blob, 40), SQLITE_OK);
    uint8_t out[64];
    std::memset(out, 0xCC, sizeof out);
    int length = -1;
    // With room for 39 of 40 bytes nothing is copied: the length is 0 and the first byte is still
    // filler. A blob is delivered whole or not at all.
    EXPECT_EQ(SqlQuery::SelectBlob("test", "IntValue", "TextValue", 9, out, 39, &length), SQLITE_TOOBIG);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(out[0], 0xCC);
    // Room for exactly 40 is enough, as a blob has no terminator, and the byte after it stays
    // untouched.
    EXPECT_EQ(SqlQuery::SelectBlob("test", "IntValue", "TextValue", 9, out, 40, &length), SQLITE_OK);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(0, std::memcmp(out, blob, 40));
    EXPECT_EQ(out[40], 0xCC);
    // A name outside the schema is reported as misuse, which sets it apart from a missing row.
    EXPECT_EQ(SqlQuery::SelectBlob("test", "IntValue", "TextValue'", 9, out, 64, &length), SQLITE_MISUSE);
    EXPECT_EQ(SqlQuery::UpdateBlob("test;", "IntValue", "TextValue", 9, blob, 4), SQLITE_MISUSE);
    // No row: nothing copied.
    EXPECT_EQ(SqlQuery::SelectBlob("test", "IntValue", "TextValue", 10, out, 64, &length), SQLITE_OK);
    EXPECT_EQ(length, 0);
}

TEST_F(QueryDb, KeptStatementsServeEveryKeyAndOutliveNoConnection)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    // Changing keys from read to read shows that a reused statement gets its new key each time and
    // does not repeat the previous answer.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
        EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", 0xDEADBEEFu), 0);
        EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", bStringHash("CURRENT_VERSION")), 4);
    }
    // A query still open while the database is replaced: it is finalized on its own.
    auto held = std::make_unique<SqlQuery>(61, db->GetConnection(), dbtest::kDiscMarkerKey);
    ASSERT_EQ(held->Step(), SQLITE_ROW);
    // The held query belongs to the connection that is being replaced. It is released only
    // afterwards, and the reads below must work on the new connection all the same.
    db->Reload();
    held.reset();
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    ASSERT_EQ(SqlQuery(db->GetConnection()).ExecWith(62, 8, dbtest::kDiscMarkerKey), SQLITE_OK);
    // Reading the 8 just written shows that the kept statements now belong to the reloaded
    // database.
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey), 8);
}

// The single-value reads keep their plans: each read answers what a fresh statement of the same
// template reads from the table at that moment, through rows changed, added and removed between
// reads, a table read under other names, and a database reopened under the kept plans.
TEST_F(QueryDb, KeptReadPlansAnswerAsAFreshStatement)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    // Builds a new query for each call, so its answer owes nothing to a kept plan. It returns the
    // last row's text and tells a missing row from a null value.
    auto fresh = [](int queryId, uint32_t key) {
        SqlQuery query(queryId, QueryConnection(), "UDValue", "UserData", "UDKey", key);
        std::string last = "(no row)";
        while (query.Step() == SQLITE_ROW)
            last = query.GetText(0) ? query.GetText(0) : "(null)";
        return last;
    };
    // The changes below ignore this result; a statement that failed would show up as a wrong
    // intValue instead.
    auto exec = [](const std::string& text, auto... values) {
        return SqlQuery(QueryConnection()).ExecWith(79, text, values...);
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
        const char* intValue;   // what the integer read shows then ("0" for no row)
    };
    // The order matters, since each change builds on the row the last one left. A stored 2.75
    // reads as the integer 2 and -6.5 as -6, both cut toward zero. Reloading drops all of it and
    // brings back 777, and adding 3 then gives 780.
    const Change changes[] = {
        {"as on the disc", [] {}, "777"},
        {"changed by a direct statement", [&] { exec("UPDATE UserData SET UDValue = ? WHERE UDKey = ?", 41,
                                                    dbtest::kDiscMarkerKey); }, "41"},
        {"removed", [&] { exec("DELETE FROM UserData WHERE UDKey = ?", dbtest::kDiscMarkerKey); }, "0"},
        {"added again as a real", [&] { exec("INSERT INTO UserData VALUES (?, ?)", dbtest::kDiscMarkerKey, 2.75); },
         "2"},
        {"updated through the float write", [] {
             SqlQuery::UpdateFloat("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey, -6.5f);
         }, "-6"},
        {"reopened from the disc", [&] { db->Reload(); }, "777"},
        {"changed after the reopening", [] {
             SqlQuery::AddInt("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey, 3);
         }, "780"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        // The second round repeats the reads with no change in between, so a plan left in a bad
        // state by its first use would be noticed.
        for (int round = 0; round < 2; ++round) {
            const int asInt = SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey);
            EXPECT_EQ(std::to_string(asInt), change.intValue);
            const std::string row = fresh(kQuerySelectValue, dbtest::kDiscMarkerKey);
            const float asFloat = SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey);
            // The missing row is handled apart because std::stof would throw on "(no row)".
            EXPECT_FLOAT_EQ(asFloat, row == "(no row)" ? 0.0f : std::stof(row));
            char text[SqlQuery::kTextCapacity];
            // SelectText leaves the buffer alone when there is no row, so this starting text then
            // matches what fresh returns.
            std::strcpy(text, "(no row)");
            SqlQuery::SelectText("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey, text);
            EXPECT_EQ(std::string(text), fresh(kQuerySelectText, dbtest::kDiscMarkerKey));
            // Another key through the same kept plan, and the same key read under other names.
            EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", 0xDEADBEEFu), 0);
            EXPECT_EQ(SqlQuery::SelectInt("CareerLogic", "Key", "Key", dbtest::kDiscMarkerKey), 0);
        }
    }
    // A text row read through the same template under other names.
    ASSERT_EQ(SqlQuery(QueryConnection()).ExecWith(56, 42u, "first"), SQLITE_OK);
    char text[SqlQuery::kTextCapacity] = "";
    SqlQuery::SelectText("CareerLogic", "Key", "Name", 42, text);
    EXPECT_STREQ(text, "first");
    // The key column also serves as the value column here, so the row found under 42 answers 42.
    EXPECT_EQ(SqlQuery::SelectInt("CareerLogic", "Key", "Key", 42), 42);
    // Names outside the schema still run nothing, kept plans or not.
    EXPECT_EQ(SqlQuery::SelectInt("UserData WHERE 1 --", "UDKey", "UDValue", dbtest::kDiscMarkerKey), 0);
    // The kept plans let the database close and open again.
    DestroySQLDatabase();
    // With the database closed the read gives 0, so a plan kept from before must not be run. After
    // the next Boot the same read finds the disc value again.
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey), 0);
    ASSERT_NE(Boot(), nullptr);
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
}

TEST(QueryNoDatabase, DegradesToNoRow)
{
    DestroySQLDatabase();
    // Cached integers could be answered without a database, so the cache is emptied to make the
    // read below depend on the missing connection.
    SqlQuery::integerCache.clear();
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", 1), 0);
    // There is no result to check; the call only has to return without a database to write to.
    SqlQuery::UpdateInt("UserData", "UDKey", "UDValue", 1, 2);
    int length = 5;
    uint8_t out[4];
    EXPECT_EQ(SqlQuery::SelectBlob("test", "IntValue", "TextValue", 1, out, 4, &length), SQLITE_MISUSE);
    // A null connection makes ExecWith return SQLITE_ERROR, while the blob read above reports
    // SQLITE_MISUSE when there is no database.
    EXPECT_EQ(SqlQuery(nullptr).ExecWith(62, 1, 1u), SQLITE_ERROR);
}

} // namespace
