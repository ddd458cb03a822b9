/*
 * Cuts the terms text into pieces that the movie fetches by range, and runs the viewer flow that
 * obtains the text from the online service. The viewer logs in through a child flow if needed,
 * requests the text in state 3, keeps the answer in mText and copies it to the shared gTOSText
 * when the terms screen is constructed. The screen itself stores just offsets into gTOSText, so a
 * change of that buffer must be followed by IndexText on the live screen, which SetTOSText and
 * ClearTOSText do. The script commands find the screen through gTOSScreen.
 */
#include "game/frontend/online/FEOnlineTOS.h"

#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FENewsScreen.h"
#include "game/online/ConnectionSys.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace FE {

namespace {

constexpr int32_t kTreeScreen = 39;
constexpr uint32_t kFetchingTextKey = 0xA73FC705;
constexpr uint32_t kLogOutLabelKey = 0x1554890B;

std::vector<char> gTOSText;
FEOnlineTOS* gTOSScreen = nullptr;
FEViewTOSStateManager* gViewer = nullptr;

bool IsSeparator(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// Works as a bounded strlen: a null text counts as 0, and a text with no terminator in its first
// room bytes counts as room, so nothing beyond that limit is read.
size_t TextLength(const char* text, size_t room)
{
    if (text == nullptr)
        return 0;
    const void* end = std::memchr(text, '\0', room);
    return end != nullptr ? size_t(static_cast<const char*>(end) - text) : room;
}

MoxValue* TOSGetNumWords(MoxValue*, int32_t)
{
    FEOnlineTOS* screen = FEOnlineTOS::Get();
    return MoxMakeInt(screen != nullptr ? int32_t(screen->PieceCount()) : 0);
}

// The result's names start at word0 whatever first is. With 5 pieces, first 3 and n 10 give
// numWords 2, with pieces 3 and 4 as word0 and word1. A missing screen or an unreadable argument
// gives undefined instead of an object.
MoxValue* TOSGetWordRange(MoxValue*, int32_t)
{
    FEOnlineTOS* screen = FEOnlineTOS::Get();
    int32_t first = 0, n = 0;
    if (screen == nullptr || !MoxGetArgInt(0, &first) || !MoxGetArgInt(1, &n))
        return MoxValue::GetUndefined();
    const size_t returned = TermsRangeCount(screen->PieceCount(), first, n);
    // A negative first would turn into a huge index here; a count above 0 proves that first lies
    // inside the list.
    const size_t from = returned > 0 ? size_t(first) : 0;
    MoxObject* out = new MoxObject(MoxVFT_Object, int32_t(returned + 1));
    MoxSetMemberInt(out, "numWords", int32_t(returned));
    for (size_t i = 0; i < returned; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "word%d", int(i));
        MoxSetMemberText(out, name, screen->Piece(from + i).c_str());
    }
    return out;
}

MoxValue* TOSGetMode(MoxValue*, int32_t) { return MoxMakeInt(TOSScreenMode()); }

class TOSCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "cmdFEOnlineTOS"; }
    void RegisterCommands() override
    {
        SetMember("GetNumTOSWords", MoxNativeFunction::Create(&TOSGetNumWords));
        SetMember("GetWordRange", MoxNativeFunction::Create(&TOSGetWordRange));
        SetMember("GetMode", MoxNativeFunction::Create(&TOSGetMode));
    }
};

MoxMenuScreen* MakeTOSScreen(int32_t screenId, const char* movieName) { return new FEOnlineTOS(screenId, movieName); }

void CallTree(const char* function)
{
    if (MoxMenuScreen* tree = FEScreenManager::Get().FindScreen(kTreeScreen))
        tree->CallScreenFunction(function, nullptr, 0, 0);
}

} // namespace

// Words sit at even indexes and separators at odd ones, which needs an empty word between two
// adjacent separators: an a and a b with two spaces between them give 0, 1, 2, 2, 3. A non-empty
// text therefore has twice its separators plus one pieces; an empty or null one has none.
std::vector<uint32_t> TermsPieceOffsets(const char* text, size_t length)
{
    std::vector<uint32_t> offsets;
    if (text == nullptr)
        return offsets;
    // The screen passes the buffer size, terminator included. Cutting here makes a buffer that
    // holds just a terminator yield no pieces.
    length = TextLength(text, length);
    if (length == 0)
        return offsets;
    uint32_t wordStart = 0;
    for (size_t p = 0; p < length; ++p) {
        if (!IsSeparator(text[p]))
            continue;
        offsets.push_back(wordStart);
        offsets.push_back(uint32_t(p));
        wordStart = uint32_t(p + 1);
    }
    offsets.push_back(wordStart);
    return offsets;
}

size_t TermsRangeCount(size_t count, int32_t first, int32_t n)
{
    if (first < 0 || n <= 0 || size_t(first) >= count)
        return 0;
    return std::min(size_t(n), count - size_t(first));
}

std::string TermsPiece(const char* text, size_t length, const std::vector<uint32_t>& offsets, size_t index)
{
    if (text == nullptr || index >= offsets.size())
        return std::string();
    // Only the last piece looks for the text's end (the offsets lie inside the text).
    const size_t from = std::min<size_t>(offsets[index], length);
    const size_t to = index + 1 < offsets.size() ? std::min<size_t>(offsets[index + 1], length)
                                                 : from + TextLength(text + from, length - from);
    std::string piece(text + from, to > from ? to - from : 0);
    // At most kPieceCharacters characters (UTF-8 sequences), never a sequence cut in half; a piece
    // of no more bytes than that has no more characters.
    if (piece.size() <= FEOnlineTOS::kPieceCharacters)
        return piece;
    size_t characters = 0;
    for (size_t i = 0; i < piece.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and aren't counted. The cut falls on the
        // first byte of character 2049, so character 2048 keeps all its bytes.
        if ((static_cast<unsigned char>(piece[i]) & 0xC0) == 0x80)
            continue;
        if (++characters > FEOnlineTOS::kPieceCharacters) {
            piece.resize(i);
            break;
        }
    }
    return piece;
}

void SetTOSText(const char* text)
{
    // One byte of the limit is reserved for the terminator. A null text still leaves a one-byte
    // buffer, so TOSText() then returns an empty string, not null. The text must not lie in
    // gTOSText itself, because assign overwrites that buffer before the copy.
    const size_t length = TextLength(text, kTOSTextBytes - 1);
    gTOSText.assign(length + 1, '\0');
    if (length > 0)
        std::memcpy(gTOSText.data(), text, length);
    if (gTOSScreen != nullptr)
        gTOSScreen->IndexText();
}

const char* TOSText() { return gTOSText.empty() ? nullptr : gTOSText.data(); }

void ClearTOSText()
{
    std::fill(gTOSText.begin(), gTOSText.end(), '\0');
    // Swapping with a temporary frees the storage, which clear() would keep, and leaves the vector
    // empty so that TOSText() returns null.
    std::vector<char>().swap(gTOSText);
    if (gTOSScreen != nullptr)
        gTOSScreen->IndexText();
}

int32_t TOSScreenMode()
{
    // The viewer can push a login flow, so both may exist at once; testing the login first makes
    // the answer 1 then.
    if (FEPCOnlineLoginStateManager::Get() != nullptr)
        return 1;
    return FEViewTOSStateManager::Get() == nullptr ? 2 : 0;
}

void RegisterOnlineTextScreens()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    FEScreenTable::Register(FEOnlineTOS::kScreenId, "OnlineTOS", &MakeTOSScreen);
    RegisterNewsScreen();
}

// ---- the terms screen ----

FEOnlineTOS::FEOnlineTOS(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gTOSScreen = this;
    FEKeyboard::Get().SetListener(this);
    IndexText();
}

FEOnlineTOS::~FEOnlineTOS()
{
    FEKeyboard::Get().SetListener(nullptr);
    // A newer screen may have taken gTOSScreen, and then the text stays for it. Otherwise the
    // pointer is dropped before the clearing, so ClearTOSText doesn't index a screen that is being
    // destroyed.
    if (gTOSScreen == this) {
        gTOSScreen = nullptr;
        ClearTOSText();
    }
}

FEOnlineTOS* FEOnlineTOS::Get() { return gTOSScreen; }

void FEOnlineTOS::RegisterScreenCommands()
{
    FE::RegisterScreenCommands<TOSCommands>("cmdFEOnlineTOS");
}

void FEOnlineTOS::IndexText()
{
    const char* text = TOSText();
    mOffsets = TermsPieceOffsets(text, text != nullptr ? gTOSText.size() : 0);
}

std::string FEOnlineTOS::Piece(size_t index) const
{
    const char* text = TOSText();
    return TermsPiece(text, text != nullptr ? gTOSText.size() : 0, mOffsets, index);
}

// ---- the terms viewer ----

FEStateManager* CreateViewTOSStateManager(int32_t type) { return new FEViewTOSStateManager(type); }

FEViewTOSStateManager::FEViewTOSStateManager(int32_t type) : FEStateManager(type)
{
    gViewer = this;
    RegisterOnlineTextScreens();
}

FEViewTOSStateManager::~FEViewTOSStateManager()
{
    CallTree("FadeFront");
    FEScreenManager::Get().ready = true;
    OnlineDB& db = OnlineDB::Instance();
    // The service must not keep a pointer to a destroyed viewer; a listener set by another flow
    // since then is left in place.
    if (db.listener == this)
        db.listener = nullptr;
    std::fill(mText.begin(), mText.end(), '\0');
    if (gViewer == this)
        gViewer = nullptr;
}

FEViewTOSStateManager* FEViewTOSStateManager::Get() { return gViewer; }

void FEViewTOSStateManager::Start()
{
    CallTree("FadeBack");
    FEScreenManager::Get().ready = false;
    if (GetType() != 0)
        return;
    if (IsOnlineLoggedIn()) {
        mExitAllowed = false;
        ChangeState(3);
        return;
    }
    PushChildManager(CreatePCOnlineLoginStateManager(FEOnlineLoginStateManager::kTypeFromFlow), 1);
}

void FEViewTOSStateManager::ChangeState(int32_t state)
{
    mRequestedState = state;
    mBusy = true;
    SetStateAndEnter(state);
}

void FEViewTOSStateManager::Done()
{
    // State 4 and mDone make OnTermsOfService ignore an answer that arrives after the end.
    mDone = true;
    SetState(4);
    Exit();
}

void FEViewTOSStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    // The exit code isn't used: the login state decides. A messenger overlay that closes after the
    // login was lost ends the viewer here as well.
    if (!IsOnlineLoggedIn()) {
        Done();
        return;
    }
    if (GetState() == 1) {
        if (auto* tree = dynamic_cast<MoxMenuTree*>(FEScreenManager::Get().FindScreen(kTreeScreen)))
            tree->ReplaceItem(202, 203, FELocalizer::GetString(kLogOutLabelKey), 0);
        FEScreenManager::Get().ready = false;
        ChangeState(3);
    } else if (GetState() == 5) {
        Exit(); // the messenger overlay closed
    }
}

void FEViewTOSStateManager::EnterState()
{
    if (GetState() == 3) {
        FEDialogConfig::CreateMessageOnly(FEDialogText(kFetchingTextKey));
        FEDialogShow(0);
    }
}

void FEViewTOSStateManager::OnEnterComplete()
{
    // An exit asked while mExitAllowed was false is carried out here, before a request is sent or
    // the screen is touched.
    if (mExitRequested) {
        Done();
        return;
    }
    if (GetState() == 3) {
        mExitAllowed = true;
        // Without a service to ask there is nothing to wait for.
        if (OnlineDB::Instance().RequestTermsOfService(this) == 0) {
            Done();
            return;
        }
    } else if (GetState() == 2) {
        mExitAllowed = true;
        MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(FEOnlineTOS::kScreenId);
        if (screen == nullptr) {
            Done();
            return;
        }
        screen->CallScreenFunction("SetViewOnly", nullptr, 0, 0);
        // Both values become 0 so that the comparison below succeeds and mBusy drops; reading
        // begins, and OnPadButton3 responds from now on.
        SetState(0);
        mRequestedState = 0;
    }
    if (GetState() == mRequestedState)
        mBusy = false;
}

void FEViewTOSStateManager::OnScreenConstructed(int32_t screenId)
{
    if (screenId == FEOnlineTOS::kScreenId)
        SetTOSText(mText.empty() ? "" : mText.data());
}

void FEViewTOSStateManager::OnTermsOfService(const char* text)
{
    if (GetState() != 3 || mDone)
        return;
    const size_t length = TextLength(text, kTOSTextBytes - 1);
    std::fill(mText.begin(), mText.end(), '\0');
    // The viewer needs its own copy because the text is used later, in OnScreenConstructed.
    mText.assign(length + 1, '\0');
    if (length > 0)
        std::memcpy(mText.data(), text, length);
    // An exit asked during the screen switch waits for OnEnterComplete.
    mExitAllowed = false;
    mRequestedState = 2;
    mBusy = true;
    SwitchScreen(FEOnlineTOS::kScreenId, 2, 1, 1);
}

void FEViewTOSStateManager::OnPadBack()
{
    if (GetState() == 0 || GetState() == 3)
        Done();
}

void FEViewTOSStateManager::OnDialogButton(int32_t button)
{
    if (GetState() == 3 && button == 0)
        Done();
}

void FEViewTOSStateManager::OnExitRequest()
{
    if (mExitAllowed)
        Done();
    else
        mExitRequested = true;
}

void FEViewTOSStateManager::OnPadButton3()
{
    if (GetState() != 0)
        return;
    // State 5 has no way back to reading: when the overlay closes, OnChildExited ends the viewer.
    LeaveScreenAndStartChild(CreateMessengerOverlayStateManager(0), 5, 0);
}

} // namespace FE
