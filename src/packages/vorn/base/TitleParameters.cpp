// Title parameters: the parameter groups, the registrar and the configuration dump.
#include "packages/vorn/base/TitleParameters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/StringUtil.h"

namespace Vorn {
namespace {

// Null until Instance builds the object, and again after Destroy. Exists and PacketChunkSize read
// the pointer directly, so asking them does not create the object.
TitleParameters* gTitleParameters = nullptr;
// Whether the singleton came from the process heap (no allocator was installed at its creation),
// so that it goes back there even if an allocator has been installed since.
bool gTitleParametersOnHeap = false;

// The size comes from the array's type, so a field cannot be passed with a wrong length. A text of
// N or more characters is cut to N and has no terminator, which is why these fields are read back
// through GetField.
template <size_t N>
void SetField(char (&field)[N], const char* text)
{
    CopyFixed(field, N, text);
}
template <size_t N>
std::string_view GetField(const char (&field)[N])
{
    return FixedText(field, N);
}

struct EnvironmentRow {
    const char* name;
    uint32_t serviceId;
};
// Indexed by the environment number, so the order of the rows is the mapping: 2 is "vorn-dev" with
// service id 0x51760001. EnvironmentName and EnvironmentServiceId repeat the row count 7 in their
// range checks; a new row means changing those too.
const EnvironmentRow kEnvironments[7] = {
    {"stest", 0x51760004}, {"", 0x51760004}, {"vorn-dev", 0x51760001}, {"vorn-alpha", 0x51760002},
    {"alpha", 0},          {"beta", 0},      {"scert", 0x51760004},
};

// One pair of handlers for the whole process, shared by all registrars. Until SetHandlers is
// called both are null, and Entry::Create and Entry::Destroy do nothing.
ServiceRegistrar::EntryHandler gCreateHandler = nullptr;
ServiceRegistrar::EntryHandler gDestroyHandler = nullptr;

} // namespace

// ---- TitleInfo ----
void TitleInfo::SetClientVersion(const char* text) { SetField(m_clientVersion, text); }
// The view points into this object: it changes with the next set and ends with the object. Its
// data need not be terminated, so it must not be passed on as a C string; Dump makes a std::string
// first. The same holds for the other text getters here.
std::string_view TitleInfo::GetClientVersion() const { return GetField(m_clientVersion); }
void TitleInfo::SetSKU(const char* text) { SetField(m_sku, text); }
std::string_view TitleInfo::GetSKU() const { return GetField(m_sku); }
void TitleInfo::SetExtraText(const char* text) { SetField(m_extraText, text); }
std::string_view TitleInfo::GetExtraText() const { return GetField(m_extraText); }
void TitleInfo::SetPS3SPID(const char* text) { SetField(m_ps3Spid, text); }
std::string_view TitleInfo::GetPS3SPID() const { return GetField(m_ps3Spid); }
void TitleInfo::SetPS3TitleId(const char* text) { SetField(m_ps3TitleId, text); }
std::string_view TitleInfo::GetPS3TitleId() const { return GetField(m_ps3TitleId); }
void TitleInfo::SetPS3CommunicationId(const char* text) { SetField(m_ps3CommunicationId, text); }
std::string_view TitleInfo::GetPS3CommunicationId() const { return GetField(m_ps3CommunicationId); }

// Resets what TitleParameters::Create has no argument for. The SKU and the client version are left
// alone, because Create sets them just before this call.
void TitleInfo::ClearOthers()
{
    m_platformOverride = 0;
    m_360TitleId = 0;
    SetField(m_extraText, nullptr);
    SetField(m_ps3Spid, nullptr);
    SetField(m_ps3TitleId, nullptr);
    SetField(m_ps3CommunicationId, nullptr);
    m_ps3ContentMinimumAge = 0;
    // The one value here that is reset to 1 instead of zero or empty: the check is on by default.
    m_xb360MultiSessionsCheck = 1;
}

// ---- ServerInfo ----
void ServerInfo::SetClientString(const char* text) { SetField(m_clientString, text); }
std::string_view ServerInfo::GetClientString() const { return GetField(m_clientString); }
void ServerInfo::SetExtraText(const char* text) { SetField(m_extraText, text); }
std::string_view ServerInfo::GetExtraText() const { return GetField(m_extraText); }

// Keeps the environment and its service id in step: 3 also stores 0x51760002. A number outside
// 0..6 is stored as it is, with service id 0 and an empty name when it is looked up.
void ServerInfo::SetEnvironment(int32_t environment)
{
    m_environment = environment;
    m_360VornServiceId = EnvironmentServiceId(environment);
}

const char* ServerInfo::EnvironmentName(int32_t environment)
{
    return environment >= 0 && environment < 7 ? kEnvironments[environment].name : "";
}

uint32_t ServerInfo::EnvironmentServiceId(int32_t environment)
{
    return environment >= 0 && environment < 7 ? kEnvironments[environment].serviceId : 0;
}

// Host and port are replaced together; a null host empties the field, and the port is stored
// without a check.
void ServerInfo::SetVornHostOverride(const char* host, int32_t port)
{
    SetField(m_vornHost, host);
    m_vornPort = port;
}
std::string_view ServerInfo::GetVornHostOverride() const { return GetField(m_vornHost); }
void ServerInfo::SetMessengerHostOverride(const char* host, int32_t port)
{
    SetField(m_messengerHost, host);
    m_messengerPort = port;
}
std::string_view ServerInfo::GetMessengerHostOverride() const { return GetField(m_messengerHost); }
void ServerInfo::SetCorvelHostOverride(const char* host, int32_t port)
{
    SetField(m_corvelHost, host);
    m_corvelPort = port;
}
std::string_view ServerInfo::GetCorvelHostOverride() const { return GetField(m_corvelHost); }

// ---- FrameworkParameters ----
void FrameworkParameters::SetDefaults() { *this = FrameworkParameters(); }

// ---- AssociationManagerParameters ----
void AssociationManagerParameters::SetFirstFlag(int listType, bool on)
{
    // Each list type is one bit of a mask, so type 3 is bit value 0x8. A type outside 0..31 has no
    // bit, and shifting a 32-bit value by it would be undefined, so it is ignored here and reads
    // as false in the getter.
    if (listType < 0 || listType >= 32)
        return;
    m_first = on ? (m_first | (1u << listType)) : (m_first & ~(1u << listType));
}
bool AssociationManagerParameters::GetFirstFlag(int listType) const
{
    // The & binds tighter than the &&, so the range is tested first and the shift runs with a
    // valid type alone.
    return listType >= 0 && listType < 32 && (m_first >> listType) & 1u;
}
void AssociationManagerParameters::SetSecondFlag(int listType, bool on)
{
    if (listType < 0 || listType >= 32)
        return;
    m_second = on ? (m_second | (1u << listType)) : (m_second & ~(1u << listType));
}
bool AssociationManagerParameters::GetSecondFlag(int listType) const
{
    return listType >= 0 && listType < 32 && (m_second >> listType) & 1u;
}

// ---- ClubManagerParameters ----
ClubManagerParameters::~ClubManagerParameters()
{
    m_club.Clear();
    m_member.Clear();
}

// Releases both name blocks as well as resetting the count, so attribute names given earlier must
// be set again after this call.
void ClubManagerParameters::SetDefaults()
{
    m_club.Clear();
    m_member.Clear();
    m_maxMyClubCount = 1;
}

void ClubManagerParameters::NameList::Clear()
{
    // The pointers and the name fields share one block that starts at `names`, so this single call
    // frees both. Nulling the pointer makes a second Clear harmless, such as SetDefaults followed
    // by the destructor.
    if (names != nullptr)
        Allocator::Free(names);
    names = nullptr;
    count = 0;
}

void ClubManagerParameters::NameList::Set(const char* const* source, int n)
{
    // The old names go first, so `source` must not point into this list. A null source or a count
    // of zero or less simply leaves the list empty.
    Clear();
    if (source == nullptr || n <= 0)
        return;
    // One block holds n pointers followed by n fields of kNameSize bytes. With 8-byte pointers and
    // n = 3, the pointers take bytes 0 to 23 and the first field starts at byte 24.
    const size_t bytes = sizeof(char*) * size_t(n) + size_t(kNameSize) * size_t(n);
    void* block = Allocator::Alloc(bytes);
    if (block == nullptr)
        return;
    names = static_cast<char**>(block);
    char* fields = static_cast<char*>(block) + sizeof(char*) * size_t(n);
    for (int k = 0; k < n; ++k) {
        names[k] = fields + size_t(kNameSize) * size_t(k);
        CopyFixed(names[k], kNameSize, source[k]);
    }
    // Set last, once all the fields are filled; after a failed allocation the count stays 0 and
    // the list reads as empty.
    count = n;
}

std::string_view ClubManagerParameters::NameList::Name(int index) const
{
    // The count is 0 whenever `names` is null, so this check also covers the empty list.
    if (index < 0 || index >= count)
        return {};
    return FixedText(names[index], kNameSize);
}

// ---- ServiceRegistrar ----
void ServiceRegistrar::Entry::Create()
{
    if (gCreateHandler != nullptr) {
        // The handler takes a C string, but a name that fills its field has no terminator, so a
        // terminated copy is made. The copy ends with this call; a handler that needs the name
        // later must keep its own.
        const std::string name(Name());
        gCreateHandler(name.c_str());
    }
}

// Reports the name to the destroy handler and leaves the entry in its list; freeing entries is the
// work of Clear.
void ServiceRegistrar::Entry::Destroy()
{
    if (gDestroyHandler != nullptr) {
        const std::string name(Name());
        gDestroyHandler(name.c_str());
    }
}

std::string_view ServiceRegistrar::Entry::Name() const { return FixedText(m_name, kNameSize); }

void ServiceRegistrar::SetHandlers(EntryHandler create, EntryHandler destroy)
{
    gCreateHandler = create;
    gDestroyHandler = destroy;
}

ServiceRegistrar::~ServiceRegistrar() { Clear(); }

// Appends a name to one of the lists. False means a null name, a failed allocation or a name
// already in that list; the same name may still stand in the other list.
bool ServiceRegistrar::Register(List list, const char* name)
{
    if (name == nullptr)
        return false;
    void* block = Allocator::Alloc(sizeof(Entry));
    if (block == nullptr)
        return false;
    Entry* e = new (block) Entry();
    CopyFixed(e->m_name, kNameSize, name);
    Chain& c = m_lists[list];
    for (Entry* k = c.head; k != nullptr; k = k->m_next)
        if (k->Name() == e->Name()) {
            e->~Entry();
            Allocator::Free(e);
            return false;
        }
    // Appending at the tail keeps the order of registration, which CreateAll follows and
    // DestroyAll reverses. An empty list has neither head nor tail, so the first entry becomes
    // both.
    e->m_prev = c.tail;
    if (c.tail != nullptr)
        c.tail->m_next = e;
    else
        c.head = e;
    c.tail = e;
    return true;
}

// Frees the entries of every list without calling the destroy handler; a caller that wants the
// services taken down runs DestroyAll first.
void ServiceRegistrar::Clear()
{
    for (Chain& c : m_lists) {
        Entry* e = c.head;
        while (e != nullptr) {
            // Read before the entry is freed, because the link lives inside it.
            Entry* next = e->m_next;
            e->~Entry();
            Allocator::Free(e);
            e = next;
        }
        c.head = c.tail = nullptr;
    }
}

void ServiceRegistrar::CreateAll(List list)
{
    // The link to the next entry is read after the handler returns, so a handler must not clear
    // the registrar while this loop runs.
    for (Entry* e = m_lists[list].head; e != nullptr; e = e->m_next)
        e->Create();
}

void ServiceRegistrar::DestroyAll(List list)
{
    // Runs from the tail, so with A, B and C registered in that order the handler gets C, B, A,
    // and a service goes down before those registered ahead of it.
    for (Entry* e = m_lists[list].tail; e != nullptr; e = e->m_prev)
        e->Destroy();
}

int ServiceRegistrar::Count(List list) const
{
    int n = 0;
    // Counts by walking the chain, as no total is stored; the cost grows with the length of the
    // list.
    for (const Entry* e = m_lists[list].head; e != nullptr; e = e->m_next)
        ++n;
    return n;
}

// ---- TitleParameters ----
TitleParameters* TitleParameters::Instance()
{
    if (gTitleParameters == nullptr) {
        // The plain allocation falls back to the process heap without an allocator.
        gTitleParametersOnHeap = Allocator::Get() == nullptr;
        void* block = Allocator::Alloc(sizeof(TitleParameters));
        if (block == nullptr)
            return nullptr;
        gTitleParameters = new (block) TitleParameters();
    }
    return gTitleParameters;
}

bool TitleParameters::Exists() { return gTitleParameters != nullptr; }

TitleParameters* TitleParameters::Create(const char* sku, const char* clientVersion, const char* clientString,
                                         int32_t port, int32_t environment)
{
    // An object that already exists is reused, so pointers to it stay valid, and the steps below
    // put its groups back to their starting values. Settings other than the five arguments must
    // therefore be made after Create.
    TitleParameters* t = Instance();
    if (t == nullptr)
        return nullptr;
    t->m_titleInfo.SetSKU(sku);
    t->m_titleInfo.SetClientVersion(clientVersion);
    t->m_titleInfo.ClearOthers();
    ServerInfo& s = t->m_serverInfo;
    s.SetClientString(clientString);
    s.SetVornPort(port);
    // Also sets the service id that belongs to the environment, so no separate step is needed for
    // it.
    s.SetEnvironment(environment);
    // The host fields are cleared directly. SetVornHostOverride would overwrite m_vornPort as
    // well.
    CopyFixed(s.m_vornHost, sizeof(s.m_vornHost), nullptr);
    CopyFixed(s.m_messengerHost, sizeof(s.m_messengerHost), nullptr);
    CopyFixed(s.m_corvelHost, sizeof(s.m_corvelHost), nullptr);
    CopyFixed(s.m_extraText, sizeof(s.m_extraText), nullptr);
    s.m_messengerPort = 0;
    s.m_corvelPort = 0;
    s.m_sslDisabled = 0;
    t->m_framework.SetDefaults();
    // Clearing first drops whatever an earlier set-up registered, so the core services are not
    // refused as duplicates. The game's own services are registered after Create, or they would be
    // lost here.
    t->m_registrar.Clear();
    t->m_registrar.RegisterCoreServices();
    t->m_achievement.SetOfflineAwards(nullptr, 0);
    t->m_association.SetDefaults();
    t->m_club.SetDefaults();
    t->m_gameManager.SetDefaults();
    return t;
}

void TitleParameters::Destroy()
{
    TitleParameters* t = gTitleParameters;
    if (t == nullptr)
        return;
    // Cleared before the destructor runs, so Exists already answers false and PacketChunkSize
    // falls back to its default while the object is being taken down.
    gTitleParameters = nullptr;
    // The object was built by placement new in a raw block, so its destructor is called by hand
    // and the block is released separately.
    t->~TitleParameters();
    if (gTitleParametersOnHeap)
        std::free(t);
    else
        Allocator::Free(t);
}

// The fragment size in force. It works before the title parameters exist and does not create them.
uint32_t PacketChunkSize()
{
    if (gTitleParameters == nullptr)
        return FrameworkParameters::kDefaultFragmentationSize;
    const uint32_t s = gTitleParameters->GetFrameworkParameters().GetPacketFragmentationSize();
    // A size below 64 is replaced by the default and not raised to 64: 63 gives the default, 64
    // gives 64.
    return s < 64 ? FrameworkParameters::kDefaultFragmentationSize : s;
}

namespace {

const char* YesNo(bool b) { return b ? "YES" : "NO"; }

// Zero, the value ClearOthers leaves, is printed as "PC", so a platform override that was not set
// looks the same as one set to PC.
const char* PlatformName(int32_t p)
{
    switch (p) {
    case 0:
        return "PC";
    case 1:
        return "XBOX360";
    case 2:
        return "PS3";
    default:
        return "";
    }
}

// An unknown number becomes a visible error text, so the dump goes on to its end whatever was
// configured.
const char* DemanglerName(int32_t t)
{
    switch (t) {
    case 0:
        return "GAMEMANAGER_DEMANGLER_TYPE_NONE";
    case 1:
        return "GAMEMANAGER_DEMANGLER_TYPE_SIMPLE";
    default:
        return "SDK ERROR: unknown type";
    }
}

const char* DedicatedServerName(int32_t t)
{
    switch (t) {
    case 0:
        return "XBOX_360_DEDICATED_SERVER_TYPE_NONE";
    case 1:
        return "XBOX_360_DEDICATED_SERVER_TYPE_UNSECURE";
    case 2:
        return "XBOX_360_DEDICATED_SERVER_TYPE_SG";
    case 3:
        return "XBOX_360_DEDICATED_SERVER_TYPE_XLSP";
    default:
        return "SDK ERROR: unknown type";
    }
}

// A bounded field as a terminated text for printing.
std::string Text(std::string_view v) { return std::string(v); }

} // namespace

// Prints the whole configuration to the debug output, group by group, changing nothing. Without a
// Debug object it does nothing; a null caption prints as an empty line.
void TitleParameters::Dump(const char* caption) const
{
    Debug* d = Debug::Instance();
    if (d == nullptr)
        return;
    const int hint = 512;
    d->Printf(hint, "\n%s\n", caption != nullptr ? caption : "");
    d->Printf(hint, "---------------------------------------\n");

    const ServerInfo& s = m_serverInfo;
    d->Printf(hint, "  ServerInfo:\n");
    // The temporary string from Text lives until the end of the full statement, so its c_str stays
    // valid through the Printf call. The result must not be kept in a pointer for a later line.
    d->Printf(hint, "\tclientString: \"%s\"\n", Text(s.GetClientString()).c_str());
    d->Printf(hint, "\tvornPort: %d\n", s.GetVornPort());
    d->Printf(hint, "\tenvironment: \"%s\"\n", ServerInfo::EnvironmentName(s.GetEnvironment()));
    // The same number twice, signed decimal and hexadecimal: 0x51760001 prints as 1366687745
    // (0x51760001).
    d->Printf(hint, "\t360VornServiceId: %d (0x%x)\n", int(s.Get360VornServiceId()), s.Get360VornServiceId());
    d->Printf(hint, "\tVornHostOverride: \"%s\"\n", Text(s.GetVornHostOverride()).c_str());
    d->Printf(hint, "\tMessengerHostOverride: \"%s\"\n", Text(s.GetMessengerHostOverride()).c_str());
    // Port 0 stands for "no override", the value Create leaves in both the messenger and the
    // Corvel port.
    if (s.GetMessengerPortOverride() != 0)
        d->Printf(hint, "\tMessengerPortOverride: %d\n", s.GetMessengerPortOverride());
    else
        d->Printf(hint, "\tMessengerPortOverride: NONE\n");
    d->Printf(hint, "\tCorvelHostOverride: \"%s\"\n", Text(s.GetCorvelHostOverride()).c_str());
    if (s.GetCorvelPortOverride() != 0)
        d->Printf(hint, "\tCorvelPortOverride: %d\n", s.GetCorvelPortOverride());
    else
        d->Printf(hint, "\tCorvelPortOverride: NONE\n");
    // The stored flag says "disabled", so the words are swapped: 0, the value after Create, prints
    // "Enabled".
    d->Printf(hint, "\tSSL: %s\n", s.GetSecureStreamDisabled() ? "Disabled" : "Enabled");
    d->Printf(hint, "\n");

    const TitleInfo& t = m_titleInfo;
    d->Printf(hint, "  TitleInfo:\n");
    d->Printf(hint, "\tclientVersion: \"%s\"\n", Text(t.GetClientVersion()).c_str());
    d->Printf(hint, "\tSKU: \"%s\"\n", Text(t.GetSKU()).c_str());
    d->Printf(hint, "\tplatformOverride: \"%s\"  (Actual Platform: \"%s\")\n", PlatformName(t.GetPlatformOverride()),
              "PC");
    d->Printf(hint, "\t360TitleId: %d (0x%x)\n", int(t.Get360TitleId()), t.Get360TitleId());
    d->Printf(hint, "\tPS3TitleId: \"%s\"\n", Text(t.GetPS3TitleId()).c_str());
    d->Printf(hint, "\tPS3CommunicationId: \"%s\"\n", Text(t.GetPS3CommunicationId()).c_str());
    d->Printf(hint, "\tPS3SPID: \"%s\"\n", Text(t.GetPS3SPID()).c_str());
    d->Printf(hint, "\tPS3ContentMinimumAge: %d\n", t.GetPS3ContentMinimumAge());
    d->Printf(hint, "\tXb360MultiSessionsCheck: %s\n", YesNo(t.GetXb360MultiSessionsCheck()));
    d->Printf(hint, "\n");

    const FrameworkParameters& f = m_framework;
    // The position of a name is its bit number in the options word: options 0x5 print YES for the
    // first and third names and NO for the rest. Bits above 4 show up in the hexadecimal value
    // alone.
    static const char* const kOptions[5] = {"OPTION_TARNWIRE_NO_AUTO_INIT", "OPTION_TARNWIRE_NO_AUTO_IDLE",
                                            "OPTION_XB360_NETWORK_BYPASS_SECURITY",
                                            "OPTION_XB360_NETWORK_USE_SYSTEM_LINK",
                                            "OPTION_TARNWIRE_NO_CAPTURE_DEBUG_OUTPUT"};
    d->Printf(hint, "  FrameworkParameters:\n");
    d->Printf(hint, "\tOptions: %d  (0x%x):\n", int(f.GetOptions()), f.GetOptions());
    for (int bit = 0; bit < 5; ++bit)
        d->Printf(hint, "\t\t%s: %s\n", kOptions[bit], YesNo((f.GetOptions() >> bit) & 1u));
    d->Printf(hint, "\t PS3AutoRegisterSystuilCB: %s\n", YesNo(f.GetPS3AutoRegister()));
    // The slot has a value even when automatic registration is off; the note tells the reader that
    // it then has no effect.
    if (f.GetPS3AutoRegister())
        d->Printf(hint, "\t   PS3SysutilCallbackSlot: %d\n", f.GetPS3CallbackSlot());
    else
        d->Printf(hint, "\t   PS3SysutilCallbackSlot: %d (IGNORED)\n", f.GetPS3CallbackSlot());
    d->Printf(hint, "\tPacketFragmentationSize: %d bytes\n", int(f.GetPacketFragmentationSize()));
    d->Printf(hint, "\tMaxTelemetryEvents: %d events\n", f.GetMaxTelemetryEvents());
    d->Printf(hint, "\tMaxDefaultSimultaneousTxnCount: %d\n", f.GetDefaultMaxSimultaneousTransactionCount());
    d->Printf(hint, "\tMaxActiveNpIdLookups: %d\n", f.GetMaxActiveNpIdLookups());
    d->Printf(hint, "\tNpIdLookupThreadPrio: %d\n", f.GetNpIdLookupThreadPrio());
    d->Printf(hint, "\n");

    d->Printf(hint, "  ServiceRegistrar's Registered Services/Managers:\n");
    // The index is cast to ServiceRegistrar::List below, so the captions must stand in the order
    // of that enumeration: 0 for init time, 1 for connect time.
    const char* const kListCaptions[2] = {"\tServices Registered for Init-time:\n",
                                          "\tServices Registered for Connect-time:\n"};
    for (int list = 0; list < 2; ++list) {
        d->Printf(hint, "%s", kListCaptions[list]);
        const ServiceRegistrar::Entry* e = m_registrar.Head(ServiceRegistrar::List(list));
        if (e == nullptr)
            d->Printf(hint, "\t\tNONE\n");
        // Entries print in the order they were registered, which is also the order in which
        // CreateAll runs them.
        for (; e != nullptr; e = ServiceRegistrar::Next(e))
            d->Printf(hint, "\t\t%s\n", Text(e->Name()).c_str());
    }
    d->Printf(hint, "\n");

    const AchievementManagerParameters& a = m_achievement;
    d->Printf(hint, "  AchievementManagerParameters:\n");
    d->Printf(hint, "\tOfflineAwardIds: (%d total)\n", a.GetOfflineAwardCount());
    for (int k = 0; k < a.GetOfflineAwardCount(); ++k) {
        // The group name and the award id are fixed fields that may lack a terminator, so both go
        // through FixedText with their own sizes before they are printed.
        const OfflineAward& award = a.GetOfflineAwards()[k];
        d->Printf(hint, "\t  Achievement #%d  - (Group: %s)(Id: %s)(Xbox360Id: %i [0x%x])\n", k,
                  Text(FixedText(award.groupName, sizeof(award.groupName))).c_str(),
                  Text(FixedText(award.awardId, sizeof(award.awardId))).c_str(), award.xbox360Id,
                  unsigned(award.xbox360Id));
    }
    d->Printf(hint, "\n");

    d->Printf(hint, "  AssociationManagerParameters:\n");
    // Of the association flags, just the first flag of the recent players list is printed; the
    // second flags and the other list types do not appear.
    d->Printf(hint, "\tRECENT_PLAYERS_LIST:\n\t\tPresence: %s\n",
              YesNo(m_association.GetFirstFlag(AssociationManagerParameters::kRecentPlayersList)));
    d->Printf(hint, "\n");

    const ClubManagerParameters& c = m_club;
    d->Printf(hint, "  ClubManagerParameters:\n");
    d->Printf(hint, "\tmaxMyClubCount %d\n", c.GetMaxMyClubCount());
    d->Printf(hint, "\tclubAttributeCount: %d\n", c.GetClubAttributeCount());
    // The printed numbers start at 0 and are the same indexes that GetClubAttributeName takes.
    for (int k = 0; k < c.GetClubAttributeCount(); ++k)
        d->Printf(hint, "\t\t%d) clubAttribute Name: \"%s\"\n", k, Text(c.GetClubAttributeName(k)).c_str());
    d->Printf(hint, "\tclubMemberAttributeCount: %d\n", c.GetClubMemberAttributeCount());
    for (int k = 0; k < c.GetClubMemberAttributeCount(); ++k)
        d->Printf(hint, "\t\t%d) clubMemberAttribute Name: \"%s\"\n", k,
                  Text(c.GetClubMemberAttributeName(k)).c_str());
    d->Printf(hint, "\n");

    const GameManagerParameters& g = m_gameManager;
    d->Printf(hint, "  GameManagerParameters:\n");
    d->Printf(hint, "\tgameListenPort %d\n", g.GetGameListenPort());
    d->Printf(hint, "\tLanBroadcastPort %d\n", g.GetLanBroadcastPort());
    d->Printf(hint, "\tGameNetworkTimeoutMS %d\n", g.GetGameNetworkTimeoutMS());
    d->Printf(hint, "\tGameReservationTimeoutSecs %d\n", g.GetGameReservationTimeoutSecs());
    d->Printf(hint, "\tMaxGamePlayers %d\n", g.GetMaxGamePlayers());
    d->Printf(hint, "\tTunneling Disabled: %s\n", YesNo(g.GetTunnelingDisabled()));
    d->Printf(hint, "\tUnsafe GamePacket Delivery Enabled: %s\n", YesNo(g.GetUnsafeGamePacketDelivery()));
    d->Printf(hint, "\tUnsecure Channel Enabled: %s\n", YesNo(g.GetUnsecureChannel()));
    d->Printf(hint, "\tDemanglerType: %s\n", DemanglerName(g.GetDemanglerType()));
    d->Printf(hint, "\t360DedicatedServerType: %s\n", DedicatedServerName(g.Get360DedicatedServerType()));
    d->Printf(hint, "\tNetworkQueueIncomingLength %d\n", g.GetNetworkQueueIncomingLength());
    d->Printf(hint, "\tNetworkQueueOutgoingLength %d\n", g.GetNetworkQueueOutgoingLength());
    // Named in the order of the AttribSet values, because the loop casts the index to that type;
    // reordering one without the other would put limits under the wrong name.
    static const char* const kAttribNames[3] = {"GameBaseAttribs", "GameDetailedAttribs", "PlayerAttribs"};
    for (int k = 0; k < 3; ++k) {
        const GameManagerParameters::AttribLimits& l = g.GetAttribLimits(GameManagerParameters::AttribSet(k));
        d->Printf(hint, "\t%s: maxAttribCount: %d,  maxKeyLen: %d,  maxValueLen: %d\n", kAttribNames[k],
                  l.maxAttribCount, l.maxKeyLen, l.maxValueLen);
    }
    d->Printf(hint, "---------------------------------------\n");
}

} // namespace Vorn
