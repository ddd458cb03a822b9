// Country list with its age checks, and the name lists.
#include "packages/vorn/login/LoginRecords.h"

#include <cstring>

#include "packages/vorn/connmgr/ConnMgr.h"

namespace Vorn {

bool IsOfAgeOn(const VornDate& today, int limit, int day, int month, int year)
{
    const int age = today.Year() - year;
    if (age < limit)
        return false;
    if (age == limit && (today.Month() < month || (today.Month() == month && today.Day() < day)))
        return false; // the birthday is still ahead this year
    return true;
}

const Country* CountryList::Entry(int index) const
{
    return index >= 0 && index < int(m_entries.size()) ? &m_entries[size_t(index)] : nullptr;
}

const Country* CountryList::Find(const char* isoCode) const
{
    if (isoCode == nullptr)
        return nullptr;
    for (const Country& c : m_entries)
        if (std::strncmp(c.isoCode, isoCode, sizeof(c.isoCode)) == 0)
            return &c;
    return nullptr;
}

bool CountryList::IsOfAge(int limit, int day, int month, int year) const
{
    if (m_today != nullptr)
        return IsOfAgeOn(*m_today, limit, day, month, year);
    ConnMgr* cm = ConnMgr::Get();
    if (cm == nullptr) {
        VornDate now;
        now.SetToNow();
        return IsOfAgeOn(now, limit, day, month, year);
    }
    return IsOfAgeOn(cm->GetServerDateLocal(), limit, day, month, year);
}

bool CountryList::IsOfParentalControlAge(const char* isoCode, int day, int month, int year) const
{
    const Country* c = Find(isoCode);
    return c != nullptr && IsOfAge(c->parentalControlAgeLimit, day, month, year);
}

bool CountryList::IsOfRegistrationAge(const char* isoCode, int day, int month, int year) const
{
    const Country* c = Find(isoCode);
    return c != nullptr && IsOfAge(c->registrationAgeLimit, day, month, year);
}

void CountryList::MoveToIndex(const char* isoCode, int index)
{
    const Country* c = Find(isoCode);
    if (c == nullptr)
        return;
    const Country moved = *c;
    m_entries.erase(m_entries.begin() + (c - m_entries.data()));
    if (index < 0)
        index = 0;
    if (index > int(m_entries.size()))
        index = int(m_entries.size());
    m_entries.insert(m_entries.begin() + index, moved);
}

const char* NameList::Name(int index) const
{
    return index >= 0 && index < int(m_names.size()) ? m_names[size_t(index)].text : "";
}

void NameList::Add(const char* name)
{
    Text t{};
    if (name != nullptr)
        std::strncpy(t.text, name, sizeof(t.text) - 1);
    m_names.push_back(t);
}

} // namespace Vorn
