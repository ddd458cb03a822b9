/*
 * Answers script reads and writes on dynamic text fields and turns a field's state into a string
 * made by the host. A member name becomes a code, the handle is opened to reach its shared
 * MoxTextRenderState, and the read or write works on that state. Mark drops layout bit 0x1 and
 * records what changed; MoxTextFieldLayout later refreshes the bound variable, fills a
 * MoxLayoutRequest, calls the host and stores the returned rectangle, measures and scroll limit.
 * Reads that depend on those measures lay the field out first when bit 0x4 is set.
 */
#include "packages/mox/player/MoxCIHTextField.h"

#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLayoutRequest.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxTextFormat.h"
#include "packages/mox/script/MoxValue.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The values index kNames, so both lists must keep the same order. MoxFindTextFieldMember loops up
// to kMouseWheelEnabled, so a member added after it also needs that loop bound moved.
enum Member : int32_t {
    kNone = 0,
    kAutoSize,
    kBackground,
    kBackgroundColor,
    kBorder,
    kBorderColor,
    kHScroll,
    kLength,
    kMaxChars,
    kMaxScroll,
    kMultiline,
    kScroll,
    kText,
    kTextColor,
    kTextHeight,
    kTextWidth,
    kType,
    kVariable,
    kWordWrap,
    kHeight,
    kWidth,
    kMouseWheelEnabled,
};

constexpr const char* kNames[] = {"",          "autoSize", "background", "backgroundColor", "border", "borderColor",
                                  "hscroll",   "length",   "maxChars",   "maxscroll",       "multiline", "scroll",
                                  "text",      "textColor", "textHeight", "textWidth",      "type",   "variable",
                                  "wordWrap",  "_height",  "_width",     "mouseWheelEnabled"};

// Packed words of the text state: border colour, flag (24) and alignment (25-28); background
// colour, flag (24), input (25), auto-size mode (26-29), word wrap (30), multiline (31).
constexpr uint32_t kFlagBit = 1u << 24;
// Both masks are four bits wide and sit in different words. An alignment of 2 is stored as 2 << 25
// = 0x4000000, which leaves the border flag at bit 24 alone.
constexpr uint32_t kAlignShift = 25, kAlignMask = 0xFu << kAlignShift;
constexpr uint32_t kAutoSizeShift = 26, kAutoSizeMask = 0xFu << kAutoSizeShift;
constexpr uint32_t kWordWrapBit = 1u << 30;
constexpr uint32_t kMultilineBit = 1u << 31;
// The mode codes are 0 left, 1 right, 2 center and 3 none. ModeOfText, the kModes names and the
// shift of the field in MoxTextFieldLayout all depend on these numbers.
constexpr int32_t kAutoSizeNone = 3;


// Borrowed pointers with no reference held, good only within the call that opened them; s points
// into the instance's render item.
struct Field {
    MoxCIH* handle;
    MoxTextInst* inst;
    MoxTextRenderState* s;
};

// Fills f only on success, so after false the caller's Field is uninitialised and must not be
// read. The type test comes before GetTextState because that call reports an assertion for an
// instance that is not a dynamic text.
bool Open(MoxCIH* h, Field& f)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    if (!inst || !inst->IsDynamicTextInst())
        return false;
    MoxTextRenderState* s = inst->GetTextState();
    if (!s)
        return false;
    f = Field{h, static_cast<MoxTextInst*>(inst), s};
    return true;
}

// Clears the laid-out bit and adds the change bits, keeping those already set: flags 0x21 marked
// with 0x204 become 0x224. Bits without 0x4 make the next layout rebuild the string but do not
// make a measuring read force one.
void Mark(Field& f, uint32_t bits) { f.s->nLayoutFlags = (f.s->nLayoutFlags & ~1u) | bits; }

int32_t AutoSize(const Field& f) { return int32_t((f.s->nBackgroundWord & kAutoSizeMask) >> kAutoSizeShift); }
void SetAutoSize(Field& f, int32_t mode)
{
    f.s->nBackgroundWord = (f.s->nBackgroundWord & ~kAutoSizeMask) | (uint32_t(mode & 0xF) << kAutoSizeShift);
}
int32_t Alignment(const Field& f) { return int32_t((f.s->nBorderWord & kAlignMask) >> kAlignShift); }
void SetAlignment(Field& f, int32_t align)
{
    f.s->nBorderWord = (f.s->nBorderWord & ~kAlignMask) | (uint32_t(align & 0xF) << kAlignShift);
}
bool WordWrap(const Field& f) { return (f.s->nBackgroundWord & kWordWrapBit) != 0; }

void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

MoxCIH* Context(MoxCIH* h)
{
    // The bound variable is resolved from the field's parent; a field without a parent is its own
    // context.
    MoxCIH* parent = h->GetDisplayListParent();
    return parent ? parent : h;
}

void Refresh(Field& f) { f.inst->RefreshFromVariable(Context(f.handle)); }

// MoxTextFieldLayout does not clear 0x4 itself, so this may call it again for a current field; its
// test of bit 0x1 then ends the call before the host is asked.
void LayoutIfPending(Field& f)
{
    if (f.s->nLayoutFlags & 0x4)
        MoxTextFieldLayout(f.handle);
}

// With make false this only looks, and null means the field never got a format of its own. With
// make true the record is created once and kept on the field; null is then still possible when the
// allocation fails.
MoxTextFormat* FormatOf(Field& f, bool make)
{
    if (!f.s->pTextFormat && make) {
        MoxTextFormat* record = new MoxTextFormat();
        if (record) {
            record->AddRef(); // the field's item owns it
            f.inst->SetTextFormat(record);
        }
    }
    return f.s->pTextFormat;
}

// The name of the field character's font, or null.
const char* FontName(Field& f)
{
    MoxCharacter* c = f.inst->GetCharacter();
    MoxCharacter* movie = c ? c->pParentAnim : nullptr;
    // Font ids are looked up in the image of the movie that owns the character; a character with
    // no parent movie falls back to its own image. A negative id, or an id that names something
    // other than a font, gives null.
    MoxAnimation* image = movie ? movie->pImage : (c ? c->pImage : nullptr);
    const int32_t id = f.s->nFontID;
    MoxCharacter* font = image && id >= 0 ? image->GetCharacter(id) : nullptr;
    return font && font->eType == MoxCharacterType_Font ? font->font.pName : nullptr;
}

// The search starts at the parent, never at the field itself. When no sprite is found it returns
// the topmost ancestor, or the field when it has no parent.
MoxCIH* NearestSpriteScope(MoxCIH* h)
{
    MoxCIH* top = h;
    for (MoxCIH* p = h->GetDisplayListParent(); p; p = p->GetDisplayListParent()) {
        top = p;
        if (p->GetCharacterInst() && p->GetCharacterInst()->IsSpriteInstBase())
            return p;
    }
    return top;
}

// A fixed or word-wrapped field reports its local bounds, with a negative extent raised to 0.
// Otherwise the size follows the measured text plus 4, so a text 96 wide gives 100; the same 4 is
// the size an empty auto-sized field collapses to during layout.
float Dimension(Field& f, bool width)
{
    LayoutIfPending(f);
    if (AutoSize(f) == kAutoSizeNone || WordWrap(f)) {
        MoxBounds b{0, 0, 0, 0};
        f.handle->GetLocalBounds(b);
        const float v = width ? b.xMax - b.xMin : b.yMax - b.yMin;
        return v < 0.0f ? 0.0f : v;
    }
    return (width ? f.inst->GetTextWidth() : f.inst->GetTextHeight()) + 4.0f;
}

// Expects text already in lower case. A word outside the list keeps the current mode, so a
// mistyped value does not change the stored mode.
int32_t ModeOfText(const std::string& lower, int32_t current)
{
    if (lower == "left" || lower == "true")
        return 0;
    if (lower == "center")
        return 2;
    if (lower == "right")
        return 1;
    if (lower == "false" || lower == "none")
        return kAutoSizeNone;
    return current;
}

// These three come from the live field state and overwrite whatever a merge put in the record, so
// callers run this last.
void FillFontAlignSize(Field& f, MoxTextFormatRecord& r)
{
    const char* font = FontName(f);
    r.fontName = QvString(font ? font : "");
    r.align = Alignment(f);
    r.size = f.s->fFontHeight;
}

// The result carries no added reference, unlike that of CopyFormat, because it goes straight back
// to the script.
MoxTextFormat* NewFormatFrom(const MoxTextFormatRecord& record)
{
    MoxTextFormat* t = new MoxTextFormat();
    if (t)
        t->Record().Merge(record);
    return t;
}

// Hook that gives a render item its own copy, so that later changes to one record do not reach the
// other. The caller receives one reference and gives it up through DestroyFormat. A null source
// yields a fresh, unmerged record.
MoxTextFormat* CopyFormat(const MoxTextFormat* format)
{
    MoxTextFormat* copy = new MoxTextFormat();
    if (!copy)
        return nullptr;
    if (format)
        copy->Record().Merge(const_cast<MoxTextFormat*>(format)->Record());
    copy->AddRef();
    return copy;
}

void DestroyFormat(MoxTextFormat* format)
{
    if (format)
        format->Release();
}

void LayoutHook(MoxCIH* field) { MoxTextFieldLayout(field); }

} // namespace

int32_t MoxFindTextFieldMember(const QvString& name)
{
    const int32_t n = name.GetLength();
    // The shortest names, such as text, have 4 characters and the longest, mouseWheelEnabled, has
    // 17; other lengths skip the string comparisons.
    if (n < 4 || n > 17)
        return kNone;
    for (int32_t i = 1; i <= kMouseWheelEnabled; ++i)
        if (name == kNames[i])
            return i;
    return kNone;
}

MoxValue* MoxTextFieldGetMember(MoxCIH* h, const QvString& name)
{
    Field f;
    const int32_t m = MoxFindTextFieldMember(name);
    // The name is checked before the handle is opened, so an unrelated name costs no access to the
    // field. hscroll is a known name that can be written but is left unanswered here.
    if (m == kNone || m == kHScroll || !Open(h, f))
        return nullptr;
    MoxTextRenderState* s = f.s;
    switch (m) {
    case kAutoSize: {
        static constexpr const char* kModes[] = {"left", "right", "center", "none"};
        const int32_t mode = AutoSize(f);
        return MoxStringValue::Create(kModes[mode >= 0 && mode <= 3 ? mode : 3]);
    }
    case kBackground: return MoxBoolean::Get((s->nBackgroundWord & kFlagBit) != 0);
    case kBackgroundColor: return MoxInteger::Create(int32_t(s->nBackgroundWord & 0xFFFFFF));
    case kBorder: return MoxBoolean::Get((s->nBorderWord & kFlagBit) != 0);
    case kBorderColor: return MoxInteger::Create(int32_t(s->nBorderWord & 0xFFFFFF));
    // The text may come from a bound variable, so it is refreshed before its length is taken; the
    // text member does the same.
    case kLength: Refresh(f); return MoxInteger::Create(s->text.GetLength());
    case kMaxChars: return MoxValue::GetUndefined();
    case kMaxScroll: LayoutIfPending(f); return MoxInteger::Create(int32_t(f.inst->GetMaxScroll()));
    case kMultiline: return MoxBoolean::Get((s->nBackgroundWord & kMultilineBit) != 0);
    // Layout first, because it can lower the stored scroll position to a new maximum.
    case kScroll: LayoutIfPending(f); return MoxInteger::Create(f.s->nWord);
    case kText: Refresh(f); return MoxStringValue::Create(s->text.CStr());
    case kTextColor: return MoxInteger::Create(int32_t(s->nTextColour & 0xFFFFFF));
    // An empty text reports 0 here, without the 4 that Dimension adds for _height and _width.
    case kTextHeight:
        LayoutIfPending(f);
        return MoxFloat::Create(f.s->text.GetLength() == 0 ? 0.0f : f.inst->GetTextHeight());
    case kTextWidth:
        LayoutIfPending(f);
        return MoxFloat::Create(f.s->text.GetLength() == 0 ? 0.0f : f.inst->GetTextWidth());
    case kType: return MoxStringValue::Create("dynamic");
    case kVariable:
        if (s->variableName.GetLength() == 0)
            return MoxValue::GetUndefined();
        return MoxStringValue::Create(s->variableName.CStr());
    case kWordWrap: return MoxBoolean::Get(WordWrap(f));
    case kHeight: return MoxFloat::Create(Dimension(f, false));
    case kWidth: return MoxFloat::Create(Dimension(f, true));
    case kMouseWheelEnabled: return MoxBoolean::Get(f.inst->IsMouseWheelEnabled());
    default: return nullptr;
    }
}

int32_t MoxTextFieldSetMember(MoxCIH* h, const QvString& name, MoxValue* value)
{
    Field f;
    const int32_t m = MoxFindTextFieldMember(name);
    if (m == kNone || !Open(h, f))
        return 0;
    MoxTextRenderState* s = f.s;
    // A null value is treated as undefined, so the conversions below have an object to work on.
    MoxValue* v = value ? value : MoxValue::GetUndefined();
    switch (m) {
    case kAutoSize: {
        QvString text;
        MoxValue::ToString(v, text);
        std::string lower(text.CStr());
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const int32_t current = AutoSize(f);
        // The bit is chosen from the mode before the write: 0x8 when the field leaves none, 0x10
        // otherwise. It must therefore be worked out before SetAutoSize.
        const uint32_t change = current == kAutoSizeNone && lower != "false" && lower != "none" ? 0x8 : 0x10;
        SetAutoSize(f, ModeOfText(lower, current));
        Mark(f, change | 0x4);
        return 1;
    }
    case kBackground: SetBit(s->nBackgroundWord, kFlagBit, MoxValue::ToBoolean(v)); Mark(f, 0x20); return 1;
    case kBackgroundColor:
        // The flags share the word with the colour, so both sides are masked: a value of 0x1FF0000
        // stores 0xFF0000 and cannot switch the background on.
        s->nBackgroundWord = (s->nBackgroundWord & ~0xFFFFFFu) | (uint32_t(MoxValue::ToInteger(v)) & 0xFFFFFF);
        Mark(f, 0x40);
        return 1;
    case kBorder: SetBit(s->nBorderWord, kFlagBit, MoxValue::ToBoolean(v)); Mark(f, 0x80); return 1;
    case kBorderColor:
        s->nBorderWord = (s->nBorderWord & ~0xFFFFFFu) | (uint32_t(MoxValue::ToInteger(v)) & 0xFFFFFF);
        Mark(f, 0x100);
        return 1;
    case kHScroll:
    case kMaxChars:
    case kType: return 1;
    case kMultiline: SetBit(s->nBackgroundWord, kMultilineBit, MoxValue::ToBoolean(v)); return -1;
    case kScroll: {
        const uint32_t wanted = uint32_t(MoxValue::ToInteger(v));
        // The limit must belong to the current text, so a pending layout runs before it is read.
        // With a limit of 12, a wish of 50 becomes 12 and a wish of 0 becomes 1; an unchanged
        // position marks nothing.
        LayoutIfPending(f);
        const uint32_t maxScroll = f.inst->GetMaxScroll();
        uint32_t scroll = wanted > maxScroll ? maxScroll : wanted;
        if (scroll < 1)
            scroll = 1;
        if (int32_t(scroll) != f.s->nWord) {
            f.s->nWord = int32_t(scroll);
            Mark(f, 0x204);
        }
        return -1;
    }
    case kText: {
        QvString text;
        MoxValue::ToString(v, text);
        if (text == s->text)
            return 1;
        s->text = text;
        // The bound variable is written too; otherwise the next refresh would read its old value
        // and undo this write.
        if (s->variableName.GetLength() > 0)
            MoxAssignVariable(NearestSpriteScope(h), nullptr, s->variableName, MoxStringValue::Create(text.CStr()),
                              true, true, false);
        Mark(f, 0x204);
        return 1;
    }
    case kTextColor:
        // Alpha is forced to opaque: 0x3366FF is stored as 0xFF3366FF. An existing format record
        // gets the plain 24-bit colour as well, since layout prefers the record's colour to this
        // one.
        s->nTextColour = uint32_t(MoxValue::ToInteger(v)) | 0xFF000000u;
        Mark(f, 0x400);
        if (MoxTextFormat* format = FormatOf(f, false))
            format->Record().colour = int32_t(s->nTextColour & 0xFFFFFF);
        return 1;
    case kVariable: {
        QvString text;
        MoxValue::ToString(v, text);
        if (text == s->variableName)
            return 1;
        s->variableName = text;
        // Binding at once shows the variable's value, or seeds the variable with the field's
        // initial text. BindVariable leaves the layout flags alone, hence the mark after it.
        f.inst->BindVariable(Context(h));
        Mark(f, 0x204);
        return 1;
    }
    case kWordWrap: SetBit(s->nBackgroundWord, kWordWrapBit, MoxValue::ToBoolean(v)); Mark(f, 0x1004); return 1;
    case kHeight:
    case kWidth: {
        // An undefined or none value is not consumed, while a negative number is consumed without
        // effect. Otherwise the minimum edge stays put: xMin 10 and a width of 200 give xMax 210.
        if (!v->IsValid() || v->isNone())
            return 0;
        const float n = MoxValue::ToNumber(v);
        if (n < 0.0f)
            return 1;
        if (m == kHeight)
            s->rect.yMax = s->rect.yMin + n;
        else
            s->rect.xMax = s->rect.xMin + n;
        Mark(f, m == kHeight ? 0x2004 : 0x4004);
        return 1;
    }
    case kMouseWheelEnabled: {
        const bool on = MoxValue::ToBoolean(v);
        f.inst->SetMouseWheelEnabled(on);
        if (on)
            if (MoxAnimationTarget* target = MoxGetCurrentAnimationTarget())
                if (!target->mouseListenerSet.Contains(h)) {
                    target->mouseListenerSet.Add(h);
                    if (!target->inputSet.Contains(h))
                        target->inputSet.Add(h);
                }
        return -1;
    }
    case kLength:
    case kMaxScroll:
    case kTextHeight:
    case kTextWidth: return -1;
    default: return 0;
    }
}

// Does nothing when the field is already current. Otherwise it replaces the item's host string and
// brings rectangle, measures and scroll limit in line with it.
void MoxTextFieldLayout(MoxCIH* h)
{
    Field f;
    if (!Open(h, f))
        return;
    // Must come before the test of bit 0x1: a changed variable clears that bit, and the new text
    // would otherwise not be laid out.
    Refresh(f);
    MoxTextRenderState* s = f.s;
    if (s->nLayoutFlags & 0x1)
        return;
    auto* item = f.inst->GetDynamicTextItem(true);
    if (!item)
        return;
    // Taken before SetTextRenderable replaces it, so that the old string can be passed to the
    // host. The shared empty string is filtered out further down and sent as null.
    void* previous = s->pTextRenderable ? s->pTextRenderable->GetString() : nullptr;
    MoxCharacter* c = f.inst->GetCharacter();
    MOX_ASSERT(c && c->pParentAnim, "pParentAnim");
    // Empty text never reaches the host. An auto-sized field shrinks to 4 by 4, but a word-wrapped
    // one keeps its width.
    if (s->text.GetLength() == 0) {
        item->SetTextRenderable(MoxGetEmptyTextString());
        if (AutoSize(f) != kAutoSizeNone) {
            if (!WordWrap(f))
                s->rect.xMax = s->rect.xMin + 4.0f;
            s->rect.yMax = s->rect.yMin + 4.0f;
        }
        f.inst->SetTextWidth(0.0f);
        f.inst->SetTextHeight(0.0f);
        f.inst->SetMaxScroll(1);
    } else {
        MoxLayoutRequest r{};
        MoxTextFormat* format = FormatOf(f, false);
        const MoxTextFormatRecord* record = format ? &format->Record() : nullptr;
        // The request borrows the font name and text pointers, so the record and the state must
        // stay unchanged until the host call returns.
        if (record && record->fontName.GetLength() > 0)
            r.pFontName = record->fontName.CStr();
        else
            r.pFontName = s->nFontID < 0 ? nullptr : FontName(f);
        r.left = s->rect.xMin;
        r.top = s->rect.yMin;
        r.right = s->rect.xMax;
        r.bottom = s->rect.yMax;
        r.nAlignment = Alignment(f);
        r.nAutoSize = AutoSize(f);
        r.bMultiline = (s->nBackgroundWord & kMultilineBit) ? 1 : 0;
        r.bWordWrap = WordWrap(f) ? 1 : 0;
        // A record colour of -1 means none is set, and the field's own colour is used.
        r.nTextColour = record && record->colour != -1 ? uint32_t(record->colour) | 0xFF000000u : s->nTextColour;
        r.nBackgroundColour = s->nBackgroundWord & 0xFFFFFF;
        r.nBorderColour = s->nBorderWord & 0xFFFFFF;
        r.bBackground = (s->nBackgroundWord & kFlagBit) ? 1 : 0;
        r.bBorder = (s->nBorderWord & kFlagBit) ? 1 : 0;
        r.fFontHeight = s->fFontHeight;
        r.nScroll = s->nWord;
        r.pText = s->text.CStr();
        r.nLayoutFlags = s->nLayoutFlags;
        if (record) {
            r.nStyleFlags = record->styleFlags == MoxTextFormatRecord::kStyleUnset ? 0 : record->styleFlags;
            r.nIndent = record->indent;
            r.nLeftMargin = record->leftMargin;
            r.nRightMargin = record->rightMargin;
        } else {
            r.nStyleFlags = 0;
            r.nIndent = r.nLeftMargin = r.nRightMargin = -1;
        }
        // The request carries results back as well. It starts with the present measures and
        // rectangle, so with no host function installed the field keeps them and merely gets a
        // null string.
        r.fTextWidth = f.inst->GetTextWidth();
        r.fTextHeight = f.inst->GetTextHeight();
        r.fMetric = f.inst->GetMetric();
        r.nMaxScroll = int32_t(f.inst->GetMaxScroll());
        r.pPreviousString = previous == MoxGetEmptyTextString() ? nullptr : previous;
        void* made = gMoxFuncs.pfnAllocateString ? gMoxFuncs.pfnAllocateString(&r) : nullptr;
        item->SetTextRenderable(made);
        // The old width has to be read before s->rect is overwritten below.
        const float oldWidth = s->rect.xMax - s->rect.xMin;
        const float newWidth = r.right - r.left;
        const int32_t mode = AutoSize(f);
        // Keeps the anchor of the text in place as the box changes. With tx 50 and a width growing
        // from 100 to 140, centre moves to 30 and right to 10; left stays at 50.
        if (mode != kAutoSizeNone && newWidth != oldWidth) {
            const float tx = h->GetCharacterInst()->GetMatrix()->tx;
            if (mode == 2)
                h->SetProperty(0, tx - (newWidth - oldWidth) / 2.0f, true);
            else if (mode == 1)
                h->SetProperty(0, tx + oldWidth - newWidth, true);
        }
        s->rect = MoxRect{r.left, r.top, r.right, r.bottom};
        f.inst->SetMaxScroll(uint32_t(r.nMaxScroll));
        f.inst->SetTextWidth(r.fTextWidth);
        f.inst->SetTextHeight(r.fTextHeight);
        f.inst->SetMetric(r.fMetric);
        // A shorter text may have fewer scroll positions, so the stored one is pulled down to the
        // new limit.
        if (uint32_t(s->nWord) > uint32_t(r.nMaxScroll))
            s->nWord = r.nMaxScroll;
    }
    s->nLayoutFlags |= 0x1;
}

namespace MoxClipTextMethods {

// Hands the script a separate format object, so edits to it reach the field only through
// SetTextFormat.
MoxValue* GetNewTextFormat(MoxValue* self, int32_t argc)
{
    Field f;
    const bool open = Open(dynamic_cast<MoxCIH*>(self), f);
    MOX_ASSERT(open, "IsDynamicTextInst()");
    if (!open || argc > 0)
        return MoxValue::GetUndefined();
    MoxTextFormat* own = FormatOf(f, true);
    MoxTextFormat* t = NewFormatFrom(own ? own->Record() : MoxTextFormatRecord{});
    if (!t)
        return MoxValue::GetUndefined();
    MoxTextFormatRecord& r = t->Record();
    if (r.colour == -1)
        r.colour = int32_t(f.s->nTextColour);
    FillFontAlignSize(f, r);
    return t;
}

MoxValue* GetTextFormat(MoxValue* self, int32_t argc)
{
    Field f;
    const bool open = Open(dynamic_cast<MoxCIH*>(self), f);
    MOX_ASSERT(open, "IsDynamicTextInst()");
    if (!open || argc > 2)
        return MoxValue::GetUndefined();
    MoxTextFormat* t = new MoxTextFormat();
    if (!t)
        return MoxValue::GetUndefined();
    MoxTextFormatRecord& r = t->Record();
    // The constructor values (undefined, 0, -1, 0, 0, 0, 0, 0, true, 0, 0, 0, 0).
    r.size = 0.0f;
    // -1 marks the colour as unset, which lets the test after the merge tell whether the field's
    // record supplied one.
    r.colour = -1;
    r.styleFlags = MoxTextFormatRecord::kStyleUnset | MoxTextFormatRecord::kBoldGiven |
                   MoxTextFormatRecord::kItalicGiven | MoxTextFormatRecord::kUnderlineGiven;
    r.align = 0;
    r.leftMargin = r.rightMargin = r.indent = 0;
    if (MoxTextFormat* own = FormatOf(f, true))
        r.Merge(own->Record());
    // Set again after the merge, so these bits are present whatever flags it left.
    r.styleFlags |= MoxTextFormatRecord::kBoldGiven | MoxTextFormatRecord::kItalicGiven |
                    MoxTextFormatRecord::kUnderlineGiven;
    // The alpha byte is dropped: a field colour of 0xFF3366FF is reported as 0x3366FF.
    if (r.colour == -1)
        r.colour = int32_t(f.s->nTextColour & 0xFFFFFF);
    FillFontAlignSize(f, r);
    return t;
}

MoxValue* SetTextFormat(MoxValue* self, int32_t argc)
{
    Field f;
    const bool open = Open(dynamic_cast<MoxCIH*>(self), f);
    MOX_ASSERT(open, "IsDynamicTextInst()");
    MoxValue* a = gMoxActionInterpreter.Arg(0, argc);
    if (!open || argc >= 4 || !a || !a->isTextFormat())
        return MoxValue::GetUndefined();
    // A copy, so raising the size below does not alter the script's object.
    MoxTextFormatRecord given = static_cast<MoxTextFormat*>(a)->Record();
    MoxTextFormat* own = FormatOf(f, true);
    if (!own)
        return MoxValue::GetUndefined();
    MoxTextFormatRecord& r = own->Record();
    const uint32_t oldFlags = r.styleFlags;
    r.Merge(given);
    // Replaces the flags left by Merge with the union of old and given ones; a style bit once set
    // is not removed by a later call.
    r.styleFlags = oldFlags | given.styleFlags;
    if (given.fontName.GetLength() > 0)
        r.fontName = given.fontName;
    if (given.colour != -1)
        Mark(f, 0x10400);
    // -1 stands for no size given. A size of 0 or less is raised to 1 before it becomes the
    // field's font height.
    if (given.size != -1.0f) {
        if (given.size <= 0.0f)
            given.size = 1.0f;
        f.s->fFontHeight = given.size;
        Mark(f, 0x10004);
    }
    // 3 stands for no alignment given and leaves the field's alignment as it is.
    if (given.align != 3) {
        SetAlignment(f, given.align);
        Mark(f, 0x20004);
    }
    if (given.colour != -1)
        Mark(f, 0x400);
    return MoxValue::GetUndefined();
}

} // namespace MoxClipTextMethods

void MoxInstallTextFieldHooks(bool on)
{
    if (!on) {
        MoxSetTextFieldHooks(nullptr);
        return;
    }
    const MoxTextFieldHooks hooks{&LayoutHook, &CopyFormat, &DestroyFormat};
    MoxSetTextFieldHooks(&hooks);
}
