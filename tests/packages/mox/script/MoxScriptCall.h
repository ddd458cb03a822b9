#pragma once
// Test helpers: call a value's built-in member the way the interpreter calls a native method,
// and read results as text.
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxStringValue.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace moxtest {

inline MoxValue* Str(const char* text) { return MoxStringValue::Create(text); }
inline MoxValue* Int(int32_t n) { return MoxInteger::Create(n); }
inline MoxValue* Num(float f) { return MoxFloat::Create(f); }

// self.method(args...): the member read from the receiver, then called natively.
inline MoxValue* CallMethod(MoxValue* self, const char* method, std::initializer_list<MoxValue*> args = {})
{
    std::vector<MoxValue*> list(args);
    MoxValue* f = self->GetMember(method);
    return MoxCallNative(f, self, list.data(), int32_t(list.size()));
}

inline std::string Text(const MoxValue* v)
{
    QvString out;
    MoxValue::ToString(v, out);
    return out.CStr();
}

// An array's elements as texts, "<none>" for a value that is not an array.
inline std::vector<std::string> Elements(MoxValue* v)
{
    std::vector<std::string> out;
    if (!v || !v->isArray())
        return {"<none>"};
    MoxArray* a = static_cast<MoxArray*>(v);
    for (int32_t i = 0; i < a->GetLength(); ++i)
        out.push_back(Text(a->GetAtSafe(i)));
    return out;
}

inline MoxArray* MakeArray(std::initializer_list<MoxValue*> values)
{
    std::vector<MoxValue*> list(values);
    return new MoxArray(int32_t(list.size()), list.data());
}

// Holds a reference for a scope (keeps a test's value alive across release-at-end drains).
class Held {
public:
    explicit Held(MoxValue* v) : mValue(v) { mValue->AddRef(); }
    ~Held() { mValue->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    MoxValue* get() const { return mValue; }

private:
    MoxValue* mValue;
};

} // namespace moxtest
