/*
 * Keeps the properties of a script text format in a record whose fields have a mark for "not
 * given": -1 for the numbers, 3 for the alignment, an empty font name, and a separate given bit
 * for each style. Construct fills the record from the constructor's arguments, and SetMember and
 * GetMember find the field by its exact property name. A field not given reads as undefined. Merge
 * lays one record over another and takes just the fields that were given.
 */
#include "packages/mox/script/MoxTextFormat.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxStringValue.h"

#include <cstdio>
#include <cstring>

namespace {

enum Property {
    kAlign = 1, kBlockIndent, kBold, kBullet, kColor, kFont, kIndent, kItalic, kLeading, kLeftMargin, kRightMargin,
    kTabStops, kTarget, kSize, kUnderline, kUrl, kPropertyCount
};

// Indexed by Property, so the order must follow the enum. Entry 0 is a filler: ID 0 means no
// match, and the searches start at 1.
const char* const kNames[kPropertyCount] = {
    "",       "align",      "blockIndent", "bold",     "bullet", "color",  "font", "indent", "italic",
    "leading", "leftMargin", "rightMargin", "tabStops", "target", "size",   "underline", "url",
};

bool Unimplemented(int32_t id)
{
    return id == kBlockIndent || id == kBullet || id == kLeading || id == kTabStops || id == kTarget || id == kUrl;
}

void ReportUnimplemented(int32_t id, const char* file, int32_t line)
{
    char text[160];
    std::snprintf(text, sizeof text, "!pName->EqualNoCase(\"%s\") && \"TextFormat: %s is unimplemented property.\\n\"",
                  kNames[id], kNames[id]);
    MoxReportAssert(text, file, line);
}

// The exact spelling decides which field is read or written; CaselessId serves only to report
// names.
int32_t ExactId(const QvString& name)
{
    for (int32_t id = 1; id < kPropertyCount; ++id)
        if (name.Equals(kNames[id]))
            return id;
    return 0;
}

int32_t CaselessId(const QvString& name)
{
    for (int32_t id = 1; id < kPropertyCount; ++id)
        if (name.EqualsI(kNames[id]))
            return id;
    return 0;
}

MoxValue* NewText(const QvString& text)
{
    MoxStringValue* s = MoxStringValue::CreateEmpty();
    if (!s)
        return MoxValue::GetUndefined();
    s->SetText(text);
    return s;
}

MoxValue* Style(uint32_t flags, uint32_t given, uint32_t bit)
{
    // Two bits for each style keep "set to false" apart from "not set": the first reads as false,
    // the second as undefined.
    return (flags & given) ? static_cast<MoxValue*>(MoxBoolean::Get((flags & bit) ? 1 : 0)) : MoxValue::GetUndefined();
}

// -1 is the mark for a missing value, so a script that stores -1 itself also reads back undefined.
MoxValue* Optional(int32_t v) { return v == -1 ? MoxValue::GetUndefined() : MoxInteger::Create(v); }

// Codes are 0 for left, 1 for right and 2 for center. Any other text gives 3, which is also the
// mark for no alignment.
int32_t AlignOf(const QvString& text)
{
    if (text.Equals("left") || text.Equals("true"))
        return 0;
    if (text.Equals("center"))
        return 2;
    if (text.Equals("right"))
        return 1;
    return 3;
}

constexpr const char kSizeReadCheck[] =
    "mTextFormat.fSize <= 127.0f && \"Flash locks textformat's size property to 127. It is recommended to reduce the size.\"";
constexpr const char kSizeWriteCheck[] =
    "pValue->toFloat() <= 127.0f && \"Flash locks textformat's size property to 127. It is recommended to reduce the size.\"";

} // namespace

void MoxTextFormatRecord::Merge(const MoxTextFormatRecord& o)
{
    if (o.align != 3)
        align = o.align;
    if (o.colour != -1)
        colour = o.colour;
    if (o.fontName.GetLength() != 0)
        fontName = o.fontName;
    if (o.size != -1.0f)
        size = o.size;
    // The style flags are taken as one unit: if the other record gives only bold, the italic and
    // underline state here is replaced too.
    if (o.styleFlags != kStyleUnset)
        styleFlags = o.styleFlags;
    if (o.indent != -1)
        indent = o.indent;
    if (o.leftMargin != -1)
        leftMargin = o.leftMargin;
    if (o.rightMargin != -1)
        rightMargin = o.rightMargin;
}

MoxTextFormat::MoxTextFormat() : MoxObject(MoxVFT_TextFormat, 8) {}

MoxTextFormat* MoxTextFormat::Construct(int32_t argc)
{
    MoxTextFormat* f = new MoxTextFormat();
    if (!f)
        return nullptr;
    auto arg = [argc](int32_t i) { return gMoxActionInterpreter.Arg(i, argc); };
    // A missing argument becomes -1, the mark the record uses for a number not given.
    auto integer = [&](int32_t i) { return arg(i) ? MoxValue::ToInteger(arg(i)) : -1; };
    auto undefined = [](MoxValue* v) { return !v || v == MoxValue::GetUndefined() || v->isNone(); };
    MoxTextFormatRecord& r = f->mRecord;
    if (!undefined(arg(0)))
        MoxValue::ToString(arg(0), r.fontName);
    r.size = arg(1) ? MoxValue::ToNumber(arg(1)) : -1.0f;
    r.colour = integer(2);
    // Only 0 and 1 count for a style. For bold, 1 sets both bits and 0 sets just the given bit,
    // while a missing argument (-1) or another number leaves the style not given.
    const struct {
        int32_t index;
        uint32_t given, bit;
    } styles[] = {{3, MoxTextFormatRecord::kBoldGiven, MoxTextFormatRecord::kBold},
                  {4, MoxTextFormatRecord::kItalicGiven, MoxTextFormatRecord::kItalic},
                  {5, MoxTextFormatRecord::kUnderlineGiven, MoxTextFormatRecord::kUnderline}};
    for (const auto& s : styles) {
        const int32_t v = integer(s.index);
        if (v == 0)
            r.styleFlags |= s.given;
        else if (v == 1)
            r.styleFlags |= s.given | s.bit;
    }
    // Arguments 6 and 7 are not read; the alignment is argument 8.
    if (!undefined(arg(8))) {
        QvString text;
        MoxValue::ToString(arg(8), text);
        r.align = AlignOf(text);
    }
    r.leftMargin = integer(9);
    r.rightMargin = integer(10);
    r.indent = integer(11);
    return f;
}

MoxValue* MoxTextFormat::GetMember(const QvString& name)
{
    const int32_t id = ExactId(name);
    const MoxTextFormatRecord& r = mRecord;
    switch (id) {
    case kAlign:
        if (r.align >= 0 && r.align <= 2)
            return NewText(QvString(r.align == 0 ? "left" : r.align == 1 ? "right" : "center"));
        return MoxValue::GetUndefined();
    case kBold: return Style(r.styleFlags, MoxTextFormatRecord::kBoldGiven, MoxTextFormatRecord::kBold);
    case kItalic: return Style(r.styleFlags, MoxTextFormatRecord::kItalicGiven, MoxTextFormatRecord::kItalic);
    case kUnderline: return Style(r.styleFlags, MoxTextFormatRecord::kUnderlineGiven, MoxTextFormatRecord::kUnderline);
    // The mark must be tested before masking, since -1 masked to 24 bits would read as the colour
    // 0xFFFFFF.
    case kColor: return r.colour == -1 ? MoxValue::GetUndefined() : MoxInteger::Create(r.colour & 0xFFFFFF);
    case kFont: return r.fontName.GetLength() == 0 ? MoxValue::GetUndefined() : NewText(r.fontName);
    case kIndent: return Optional(r.indent);
    case kLeftMargin: return Optional(r.leftMargin);
    case kRightMargin: return Optional(r.rightMargin);
    case kSize:
        if (r.size == -1.0f)
            return MoxValue::GetUndefined();
        MOX_ASSERT(r.size <= 127.0f, kSizeReadCheck);
        return MoxFloat::Create(r.size);
    default: break;
    }
    // The unimplemented properties, also when written in another case, are reported.
    const int32_t caseless = id ? id : CaselessId(name);
    if (caseless && Unimplemented(caseless))
        ReportUnimplemented(caseless, __FILE__, __LINE__);
    return MoxObject::GetMember(name);
}

bool MoxTextFormat::SetMember(const QvString& name, MoxValue* value)
{
    const int32_t id = ExactId(name);
    if (id == 0) {
        if (CaselessId(name)) {
            MoxDebugPrintf(0, "TextFormat: Incorrect case or unimplemented property '%s'.\n", name.CStr());
            MOX_ASSERT(false, "0");
        }
        // False means that nothing was stored, also for a name that differs only in case.
        return false;
    }
    if (Unimplemented(id))
        return true; // handled: nothing is stored
    MoxTextFormatRecord& r = mRecord;
    QvString text;
    MoxValue::ToString(value, text);
    // "true" and "false" act alike for the three styles, but other text does not: bold stays as it
    // is, italic loses its bit, and underline is flipped, so setting underline to "1" twice leaves
    // its bit where it began.
    auto style = [&](uint32_t given, uint32_t bit, bool invertOther, bool clearOther) {
        if (text.Equals("true"))
            r.styleFlags |= given | bit;
        else if (text.Equals("false"))
            r.styleFlags = (r.styleFlags | given) & ~bit;
        else if (invertOther)
            r.styleFlags = (r.styleFlags | given) ^ bit;
        else if (clearOther)
            r.styleFlags &= ~bit;
    };
    switch (id) {
    case kAlign:
        // "false" and "none" remove the alignment, while an unknown word keeps the current one.
        if (text.Equals("false") || text.Equals("none"))
            r.align = 3;
        else if (AlignOf(text) != 3)
            r.align = AlignOf(text);
        break;
    case kBold: style(MoxTextFormatRecord::kBoldGiven, MoxTextFormatRecord::kBold, false, false); break;
    case kItalic: style(MoxTextFormatRecord::kItalicGiven, MoxTextFormatRecord::kItalic, false, true); break;
    case kUnderline: style(MoxTextFormatRecord::kUnderlineGiven, MoxTextFormatRecord::kUnderline, true, false); break;
    // The mask keeps a colour set by a script apart from the mark: -1 is stored as 0xFFFFFF, a
    // colour that was given.
    case kColor: r.colour = MoxValue::ToInteger(value) & 0xFFFFFF; break;
    case kFont: r.fontName = text; break;
    case kIndent: r.indent = MoxValue::ToInteger(value); break;
    case kLeftMargin: r.leftMargin = MoxValue::ToInteger(value); break;
    case kRightMargin: r.rightMargin = MoxValue::ToInteger(value); break;
    case kSize: {
        const float size = MoxValue::ToNumber(value);
        MOX_ASSERT(size <= 127.0f, kSizeWriteCheck);
        r.size = size;
        break;
    }
    default: break;
    }
    return true;
}

void MoxTextFormat::DestroyGCPointers()
{
    // The font name holds text storage, unlike the number fields, so it is released before the
    // base class drops its own pointers.
    mRecord.fontName.Release();
    MoxObject::DestroyGCPointers();
}

void MoxRegisterTextFormatKinds() { MoxSetKindSize(MoxVFT_TextFormat, sizeof(MoxTextFormat)); }
