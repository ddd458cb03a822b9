/*
 * Implements the script array: a block of 64-bit slots, each holding an inline number, a counted
 * value pointer or zero for an empty element. Script reads enter through GetMember, which tries
 * length, the methods, an element index and then the property hash. Native methods take their
 * arguments from the interpreter stack, argument 0 on top, and edit the slots directly, so they
 * must keep slot contents, length and reference counts in step. Sorting works on a counted copy
 * and finds its comparison through two file-level pointers, saved and restored around each sort.
 * The closing functions release cached methods and register value kinds for the array and the
 * other built-in classes.
 */
#include "packages/mox/script/MoxArray.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBuiltins.h"
#include "packages/mox/script/MoxConvert.h"
#include "packages/mox/script/MoxGlobalFunctions.h"
#include "packages/mox/script/MoxStringValue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The order matters: ids index sMethods, which ends at kSortOn, and ReleaseNatives walks kConcat
// to kSortOn. A method with its own body therefore goes before or in place of that end, while
// kToString stays after it because it has no cache slot. Zero is left free to mean "not found".
enum ArrayMember {
    kLength = 1, kConcat, kJoin, kPop, kPush, kShift, kUnshift, kReverse, kSort, kSplice, kSlice, kSortOn, kToString,
};

struct MemberName {
    const char* name;
    int32_t id;
};

// GetMember searches these names before indices and the hash, so a hash entry called "push" can
// never be read through it.
const MemberName kMembers[] = {
    {"length", kLength}, {"concat", kConcat}, {"join", kJoin}, {"pop", kPop}, {"push", kPush},
    {"shift", kShift}, {"unshift", kUnshift}, {"reverse", kReverse}, {"sort", kSort},
    {"splice", kSplice}, {"slice", kSlice}, {"sortOn", kSortOn}, {"toString", kToString},
};

// Method caches: toString shares join's.
MoxNativeFunction* sMethods[kSortOn + 1] = {};

// kLength and kToString have no body here; FindMethod filters out the first and turns the second
// into kJoin before asking.
MoxNativeFn MethodBody(int32_t id)
{
    switch (id) {
    case kConcat: return &MoxArray::Concat;
    case kJoin: return &MoxArray::JoinMethod;
    case kPop: return &MoxArray::Pop;
    case kPush: return &MoxArray::Push;
    case kShift: return &MoxArray::Shift;
    case kUnshift: return &MoxArray::Unshift;
    case kReverse: return &MoxArray::Reverse;
    case kSort: return &MoxArray::Sort;
    case kSplice: return &MoxArray::Splice;
    case kSlice: return &MoxArray::Slice;
    case kSortOn: return &MoxArray::SortOn;
    default: return nullptr;
    }
}

// The number forms of the methods that have one.
MoxNativeNumberFn MethodNumberBody(int32_t id)
{
    switch (id) {
    case kPush: return &MoxArray::PushNumber;
    case kUnshift: return &MoxArray::UnshiftNumber;
    default: return nullptr;
    }
}

int32_t FindMember(const char* name)
{
    for (const MemberName& m : kMembers) {
        if (std::strcmp(m.name, name) == 0)
            return m.id;
    }
    return 0;
}

// Serves only to report a miscased name: GetMember asks after the exact search failed, so a hit
// means something like "Push" for "push".
bool FindMemberI(const QvString& name)
{
    for (const MemberName& m : kMembers) {
        if (name.EqualsI(m.name))
            return true;
    }
    return false;
}

MoxValue* Undefined() { return MoxValue::GetUndefined(); }
// Counted from the top of the stack, so anything a method pushes and leaves there would shift its
// remaining arguments. Callers replace a null result with undefined.
MoxValue* Arg(int32_t i) { return gMoxActionInterpreter.stack.Peek(i); }

// The kind test has to come before the cast, since self may be null or another kind of value; the
// methods answer undefined when this gives null.
MoxArray* Receiver(MoxValue* self)
{
    return self && self->isArray() ? static_cast<MoxArray*>(self) : nullptr;
}

// Arrays being joined right now, innermost last: an array met again gives the empty text.
constexpr int32_t kMaxJoinDepth = 64;
const MoxArray* sJoining[kMaxJoinDepth];
int32_t snJoining = 0;

bool IsJoining(const MoxArray* a)
{
    for (int32_t i = 0; i < snJoining; ++i) {
        if (sJoining[i] == a)
            return true;
    }
    return false;
}

void JoinText(const MoxArray* a, QvString& out);

// The text conversion registered for the array kind. It separates with a comma, whatever separator
// an enclosing Join was given.
void KindText(const MoxValue* v, QvString& out) { JoinText(static_cast<const MoxArray*>(v), out); }

void JoinText(const MoxArray* a, QvString& out) { a->Join(out, ","); }

// The text a comparison reads: a string's own text, else the conversion.
const char* CompareText(MoxValue* v, QvString& scratch)
{
    // The pointer may lead into the value or into scratch, so both must stay alive and unchanged
    // while it is used.
    return MoxValue::GetStringRef(v ? v : Undefined(), scratch).CStr();
}

// The sort passes pointers to the copy's entries, hence the double indirection. Numbers are
// compared as text too: 10 comes before 9 because '1' is below '9'.
int TextCompare(const void* pa, const void* pb)
{
    MoxValue* a = *static_cast<MoxValue* const*>(pa);
    MoxValue* b = *static_cast<MoxValue* const*>(pb);
    QvString sa, sb;
    return std::strcmp(CompareText(a, sa), CompareText(b, sb));
}

// The held comparison function and field name of the running sort (a sort started from inside
// a comparison replaces them, as its caller's sort then reads the new ones).
MoxValue* spCompareFunction = nullptr;
// Points at a string on SortOn's stack frame, so it is valid only while that call runs.
QvString* spSortField = nullptr;

int ScriptCompare(const void* pa, const void* pb)
{
    if (!spCompareFunction)
        return 0;
    MoxValue* a = *static_cast<MoxValue* const*>(pa);
    MoxValue* b = *static_cast<MoxValue* const*>(pb);
    // A native comparison gets its arguments as a plain array and needs no script run or stack
    // clean-up.
    if (spCompareFunction->isNativeFunction()) {
        MoxValue* args[2] = {a, b};
        return MoxValue::ToInteger(MoxCallNative(spCompareFunction, Undefined(), args, 2));
    }
    // A run of its own around the call, as for every script run started from native code; the
    // comparison's arguments go on the interpreter stack with a on top (argument 0).
    MoxActionInterpreter& in = gMoxActionInterpreter;
    // Kept in a local and counted around the call, because the script may start another sort,
    // which changes spCompareFunction.
    MoxValue* function = spCompareFunction;
    const MoxDebugCallRecord record{"MoxArraySortScriptFunction", Undefined(), 0};
    const int32_t token = in.BeginScriptRun(record);
    // The stack height before the arguments. Whatever lies above it after the call is the result;
    // if nothing does, the two elements count as equal.
    const int32_t base = in.stack.GetSize();
    int result = 0;
    if (in.PushChecked(b ? b : Undefined()) && in.PushChecked(a ? a : Undefined())) {
        function->AddRef();
        in.CallValue(Undefined(), function, 2, nullptr, nullptr);
        function->Release();
        if (in.stack.GetSize() > base)
            result = MoxValue::ToInteger(in.stack.Peek(0));
    } else {
        in.AbortRun();
    }
    // Brings the stack back to its height on entry. The arguments of the enclosing Sort call lie
    // below and must not be disturbed.
    while (in.stack.GetSize() > base)
        in.stack.Pop();
    in.EndScriptRun(token, record);
    return result;
}

// Compares two elements by the text of one field. Two objects are read straight from their own
// hashes, so inherited members are not seen, and a pair in which either lacks the field counts as
// equal.
int FieldCompare(const void* pa, const void* pb)
{
    MoxValue* a = *static_cast<MoxValue* const*>(pa);
    MoxValue* b = *static_cast<MoxValue* const*>(pb);
    if (!spSortField)
        return 0;
    if (a && b && a->isObject() && b->isObject()) {
        MoxValue* fa = a->GetNativeHash()->Get(*spSortField);
        MoxValue* fb = b->GetNativeHash()->Get(*spSortField);
        if (!fa || !fb)
            return 0;
        return TextCompare(&fa, &fb);
    }
    if (a && b && a->isArray() && b->isArray()) {
        // For elements that are arrays the field is an index: "2" compares their third elements.
        // An index past the end reads as undefined, and its text is compared.
        const int32_t i = std::atoi(spSortField->CStr());
        MoxValue* ea = static_cast<MoxArray*>(a)->GetAtSafe(i);
        MoxValue* eb = static_cast<MoxArray*>(b)->GetAtSafe(i);
        return TextCompare(&ea, &eb);
    }
    MOX_ASSERT(false, "NOT_REACHED");
    return 0;
}

// Decides whether SortCopy may take the faster path. Entries can be dereferenced without a null
// test because GetAtSafe filled the copy.
bool AllPlainStrings(MoxValue* const* values, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (values[i]->getVtblIndex() != MoxVFT_StringValue || !values[i]->IsValid())
            return false;
    return true;
}

// A string value and its text, read once for the whole sort, with the text's first eight bytes
// (zero after its end) as a big-endian key: two keys compare as strcmp compares those bytes.
struct TextEntry {
    uint64_t key;
    const char* text;
    MoxValue* value;
};

// Also what keeps the 32-bit size computation in SortPlainStrings from wrapping.
static_assert(uint64_t(MoxArray::kMaxLength) * 2 * sizeof(TextEntry) <= UINT32_MAX,
              "the entries of the longest array and their merge space fit one block");

uint64_t TextKey(const char* text)
{
    uint64_t key = 0;
    int32_t i = 0;
    for (; i < 8 && text[i]; ++i)
        key = (key << 8) | static_cast<unsigned char>(text[i]);
    // Moves a short text's bytes to the top so that shorter texts sort first: "ab" gives 0x6162
    // shifted by 48 bits, below the key of "abc". The empty text is handled apart because shifting
    // a 64-bit value by 64 is undefined.
    return i == 0 ? 0 : key << (8 * (8 - i));
}

// strcmp(a->text, b->text) < 0: the keys decide unless they are equal; equal keys with an end
// within the eight bytes are equal texts, else the rest of the texts decides.
bool TextBefore(const TextEntry& a, const TextEntry& b)
{
    if (a.key != b.key)
        return a.key < b.key;
    if ((a.key & 0xFF) == 0)
        return false; // both texts end within their first eight bytes, at the same place
    // Reached only when both texts fill all eight key bytes, so text + 8 is at worst the
    // terminating zero.
    return std::strcmp(a.text + 8, b.text + 8) < 0;
}

// A stable merge sort of the entries (equal texts keep their order, as the C library's merge
// sort keeps them); `scratch` holds n entries.
void MergeSortEntries(TextEntry* entries, TextEntry* scratch, int32_t n)
{
    // Insertion sort first orders runs of 16, which the merge passes below then double in width.
    // An entry moves left only past entries it is strictly before, which keeps equal texts in
    // order.
    constexpr int32_t kRun = 16;
    for (int32_t start = 0; start < n; start += kRun) {
        const int32_t stop = std::min(n, start + kRun);
        for (int32_t i = start + 1; i < stop; ++i) {
            const TextEntry e = entries[i];
            int32_t j = i;
            for (; j > start && TextBefore(e, entries[j - 1]); --j)
                entries[j] = entries[j - 1];
            entries[j] = e;
        }
    }
    TextEntry* from = entries;
    TextEntry* to = scratch;
    // With 40 entries, the first pass merges 0..15 with 16..31 and carries 32..39 over; the
    // second, at width 32, merges everything. Clamping mid and right to n makes an unpaired tail a
    // plain copy.
    for (int32_t width = kRun; width < n; width *= 2) {
        for (int32_t left = 0; left < n; left += 2 * width) {
            const int32_t mid = std::min(n, left + width);
            const int32_t right = std::min(n, left + 2 * width);
            int32_t i = left, j = mid, k = left;
            // On a tie the left entry is taken, as stability requires.
            while (i < mid && j < right)
                to[k++] = TextBefore(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < right)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    // Each pass swaps the two buffers, so after an odd number of passes the sorted entries lie in
    // scratch.
    if (from != entries)
        std::copy(from, from + n, entries);
}

// The text sort of string values: the comparisons TextCompare makes, on texts read once (a
// string value's text does not change while the copy holds it), in a stable sort.
void SortPlainStrings(MoxValue** values, int32_t n)
{
    // Twice n entries: the first half is sorted, the second half is the merge space.
    const uint32_t bytes = uint32_t(n) * 2u * uint32_t(sizeof(TextEntry));
    void* block = MoxNonGCAllocSized(bytes);
    if (!block) {
        // Without memory for the entries the same comparisons are made in place, converting the
        // values again at each one.
        std::qsort(values, size_t(n), sizeof(MoxValue*), &TextCompare);
        return;
    }
    TextEntry* entries = static_cast<TextEntry*>(block);
    for (int32_t i = 0; i < n; ++i) {
        // Stays empty because the caller has checked that each value is a plain string, whose own
        // text is returned. That is why the pointer kept in the entry may outlive this local.
        QvString unused;
        const char* text = CompareText(values[i], unused);
        entries[i] = TextEntry{TextKey(text), text, values[i]};
    }
    MergeSortEntries(entries, entries + n, n);
    for (int32_t i = 0; i < n; ++i)
        values[i] = entries[i].value;
    MoxNonGCFreeSized(block);
}

// Sorts a counted copy of the elements and stores the result back, so a comparison that
// edits the array cannot disturb the sort or leave it holding freed values.
void SortCopy(MoxArray* a, int (*compare)(const void*, const void*))
{
    const int32_t n = a->GetLength();
    // Also the exit for an empty array. If the copy below cannot be allocated, the array is left
    // unsorted.
    if (n < 2)
        return;
    MoxValue** copy = static_cast<MoxValue**>(MoxNonGCAllocSized(uint32_t(n) * uint32_t(sizeof(MoxValue*))));
    if (!copy)
        return;
    for (int32_t i = 0; i < n; ++i) {
        copy[i] = a->GetAtSafe(i);
        copy[i]->AddRef();
    }
    // A script comparison could drop the last outside reference to the array, which is still
    // needed for storing the result.
    a->AddRef();
    if (compare == &TextCompare && AllPlainStrings(copy, n))
        SortPlainStrings(copy, n);
    else
        std::qsort(copy, size_t(n), sizeof(MoxValue*), compare);
    // SetAtGrow rather than SetAt, since a comparison may have shortened the array; its length
    // then comes back to at least n. Elements a comparison appended past n stay where they are.
    for (int32_t i = 0; i < n; ++i)
        a->SetAtGrow(i, copy[i]);
    // Only after the array has taken its own references again, so no value reaches a count of zero
    // in between.
    for (int32_t i = 0; i < n; ++i)
        copy[i]->Release();
    MoxNonGCFreeSized(copy);
    a->Release();
}

} // namespace

MoxArray::MoxArray() : MoxObject(MoxVFT_Array, 8) {}

MoxArray::MoxArray(int32_t count, MoxValue* const* values) : MoxObject(MoxVFT_Array, count > 0 ? count : 8)
{
    if (count <= 0)
        return;
    if (!EnsureCapacity(count))
        return;
    // The length goes up before the stores because SetAt ignores an index at or past it.
    mnLength = count;
    for (int32_t i = 0; i < count; ++i)
        SetAt(i, values && values[i] ? values[i] : Undefined());
}

// Frees nothing itself: DestroyGCPointers must have run first to release the elements and the
// block.
MoxArray::~MoxArray()
{
    MOX_ASSERT(mpSlots == nullptr, "mpValues == NULL && \"DestroyGCPointers Was not called on this object before deletion!\"");
    MOX_ASSERT(mnLength == 0, "mnLength == 0 && \"DestroyGCPointers Was not called on this object before deletion!\"");
    MOX_ASSERT(mnCapacity == 0, "mnCapacity == 0 && \"DestroyGCPointers Was not called on this object before deletion!\"");
}

// A single whole, non-negative number is a length; anything else is a list of elements. So 5 gives
// five undefined elements, while 2.5, the integer -3, the string "5" or two numbers become
// elements themselves.
MoxArray* MoxArray::Construct(int32_t argc)
{
    MoxArray* a = new MoxArray();
    if (!a)
        return nullptr;
    if (argc == 1) {
        MoxValue* v = Arg(0);
        int32_t count = -1;
        if (v && v->isInteger() && v->AsInteger()->GetValue() >= 0)
            count = v->AsInteger()->GetValue();
        else if (v && v->isFloat()) {
            const float f = v->AsFloat()->GetValue();
            if (std::isfinite(f) && std::trunc(f) == f) {
                if (f < 0.0f)
                    MOX_ASSERT(false, "nElements >= 0");
                else
                    count = MoxValue::ToInteger(v);
            }
        }
        if (count >= 0) {
            // A length at or over the limit gives an empty array, not a shortened one.
            if (count >= kMaxLength) {
                MOX_ASSERT(false, "nElements < MoxArray::kMaxLength");
                return a;
            }
            // Setting the length is enough, as EnsureCapacity has already filled the new slots
            // with undefined.
            if (count > 0 && a->EnsureCapacity(count))
                a->mnLength = count;
            return a;
        }
    }
    for (int32_t i = 0; i < argc; ++i)
        a->Append(Arg(i) ? Arg(i) : Undefined());
    return a;
}

// Null for "length", which is a value and not a method. toString can share join's function because
// join without arguments separates with a comma.
MoxValue* MoxArray::FindMethod(const QvString& name)
{
    const int32_t id = FindMember(name.CStr());
    if (id == 0 || id == kLength)
        return nullptr;
    const int32_t body = id == kToString ? kJoin : id;
    return MoxCachedMethod(sMethods[body], MethodBody(body), MethodNumberBody(body));
}

MoxValue* MoxArray::GetMember(const QvString& name)
{
    if (name.Equals("length"))
        return MoxInteger::Create(mnLength);
    if (MoxValue* method = FindMethod(name))
        return method;
    // Only a diagnostic: the look-up goes on, and the miscased name may still be found in the
    // hash.
    if (FindMemberI(name)) {
        MoxDebugPrintf(0, "MoxArray: Incorrect case for '%s'.\n", name.CStr());
        MOX_ASSERT(false, "0");
    }
    const char* text = name.CStr();
    if (*text) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // The whole text must be a number: "12" reads element 12, while "12a" goes to the hash.
        // The range is tested on the long before it is narrowed, and a negative index gives
        // undefined without trying the hash.
        if (end && *end == '\0')
            return n < 0 || n >= kMaxLength ? Undefined() : GetAtSafe(int32_t(n));
    }
    return mHash.Get(name);
}

bool MoxArray::SetMember(const QvString& name, MoxValue* value)
{
    const char* text = name.CStr();
    const int32_t index = std::atoi(text);
    // atoi gives 0 for "0" and for text that is no number, so the first character tells them
    // apart: "0" stores element 0, while "name" is refused with false.
    if (index == 0 && text[0] != '0')
        return false;
    SetAtGrow(index, value ? value : Undefined());
    return true;
}

void MoxArray::DestroyGCPointers()
{
    MoxObject::DestroyGCPointers();
    MOX_ASSERT(mpSlots != nullptr || mnLength == 0, "mpValues != NULL || mnLength == 0");
    MOX_ASSERT(mnLength <= mnCapacity, "mnLength <= mnCapacity");
    if (mpSlots) {
        // Released from a local copy of the pointer, so a release that reaches back into this
        // array finds it already empty.
        uint64_t* slots = mpSlots;
        const int32_t capacity = mnCapacity;
        mpSlots = nullptr;
        mnLength = mnCapacity = 0;
        // Covers the whole capacity because slots past the length hold undefined too. Inline
        // numbers are skipped, as they are not pointers.
        for (int32_t i = 0; i < capacity; ++i) {
            const uint64_t slot = slots[i];
            slots[i] = 0;
            if (slot && !MoxSlot::IsInline(slot))
                MoxSlot::Pointer(slot)->Release();
        }
        MoxNonGCFreeSized(slots);
    }
}

void MoxArray::MarkReferences()
{
    MoxObject::MarkReferences();
    if (!gpfnMoxReferenceVisitor && !gpfnMoxReferenceSlotVisitor)
        return;
    for (int32_t i = 0; i < mnLength; ++i) {
        const uint64_t slot = mpSlots[i];
        if (!slot || MoxSlot::IsInline(slot))
            continue; // a number held inline refers to nothing
        // A slot visitor may store another value in the element.
        MoxValue* v = MoxSlot::Pointer(slot);
        MoxVisitReferenceSlot(this, "Element", v, 0);
        mpSlots[i] = MoxSlot::OfPointer(v);
    }
}

// Gives the same answers as GetAtSafe, but asserts on an index at or past the end; use the other
// where that is a normal case.
MoxValue* MoxArray::GetAt(int32_t i) const
{
    MOX_ASSERT(i < mnLength, "nIndex < mnLength");
    MoxValue* v = i < 0 || i >= mnLength ? nullptr : ValueAt(i);
    return v ? v : Undefined();
}

MoxValue* MoxArray::GetAtSafe(int32_t i) const
{
    MoxValue* v = i < 0 || i >= mnLength ? nullptr : ValueAt(i);
    return v ? v : Undefined();
}

void MoxArray::SetAt(int32_t i, MoxValue* value)
{
    MOX_ASSERT(value != nullptr, "pNewValue != NULL");
    MOX_ASSERT(i < mnLength, "nIndex < mnLength");
    if (!value || i < 0 || i >= mnLength)
        return;
    // The array's own reference is taken before the slot changes, so storing a value already held
    // there never leaves it uncounted.
    value->AddRef();
    StoreSlot(i, MoxSlot::OfPointer(value));
}

// An inline number has no count to take. If the array is at its limit or cannot grow, the number
// is dropped and the length stays.
void MoxArray::AppendInlineNumberGrowing(uint64_t slot)
{
    MOX_ASSERT(MoxSlot::IsInline(slot), "an inline number");
    const int32_t i = mnLength;
    if (!MoxSlot::IsInline(slot) || i >= kMaxLength || !EnsureCapacity(i + 1)) {
        if (i >= kMaxLength)
            MOX_ASSERT(false, "nIndex < MoxArray::kMaxLength");
        return;
    }
    mnLength = i + 1;
    StoreSlot(i, slot);
}

// Writing past the end extends the array: index 10 on three elements gives length 11, and elements
// 3 to 9 read as undefined. A negative index is ignored.
void MoxArray::SetAtGrow(int32_t i, MoxValue* value)
{
    if (i < 0)
        return;
    if (i >= kMaxLength) {
        MOX_ASSERT(false, "nIndex < MoxArray::kMaxLength");
        return;
    }
    if (!EnsureCapacity(i + 1))
        return;
    MOX_ASSERT(i < mnCapacity, "nIndex < mnCapacity");
    if (mnLength < i + 1)
        mnLength = i + 1;
    SetAt(i, value);
}

// Grows the block but never the length. Capacity doubles from 8, so a request for 20 gives 32. On
// failure the old block and its contents remain in use.
bool MoxArray::EnsureCapacity(int32_t n)
{
    if (mnCapacity >= n)
        return true;
    if (n > kMaxLength) {
        MOX_ASSERT(false, "n <= MoxArray::kMaxLength");
        return false;
    }
    int32_t capacity = 8;
    while (capacity < n)
        capacity *= 2;
    uint64_t* grown = static_cast<uint64_t*>(MoxNonGCAllocSized(uint32_t(capacity) * uint32_t(sizeof(uint64_t))));
    MOX_ASSERT(grown != nullptr, "_aArray != NULL");
    if (!grown)
        return false;
    if (mpSlots) {
        // The raw slots move together with the references they stand for, so no counts change.
        std::memcpy(grown, mpSlots, size_t(mnCapacity) * sizeof(uint64_t));
        MoxNonGCFreeSized(mpSlots);
    }
    const uint64_t undefined = MoxSlot::OfPointer(Undefined());
    for (int32_t i = mnCapacity; i < capacity; ++i)
        grown[i] = undefined;
    mpSlots = grown;
    mnCapacity = capacity;
    return true;
}

void MoxArray::Join(QvString& out, const char* separator) const
{
    MOX_ASSERT(separator != nullptr, "szSeparator");
    if (!separator)
        separator = "";
    QvString result;
    // An array that contains itself stops here: [1, itself, 2] joins as "1,,2". Nesting past the
    // depth limit also gives empty text.
    if (snJoining >= kMaxJoinDepth || IsJoining(this)) {
        out = result;
        return;
    }
    sJoining[snJoining++] = this;
    for (int32_t i = 0; i < mnLength; ++i) {
        // An empty slot adds no text, but its separator still follows.
        if (MoxValue* v = ValueAt(i))
            MoxValue::AppendToString(v, result);
        if (i != mnLength - 1)
            result += separator;
    }
    --snJoining;
    out = result;
}

void MoxArray::JoinToBuffer(char* buffer, uint32_t size, const char* separator) const
{
    QvString text;
    Join(text, separator);
    if (!buffer || size == 0)
        return;
    // Leaves room for the terminator: "1,23" in a buffer of 4 becomes "1,2". Text is cut by bytes.
    const uint32_t n = uint32_t(text.GetLength()) < size ? uint32_t(text.GetLength()) : size - 1;
    std::memcpy(buffer, text.CStr(), n);
    buffer[n] = '\0';
}

// A raw, overlap-proof move that touches no counts. The vacated slots still repeat the moved
// contents, so callers must blank them without releasing, or one reference would be given up
// twice.
void MoxArray::MoveSlots(int32_t to, int32_t from, int32_t n)
{
    if (n > 0)
        std::memmove(mpSlots + to, mpSlots + from, size_t(n) * sizeof(uint64_t));
}

void MoxArray::ReleaseNatives()
{
    for (int32_t id = kConcat; id <= kSortOn; ++id)
        MoxReleaseCachedMethod(sMethods[id]);
}

// ---- methods ----

MoxValue* MoxArray::Concat(MoxValue* self, int32_t argc)
{
    MoxArray* a = Receiver(self);
    if (!a)
        return Undefined();
    MoxArray* r = new MoxArray();
    for (int32_t i = 0; i < a->mnLength; ++i)
        r->Append(a->GetAt(i));
    // Array arguments are opened one level only: adding [1, [2]] appends 1 and the inner array
    // itself, which is shared, not copied.
    for (int32_t k = 0; k < argc; ++k) {
        MoxValue* v = Arg(k);
        if (v && v->isArray()) {
            MoxArray* b = static_cast<MoxArray*>(v);
            for (int32_t i = 0; i < b->mnLength; ++i)
                r->Append(b->GetAt(i));
        } else {
            r->Append(v ? v : Undefined());
        }
    }
    return r;
}

MoxValue* MoxArray::JoinMethod(MoxValue* self, int32_t argc)
{
    MoxArray* a = Receiver(self);
    if (!a)
        return Undefined();
    QvString separator(",");
    if (argc > 0)
        MoxValue::ToString(Arg(0), separator);
    MoxStringValue* s = MoxStringValue::CreateEmpty();
    a->Join(s->str, separator.CStr());
    return s;
}

MoxValue* MoxArray::Pop(MoxValue* self, int32_t)
{
    MoxArray* a = Receiver(self);
    if (!a || a->mnLength == 0)
        return Undefined();
    // Read before the length drops, since GetAtSafe would answer undefined afterwards.
    MoxValue* v = a->GetAtSafe(a->mnLength - 1);
    // An empty slot reads as undefined without the array holding a reference for it, so there is
    // nothing to release then.
    const bool held = a->mpSlots[a->mnLength - 1] != 0;
    --a->mnLength;
    a->ClearSlot(a->mnLength);
    // The array's reference goes to the caller: it becomes a temporary again.
    if (held)
        v->Release();
    return v;
}

// A null return means the result is the number in `out`, here the new length; a non-null return is
// the result itself. Push wraps this for callers that need a value.
MoxValue* MoxArray::PushNumber(MoxValue* self, int32_t argc, MoxNumber& out)
{
    MoxArray* a = Receiver(self);
    if (!a)
        return Undefined();
    // A number the stack holds inline goes into the array as it is.
    const MoxBasePtrStack& stack = gMoxActionInterpreter.stack;
    for (int32_t k = 0; k < argc; ++k) {
        if (k < stack.GetSize() && MoxSlot::IsInline(stack.SlotAt(k)))
            a->AppendInlineNumber(stack.SlotAt(k));
        else
            a->Append(Arg(k) ? Arg(k) : Undefined());
    }
    out = MoxNumber::Integer(a->mnLength);
    return nullptr;
}

MoxValue* MoxArray::Push(MoxValue* self, int32_t argc) { return MoxNativeValueOf<&MoxArray::PushNumber>(self, argc); }

MoxValue* MoxArray::Shift(MoxValue* self, int32_t)
{
    MoxArray* a = Receiver(self);
    if (!a || a->mnLength == 0)
        return Undefined();
    MoxValue* v = a->GetAtSafe(0);
    const bool held = a->mpSlots[0] != 0;
    --a->mnLength;
    // The length is already one less, which is exactly the number of slots to move: for [a, b, c],
    // slots 1 and 2 go to 0 and 1, and slot 2 is then blanked.
    a->MoveSlots(0, 1, a->mnLength);
    a->ClearSlot(a->mnLength);
    if (held)
        v->Release();
    return v;
}

MoxValue* MoxArray::Unshift(MoxValue* self, int32_t argc)
{
    return MoxNativeValueOf<&MoxArray::UnshiftNumber>(self, argc);
}

MoxValue* MoxArray::UnshiftNumber(MoxValue* self, int32_t argc, MoxNumber& out)
{
    MoxArray* a = Receiver(self);
    if (!a)
        return Undefined();
    // All or nothing: if the arguments do not fit, the array is unchanged and its old length is
    // the result.
    if (argc > 0 && a->mnLength + argc <= kMaxLength && a->EnsureCapacity(a->mnLength + argc)) {
        a->MoveSlots(argc, 0, a->mnLength);
        a->mnLength += argc;
        for (int32_t i = 0; i < argc; ++i) {
            // The slot still repeats an element that has moved up by argc, so it is blanked before
            // the store, which must not treat that element as its old content.
            a->ClearSlot(i);
            a->SetAtGrow(i, Arg(i) ? Arg(i) : Undefined());
        }
    }
    out = MoxNumber::Integer(a->mnLength);
    return nullptr;
}

MoxValue* MoxArray::Reverse(MoxValue* self, int32_t)
{
    MoxArray* a = Receiver(self);
    if (!a)
        return Undefined();
    // Swapping raw slots leaves the counts alone. With five elements there are two swaps and the
    // middle one stays.
    for (int32_t i = 0; i < a->mnLength / 2; ++i) {
        const uint64_t t = a->mpSlots[i];
        a->mpSlots[i] = a->mpSlots[a->mnLength - 1 - i];
        a->mpSlots[a->mnLength - 1 - i] = t;
    }
    return a;
}

MoxValue* MoxArray::Sort(MoxValue* self, int32_t argc)
{
    MoxArray* a = Receiver(self);
    if (!a)
        return Undefined();
    if (argc >= 1) {
        MoxValue* f = Arg(0);
        if (!f || !(f->isScriptFunction() || f->isNativeFunction()))
            MOX_ASSERT(false, "isScriptFunction()");
        // Put back afterwards, so an outer sort whose comparison called this one continues with
        // its own function.
        MoxValue* saved = spCompareFunction;
        spCompareFunction = f;
        if (f)
            f->AddRef();
        SortCopy(a, &ScriptCompare);
        if (f)
            f->Release();
        spCompareFunction = saved;
    } else {
        SortCopy(a, &TextCompare);
    }
    return Undefined();
}

MoxValue* MoxArray::SortOn(MoxValue* self, int32_t argc)
{
    MoxArray* a = Receiver(self);
    if (!a || argc == 0)
        return Undefined();
    MOX_ASSERT(argc == 1, "nParams == 1");
    QvString field;
    MoxValue::ToString(Arg(0), field);
    QvString* saved = spSortField;
    // The pointer refers to this frame's string, so the restore below must happen before
    // returning.
    spSortField = &field;
    SortCopy(a, &FieldCompare);
    spSortField = saved;
    return Undefined();
}

MoxValue* MoxArray::Splice(MoxValue* self, int32_t argc)
{
    MoxArray* a = Receiver(self);
    if (!a || argc <= 0 || !Arg(0) || !Arg(0)->IsValid())
        return Undefined();
    const int32_t length = a->mnLength;
    int32_t start = MoxValue::ToInteger(Arg(0));
    // A negative start counts from the end and is clamped: with length 5, -2 becomes 3 and -9
    // becomes 0. A start past the end becomes the length, so nothing is removed and new elements
    // are appended.
    if (start < 0) {
        start = start + length; // length <= kMaxLength: no wrap
        if (start < 0)
            start = 0;
    }
    if (start >= length)
        start = length;
    int32_t count = length - start;
    if (argc >= 2) {
        MoxValue* c = Arg(1);
        if (!c || !c->IsValid())
            return Undefined();
        count = MoxValue::ToInteger(c);
        if (count > length - start)
            count = length - start;
        // Returns before anything has been changed.
        if (count < 0)
            return Undefined();
    }
    MoxArray* r = new MoxArray();
    if (count > 0) {
        MOX_ASSERT(start < a->mnLength, "nStart < pArray->mnLength");
        for (int32_t i = 0; i < count; ++i) {
            MoxValue* v = a->ValueAt(start + i);
            // The result takes its reference before the array gives up its own, so the value
            // survives the move.
            r->Append(v ? v : Undefined());
            a->mpSlots[start + i] = 0;
            if (v)
                v->Release();
        }
        // Removing two at 1 from [a, b, c, d, e] moves d and e to slots 1 and 2. Slots 3 and 4
        // still repeat them and are blanked, then the length becomes 3.
        a->MoveSlots(start, start + count, a->mnLength - start - count);
        for (int32_t i = a->mnLength - count; i < a->mnLength; ++i)
            a->ClearSlot(i);
        a->mnLength -= count;
    }
    if (argc > 2) {
        const int32_t k = argc - 2;
        if (a->mnLength + k <= kMaxLength && a->EnsureCapacity(a->mnLength + k)) {
            // Opens a gap for the arguments after the first two, with the same blanking before
            // each store as in UnshiftNumber.
            a->MoveSlots(start + k, start, a->mnLength - start);
            a->mnLength += k;
            for (int32_t i = 0; i < k; ++i) {
                a->ClearSlot(start + i);
                a->SetAtGrow(start + i, Arg(i + 2) ? Arg(i + 2) : Undefined());
            }
        }
    }
    MOX_ASSERT(r->mnLength == count, "pNewArray->mnLength == nNumToDelete");
    return r;
}

MoxValue* MoxArray::Slice(MoxValue* self, int32_t argc)
{
    MoxArray* a = Receiver(self);
    if (!a)
        return Undefined();
    const int32_t length = a->mnLength;
    // 64 bits, so adding the length or comparing with it cannot overflow whatever the script
    // passes. The end is exclusive.
    int64_t start = 0, end = length;
    if (argc > 0) {
        start = gMoxActionInterpreter.ArgInteger(0, argc);
        if (start < 0)
            start += length;
    }
    if (argc > 1) {
        end = gMoxActionInterpreter.ArgInteger(1, argc);
        if (end < 0)
            end += length;
        else if (end > length)
            end = length;
    }
    // With length 5, (-2) gives elements 3 and 4, and (1, -1) gives 1 to 3. Unlike Splice, a start
    // still negative after adding the length is not clamped: -9 gives undefined. A start equal to
    // the length gives an empty array.
    if (end < start || start < 0 || end < 0)
        return Undefined();
    MoxArray* r = new MoxArray();
    for (int64_t i = start; i < end; ++i)
        r->Append(a->GetAtSafe(int32_t(i)));
    return r;
}

// ---- shared hooks ----

MoxValue* MoxArrayElement(MoxValue* array, int32_t i)
{
    // Null means "not an array"; an index out of range in a real array gives undefined instead.
    return array && array->isArray() ? static_cast<MoxArray*>(array)->GetAtSafe(i) : nullptr;
}

void MoxReleaseBuiltinMethods()
{
    MoxArray::ReleaseNatives();
    MoxStringValue::ReleaseNatives();
    MoxLoadVars::ReleaseNatives();
    MoxError::ReleaseNatives();
    MoxXml::ReleaseNatives();
    MoxXmlNode::ReleaseNatives();
    MoxMathObj::ReleaseNatives();
    MoxDate::ReleaseNatives();
    MoxReleaseGlobalFunctions();
    MoxScriptColour::ReleaseNatives();
    MoxSound::ReleaseNatives();
}

void MoxRegisterBuiltinKindSizes()
{
    MoxSetKindSize(MoxVFT_Array, sizeof(MoxArray));
    // Makes array-to-text conversion go through Join, and so through its guard against arrays that
    // contain themselves.
    MoxSetKindText(MoxVFT_Array, &KindText);
    MoxRegisterMiscKinds();
    MoxRegisterXmlKinds();
    MoxSetKindSize(MoxVFT_Math, sizeof(MoxMathObj));
    MoxRegisterDateKinds();
    MoxRegisterColourKinds();
    MoxRegisterTextFormatKinds();
    MoxRegisterSoundKinds();
}
