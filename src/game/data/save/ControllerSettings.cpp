#include "game/data/save/ControllerSettings.h"

#include "game/data/dal/DALManager.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/db/SqlQueryTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace Database {

namespace {

StandInControllerBindings gStandIn;
// Not owned: this is only the registered pointer, and null selects gStandIn.
IControllerBindings* gBindings = nullptr;
PCControllerSettings* gSettings = nullptr;

constexpr int kQueryFreeRows = 77;
constexpr int kQueryUsedRows = 78;
constexpr int32_t kKeyboardId = 1;

sqlite3* Connection()
{
    SQLDatabase* db = SQLDatabase::Get();
    return db != nullptr ? db->GetConnection() : nullptr;
}

// "UPDATE ControlConfig SET controllerId = ?, configMessageNNTypePrime = ?, ... WHERE tableIndex = ?"
std::string BindingStatement(int n)
{
    // The column number has two digits, so n = 3 gives configMessage03TypePrime. Callers cap n at
    // 64, which keeps the text well inside the buffer.
    char text[256];
    std::snprintf(text, sizeof text,
                  "UPDATE ControlConfig SET controllerId = ?, configMessage%02uTypePrime = ?, "
                  "configMessage%02uIdPrime = ?, configMessage%02uTypeSec = ?, configMessage%02uIdSec = ? "
                  "WHERE tableIndex = ?",
                  unsigned(n), unsigned(n), unsigned(n), unsigned(n));
    return text;
}

void WriteBinding(sqlite3* connection, uint32_t controllerId, int n, const ControllerBinding& b, int row)
{
    // Column names cannot be bound as parameters, so they are built into the statement while the
    // six values are bound, in the order of its question marks. Each write also sets controllerId,
    // which is what claims a free row for the device.
    SqlQuery(connection).ExecWith(kQueryStatement, BindingStatement(n), unsigned(controllerId), unsigned(b.typePrime),
                                  unsigned(b.idPrime), unsigned(b.typeSec), unsigned(b.idSec), row);
}

struct UsedRow {
    int tableIndex;
    uint32_t controllerId;
};

std::vector<UsedRow> ReadUsedRows(sqlite3* connection)
{
    std::vector<UsedRow> rows;
    SqlQuery query(kQueryUsedRows, connection);
    // The guard ends the loop after 4096 rows even if the query keeps returning them.
    for (int guard = 0; guard < 4096 && query.Step() == SQLITE_ROW; ++guard)
        rows.push_back({query.GetInt(0), uint32_t(query.GetInt(1))});
    return rows;
}

ControllerBinding BindingAt(const SqlQuery& query, int action)
{
    ControllerBinding b;
    // Columns 0 and 1 hold tableIndex and controllerId, then each action takes four: action 0
    // reads columns 2 to 5, action 3 reads 14 to 17.
    b.typePrime = uint32_t(query.GetInt(4 * action + 2));
    b.idPrime = uint32_t(query.GetInt(4 * action + 3));
    b.typeSec = uint32_t(query.GetInt(4 * action + 4));
    b.idSec = uint32_t(query.GetInt(4 * action + 5));
    return b;
}

} // namespace

ControllerBinding StandInControllerBindings::GetKeyboard(int action)
{
    // An action out of range answers an all-zero binding; the matching setter ignores it.
    return action >= 0 && size_t(action) < mKeyboard.size() ? mKeyboard[size_t(action)] : ControllerBinding{};
}

void StandInControllerBindings::SetKeyboard(int action, const ControllerBinding& binding)
{
    if (action >= 0 && size_t(action) < mKeyboard.size())
        mKeyboard[size_t(action)] = binding;
}

uint32_t StandInControllerBindings::ControllerId(int index)
{
    return index >= 0 && size_t(index) < mControllers.size() ? mControllers[size_t(index)].id : 0;
}

int StandInControllerBindings::ControllerActionCount(int index)
{
    return index >= 0 && size_t(index) < mControllers.size() ? int(mControllers[size_t(index)].actions.size()) : 0;
}

ControllerBinding StandInControllerBindings::GetController(int index, int action)
{
    if (index < 0 || size_t(index) >= mControllers.size() || action < 0 || action >= ControllerActionCount(index))
        return {};
    return mControllers[size_t(index)].actions[size_t(action)];
}

void StandInControllerBindings::SetController(int index, int action, const ControllerBinding& binding)
{
    if (index >= 0 && size_t(index) < mControllers.size() && action >= 0 && action < ControllerActionCount(index))
        mControllers[size_t(index)].actions[size_t(action)] = binding;
}

void StandInControllerBindings::ResetDefaults()
{
    mKeyboard.assign(kKeyboardActions, ControllerBinding{});
    // Action 5, for example, gets typePrime 1 and idPrime 6, with no secondary binding.
    for (int j = 0; j < kKeyboardActions; ++j)
        mKeyboard[size_t(j)] = {1, uint32_t(1 + j), 0, 0};
    // Controllers stay connected and keep their ids; only their actions are cleared.
    for (Controller& c : mControllers)
        c.actions.assign(kControllerActions, ControllerBinding{});
}

void StandInControllerBindings::AddController(uint32_t id)
{
    mControllers.push_back({id, std::vector<ControllerBinding>(kControllerActions)});
}

void SetControllerBindings(IControllerBindings* bindings) { gBindings = bindings; }
IControllerBindings& ControllerBindings() { return gBindings != nullptr ? *gBindings : gStandIn; }
StandInControllerBindings& StandInBindings() { return gStandIn; }

void PCControllerSettings::AfterLoad()
{
    // The two options below are set even when there is no connection and no binding was loaded.
    LoadBindings();
    DALManager::Get().SetInt(5074, 0);
    DALManager::Get().SetInt(5075, 1);
}

void PCControllerSettings::LoadBindings()
{
    sqlite3* connection = Connection();
    if (connection == nullptr)
        return;
    IControllerBindings& input = ControllerBindings();
    SqlQuery query(kQueryUsedRows, connection);
    for (int guard = 0; guard < 4096 && query.Step() == SQLITE_ROW; ++guard) {
        const uint32_t id = uint32_t(query.GetInt(1));
        if (id == uint32_t(kKeyboardId)) {
            // The table has columns for 64 actions, so a device with more keeps its current
            // bindings for the rest.
            const int count = std::min(input.KeyboardActionCount(), kControlConfigActionCount);
            for (int j = 0; j < count; ++j)
                input.SetKeyboard(j, BindingAt(query, j));
            continue;
        }
        // The search goes on after a match, so several controllers reporting the same id all
        // receive this row's bindings. A row whose controller is not connected changes nothing.
        for (int k = 0; k < input.ControllerCount(); ++k) {
            if (input.ControllerId(k) != id)
                continue;
            const int count = std::min(input.ControllerActionCount(k), kControlConfigActionCount);
            for (int j = 0; j < count; ++j)
                input.SetController(k, j, BindingAt(query, j));
        }
    }
}

void PCControllerSettings::SaveBindings()
{
    sqlite3* connection = Connection();
    if (connection == nullptr)
        return;
    IControllerBindings& input = ControllerBindings();
    std::vector<UsedRow> rows = ReadUsedRows(connection);
    // Counts connected controllers that have no row yet, to decide whether the table has room for
    // them.
    int missing = 0;
    for (int k = 0; k < input.ControllerCount(); ++k) {
        const uint32_t id = input.ControllerId(k);
        if (std::none_of(rows.begin(), rows.end(), [id](const UsedRow& r) { return r.controllerId == id; }))
            ++missing;
    }
    // Six used rows and three new controllers make nine, more than kMaxRows, so all rows are
    // freed. With no new controller nothing is freed, and rows of disconnected controllers keep
    // their bindings.
    if (missing > 0 && missing + int(rows.size()) > kMaxRows) {
        SqlQuery(connection).ExecWith(kQueryFreeRows);
        rows.clear(); // every row is free now
    }

    const int keyboardCount = std::min(input.KeyboardActionCount(), kControlConfigActionCount);
    // Columns count from 1 but actions from 0, hence n - 1. The last argument is the keyboard's
    // fixed row 0.
    for (int n = 1; n <= keyboardCount; ++n)
        WriteBinding(connection, kKeyboardId, n, input.GetKeyboard(n - 1), 0);
    // A controller without a row takes the next row after the used ones; the keyboard's row 0 is
    // used now even when it was free, and two new controllers never share a row.
    const bool keyboardRowRead =
        std::any_of(rows.begin(), rows.end(), [](const UsedRow& r) { return r.tableIndex == 0; });
    // With used rows 0, 1 and 2 the next is 3. After the rows were freed the list is empty, and
    // the count starts at 1 to stay clear of the keyboard's row.
    int nextRow = int(rows.size()) + (keyboardRowRead ? 0 : 1);
    for (int k = 0; k < input.ControllerCount(); ++k) {
        const uint32_t id = input.ControllerId(k);
        int row = -1;
        // A controller that already has a row keeps it, so saving again overwrites its bindings
        // instead of taking another row.
        for (const UsedRow& r : rows) {
            if (r.controllerId == id) {
                row = r.tableIndex;
                break;
            }
        }
        if (row < 0)
            row = nextRow++;
        // Row 8 is still written; a controller assigned row 9 or higher is skipped and its
        // bindings are not stored.
        if (row > kMaxRows)
            continue; // no row left for it
        const int count = std::min(input.ControllerActionCount(k), kControlConfigActionCount);
        for (int n = 1; n <= count; ++n)
            WriteBinding(connection, id, n, input.GetController(k, n - 1), row);
    }
}

PCControllerSettings* CreateControllerSettings()
{
    // Defaults are restored only when the object is first made, so a repeated call does not wipe
    // bindings changed since. Null is returned if the allocation fails.
    if (gSettings == nullptr) {
        gSettings = new (std::nothrow) PCControllerSettings;
        if (gSettings != nullptr)
            ControllerBindings().ResetDefaults();
    }
    return gSettings;
}

PCControllerSettings* GetControllerSettings() { return gSettings; }

void DestroyControllerSettings()
{
    delete gSettings;
    // Cleared so that the getter answers null and a later create makes a new object.
    gSettings = nullptr;
}

} // namespace Database
