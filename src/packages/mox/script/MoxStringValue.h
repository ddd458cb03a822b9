#pragma once
// Script string values: a counted value holding one QvString. Dead string values wait on the
// recycled-string list (linked through mpNext) with their small buffers, so frequent
// temporaries cost neither a pool block nor a text block; the string pool purges the list.
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

class MoxStringValue : public MoxCountedValue {
public:
    // Recycled values keep buffers of up to this capacity.
    static constexpr int32_t kKeptCapacity = 33;

    explicit MoxStringValue(const char* text);
    ~MoxStringValue() override;

    // A new temporary with the text (recycled when the list has one).
    static MoxStringValue* Create(const char* text);
    static MoxStringValue* CreateEmpty() { return Create(""); }
    // The recycled-string list.
    static MoxStringValue* RecycledHead();
    static void SetRecycledHead(MoxStringValue* head);

    // Assigns the text (sharing the representation).
    void SetText(const QvString& text) { str = text; }
    void SetText(const char* text) { str = text ? text : ""; }
    void AppendText(const QvString& text) { str += text; }
    void AppendText(const char* text) { str += text ? text : ""; }
    bool IsStaticText() const { return str.IsStatic(); }

    // `length` and the String methods (exact names); the incorrect-case message otherwise.
    MoxValue* GetMember(const QvString& name) override { return GetStringMember(this, name); }
    // The String member of a receiver (a string value or a String object), or null.
    static MoxValue* GetStringMember(MoxValue* receiver, const QvString& name);
    // The method a string answers for this name (exact case; made on its first use), or null
    // for length and any name that is no method of a string. Quiet: a name of another case is
    // not reported here.
    static MoxValue* FindMethod(const QvString& name);
    // Releases the method values (shutdown and reset).
    static void ReleaseNatives();

    // The String methods.
    static MoxValue* CharAt(MoxValue* self, int32_t argc);
    static MoxValue* CharCodeAt(MoxValue* self, int32_t argc);
    static MoxValue* Concat(MoxValue* self, int32_t argc);
    static MoxValue* FromCharCode(MoxValue* self, int32_t argc);
    static MoxValue* IndexOf(MoxValue* self, int32_t argc);
    static MoxValue* LastIndexOf(MoxValue* self, int32_t argc);
    // Their number forms (the interpreter's calls keep the position on the stack without a
    // value): null with the position in `out`, or the value of a call without arguments.
    static MoxValue* IndexOfNumber(MoxValue* self, int32_t argc, MoxNumber& out);
    static MoxValue* LastIndexOfNumber(MoxValue* self, int32_t argc, MoxNumber& out);
    static MoxValue* Slice(MoxValue* self, int32_t argc);
    static MoxValue* Split(MoxValue* self, int32_t argc);
    static MoxValue* Substr(MoxValue* self, int32_t argc);
    static MoxValue* Substring(MoxValue* self, int32_t argc);
    static MoxValue* ToLowerCase(MoxValue* self, int32_t argc);
    static MoxValue* ToUpperCase(MoxValue* self, int32_t argc);

    void Destroy() override { Recycle(); }
    void Finalize() override { Recycle(); }
    void Recycle();

    QvString str;
    MoxStringValue* mpNext = nullptr;
};
