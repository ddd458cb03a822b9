#pragma once
// The fixed query templates of the game database (ids 0 to 82) and the names of its schema.
//
// Templates are printf-style: %d a signed value, %u an unsigned key, %f a real, '%s' or "%s" a
// text value, and an unquoted %s a table or column name (in templates 2 and 70-76; in template 55
// it is a text value, in template 79 the whole statement). SqlQuery turns values into bound
// parameters and accepts as names only those of SqlIsSchemaName.
#include <cstdint>

constexpr int kSqlQueryCount = 83;
// Templates of the program's own beyond the fixed ones (ids from 1051, see SqlQueryId).
constexpr int kSqlExtraQueryCount = 2;

struct SqlQueryTemplate {
    int32_t id;
    const char* text;
};

// The template text of `queryId`, null for an id outside the table.
const char* SqlQueryText(int queryId);
const SqlQueryTemplate* SqlQueryTableEntries(); // kSqlQueryCount entries, ids 0..82 in order, then the extra ones

// Query ids the program names.
enum SqlQueryId : int32_t {
    kQuerySelectAll = 2,
    kQuerySelectCareerData = 50,
    kQueryUpdateCareerDataInt = 51,
    kQueryUpdateCareerDataFloat = 52,
    kQuerySelectUserData = 61,
    kQueryUpdateUserDataInt = 62,
    kQueryUpdateUserDataFloat = 63,
    kQuerySelectValue = 70,
    kQuerySelectText = 71,
    kQueryUpdateText = 72,
    kQueryUpdateValueInt = 73,
    kQueryUpdateValueFloat = 74,
    kQueryAddValueInt = 75,
    kQueryAddValueFloat = 76,
    kQueryStatement = 79,
    // The career's insert of a value that has no row yet (integer, real).
    kQueryInsertCareerDataInt = 1051,
    kQueryInsertCareerDataFloat = 1052,
};

// Whether `name` is a table or column name of the game database's schema (exact, case-sensitive).
// A name holding anything but letters, digits and '_' is never one.
bool SqlIsSchemaName(const char* name);

// Number of input actions of the ControlConfig table (four binding columns each).
constexpr int kControlConfigActionCount = 64;
