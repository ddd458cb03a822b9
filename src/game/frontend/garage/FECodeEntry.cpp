/*
 * Turns typed text into a bonus: the text is hashed, looked up in a fixed table and checked
 * against the used codes, then the reward is given and recorded. FECodeEntry holds the table, the
 * used-code cache and ApplyEntry; FE::FECodeEntryStateManager drives the keyboard, the screen and
 * the result dialog around them. Access to the database, cash, cars, telemetry and login goes
 * through ICodeEntryServices. Control runs from the keyboard or the pad into Submit, from there to
 * ApplyEntry and EnterState, and the dialog's button either ends the flow or starts it over.
 */
#include "game/frontend/garage/FECodeEntry.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/online/public/IOnline.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace FECodeEntry {
namespace {

constexpr uint8_t kUnread = 0xFF;

struct CodeHashes {
    uint32_t codeHash;
    uint32_t textKey;
};

// The code hashes and reward name keys by code id.
constexpr CodeHashes kCodeHashes[kCodes] = {
    {0xE015BF58u, 0x754111CEu},
    {0x683AF337u, 0x754111CFu},
    {0x843BA43Du, 0x754111D0u},
    {0x04F51C6Bu, 0x754111D1u},
    {0x6087840Cu, 0x754111D2u},
    {0x6B707560u, 0x754111D3u},
    {0x97A5AB66u, 0x754111D4u},
    {0xDFFCFEF2u, 0x754111D5u},
    {0x11672DB1u, 0x754111D6u},
    {0xF5CE7BE6u, 0x754111D7u},
    {0xAAC28E82u, 0x754111EFu},
    {0x9D0598DFu, 0x754111F0u},
    {0xFA44E387u, 0x754111F1u},
    {0xF6D173D2u, 0x754111F2u},
    {0xD5E2C56Au, 0x754111F3u},
    {0xEC263E48u, 0x754111F4u},
    {0xDEDC8BBFu, 0x754111F5u},
    {0xE479B732u, 0x754111F6u},
    {0x4A35D9DBu, 0x754111F7u},
    {0xD9F59E07u, 0x754111F8u},
    {0x9A05F21Eu, 0x75411210u},
    {0x167C5BDFu, 0x75411211u},
    {0x0432A696u, 0x75411212u},
    {0xB3AB4448u, 0x75411213u},
    {0x66B4068Cu, 0x75411214u},
    {0x7D29CF3Eu, 0x75411215u},
    {0x1E808159u, 0x75411216u},
    {0x6C8C0AEAu, 0x75411217u},
    {0xCBB47CB6u, 0x75411218u},
    {0x12DF4B27u, 0x75411219u},
    {0xA5EB7646u, 0x75411231u},
    {0x9C645529u, 0x75411232u},
    {0xDBAD78C1u, 0x75411233u},
    {0x5FC3E2B9u, 0x75411234u},
};

// The table: code id = position; the car of code 4 and the items of the unlocking codes are named
// by attribute keys.
const CodeRecord* Table()
{
    static const std::vector<CodeRecord> table = [] {
        std::vector<CodeRecord> t;
        for (uint32_t id = 0; id < kCodes; ++id) {
            // Codes 0, 1, 3 and 5 pay cash and keep item 0. The others get a key made from a name:
            // id 4 from code_reward_car, id 7 from code_item_07, id 12 from code_item_12.
            uint32_t item = 0;
            char name[32];
            if (id == 4) {
                item = Attrib::StringToKey("code_reward_car");
            } else if (id != 0 && id != 1 && id != 3 && id != 5) {
                std::snprintf(name, sizeof name, "code_item_%02u", id);
                item = Attrib::StringToKey(name);
            }
            t.push_back(CodeRecord{kCodeHashes[id].codeHash, id, item, kCodeHashes[id].textKey});
        }
        return t;
    }();
    return table.data();
}

uint8_t gUsed[kCodes];
bool gCacheValid = false;

// Reads the used codes once into gUsed (1 used, 0 not) and answers from memory until ResetCache.
// Ids outside 0..33 are skipped, as they would index past the array.
void FillCache()
{
    if (gCacheValid)
        return;
    std::memset(gUsed, 0, sizeof gUsed);
    std::vector<int32_t> ids;
    if (Seam<ICodeEntryServices>::Get().ReadUsedCodes(&ids))
        for (int32_t id : ids)
            if (id >= 0 && id < kCodes)
                gUsed[id] = 1;
    // Set after a failed read too: every code then counts as not used, and the database is not
    // asked again before the next ResetCache.
    gCacheValid = true;
}

} // namespace

const CodeRecord* Entry(int index) { return index >= 0 && index < kCodes ? &Table()[index] : nullptr; }

int FindEntry(const char* text)
{
    if (text == nullptr)
        return -1;
    const uint32_t hash = bStringHash(text);
    for (int i = 0; i < kCodes; ++i)
        if (Table()[i].codeHash == hash)
            return i;
    return -1;
}

// These are the same four codes for which RewardText has no text, so a code that Submit accepts
// can be named in the dialog.
bool IsExcluded(uint32_t codeId) { return codeId == 23 || codeId == 31 || codeId == 32 || codeId == 33; }

// Must follow a change of the stored used codes, as in ApplyEntry after MarkCodeUsed; otherwise
// IsCodeUsed keeps answering from the earlier read.
void ResetCache()
{
    gCacheValid = false;
    std::memset(gUsed, kUnread, sizeof gUsed);
}

bool IsCodeUsed(uint32_t codeId)
{
    if (codeId >= static_cast<uint32_t>(kCodes))
        return false;
    FillCache();
    return gUsed[codeId] == 1;
}

int32_t IsItemUnlocked(uint32_t itemKey)
{
    // The cash codes carry item key 0, so without this test a key of 0 would match row 0 and
    // report whether that cash code was used.
    if (itemKey == 0)
        return -1;
    for (const char* car : {"diecast_vanguardconcept", "diecast_nakora", "diecast_portena901turbo"})
        if (Attrib::StringToKey(car) == itemKey)
            return 0;
    FillCache();
    for (int i = 0; i < kCodes; ++i)
        if (Table()[i].itemKey == itemKey)
            return gUsed[Table()[i].codeId] == 1 ? 1 : 0;
    return -1;
}

// The used check comes before the reward, so a code pays once. Code 3, for example: the first call
// adds 10000, marks the code, sends "3~", drops the cache and returns kStateAccepted; the second
// call reads the mark back from the database and returns kStateUsed without paying.
int32_t ApplyEntry(int index)
{
    const CodeRecord* entry = Entry(index);
    if (entry == nullptr)
        return kStateRejected;
    if (IsCodeUsed(entry->codeId))
        return kStateUsed;
    ICodeEntryServices& services = Seam<ICodeEntryServices>::Get();
    switch (entry->codeId) {
    case 0:
    case 3: services.AddCash(10000); break;
    case 1:
    case 5: services.AddCash(15000); break;
    case 4:
        // A car that is missing or could not be made leaves the code unused.
        if (services.CreateRewardCar(entry->itemKey) == 0)
            return kStateRejected;
        break;
    default: break; // the item unlocks through IsItemUnlocked
    }
    services.MarkCodeUsed(entry->codeId);
    char text[16];
    std::snprintf(text, sizeof text, "%u~", entry->codeId);
    services.SendTelemetry(text);
    ResetCache();
    services.PostAutoSave();
    return kStateAccepted;
}

} // namespace FECodeEntry

// ---- the game side ----

namespace {
constexpr int32_t kQueryUsedCodes = 82;
constexpr int kSqliteRow = 100;
} // namespace

bool ICodeEntryServices::ReadUsedCodes(std::vector<int32_t>* ids)
{
    SQLDatabase* db = SQLDatabase::Get();
    if (db == nullptr || db->GetConnection() == nullptr)
        return false;
    SqlQuery query(kQueryUsedCodes, db->GetConnection());
    // The steps are capped at 4096, far above the 34 codes, so a query that kept returning rows
    // could not hold the game here. Column 0 is the code id.
    for (int guard = 0; guard < 4096 && query.Step() == kSqliteRow; ++guard)
        ids->push_back(query.GetInt(0));
    return true;
}

void ICodeEntryServices::MarkCodeUsed(uint32_t codeId) { SqlQuery::UpdateInt("CheatCodes", "CodeKey", "status", codeId, 1); }

void ICodeEntryServices::AddCash(int32_t amount) { GarageScreens::AddInt(GarageScreens::kValueCash, amount); }

int32_t ICodeEntryServices::CreateRewardCar(uint32_t vehicleKey)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr ? db->FindCarByKey(vehicleKey) : nullptr;
    if (car == nullptr)
        return 0;
    DALVehicleCommands::CreateCustomizableCar create(car->handle, 0, 0, 4);
    create.Execute();
    // The command reports failure as -1. It becomes 0 here, so ApplyEntry tests one value for both
    // a missing source car and a failed copy.
    return create.newHandle == -1 ? 0 : create.newHandle;
}

void ICodeEntryServices::SendTelemetry(const char* text) { Seam<IOnline>::Get().SendTelemetryEvent(5, 9, text); }

void ICodeEntryServices::PostAutoSave() { EventSys::Post<EAutoSave>(0); }

bool ICodeEntryServices::IsOnlineLoggedIn() { return Seam<IOnline>::Get().IsOnlineLoggedIn(); }

// ---- the flow ----

namespace FE {
namespace {

FECodeEntryStateManager* gCodeEntry = nullptr;

constexpr uint32_t kTitleKeys[2][2] = {{0xBF918CCA, 0x6DB1B4F9}, {0x76A1E7BB, 0x8BC3A600}};

// Each UTF-16 unit gives one char, so the length is kept, and anything outside ASCII turns into a
// question mark. Null gives an empty string.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// The reward text of a code id; false for a code without one.
bool RewardText(const FECodeEntry::CodeRecord& entry, char* out, size_t size)
{
    // The name goes into the car and item texts. The cash texts take an amount instead, which has
    // to match what ApplyEntry pays: 10000 for codes 0 and 3, 15000 for 1 and 5.
    const char* name = FELocalizer::GetString(entry.textKey);
    uint32_t key = 0;
    switch (entry.codeId) {
    case 0:
    case 3: FEFormatStringN(out, size, FELocalizer::GetString(0xE850C0AB), 10000); return true;
    case 1: FEFormatStringN(out, size, FELocalizer::GetString(0xE850C0AB), 15000); return true;
    case 5: FEFormatStringN(out, size, FELocalizer::GetString(0xB06F45D8), 15000); return true;
    case 6: std::snprintf(out, size, "%s", FELocalizer::GetString(0xE6FF15AB)); return true;
    case 22: std::snprintf(out, size, "%s", FELocalizer::GetString(0xA7146BFE)); return true;
    case 2: key = 0x728A1168; break;
    case 4: key = 0x6DD6E545; break;
    case 7: key = 0x5921ABA6; break;
    case 24: key = 0x2263F6C9; break;
    default:
        if ((entry.codeId >= 8 && entry.codeId <= 21) || entry.codeId == 25)
            key = 0x7CD9D6C4;
        else if (entry.codeId >= 26 && entry.codeId <= 30)
            key = 0x9CA09DFA;
        else
            return false;
    }
    FEFormatStringN(out, size, FELocalizer::GetString(key), name);
    return true;
}

} // namespace

FECodeEntryStateManager::FECodeEntryStateManager(int32_t kind) : FEStateManager(kind), mKind(kind)
{
    gCodeEntry = this;
    FECodeEntry::ResetCache();
}

FECodeEntryStateManager::~FECodeEntryStateManager()
{
    if (gCodeEntry == this)
        gCodeEntry = nullptr;
    // A keyboard this flow opened and still listens to closes with it: left open with no one
    // listening, it would hold the next screen's back button.
    FEKeyboard& keyboard = FEKeyboard::Get();
    if (keyboard.Listener() == this) {
        // The listener goes first, so that Cancel cannot call back into an object that is being
        // destroyed.
        keyboard.SetListener(nullptr);
        keyboard.Cancel();
    }
}

FECodeEntryStateManager* FECodeEntryStateManager::Get() { return gCodeEntry; }

void FECodeEntryStateManager::Start()
{
    if (mKind == 0 || Seam<ICodeEntryServices>::Get().IsOnlineLoggedIn()) {
        PushScreenWithState(kScreen, kStateStart, 0);
        return;
    }
    // No login flow runs in this build: an online code entry without a login ends as a failed
    // login does.
    ExitToParent(2);
}

void FECodeEntryStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (mKind != 1)
        return;
    if (Seam<ICodeEntryServices>::Get().IsOnlineLoggedIn()) {
        if (GetState() == kStateLogin)
            Start();
    } else {
        ExitToParent(2);
    }
}

void FECodeEntryStateManager::ActivateKeyboard()
{
    FEKeyboard& keyboard = FEKeyboard::Get();
    keyboard.SetListener(this);
    // kMaxTyped is 27, one less than the 28 chars of mEntered, so a full entry fits with its
    // terminator.
    keyboard.Activate(0, 0, kMaxTyped);
}

// This and OnScreenConstructed both open the keyboard from kStateStart. Whichever runs first moves
// on to kStateTyping, so the other does not open it again.
void FECodeEntryStateManager::OnStateChanged()
{
    if (GetState() == kStateStart) {
        ActivateKeyboard();
        SetState(kStateTyping);
    }
}

void FECodeEntryStateManager::OnScreenConstructed(int32_t screenId)
{
    (void)screenId;
    if (GetState() == kStateStart) {
        ActivateKeyboard();
        SetState(kStateTyping);
    }
    // Tested anew rather than with an else: the step above may just have entered kStateTyping, and
    // the titles are needed then too.
    if (GetState() == kStateTyping) {
        const uint32_t* keys = kTitleKeys[mKind == 0 ? 0 : 1];
        char text[256];
        if (MoxMenuScreen* screen = GarageScreens::Find(kScreen)) {
            std::snprintf(text, sizeof text, "^%s", FELocalizer::GetString(keys[0]));
            screen->SetClipText("mContent.mTextTitle", text);
            std::snprintf(text, sizeof text, "^%s", FELocalizer::GetString(keys[1]));
            screen->SetClipText("mContent.mTextDesc", text);
        }
    }
}

void FECodeEntryStateManager::ShowText(const char* text)
{
    if (text == nullptr)
        text = "";
    if (MoxMenuScreen* screen = GarageScreens::Find(kScreen))
        screen->SetClipText("Screen.mCodeText", text);
    std::snprintf(mEntered, sizeof mEntered, "%s", text);
}

void FECodeEntryStateManager::OnScreenTick()
{
    const FEKeyboard& keyboard = FEKeyboard::Get();
    if (GetState() != kStateTyping || !keyboard.IsActive())
        return;
    const std::string text = Narrow(keyboard.GetText().c_str());
    // Compares just the 27 characters mEntered can hold; a full compare would see a longer text as
    // changed on each tick and send it again.
    if (std::strncmp(text.c_str(), mEntered, sizeof mEntered - 1) != 0)
        ShowText(text.c_str());
}

void FECodeEntryStateManager::ShowKeyboardTextAndSubmit()
{
    FEKeyboard& keyboard = FEKeyboard::Get();
    const std::string text = Narrow(keyboard.GetText().c_str());
    // Closing here must not submit a second time through the listener.
    keyboard.SetListener(nullptr);
    if (keyboard.IsActive())
        keyboard.Accept();
    Submit(text.c_str());
}

void FECodeEntryStateManager::OnPadAccept()
{
    if (GetState() == kStateStart) {
        ActivateKeyboard();
        SetState(kStateTyping);
    } else if (GetState() == kStateTyping) {
        ShowKeyboardTextAndSubmit();
    }
}

void FECodeEntryStateManager::OnKeyboardDone(bool accepted, const char16_t* text)
{
    const std::string typed = Narrow(text);
    if (!accepted || text == nullptr || typed.empty()) {
        ExitToParent(1);
        return;
    }
    Submit(typed.c_str());
}

// Ignored in the result states, where the dialog's button decides how the flow goes on.
void FECodeEntryStateManager::OnPadBack()
{
    if (GetState() == kStateStart || GetState() == kStateTyping)
        ExitToParent();
}

void FECodeEntryStateManager::OnCommand(int32_t code)
{
    if (code == kCommandBack && GetState() == kStateTyping)
        OnPadBack();
}

void FECodeEntryStateManager::Submit(const char* text)
{
    ShowText(text);
    // The online kind does no lookup: the text stays in mEntered for GetEnteredText, and the flow
    // ends.
    if (mKind != 0) {
        ExitToParent();
        return;
    }
    SetState(kStateNotAccepted);
    int32_t state = kStateNotAccepted;
    // Unknown and excluded codes both keep kStateNotAccepted, so the player sees the same message
    // for either.
    const int index = FECodeEntry::FindEntry(mEntered);
    const FECodeEntry::CodeRecord* entry = FECodeEntry::Entry(index);
    if (entry != nullptr && !FECodeEntry::IsExcluded(entry->codeId)) {
        // The results of ApplyEntry are used directly as flow states, so 4, 6 and 7 must stay
        // equal in FECodeEntry and in this class's enum.
        state = FECodeEntry::ApplyEntry(index);
        if (state == kStateAccepted)
            mLastApplied = index;
    }
    SetStateAndEnter(state);
}

void FECodeEntryStateManager::EnterState()
{
    char message[FEDialogConfig::kMessageSize] = {};
    switch (GetState()) {
    case kStateAccepted: {
        const FECodeEntry::CodeRecord* entry = FECodeEntry::Entry(mLastApplied);
        if (entry == nullptr || !RewardText(*entry, message, sizeof message)) {
            ExitToParent(0);
            return;
        }
        break;
    }
    case kStateNotAccepted:
    case kStateRejected:
        std::snprintf(message, sizeof message, "%s", FELocalizer::GetString(mKind == 0 ? 0x5F9A6BFA : 0x82FC0C25));
        break;
    case kStateUsed: std::snprintf(message, sizeof message, "%s", FELocalizer::GetString(0x61729120)); break;
    default: return;
    }
    FEDialogConfig::Create(message, FEDialogText(kDialogKeyOk));
    FEDialogShow(1);
    mLastApplied = -1;
    mDialogChoice = -1;
}

// An accepted code or a refused reward ends the flow. An unknown or used code goes back to
// kStateStart, where the keyboard opens for another try.
void FECodeEntryStateManager::OnDialogButton(int32_t button)
{
    mDialogChoice = button;
    switch (GetState()) {
    case kStateAccepted:
    case kStateRejected: ExitToParent(0); break;
    case kStateNotAccepted:
    case kStateUsed: LeaveScreenToState(kStateStart, 1); break;
    default: break;
    }
    mDialogChoice = -1;
}

} // namespace FE
