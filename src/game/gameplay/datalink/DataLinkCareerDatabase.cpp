/*
 * Keeps the career tables and the logic store on the game database's connection, by a hook that
 * hands each connection it receives to both.
 */
#include "game/gameplay/datalink/DataLink.h"

#include "game/data/db/SQLDatabase.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/manager/GManager.h"
#include "host/DebugOutput.h"

namespace DataLink {

namespace {

void OnGameDatabaseConnection(sqlite3* connection)
{
    // Null is passed on too, so the career lets go of a closing database.
    AttachCareerDatabase(connection);
    // The career's own version hook answers for every database opened from now on.
    if (connection != nullptr) {
        SetSQLVersionHook(&CareerVersionHook);
        host::DebugOutput("gameplay: the career tables and the logic store use the game database\n");
    }
}

} // namespace

void AttachCareerDatabase(sqlite3* connection)
{
    GCareerDatabase::Set(connection);
    // Without a manager only the career tables take the connection.
    if (GManager* manager = GManager::Get())
        manager->SetCareerDatabase(connection);
}

void FollowGameDatabase(bool follow) { SetSQLConnectionHook(follow ? &OnGameDatabaseConnection : nullptr); }

void CareerVersionHook(int, int, bool* reload)
{
    if (reload != nullptr)
        *reload = true;
}

} // namespace DataLink
