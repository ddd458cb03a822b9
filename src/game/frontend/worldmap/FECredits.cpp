/*
 * Turns a UTF-16 credits text into short UTF-8 lines and hands them one by one to the credits
 * movie through native functions. The movie asks for a line, reports each line it has deleted and
 * passes on the two shift inputs, which change the scroll speed. These natives are free functions,
 * so they reach the live screen and the running flow through two file-level pointers that the
 * constructors set and the destructors clear. Lines come from the flow's roll while a flow exists,
 * otherwise from a roll the screen reads itself. The last deletion queues a command that sends the
 * flow back to its parent.
 */
#include "game/frontend/worldmap/FECredits.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/FESoundHooks.h"
#include "game/frontend/framework/FETextServices.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "host/DebugOutput.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstring>

namespace FE {

namespace {

constexpr size_t kOnePieceLength = 79;  // a piece this long or shorter is one line
constexpr size_t kCutMark = 80;         // longer pieces are cut before this character
constexpr size_t kLineCharacters = 126; // after the leading "^"
constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char32_t kReversedMark = 0xFFFE;

// Appends one code point as one to four bytes: U+20AC takes the three-byte branch and becomes E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The code points of a UTF-8 text (the localiser's texts); a malformed byte stands for itself.
std::u32string FromUtf8(const char* text)
{
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char b = *p;
        // The lead byte gives the number of continuation bytes, and the next line keeps its
        // payload bits. C3 A9 has one: 0x03 shifted left by six, plus 0x29, gives U+00E9.
        int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        int taken = 1;
        for (int i = 1; i <= extra; ++i) {
            // The terminating zero is no continuation byte either, so a sequence cut short at the
            // end of the text stops here and never reads past it.
            if ((p[i] & 0xC0) != 0x80) {
                extra = 0;
                c = b;
                taken = 1;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
            taken = i + 1;
        }
        out += c;
        p += taken;
    }
    return out;
}

// The limit counts code points, so a multi-byte character is never split. It only bites on a long
// piece without a usable space, since the other pieces arrive with at most 79 characters.
void AddLine(std::vector<std::string>& lines, const std::u32string& piece)
{
    std::string line = "^";
    for (size_t i = 0; i < piece.size() && i < kLineCharacters; ++i)
        AppendUtf8(line, piece[i]);
    lines.push_back(std::move(line));
}

// Wraps a piece at spaces. With 100 characters and the last usable space at index 70, the first
// line takes 70 characters, the space is dropped and the remaining 29 form the second line.
void AddPiece(std::vector<std::string>& lines, std::u32string piece)
{
    if (piece.size() <= kOnePieceLength) {
        AddLine(lines, piece);
        return;
    }
    while (piece.size() > kOnePieceLength) {
        // The search starts at index 79 and goes backwards, so the text before the space found is
        // at most 79 characters long.
        const size_t space = piece.find_last_of(U' ', kCutMark - 1);
        if (space == std::u32string::npos || space == 0) {
            // No space to cut at: an empty line, then the rest whole.
            AddLine(lines, std::u32string());
            if (space == 0)
                piece.erase(0, 1);
            break;
        }
        AddLine(lines, piece.substr(0, space));
        piece.erase(0, space + 1);
    }
    if (piece.size() > 1)
        AddLine(lines, piece);
}

// A line starting with "$" is replaced by the localised text of the key after it, before the split
// at "^", so a localised text can hold several lines too. "A^B" yields two lines, and an empty
// line still yields a bare "^".
void AddCreditsLine(std::vector<std::string>& lines, std::u32string line)
{
    if (!line.empty() && line[0] == U'$') {
        std::string key;
        for (size_t i = 1; i < line.size(); ++i)
            AppendUtf8(key, line[i]);
        line = FromUtf8(FELocalizer::GetString(bStringHash(key.c_str())));
    }
    size_t start = 0;
    for (;;) {
        const size_t hat = line.find(U'^', start);
        AddPiece(lines, line.substr(start, hat == std::u32string::npos ? std::u32string::npos : hat - start));
        if (hat == std::u32string::npos)
            break;
        start = hat + 1;
    }
}

// Neither pointer owns its object; both are null while no screen or flow exists, so users test
// them first.
FECreditsScreen* gCreditsScreen = nullptr;
FECreditsStateManager* gCreditsFlow = nullptr;

// Refuses a second screen while one lives, as the natives can serve only one.
MoxMenuScreen* MakeCreditsScreen(int32_t screenId, const char* movieName)
{
    if (gCreditsScreen != nullptr)
        return nullptr;
    return new FECreditsScreen(screenId, movieName);
}

// An undefined answer tells the movie that there is no line to spawn.
MoxValue* NotifySpawnLinePossible(MoxValue*, int32_t)
{
    const char* line = gCreditsScreen != nullptr ? gCreditsScreen->ActiveRoll().NextLine() : nullptr;
    return line != nullptr ? MoxMakeText(line) : MoxValue::GetUndefined();
}

// The deletion is counted before the flow is tested, so the count stays right without a flow.
MoxValue* CallBackLineDeleted(MoxValue*, int32_t)
{
    // The credits flow ends once its last line has gone; another flow ends its own credits.
    if (gCreditsScreen != nullptr && gCreditsScreen->ActiveRoll().LineDeleted() && gCreditsFlow != nullptr)
        FEScreenInput::Queue(FEScreenInput::kCommand, FECreditsStateManager::kDoneCommand);
    return MoxValue::GetUndefined();
}

MoxValue* OnShiftUp(MoxValue*, int32_t)
{
    if (gCreditsScreen != nullptr) {
        gCreditsScreen->ActiveRoll().ShiftUp();
        gCreditsScreen->ChangeScrollSpeed(gCreditsScreen->ActiveRoll().Speed());
    }
    return MoxValue::GetUndefined();
}

MoxValue* OnShiftDown(MoxValue*, int32_t)
{
    if (gCreditsScreen != nullptr) {
        gCreditsScreen->ActiveRoll().ShiftDown();
        gCreditsScreen->ChangeScrollSpeed(gCreditsScreen->ActiveRoll().Speed());
    }
    return MoxValue::GetUndefined();
}

class CreditsCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FECreditsScreen::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("NotifySpawnLinePossible", MoxNativeFunction::Create(&NotifySpawnLinePossible));
        SetMember("CallBackLineDeleted", MoxNativeFunction::Create(&CallBackLineDeleted));
        SetMember("OnShiftUp", MoxNativeFunction::Create(&OnShiftUp));
        SetMember("OnShiftDown", MoxNativeFunction::Create(&OnShiftDown));
    }
};

} // namespace

// Reads little-endian units byte by byte, so the data needs no alignment; an odd last byte is
// ignored and null data gives no lines.
std::vector<std::string> BuildCreditsLines(const void* data, size_t size)
{
    std::vector<std::string> lines;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t units = data != nullptr ? size / 2 : 0;
    size_t i = 0;
    auto unit = [bytes](size_t n) { return char32_t(bytes[2 * n] | (bytes[2 * n + 1] << 8)); };
    if (units > 0 && unit(0) == kByteOrderMark) {
        i = 1;
    } else if (units > 0 && unit(0) == kReversedMark) {
        host::DebugOutput("credits: the text's byte-order mark is reversed (big-endian text?)\n");
        i = 1;
    }
    std::u32string line;
    // Set while characters wait for a line end. "A", CR LF, CR LF, "B" gives "^A", "^" and "^B"; a
    // text ending in a line break gets no extra empty line.
    bool open = false;
    for (; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        }
        if (c == U'\r' || c == U'\n') {
            // A carriage return and line feed end one line together.
            if (c == U'\n' && i > 0 && unit(i - 1) == U'\r' && !open)
                continue;
            AddCreditsLine(lines, line);
            line.clear();
            open = false;
            continue;
        }
        line += c;
        open = true;
    }
    if (open)
        AddCreditsLine(lines, line);
    return lines;
}

// ---- the roll ----

bool CreditsRoll::Load()
{
    char path[128];
    if (!FEGetCreditsPath(path, sizeof path) || !bFileExists(path))
        return false;
    int size = 0;
    void* data = bGetFile(path, &size, 0);
    if (data == nullptr)
        return false;
    SetLines(BuildCreditsLines(data, size_t(size > 0 ? size : 0)));
    // The lines are copies by now, so the file buffer can go.
    bFree(data);
    return true;
}

// Restarts both counts but keeps the scroll speed.
void CreditsRoll::SetLines(std::vector<std::string> lines)
{
    mLines = std::move(lines);
    mGiven = mDeleted = 0;
}

// The pointer refers to the roll's own string and holds until the lines are replaced or the roll
// is destroyed.
const char* CreditsRoll::NextLine()
{
    if (size_t(mGiven) >= mLines.size())
        return nullptr;
    return mLines[size_t(mGiven++)].c_str();
}

// True just once, when the last line goes: deletions beyond the lines handed out are not counted.
bool CreditsRoll::LineDeleted()
{
    if (mDeleted >= mGiven)
        return false;
    ++mDeleted;
    return size_t(mDeleted) == mLines.size();
}

void CreditsRoll::ShiftUp()
{
    if (mSpeed > kNormalSpeed)
        --mSpeed;
}

void CreditsRoll::ShiftDown()
{
    if (mSpeed < kFastSpeed)
        ++mSpeed;
}

// ---- the screen ----

FECreditsScreen::FECreditsScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gCreditsScreen = this;
}

// The test keeps an older screen from clearing a newer one's registration.
FECreditsScreen::~FECreditsScreen()
{
    if (gCreditsScreen == this)
        gCreditsScreen = nullptr;
}

FECreditsScreen* FECreditsScreen::Get() { return gCreditsScreen; }

void FECreditsScreen::RegisterScreen() { FEScreenTable::Register(kScreenId, kMovie, &MakeCreditsScreen); }

void FECreditsScreen::RegisterScreenCommands()
{
    RegisterScreenCommandObject(
        kCommandName, []() -> MoxExtObject* { return new CreditsCommands(); });
}

CreditsRoll& FECreditsScreen::ActiveRoll()
{
    if (gCreditsFlow != nullptr)
        return gCreditsFlow->Roll();
    if (!mOwnRollRead) {
        // Set before loading, so a missing text is looked for and logged once, not at each call.
        mOwnRollRead = true;
        if (!mOwnRoll.Load())
            host::DebugOutput("credits: no credits text for this region and language\n");
    }
    return mOwnRoll;
}

void FECreditsScreen::ChangeScrollSpeed(int32_t speed)
{
    // The argument points into this string, which must outlive the call.
    const std::string text = std::to_string(speed);
    const char* argument = text.c_str();
    CallScreenFunctionV("SetScrollSpeed", nullptr, 0, 1, &argument);
}

// ---- the flow ----

FECreditsStateManager::FECreditsStateManager() { gCreditsFlow = this; }

FECreditsStateManager::~FECreditsStateManager()
{
    if (gCreditsFlow == this)
        gCreditsFlow = nullptr;
}

FECreditsStateManager* FECreditsStateManager::Current() { return gCreditsFlow; }

// A text that fails to load is only logged: the screen stays pushed and the music is still
// notified.
void FECreditsStateManager::Start()
{
    PushScreenWithState(FECreditsScreen::kScreenId, 0, 0);
    if (!mRoll.Load())
        host::DebugOutput("credits: no credits text for this region and language\n");
    FENotifyMusicFlow("Credits", 0);
}

// The done command comes from CallBackLineDeleted; other codes are ignored.
void FECreditsStateManager::OnCommand(int32_t code)
{
    if (code == kDoneCommand)
        ExitToParent();
}

} // namespace FE
