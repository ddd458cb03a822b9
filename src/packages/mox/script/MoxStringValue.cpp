#include "packages/mox/script/MoxStringValue.h"

#include "packages/mox/player/MoxFuncs.h"

namespace {
MoxStringValue* spRecycled = nullptr;
} // namespace

MoxStringValue::MoxStringValue(const char* text) : MoxCountedValue(MoxVFT_StringValue), str(text) {}

MoxStringValue::~MoxStringValue() = default;

MoxStringValue* MoxStringValue::RecycledHead() { return spRecycled; }
void MoxStringValue::SetRecycledHead(MoxStringValue* head) { spRecycled = head; }

MoxStringValue* MoxStringValue::Create(const char* text)
{
    if (!text)
        text = "";
    MoxStringValue* s = spRecycled;
    if (!s)
        return new MoxStringValue(text);
    MOX_ASSERT(s->getVtblIndex() == MoxVFT_StringValue, "pNewString->getVtblIndex() == MoxVFT_StringValue");
    MOX_ASSERT(s->getRefCount() == 0, "pNewString->getRefCount() == 0");
    s->QueueNew();
    if (s->str.GetLength() != 0)
        s->str.Reserve(0);
    spRecycled = s->mpNext;
    s->mpNext = nullptr;
    if (*text)
        s->str = text;
    return s;
}

void MoxStringValue::Recycle()
{
    mpNext = spRecycled;
    spRecycled = this;
    if (str.HasCapacityAbove(kKeptCapacity))
        str.Clear();
}
