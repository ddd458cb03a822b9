// TextFormat objects: construction from the constructor's values and their exact-name fields.
#include "MoxScriptCall.h"
#include "MoxScriptFixture.h"

#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxTextFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

using MoxTextFormatTest = MoxScriptTest;

// Gives a field as text that can be compared. A null member and the undefined value both read as
// "undefined", and the booleans are told apart by identity with the shared MoxBoolean values
// before the general conversion.
std::string Field(MoxTextFormat* f, const char* name)
{
    MoxValue* v = f->GetMember(QvString(name));
    if (!v || v == MoxValue::GetUndefined())
        return "undefined";
    if (v == MoxBoolean::Get(1))
        return "true";
    if (v == MoxBoolean::Get(0))
        return "false";
    return Text(v);
}

// Success means that the name was accepted, not that the value was stored: align still returns
// true for "sideways", which changes nothing.
void Write(MoxTextFormat* f, const char* name, MoxValue* v) { EXPECT_TRUE(f->SetMember(QvString(name), v)) << name; }

} // namespace

TEST_F(MoxTextFormatTest, NewTextFormatBuildsTheRecordFromItsValues)
{
    // Arguments are pushed last to first, followed by their count and the class name, so "Arial"
    // is argument one and 7 is argument twelve. The second object is made with a count of 0.
    // Registers 0 and 1 hold the two objects for the checks.
    Run("Push 7, 6, 5, \"center\", 0, 0, 2, 0, 1, 16711935, 12.5, \"Arial\", 12, \"TextFormat\"\nNewObject\n"
        "StoreRegister 0\nPop\nPush 0, \"TextFormat\"\nNewObject\nStoreRegister 1\nPop\nEnd\n",
        root, [&] {
            ASSERT_TRUE(MoxRegisterBlock::Get(0)->isTextFormat());
            auto* f = static_cast<MoxTextFormat*>(MoxRegisterBlock::Get(0));
            EXPECT_EQ(Field(f, "font"), "Arial");
            EXPECT_EQ(MoxValue::ToNumber(f->GetMember(QvString("size"))), 12.5f);
            EXPECT_EQ(Field(f, "color"), "16711935");
            EXPECT_EQ(Field(f, "bold"), "true");
            EXPECT_EQ(Field(f, "italic"), "false");
            EXPECT_EQ(Field(f, "underline"), "undefined"); // 2 is neither 0 nor 1
            EXPECT_EQ(Field(f, "align"), "center");
            EXPECT_EQ(Field(f, "leftMargin"), "5");
            EXPECT_EQ(Field(f, "rightMargin"), "6");
            EXPECT_EQ(Field(f, "indent"), "7");
            // Compared for equality, so a stray bit left by the rejected underline value 2 would
            // fail here.
            EXPECT_EQ(f->Record().styleFlags, 2u | 0x10000u | 0x1u | 0x100000u);

            auto* empty = static_cast<MoxTextFormat*>(MoxRegisterBlock::Get(1));
            for (const char* name : {"font", "size", "color", "bold", "italic", "underline", "align", "indent",
                                     "leftMargin", "rightMargin"})
                EXPECT_EQ(Field(empty, name), "undefined") << name;
        });
}

TEST_F(MoxTextFormatTest, FieldWritesFollowTheirTexts)
{
    MoxTextFormat* f = Keep(new MoxTextFormat());
    Write(f, "align", Str("true"));
    EXPECT_EQ(Field(f, "align"), "left");
    Write(f, "align", Str("sideways")); // unknown texts leave it
    EXPECT_EQ(Field(f, "align"), "left");
    Write(f, "align", Str("none"));
    EXPECT_EQ(Field(f, "align"), "undefined");

    Write(f, "underline", MoxBoolean::Get(1));
    EXPECT_EQ(Field(f, "underline"), "true");
    // The value goes from true to false and back to true over the two writes.
    Write(f, "underline", Str("maybe"));
    Write(f, "underline", Str("maybe")); // each other text inverts the value bit
    EXPECT_EQ(Field(f, "underline"), "true");
    Write(f, "italic", Str("true"));
    Write(f, "italic", Str("maybe")); // clears the value, keeps it given
    EXPECT_EQ(Field(f, "italic"), "false");
    // The same text acts differently on each style: underline toggles, italic becomes false, and
    // bold stays as it was.
    Write(f, "bold", Str("maybe")); // no change: still not given
    EXPECT_EQ(Field(f, "bold"), "undefined");

    // The top byte is dropped: 0x12FF0000 is stored as 0xFF0000 and reads back as the decimal text
    // 16711680.
    Write(f, "color", Int(0x12FF0000));
    EXPECT_EQ(Field(f, "color"), std::to_string(0xFF0000));
    Write(f, "size", Int(200)); // above 127: reported, stored anyway
    EXPECT_EQ(MoxValue::ToNumber(f->GetMember(QvString("size"))), 200.0f);
    // Counts the reports of the whole test, the oversized size among them, so adding a write that
    // reports changes this number.
    EXPECT_EQ(host.TakeAsserts().size(), 2u);
}

TEST_F(MoxTextFormatTest, UnimplementedPropertiesAreReportedAndNeverStored)
{
    MoxTextFormat* f = Keep(new MoxTextFormat());
    Write(f, "url", Str("http://x"));
    // Looks in the hash itself, since a null from GetMember alone would not show whether the write
    // had left an entry there.
    EXPECT_EQ(f->GetNativeHash()->Get("url"), nullptr);
    EXPECT_EQ(f->GetMember(QvString("url")), nullptr);
    EXPECT_EQ(f->GetMember(QvString("URL")), nullptr);
    const std::vector<std::string> asserts = host.TakeAsserts();
    // One write and two reads produce two reports, not three.
    ASSERT_EQ(asserts.size(), 2u);
    EXPECT_NE(asserts[0].find("TextFormat: url is unimplemented property."), std::string::npos);
    // A known name in another case is not a field: reported, and left to the property hash.
    EXPECT_FALSE(f->SetMember(QvString("Bold"), Str("true")));
    EXPECT_EQ(Field(f, "bold"), "undefined");
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"0"});
    bool printed = false;
    // Searches the lines instead of comparing the whole list, so other debug output does not
    // matter.
    for (const std::string& l : host.TakeDebugLines())
        printed |= l == "TextFormat: Incorrect case or unimplemented property 'Bold'.\n";
    EXPECT_TRUE(printed);
}

TEST_F(MoxTextFormatTest, RecordMergeTakesOnlySetFields)
{
    MoxTextFormatRecord a;
    a.fontName = "Arial";
    a.size = 10;
    a.styleFlags = 2 | 0x10000;
    MoxTextFormatRecord b;
    b.colour = 0x00FF00;
    b.align = 1;
    // b carries only a colour and an alignment. Its untouched font, size and style flags must
    // count as not set, or they would wipe the values of a.
    a.Merge(b);
    EXPECT_STREQ(a.fontName.CStr(), "Arial");
    EXPECT_EQ(a.size, 10.0f);
    EXPECT_EQ(a.colour, 0x00FF00);
    EXPECT_EQ(a.align, 1);
    EXPECT_EQ(a.styleFlags, 2u | 0x10000u);
}
