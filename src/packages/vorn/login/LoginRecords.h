#pragma once
// The records of logging in, creating an account and choosing a persona: the account form the
// game fills, the persona form, the country list with its age checks, and the name lists of
// personas and suggestions. The connection listener receives them; lists stay valid only during
// the notification.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/services/AccountService.h"

namespace Vorn {

class ConnMgr;

// A new account's form: a fresh record is all empty with kind 1.
struct AccountInfo {
    char name[128] = {};
    char password[32] = {};
    char parentalEmail[128] = {};
    char country[4] = {};
    char language[4] = {};
    char zipCode[32] = {};
    VornDate dateOfBirth;
    char firstName[51] = {};
    char lastName[51] = {};
    char street[128] = {};
    char street2[128] = {};
    char city[64] = {};
    char state[64] = {};
    int32_t kind = 1;
    uint8_t globalOptin = 0;
    uint8_t thirdPartyOptin = 0;
};

// A persona to add: its name, up to 4 keywords for name suggestions, and whether suggestions are
// wanted when the name is taken.
struct PersonaRecord {
    static constexpr int kAttributes = 4;
    char name[32] = {};
    char attributes[kAttributes][32] = {};
    uint8_t wantsSuggestions = 0;
};

class CountryList {
public:
    CountryList() = default;
    virtual ~CountryList() = default;
    virtual int Count() const { return int(m_entries.size()); }
    // Null out of range.
    virtual const Country* Entry(int index) const;
    // False for an unknown code; otherwise whether someone born on that day has reached the
    // country's limit by the connection manager's local server date.
    virtual bool IsOfParentalControlAge(const char* isoCode, int day, int month, int year) const;
    virtual bool IsOfRegistrationAge(const char* isoCode, int day, int month, int year) const;
    // Takes the entry of that code out and inserts it again at the index (clamped to the end).
    virtual void MoveToIndex(const char* isoCode, int index);

    void Clear() { m_entries.clear(); }
    void Add(const Country& c) { m_entries.push_back(c); }
    const Country* Find(const char* isoCode) const;
    // Where "today" comes from (the connection manager's local server date when null).
    void SetToday(const VornDate* today) { m_today = today; }

private:
    bool IsOfAge(int limit, int day, int month, int year) const;
    std::vector<Country, StlAllocator<Country>> m_entries;
    const VornDate* m_today = nullptr;
};

// Persona names or name suggestions (each at most 255 characters).
class NameList {
public:
    static constexpr int kNameSize = 256;
    NameList() = default;
    virtual ~NameList() = default;
    virtual int Count() const { return int(m_names.size()); }
    // Empty out of range.
    virtual const char* Name(int index) const;

    void Clear() { m_names.clear(); }
    void Add(const char* name);

private:
    struct Text {
        char text[kNameSize];
    };
    std::vector<Text, StlAllocator<Text>> m_names;
};

// Whether the date (day, month, year) lies at least `limit` years before `today`.
bool IsOfAgeOn(const VornDate& today, int limit, int day, int month, int year);

} // namespace Vorn
