/*
 * Connects the PC login flow to its UI movies in both directions. Script calls the native
 * functions gathered in one command object; they read the flow through
 * FEPCOnlineLoginStateManager::Get() and either build script objects from it or pass the player's
 * choice back. In the other direction the flow calls the screen objects, which forward text,
 * underlines and jumps to the movie. The file-level pointers hold the live instance of each
 * screen, set on construction and cleared on destruction, so a null from Get() is a normal state.
 * List natives must run before index-based ones: GetPersonas fills the names that PersonaSelected
 * looks up, and GetCountryList fills the letter index that typed keys use.
 */
#include "game/frontend/online/PCOnlineLoginScreens.h"

#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace FE {

namespace {

PCOnlineLogin* gLoginScreen = nullptr;
PCCreateAccount* gCreateScreen = nullptr;
PCForgotPassword* gForgotScreen = nullptr;
PCCountrySelect* gCountryScreen = nullptr;
PCOnlinePersona* gPersonaScreen = nullptr;

int64_t SystemSeconds() { return int64_t(std::time(nullptr)); }
// Never null: SetYearClock swaps null for SystemSeconds, so GetYearInfo calls it without a check.
YearClock gYearClock = &SystemSeconds;

// ---- the natives ----

MoxValue* LoginIsCapturingInput(MoxValue*, int32_t)
{
    // Without a running flow the script gets undefined rather than false, so it can tell "no flow"
    // from "not capturing".
    FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get();
    if (flow == nullptr)
        return MoxValue::GetUndefined();
    return MoxMakeBool(flow->IsKeyboardActive());
}

// The flow is only required to exist; the range itself comes from GetYearInfo. With a clock in
// 2023 the script receives min 1923 and max 2023.
MoxValue* LoginGetYearInfo(MoxValue*, int32_t)
{
    if (FEPCOnlineLoginStateManager::Get() == nullptr)
        return MoxValue::GetUndefined();
    const YearInfo info = GetYearInfo();
    MoxObject* out = new MoxObject(MoxVFT_Object, 2);
    MoxSetMemberInt(out, "min", info.min);
    MoxSetMemberInt(out, "max", info.max);
    return out;
}

// An array object: entries under "0", "1", ... and "length".
MoxObject* NewArray(int32_t count)
{
    // One slot per entry plus one for "length". The caller must still add every entry, since
    // "length" is already set to the full count.
    MoxObject* out = new MoxObject(MoxVFT_Object, count + 1);
    MoxSetMemberInt(out, "length", count);
    return out;
}

// Hands the flow's countries to the script in the flow's own order, so "index" can go back
// unchanged through CountrySelected. No countries gives undefined, not an array of length 0.
MoxValue* CountryGetList(MoxValue*, int32_t)
{
    FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get();
    if (flow == nullptr || flow->CountryNames().empty())
        return MoxValue::GetUndefined();
    // One local copy feeds both the letter index and the script list, so a jump index and a list
    // index always mean the same country.
    const std::vector<std::string> names = flow->CountryNames();
    if (PCCountrySelect* screen = PCCountrySelect::Get())
        screen->IndexCountries(names);
    MoxObject* list = NewArray(int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        MoxObject* entry = new MoxObject(MoxVFT_Object, 2);
        MoxSetMemberInt(entry, "index", int32_t(i));
        MoxSetMemberText(entry, "country", names[i].c_str());
        char key[16];
        // Array keys are decimal text; a 32-bit int needs at most 11 characters and the
        // terminator, so 16 bytes suffice.
        std::snprintf(key, sizeof key, "%d", int(i));
        MoxSetMember(list, key, entry);
    }
    return list;
}

// A missing or non-integer argument leaves the flow untouched. The result is undefined in every
// case.
MoxValue* CountrySelectedNative(MoxValue*, int32_t)
{
    FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get();
    int32_t index = -1;
    if (flow == nullptr || !MoxGetArgInt(0, &index))
        return MoxValue::GetUndefined();
    flow->SelectCountry(index);
    return MoxValue::GetUndefined();
}

MoxValue* PersonaGetList(MoxValue*, int32_t)
{
    FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get();
    PCOnlinePersona* screen = PCOnlinePersona::Get();
    if (flow == nullptr || screen == nullptr)
        return MoxValue::GetUndefined();
    // Replaces the screen's snapshot, which defines what a persona index means until the next
    // call. It is kept on the screen because the flow's own order may differ from the sorted one.
    // An empty list still yields an array, with length 0.
    screen->names = SortedPersonaNames(flow->Personas());
    MoxObject* list = NewArray(int32_t(screen->names.size()));
    for (size_t i = 0; i < screen->names.size(); ++i) {
        MoxObject* entry = new MoxObject(MoxVFT_Object, 2);
        MoxSetMemberInt(entry, "index", int32_t(i));
        MoxSetMemberText(entry, "personaName", screen->names[i].c_str());
        char key[16];
        std::snprintf(key, sizeof key, "%d", int(i));
        MoxSetMember(list, key, entry);
    }
    return list;
}

// The sorted entry of argument 0, or null.
const std::string* PersonaArgument()
{
    PCOnlinePersona* screen = PCOnlinePersona::Get();
    int32_t index = -1;
    if (screen == nullptr || !MoxGetArgInt(0, &index) || index < 0 || size_t(index) >= screen->names.size())
        return nullptr;
    return &screen->names[size_t(index)];
}

// The flow is given the name, not the index, because the index counts in sorted order. An index
// that doesn't resolve is ignored.
MoxValue* PersonaSelectedNative(MoxValue*, int32_t)
{
    FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get();
    const std::string* name = PersonaArgument();
    if (flow != nullptr && name != nullptr)
        flow->SelectPersona(name->c_str());
    return MoxValue::GetUndefined();
}

MoxValue* PersonaCreateNew(MoxValue*, int32_t)
{
    if (FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get())
        flow->StartPersonaName();
    return MoxValue::GetUndefined();
}

// Resolves its argument as PersonaSelected does, then only asks: the flow's AskDisablePersona
// takes over from here.
MoxValue* PersonaDisable(MoxValue*, int32_t)
{
    FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get();
    const std::string* name = PersonaArgument();
    if (flow != nullptr && name != nullptr)
        flow->AskDisablePersona(name->c_str());
    return MoxValue::GetUndefined();
}

MoxValue* PersonaGetToggleItems(MoxValue*, int32_t)
{
    FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get();
    if (flow == nullptr)
        return MoxValue::GetUndefined();
    PersonaToggleItem items[2];
    // Whether the flow has any personas decides which item comes first; the script should act on
    // "id", not on the position.
    PersonaToggleItems(!flow->Personas().empty(), items);
    MoxObject* list = NewArray(2);
    for (int i = 0; i < 2; ++i) {
        MoxObject* entry = new MoxObject(MoxVFT_Object, 4);
        MoxSetMemberInt(entry, "id", items[i].id);
        MoxSetMemberText(entry, "text", items[i].text);
        MoxSetMemberText(entry, "label", items[i].label);
        MoxSetMemberText(entry, "type", "toggle");
        MoxSetMember(list, i == 0 ? "0" : "1", entry);
    }
    return list;
}

MoxValue* PersonaPadBack(MoxValue*, int32_t)
{
    if (FEPCOnlineLoginStateManager* flow = FEPCOnlineLoginStateManager::Get())
        flow->OnPadBack();
    return MoxValue::GetUndefined();
}

// Several screens register this same command set, so a native can be called while the screen it
// serves doesn't exist. That is why each native checks the pointers it uses.
class PCLoginCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "cmdPCOnlineLogin"; }
    void RegisterCommands() override
    {
        SetMember("IsCapturingInput", MoxNativeFunction::Create(&LoginIsCapturingInput));
        SetMember("GetYearInfo", MoxNativeFunction::Create(&LoginGetYearInfo));
        SetMember("GetCountryList", MoxNativeFunction::Create(&CountryGetList));
        SetMember("CountrySelected", MoxNativeFunction::Create(&CountrySelectedNative));
        SetMember("GetPersonas", MoxNativeFunction::Create(&PersonaGetList));
        SetMember("PersonaSelected", MoxNativeFunction::Create(&PersonaSelectedNative));
        SetMember("CreateNewPersona", MoxNativeFunction::Create(&PersonaCreateNew));
        SetMember("DisablePersona", MoxNativeFunction::Create(&PersonaDisable));
        SetMember("GetToggleItems", MoxNativeFunction::Create(&PersonaGetToggleItems));
        SetMember("PadBack", MoxNativeFunction::Create(&PersonaPadBack));
    }
};

// The login screens share one command object on the running UI host.
void RegisterLoginCommands()
{
    FE::RegisterScreenCommands<PCLoginCommands>("cmdPCOnlineLogin");
}

// Gives each screen class a plain function with the signature the screen table stores. The new
// object is handed to the caller.
template <class T>
MoxMenuScreen* MakeLoginScreen(int32_t screenId, const char* movieName)
{
    return new T(screenId, movieName);
}

} // namespace

// UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 and they are
// skipped. For example "é" is 0xC3 0xA9: the first byte adds a star, the second doesn't. Null
// gives an empty string.
std::string MaskedText(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (const char* p = text; *p != '\0'; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) // one star per character, not per byte
            out += '*';
    return out;
}

void SetYearClock(YearClock clock) { gYearClock = clock != nullptr ? clock : &SystemSeconds; }

YearInfo GetYearInfo()
{
    const std::time_t now = std::time_t(gYearClock());
    std::tm utc{};
    // Stays in force when gmtime_r can't convert the clock value, so the range is valid even then.
    int32_t year = 2008;
    if (gmtime_r(&now, &utc) != nullptr)
        year = utc.tm_year + 1900;
    // Guards against a clock set too early: a clock at 0 means 1970, which is raised to 2008 and
    // gives {1908, 2008}.
    if (year < 2008)
        year = 2008;
    return YearInfo{year - 100, year};
}

std::vector<std::string> SortedPersonaNames(const std::vector<std::string>& names)
{
    std::vector<std::string> sorted = names;
    // strcmp compares bytes as unsigned values, so the order is case-sensitive and ignores locale:
    // "Zed" comes before "adam", and non-ASCII letters follow both.
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    return sorted;
}

// The ids belong to the action, not the position: use is 1 and create is 0 in either order. With
// personas the result is {1, 0}; without, {0, 1}, so creating comes first when there is nothing to
// use.
void PersonaToggleItems(bool havePersonas, PersonaToggleItem out[2])
{
    const PersonaToggleItem use{1, "use", "~ON_ONLINE_PERSONA_USE_EXISTING"};
    const PersonaToggleItem create{0, "create", "~ON_ONLINE_PERSONA_CREATE_NEW"};
    out[0] = havePersonas ? use : create;
    out[1] = havePersonas ? create : use;
}

uint32_t PCLoginReasonTextKey(int32_t reason)
{
    switch (reason) {
    case 7: return 0x49B4E6E5;
    case 10: return 0x21791B34;
    case 11: return 0x36F86D27;
    case 12: return 0xAD4056B2;
    case 13: return 0x2898B49D;
    case 14: return 0x2C28520A;
    case 15: return 0x5D453494;
    case 16: return 0x460660FD;
    case 17: return 0x63E4BE45;
    case 18: return 0x5C301031;
    case 19: return 0x661697F3;
    case 20: return 0xEB89551B;
    case 21: return 0x9D7122FE;
    case 22: return 0x9081C167;
    case 23: return 0x881F8EFA;
    case 33: return 0xE64C5A36;
    case 35: return 0xCC195A12;
    case 36: return 0xD4104AF0;
    case 37: return 0x11A0E21C;
    case 38: return 0x9439030F;
    case 39: return 0x047862A2;
    // Reasons not listed, such as 8, 9, 24 to 32 and 34, take the general online text.
    default: return FEOnlineManager::LoginEndedTextKey(reason);
    }
}

void RegisterPCOnlineLoginScreens()
{
    // Makes repeated calls harmless, so the table rows are added once per run.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    FEScreenTable::Register(PCOnlineLogin::kScreenId, "PCOnlineLogin", &MakeLoginScreen<PCOnlineLogin>);
    FEScreenTable::Register(PCCreateAccount::kScreenId, "PCCreateAccount", &MakeLoginScreen<PCCreateAccount>);
    FEScreenTable::Register(PCForgotPassword::kScreenId, "PCForgotPassword", &MakeLoginScreen<PCForgotPassword>);
    FEScreenTable::Register(PCOnlinePersona::kScreenId, "PCOnlinePersona", &MakeLoginScreen<PCOnlinePersona>);
    // The use-existing / create-new / cancel choice is a plain screen: its buttons send the widget
    // names the flow answers.
    if (FEScreenTable::Find(27) == nullptr)
        FEScreenTable::Register(27, "PCOnlineLoginSelection", nullptr);
    FEScreenTable::Register(PCCountrySelect::kScreenId, "CountrySelection", &MakeLoginScreen<PCCountrySelect>);
}

// ---- the login screen ----

PCOnlineLogin::PCOnlineLogin(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gLoginScreen = this;
}
PCOnlineLogin::~PCOnlineLogin()
{
    // Clears the pointer only if it still names this object. If a newer instance was built before
    // this one is destroyed, Get() keeps returning the newer one. The other screens follow the
    // same rule.
    if (gLoginScreen == this)
        gLoginScreen = nullptr;
}
PCOnlineLogin* PCOnlineLogin::Get() { return gLoginScreen; }
void PCOnlineLogin::RegisterScreenCommands() { RegisterLoginCommands(); }

void PCOnlineLogin::ShowFieldText(int32_t field, const char* text)
{
    if (field == 0) {
        CallScreenFunction("UpdateText", nullptr, 0, 2, "txtEmail", text != nullptr ? text : "");
    } else if (field == 1) {
        // The masked string must be a named local, as the movie call receives only its character
        // pointer. The plain password never reaches the movie.
        const std::string masked = MaskedText(text);
        CallScreenFunction("UpdateText", nullptr, 0, 2, "txtPassword", masked.c_str());
    }
}

void PCOnlineLogin::ShowUnderline(int32_t field, bool visible)
{
    if (field == 0 || field == 1)
        SetClipVisible(field == 0 ? "mContent.mcEmailUnderline" : "mContent.mcPasswordUnderline", visible);
}

// ---- the account form ----

PCCreateAccount::PCCreateAccount(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gCreateScreen = this;
}
PCCreateAccount::~PCCreateAccount()
{
    if (gCreateScreen == this)
        gCreateScreen = nullptr;
}
PCCreateAccount* PCCreateAccount::Get() { return gCreateScreen; }
void PCCreateAccount::RegisterScreenCommands() { RegisterLoginCommands(); }

void PCCreateAccount::ShowFieldText(int32_t field, const char* text)
{
    // Null becomes an empty string once here, so every branch below has a valid pointer and clears
    // its field.
    const char* shown = text != nullptr ? text : "";
    switch (field) {
    case 0: CallScreenFunction("UpdateText", nullptr, 0, 2, "txtEmail", shown); return;
    case 1:
    case 2: {
        const std::string masked = MaskedText(shown);
        CallScreenFunction("UpdateText", nullptr, 0, 2, field == 1 ? "txtPassword" : "txtConfirmPassword",
                           masked.c_str());
        return;
    }
    // The birth date parts are written straight to their clips, while the other fields go through
    // the movie's UpdateText function.
    case 3: SetClipText("option_day", shown); return;
    case 4: SetClipText("option_month", shown); return;
    case 5: SetClipText("option_year", shown); return;
    default: return;
    }
}

void PCCreateAccount::ShowUnderline(int32_t field, bool visible)
{
    // Indexed by field number, so the order must match the fields of ShowFieldText: 0 to 2 are
    // underlines, 3 to 5 the date boxes. Other numbers are ignored.
    static constexpr const char* kClips[] = {"mContent.mcEmailUnderline", "mContent.mcPasswordUnderline",
                                             "mContent.mcConfirmPasswordUnderline", "mcDayBox", "mcMonthBox",
                                             "mcYearBox"};
    if (field >= 0 && field < 6)
        SetClipVisible(kClips[field], visible);
}

// ---- forgot password ----

PCForgotPassword::PCForgotPassword(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gForgotScreen = this;
}
PCForgotPassword::~PCForgotPassword()
{
    if (gForgotScreen == this)
        gForgotScreen = nullptr;
}
PCForgotPassword* PCForgotPassword::Get() { return gForgotScreen; }

// ---- the country list ----

PCCountrySelect::PCCountrySelect(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gCountryScreen = this;
    // Makes typed characters arrive at OnKeyChar while the list is up. The destructor removes the
    // listener so the keyboard doesn't keep a pointer to a destroyed screen.
    FEKeyboard::Get().SetListener(this);
}
PCCountrySelect::~PCCountrySelect()
{
    FEKeyboard::Get().SetListener(nullptr);
    if (gCountryScreen == this)
        gCountryScreen = nullptr;
}
PCCountrySelect* PCCountrySelect::Get() { return gCountryScreen; }
void PCCountrySelect::RegisterScreenCommands() { RegisterLoginCommands(); }

void PCCountrySelect::IndexCountries(const std::vector<std::string>& names)
{
    // Starts afresh so that a second GetCountryList leaves no stale indices.
    mFirstLetter.clear();
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty())
            mFirstLetter.emplace(uint8_t(names[i][0]), int32_t(i));
}

int32_t PCCountrySelect::JumpIndex(char16_t key) const
{
    // Only the typed key is folded to upper case, not the stored bytes, so letter keys find names
    // that start with a capital.
    if (key >= u'a' && key <= u'z')
        key = char16_t(key - u'a' + u'A');
    // Must come before the narrowing cast: 0x0141 would otherwise become 0x41 and jump to the
    // countries under A.
    if (key > 0xFF)
        return -1;
    const auto it = mFirstLetter.find(uint8_t(key));
    return it != mFirstLetter.end() ? it->second : -1;
}

void PCCountrySelect::OnKeyChar(char16_t key)
{
    const int32_t index = JumpIndex(key);
    // Keys with no matching country do nothing, so the movie never sees -1.
    if (index < 0)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(index));
    CallScreenFunction("JumpToCountry", nullptr, 0, 1, text);
}

// ---- the persona list ----

PCOnlinePersona::PCOnlinePersona(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gPersonaScreen = this;
}
PCOnlinePersona::~PCOnlinePersona()
{
    if (gPersonaScreen == this)
        gPersonaScreen = nullptr;
}
PCOnlinePersona* PCOnlinePersona::Get() { return gPersonaScreen; }
void PCOnlinePersona::RegisterScreenCommands() { RegisterLoginCommands(); }

// Opens the window in which ShowName has an effect; StopEnteringName closes it. Both tell the
// movie first and then change the flag.
void PCOnlinePersona::StartEnteringName()
{
    CallScreenFunction("StartEnteringName", nullptr, 0, 0);
    mEnteringName = true;
}

void PCOnlinePersona::ShowName(const char* text)
{
    // Text that arrives outside name entry is dropped, so a late update can't overwrite the name
    // field.
    if (mEnteringName)
        SetClipText("mcBackground.txtName", text != nullptr ? text : "");
}

void PCOnlinePersona::StopEnteringName()
{
    CallScreenFunction("StopEnteringName", nullptr, 0, 0);
    mEnteringName = false;
}

} // namespace FE
