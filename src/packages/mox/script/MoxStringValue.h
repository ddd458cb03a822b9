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

    void Destroy() override { Recycle(); }
    void Finalize() override { Recycle(); }
    void Recycle();

    QvString str;
    MoxStringValue* mpNext = nullptr;
};
