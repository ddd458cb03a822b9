/*
 * Backs the script-side Key, Mouse and Stage objects: a member lookup by name yields a key
 * constant, a native function or a stage size. The key functions keep no keyboard state; each call
 * decodes the global input word, so an answer holds only for the word being processed. Listener
 * calls edit sets inside the current animation target, and stick and trigger values are read from
 * that target's input. MoxCreateInputObjects fills the three global objects, and
 * MoxReleaseInputObjects empties them again along with the cached method values.
 */
#include "packages/mox/player/MoxInputObjects.h"

#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/string/QvString.h"

#include <cstring>
#include <strings.h>

MoxKey* gpMoxKeyObject = nullptr;
MoxMouse* gpMoxMouseObject = nullptr;
MoxStage* gpMoxStageObject = nullptr;

namespace {

// Raw codes of the two sticks. They lie outside the special and printable ranges, so
// MoxDecodeKeyCode returns them unchanged.
constexpr uint32_t kStickLeft = 501;
constexpr uint32_t kStickRight = 502;

// Key codes of the special codes below 20.
constexpr int32_t kSpecialKeys[20] = {-1, 37, 39, 36, 35, 45, 46, -1, 8, -1, -1, -1, -1, 13, 38, 40, 33, 34, 9, 27};

struct Constant {
    const char* name;
    int32_t value;
};
// These values are comparable with decoded codes: LEFT is 37, which is also what MoxDecodeKeyCode
// gives for raw code 1.
constexpr Constant kKeyConstants[] = {
    {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
    {"ENTER", 13},    {"ESCAPED", 27},  {"HOME", 36},    {"INSERT", 45},    {"LEFT", 37}, {"PGDN", 34},
    {"PGUP", 33},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},     {"TAB", 9},   {"UP", 38},
};

uint32_t Word() { return gnMoxCurrentInputWord; }
// Word layout used here: the low two bits mark a key word when they equal 1, the next eight are
// the controller field, and bits 17 and up are the code. For example, 12713993 is a key word with
// controller field 2 and code 97, the letter a.
bool IsKeyWord(uint32_t w) { return (w & 3u) == 1u; }
uint32_t Code(uint32_t w) { return w >> 17; }
uint32_t ControllerField(uint32_t w) { return (w >> 2) & 0xFFu; }

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

MoxAnimationTarget* Target() { return MoxGetCurrentAnimationTarget(); }

// A listener joins a set once; a clip joins only in its normal state.
void AddListener(MoxSet* set, int32_t argc)
{
    // A null set means there is no current animation target; the call is then dropped silently, as
    // it is for any argument count other than one.
    if (argc != 1 || !set)
        return;
    MoxValue* l = gMoxActionInterpreter.Arg(0, argc);
    if (!l || !l->IsValid())
        return;
    if (l->isCIH(true) && static_cast<MoxCIH*>(l)->GetCIHState() != MoxCIH::MoxCIHState_Normal)
        return;
    if (!set->Contains(l))
        set->Add(l);
}

MoxValue* RemoveListener(MoxSet* set, int32_t argc)
{
    if (argc != 1 || !set)
        return MoxBoolean::Get(false);
    MoxValue* l = gMoxActionInterpreter.Arg(0, argc);
    // Contains is tested first, so Remove runs only for a listener that is in the set. Script gets
    // true only when the removal succeeded.
    const bool removed = l && l->IsValid() && set->Contains(l) && set->Remove(l);
    return MoxBoolean::Get(removed);
}

// The set is looked up on every call because it belongs to whichever target is current, so a
// listener must be removed under the same target it was added to.
MoxSet* KeyListeners()
{
    MoxAnimationTarget* t = Target();
    return t ? &t->listenerSet : nullptr;
}

MoxSet* MouseListeners()
{
    MoxAnimationTarget* t = Target();
    return t ? &t->mouseListenerSet : nullptr;
}

void SetFloat(MoxObject* o, const char* name, float v) { o->GetNativeHash()->Set(QvString(name), MoxFloat::Create(v)); }

void SetInt(MoxObject* o, const char* name, int32_t v)
{
    o->GetNativeHash()->Set(QvString(name), MoxInteger::Create(v));
}

namespace key {

// Tests only the key of the current word, so a second key held at the same time reads as false.
MoxValue* IsDown(MoxValue*, int32_t argc)
{
    const uint32_t w = Word();
    if (!IsKeyWord(w) || argc < 1)
        return MoxBoolean::Get(false);
    return MoxBoolean::Get(MoxDecodeKeyCode(w) == MoxValue::ToInteger(gMoxActionInterpreter.Arg(0, argc)));
}

MoxValue* IsToggled(MoxValue*, int32_t)
{
    MoxReportAssert("false", __FILE__, __LINE__);
    return MoxBoolean::Get(false);
}

MoxValue* GetCode(MoxValue*, int32_t) { return MoxInteger::Create(MoxDecodeKeyCode(Word())); }

// Unlike getCode, letters keep their case: code 97 gives 97 here but 65 there. The special-key
// table applies only when the controller field is not 0; with field 0 a code below 20 is returned
// as it is.
MoxValue* GetAscii(MoxValue*, int32_t)
{
    const uint32_t w = Word();
    const uint32_t code = Code(w);
    if (ControllerField(w) != 0 && code < 20)
        return MoxInteger::Create(kSpecialKeys[code]);
    return MoxInteger::Create(int32_t(code));
}

// Script numbers controllers from field 2, so field 2 reads as 0. The cast comes before the
// subtraction so that fields 0 and 1 give -2 and -1 instead of wrapping.
MoxValue* GetController(MoxValue*, int32_t) { return MoxInteger::Create(int32_t(ControllerField(Word())) - 2); }

MoxValue* Add(MoxValue*, int32_t argc)
{
    AddListener(KeyListeners(), argc);
    return Undefined();
}

MoxValue* Remove(MoxValue*, int32_t argc) { return RemoveListener(KeyListeners(), argc); }

// Builds a fresh object for each call. Without a current word it falls back to the left stick.
MoxValue* StickInfo(MoxValue*, int32_t)
{
    uint32_t code = kStickLeft;
    uint32_t controller = 0;
    const uint32_t w = Word();
    if (w != 0) {
        const bool analogue = IsKeyWord(w) && (Code(w) == kStickLeft || Code(w) == kStickRight);
        MOX_ASSERT(analogue, "INPUT_IS_ANALOG(&gMoxActionInterpreter.input)");
        code = Code(w);
        controller = ControllerField(w);
    }
    MoxObject* o = new MoxObject(MoxVFT_Object, 8);
    if (!o)
        return Undefined();
    SetInt(o, "controller", int32_t(controller) - 2);
    MoxAnimationTarget* t = Target();
    // On this path the caller still gets an object, but one that holds only the controller member
    // and no axis values.
    if (!t || (code != kStickLeft && code != kStickRight)) {
        MoxReportAssert("pAnalogInfo!=NULL && \"invalid stick id extracted out of input\"", __FILE__, __LINE__);
        return o;
    }
    const MoxInputEvent& e = t->input.GetStick(controller, code == kStickLeft ? 0 : 1);
    SetFloat(o, "fXAxisValue", e.x);
    SetFloat(o, "fYAxisValue", e.y);
    return o;
}

MoxValue* TriggerInfo(MoxValue*, int32_t)
{
    const uint32_t w = Word();
    // With no current word, field 2 is assumed, which script sees as controller 0.
    const uint32_t controller = w == 0 ? 2u : ControllerField(w);
    MoxObject* o = new MoxObject(MoxVFT_Object, 8);
    if (!o)
        return Undefined();
    SetInt(o, "controller", int32_t(controller) - 2);
    MoxAnimationTarget* t = Target();
    // Without a target both triggers read as 0, so the two members are present either way.
    SetFloat(o, "fLeftTrigger", t ? t->input.GetAnalogue(controller, 0) : 0.0f);
    SetFloat(o, "fRightTrigger", t ? t->input.GetAnalogue(controller, 1) : 0.0f);
    return o;
}

} // namespace key

// The value slot holds the method's cached function object, which is why the tables are not const.
struct Method {
    const char* name;
    MoxNativeFn fn;
    MoxNativeFunction* value;
};

Method saKeyMethods[] = {
    {"isDown", &key::IsDown, nullptr},        {"isToggled", &key::IsToggled, nullptr},
    {"getCode", &key::GetCode, nullptr},      {"getController", &key::GetController, nullptr},
    {"addListener", &key::Add, nullptr},      {"removeListener", &key::Remove, nullptr},
    {"getAnalogStickInfo", &key::StickInfo, nullptr}, {"getAscii", &key::GetAscii, nullptr},
    {"getAnalogTriggerInfo", &key::TriggerInfo, nullptr},
};

MoxValue* MouseAdd(MoxValue*, int32_t argc)
{
    AddListener(MouseListeners(), argc);
    return Undefined();
}

MoxValue* MouseRemove(MoxValue*, int32_t argc) { return RemoveListener(MouseListeners(), argc); }

Method saMouseMethods[] = {
    {"addListener", &MouseAdd, nullptr},
    {"removeListener", &MouseRemove, nullptr},
};

// Names match by exact case, and an unknown name gives null. The function object is obtained on
// lookup through the entry's slot, the same slot ReleaseMethods later hands back.
template <size_t N>
MoxValue* FindMethod(Method (&methods)[N], const char* name)
{
    for (Method& m : methods)
        if (std::strcmp(m.name, name) == 0)
            return MoxCachedMethod(m.value, m.fn);
    return nullptr;
}

template <size_t N>
void ReleaseMethods(Method (&methods)[N])
{
    for (Method& m : methods)
        MoxReleaseCachedMethod(m.value);
}

template <typename T>
void Make(T*& slot)
{
    // An occupied slot is left alone, so calling MoxCreateInputObjects again does not replace live
    // objects.
    if (slot)
        return;
    slot = new T();
    if (slot) {
        // The object is made a collector root because a plain global pointer holds it.
        slot->AddGCRoot();
        slot->AddRef();
    }
}

template <typename T>
void Drop(T*& slot)
{
    T* o = slot;
    // The global is cleared before the object is finalized, so code running during Finalize finds
    // null instead of a dying object. An empty slot is accepted.
    slot = nullptr;
    if (!o)
        return;
    o->SetGCRoot(0);
    o->Finalize();
}

} // namespace

// Maps a raw code to the key code script compares with. Small letters fold to capitals, so a and A
// are the same key (97 becomes 65); other printable codes stay as they are.
int32_t MoxDecodeKeyCode(uint32_t word)
{
    const uint32_t code = Code(word);
    if (code >= 32 && code <= 126)
        return code >= 'a' && code <= 'z' ? int32_t(code - 32) : int32_t(code);
    // Special codes go through the table, for example 14 becomes 38, the UP constant. Entries of
    // -1 have no key code.
    if (code < 20)
        return kSpecialKeys[code];
    return int32_t(code);
}

MoxKey::MoxKey() : MoxObject(MoxVFT_Key, 8) {}

MoxValue* MoxKey::GetMember(const QvString& name)
{
    const char* text = name.CStr();
    // Constants are tried before methods, so a name present in both tables would resolve to the
    // constant.
    for (const Constant& c : kKeyConstants)
        if (std::strcmp(c.name, text) == 0)
            return MoxInteger::Create(c.value);
    return FindMethod(saKeyMethods, text);
}

MoxMouse::MoxMouse() : MoxObject(MoxVFT_Mouse, 8) {}

MoxValue* MoxMouse::GetMember(const QvString& name) { return FindMethod(saMouseMethods, name.CStr()); }

MoxStage::MoxStage() : MoxObject(MoxVFT_Stage, 8) {}

MoxValue* MoxStage::GetMember(const QvString& name)
{
    static const char* const kNames[] = {"align", "height", "width", "scaleMode", "addListener", "removeListener"};
    const char* text = name.CStr();
    int32_t id = 0;
    // The id is the name's index plus one, leaving 0 for not found: width sits at index 2 and
    // becomes 3. A name that differs only in case, such as Width, is reported but still not
    // matched.
    for (int32_t i = 0; i < 6 && !id; ++i) {
        if (std::strcmp(kNames[i], text) == 0)
            id = i + 1;
        else if (strcasecmp(kNames[i], text) == 0)
            MoxReportAssert("0", __FILE__, __LINE__);
    }
    switch (id) {
    // align and scaleMode exist but have no value, so they give undefined, while an unknown name
    // gives null.
    case 1:
    case 4: return Undefined();
    case 2:
        MOX_ASSERT(gMoxFuncs.pfnGetStageHeight != nullptr, "gMoxFuncs.pfnGetStageHeight");
        // The size is asked of the host callback on each read, so it is never stale; without a
        // callback it reads as 0.
        return MoxFloat::Create(gMoxFuncs.pfnGetStageHeight ? gMoxFuncs.pfnGetStageHeight() : 0.0f);
    case 3:
        MOX_ASSERT(gMoxFuncs.pfnGetStageWidth != nullptr, "gMoxFuncs.pfnGetStageWidth");
        return MoxFloat::Create(gMoxFuncs.pfnGetStageWidth ? gMoxFuncs.pfnGetStageWidth() : 0.0f);
    case 5: MoxReportAssert("false && \"addListener is not supported yet\"", __FILE__, __LINE__); return nullptr;
    case 6: MoxReportAssert("false && \"removeListener is not support yet\"", __FILE__, __LINE__); return nullptr;
    default: return nullptr;
    }
}

void MoxCreateInputObjects()
{
    // The kind sizes are registered before Make constructs the first object of each kind.
    MoxSetKindSize(MoxVFT_Key, uint32_t(sizeof(MoxKey)));
    MoxSetKindSize(MoxVFT_Mouse, uint32_t(sizeof(MoxMouse)));
    MoxSetKindSize(MoxVFT_Stage, uint32_t(sizeof(MoxStage)));
    Make(gpMoxKeyObject);
    Make(gpMoxMouseObject);
    Make(gpMoxStageObject);
}

void MoxReleaseInputObjects()
{
    // Cached method values are released before the objects whose lookups hand them out.
    ReleaseMethods(saKeyMethods);
    ReleaseMethods(saMouseMethods);
    Drop(gpMoxKeyObject);
    Drop(gpMoxMouseObject);
    Drop(gpMoxStageObject);
}
