// The profile's user-data reads: values by the hash of their names from the game database.
#include "tests/game/data/DbTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/data/save/UserProfile.h"

#include <sqlite3.h>

#include <string>

namespace {

class UserProfileValues : public dbtest::GameDbFixture {};

} // namespace

TEST_F(UserProfileValues, GetIntReadsTheUserDataRowOfTheKey)
{
    ASSERT_NE(Boot(), nullptr);
    EXPECT_EQ(Database::UserProfile::GetInt(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    const uint32_t cars = bStringHash("TOTAL_CARS_PURCHASED");
    EXPECT_EQ(Database::UserProfile::GetInt(cars), 0);
    sqlite3* db = SQLDatabase::Get()->GetConnection();
    ASSERT_EQ(SqlQuery(db).ExecWith(79, std::string("INSERT INTO UserData VALUES (?, ?)"), cars, 3), SQLITE_OK);
    EXPECT_EQ(Database::UserProfile::GetInt(cars), 3);
}
