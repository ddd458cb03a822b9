#pragma once
// Script TextFormat objects: a text-format record (font, size, colour, alignment, bold, italic
// and underline, indent and margins, each with its unset value) whose fields scripts read and
// write by their exact names; text fields exchange the same record.
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/string/QvString.h"

#include <cstdint>

struct MoxTextFormatRecord {
    // Style flags: 2 plus, per style, a "given" bit and a value bit.
    static constexpr uint32_t kStyleUnset = 2;
    static constexpr uint32_t kBoldGiven = 0x10000, kBold = 0x1;
    static constexpr uint32_t kItalicGiven = 0x100000, kItalic = 0x10;
    static constexpr uint32_t kUnderlineGiven = 0x1000000, kUnderline = 0x100;

    QvString fontName;
    float size = -1.0f;
    int32_t colour = -1;
    int32_t align = 3; // 0 left, 1 right, 2 center, 3 unset
    uint32_t styleFlags = kStyleUnset;
    int32_t indent = -1;
    int32_t leftMargin = -1;
    int32_t rightMargin = -1;

    // Takes every field of `other` that is set.
    void Merge(const MoxTextFormatRecord& other);
};

class MoxTextFormat : public MoxObject {
public:
    MoxTextFormat();
    // `new TextFormat`: up to 13 values from the interpreter's stack (font, size, colour, bold,
    // italic, underline, url, target, align, left margin, right margin, indent, leading).
    static MoxTextFormat* Construct(int32_t argc);

    MoxValue* GetMember(const QvString& name) override;
    bool SetMember(const QvString& name, MoxValue* value) override;
    void DestroyGCPointers() override;

    MoxTextFormatRecord& Record() { return mRecord; }

private:
    MoxTextFormatRecord mRecord;
};

void MoxRegisterTextFormatKinds();
