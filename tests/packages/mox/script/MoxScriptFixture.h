/*
 * Lets script tests run against clips whose answers to the display list queries come from plain
 * fields of Clip. The constructor installs the query table and makes root; a test adds clips with
 * Keep and Put, then calls Run, which goes through Load and RunPrepared. Results are read from the
 * clips afterwards, or by inspect while the registers are still open. One movie is loaded at a
 * time, so each Load ends the code of the script before it, functions included. The level pointers
 * and the list of undefined names are globals that outlive a test, so the destructor resets them.
 */
#pragma once
// A script test's world: the runtime's memory, an initialised interpreter, a small display list
// of clip handles (a level-0 root and whatever a test adds) answering the instance queries, and
// helpers that assemble, prepare and run one-frame scripts.
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"

#include "formats/mox/ActionAssembler.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxMath.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moxtest {

// A clip handle for these tests: an object with a property hash, a parent and an instance type.
class Clip : public MoxObject {
public:
    explicit Clip(Clip* parent, int32_t type = kMoxInstSprite) : MoxObject(MoxVFT_CharacterInstHandle), mParent(parent), mType(type) {}
    // A plain pointer that holds no reference: whoever makes the clip keeps its parent alive.
    Clip* mParent;
    int32_t mType;
    std::string mName;
    int32_t mDepth = 0;
    bool mAwaiting = false; // a placeholder waiting for its movie
    MoxColourTransform mColour = MoxColourTransform::Identity();
    bool mScriptControlled = false;
};

// Global because the query lambdas capture nothing and so cannot reach the fixture. Level 2 stays
// null unless a test sets it.
inline Clip* gLevel0 = nullptr;
inline Clip* gLevel2 = nullptr;
inline std::vector<std::string> gUndefinedNames;

struct KindSizes {
    // Clip adds fields to MoxObject, so the handle kind is registered with the size of Clip.
    KindSizes() { MoxSetKindSize(MoxVFT_CharacterInstHandle, sizeof(Clip)); }
};

class MoxScriptTest : public ::testing::Test {
protected:
    MoxScriptTest() : memory(host)
    {
        gMoxActionInterpreter.Initialize(MoxInitParmsT());
        // The entries are matched by position, so their order must follow the fields of
        // MoxDisplayListQueries. Each cast relies on every handle of this kind being a Clip.
        const MoxDisplayListQueries q{
            [](const MoxValue* h) { return static_cast<const Clip*>(h)->mType; },
            [](int32_t n) -> MoxValue* { return n == 0 ? gLevel0 : n == 2 ? gLevel2 : nullptr; },
            [](const MoxValue* h) -> MoxValue* { return static_cast<const Clip*>(h)->mParent; },
            [](const MoxValue* h) { return static_cast<const Clip*>(h)->mName.c_str(); },
            [](MoxValue* h, const char* name) { static_cast<Clip*>(h)->mName = name; },
            [](const MoxValue* h) { return static_cast<const Clip*>(h)->mDepth; },
            [](const MoxValue* h) { return static_cast<const Clip*>(h)->mAwaiting; },
            [](MoxValue* h) { return &static_cast<Clip*>(h)->mColour; },
            [](MoxValue* h) { static_cast<Clip*>(h)->mScriptControlled = true; },
        };
        MoxSetDisplayListQueries(&q);
        gMoxFuncs.pfnUndefinedReference = [](const char* name) { gUndefinedNames.push_back(name); };
        root = Keep(new Clip(nullptr, kMoxInstLevel));
        gLevel0 = root;
    }
    ~MoxScriptTest() override
    {
        // The values are released here in the body because the memory scope is a member and is
        // destroyed only after the body ends.
        if (animation)
            MoxAnimation::UndoFixUp(animation);
        for (MoxValue* v : kept)
            v->Release();
        gLevel0 = nullptr;
        gLevel2 = nullptr;
        gUndefinedNames.clear();
        gMoxFuncs.pfnUndefinedReference = nullptr;
        MoxSetDisplayListQueries(nullptr);
        gMoxActionInterpreter.Shutdown();
        host.TakeDebugLines();
    }
    template <typename T>
    T* Keep(T* v)
    {
        // Takes one reference per call, which the destructor drops again, so keeping a value twice
        // stays balanced. The value must not be null.
        v->AddRef();
        kept.push_back(v);
        return v;
    }
    static void Put(MoxValue* object, const char* name, MoxValue* value) { object->GetNativeHash()->Set(name, value); }
    // Gives null for a name that was never set, which differs from a name holding the undefined
    // value.
    static MoxValue* Get(MoxValue* object, const char* name) { return object->GetNativeHash()->Get(name); }
    static std::string Text(const MoxValue* v)
    {
        QvString s;
        MoxValue::ToString(v, s);
        return s.CStr();
    }

    // Assembles and prepares a one-frame script.
    const MoxPreparedStream* Load(const std::string& text)
    {
        // The old animation is undone before movie is overwritten below, since it was built on
        // that image's data.
        if (animation)
            MoxAnimation::UndoFixUp(animation);
        std::string error;
        MovieDescription d;
        d.timeline.frames.resize(1);
        d.timeline.frames[0].controls.push_back(MovieControl::DoAction(nrtools::AssembleActions(text, &error)));
        // EXPECT is used because ASSERT needs a function returning void; callers check the
        // returned pointer instead.
        EXPECT_EQ(error, "");
        movie = nrtools::WriteMovieImage(d);
        animation = MoxAnimation::FixUp(movie.image.data(), movie.image.size(), movie.constants.data(),
                                        movie.constants.size(), 1, nullptr);
        EXPECT_NE(animation, nullptr);
        return animation ? static_cast<const MoxPreparedStream*>(animation->movie.pFrames[0].pControls[0].pStream->pPrepared)
                         : nullptr;
    }
    // Runs a script for `context`; register 0..n are read by `inspect` before the run closes.
    template <typename F>
    void Run(const std::string& text, MoxValue* context, F inspect)
    {
        const MoxPreparedStream* p = Load(text);
        ASSERT_NE(p, nullptr);
        RunPrepared(p, context, inspect);
    }
    // Runs a loaded script (again) for `context`, as Run does.
    template <typename F>
    void RunPrepared(const MoxPreparedStream* p, MoxValue* context, F inspect)
    {
        const MoxDebugCallRecord record{"MoxFrameActions", context, 0x200000};
        const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
        gMoxActionInterpreter.Execute(p, 0, context, -1, nullptr);
        // Must come before EndScriptRun, which closes the registers that inspect reads.
        inspect();
        gMoxActionInterpreter.EndScriptRun(token, record);
        // Checked only after the run has closed, because a script may end with a value still
        // pushed: the one in Read stores its result without a Pop.
        EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
    }
    // GetVariable of a name for `context`, read through the action.
    std::string Read(MoxValue* context, const std::string& name)
    {
        // Remains if Run gives up before executing, so a failed load is not mistaken for an
        // undefined variable, whose text can be empty.
        std::string result = "<not run>";
        Run("Push \"" + name + "\"\nGetVariable\nStoreRegister 0\nEnd\n", context,
            [&] { result = Text(MoxRegisterBlock::Get(0)); });
        return result;
    }

    // Members are built in this order: the kind's size is set first, and host must exist before
    // memory, which takes it.
    KindSizes sizes;
    RecordingHost host;
    MoxMemoryScope memory;
    nrtools::MovieImage movie;
    MoxAnimation* animation = nullptr;
    Clip* root = nullptr;
    std::vector<MoxValue*> kept;
};

} // namespace moxtest
