/*
 * Checks how effect passes get their shaders from the installed effect manager. The test writers
 * build library files in memory; the rig loads the shaders and the de-dup mapping into its
 * manager, and an effect library loaded afterwards creates its passes, which take their shaders
 * from that manager. The mapping therefore has to be in place before the effects are loaded. Other
 * tests ask the manager for shaders directly, to check path matching, ids and sampler references,
 * or feed it damaged files.
 */
#include "RenderStateTestSupport.h"
#include "formats/ShaderLibraryWriter.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/states/cEffectLibrary.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// An effect manager installed for the test, with a shader library and de-dup mapping.
class EffectShadersRig {
public:
    // The global is read into previous before the body installs this manager. The destructor puts
    // the old one back while the member manager still exists, so the global never points at a
    // destroyed one.
    EffectShadersRig() : previous(eGetEffectManager()) { eSetEffectManager(&manager); }
    ~EffectShadersRig() { eSetEffectManager(previous); }
    // Each mapping pair is a shader's name and the name of its canonical shader; a shader that is
    // no duplicate names itself. A failed ASSERT only leaves this function, not the test that
    // called it.
    void Library(const std::vector<nrtools::ShaderSpec>& shaders,
                 const std::vector<std::pair<std::string, std::string>>& mapping)
    {
        const std::vector<uint8_t> lib = nrtools::WriteShadersLibrary(shaders);
        const std::vector<uint8_t> map = nrtools::WriteShaderDeDupMapping(mapping);
        std::string error;
        ASSERT_TRUE(manager.LoadShaderLibrary(lib.data(), lib.size(), &error)) << error;
        ASSERT_TRUE(manager.LoadDeDupMapping(map.data(), map.size(), &error)) << error;
    }
    cEffectManager* previous;
    cEffectManager manager;
};

// The entries are bare names: in effect "fx" under shader model 3 the vertex entry "a" becomes
// "fx.a.v3" and the pixel entry "a" becomes "fx.a.p3". An empty entry gives the pass no shader of
// that kind.
nrtools::EffectPassSpec EffectShadersPass(const char* name, const char* vertex, const char* pixel)
{
    nrtools::EffectPassSpec p;
    p.name = name;
    p.vertexEntry = vertex;
    p.pixelEntry = pixel;
    return p;
}

TEST(EffectShaders, PassesShareShadersByPathAndDuplicatesTheirCanonicalShader)
{
    EffectShadersRig rig;
    const std::vector<uint8_t> vs = nrtools::DemoShaderBlob(false, 3), ps = nrtools::DemoShaderBlob(true, 3);
    // "fx.dup.v3" is a copy of "fx.a.v3" (created by an earlier pass); "fx.late.v3" names "fx.z.v3",
    // which only a later pass creates.
    rig.Library({{"fx.a.v3", vs}, {"fx.dup.v3", vs}, {"fx.late.v3", vs}, {"fx.z.v3", vs}, {"fx.a.p3", ps}},
                {{"fx.a.v3", "fx.a.v3"}, {"fx.dup.v3", "fx.a.v3"}, {"fx.late.v3", "fx.z.v3"}, {"fx.z.v3", "fx.z.v3"},
                 {"fx.a.p3", "fx.a.p3"}});
    nrtools::EffectSpec e;
    e.className = "c";
    e.name = "fx";
    // Passes are made in this order, and the result depends on it: P0 creates fx.a.v3, P1 finds it
    // by path, P2 reaches it through the mapping, P3 is sent to fx.z.v3 before that exists, and P4
    // creates it.
    e.techniques = {{"T",
                     {EffectShadersPass("P0", "a", "a"), EffectShadersPass("P1", "a", ""),
                      EffectShadersPass("P2", "dup", "a"), EffectShadersPass("P3", "late", "a"),
                      EffectShadersPass("P4", "z", "a")}}};
    cEffectLibrary library;
    const std::vector<uint8_t> file = nrtools::WriteEffectsLibrary({e});
    std::string error;
    ASSERT_TRUE(library.Load(file.data(), file.size(), "effects/sm3/", 3, &error)) << error;
    const cEffect* effect = library.Effect(0);
    ASSERT_NE(effect, nullptr);
    const std::vector<cEffectPass*>& passes = effect->techniques.at(0).passes;
    ASSERT_EQ(passes.size(), 5u);
    ASSERT_NE(passes[0]->vertexShader, nullptr);
    EXPECT_EQ(passes[1]->vertexShader, passes[0]->vertexShader); // the same path
    EXPECT_EQ(passes[2]->vertexShader, passes[0]->vertexShader); // a duplicate of an earlier one
    // The lookup happens once, as the pass is made; P4 creating fx.z.v3 does not fill in P3
    // afterwards.
    EXPECT_EQ(passes[3]->vertexShader, nullptr);                 // its canonical shader comes later
    ASSERT_NE(passes[4]->vertexShader, nullptr);
    EXPECT_NE(passes[4]->vertexShader, passes[0]->vertexShader);
    // An empty pixel entry: no pixel shader and no path.
    EXPECT_EQ(passes[1]->pixelShader, nullptr);
    EXPECT_STREQ(passes[1]->pixelShaderPath, "");
    EXPECT_EQ(passes[0]->pixelShader, passes[2]->pixelShader);
    // The material name is the effect's name with ".hvfx" added, the same form of key the texture
    // types use.
    EXPECT_STREQ(passes[0]->pixelShader->materialName, "fx.hvfx");
    // Two ids of the vertex bitmap were handed out, in creation order.
    EXPECT_EQ(passes[0]->vertexShader->id, 0);
    EXPECT_EQ(passes[4]->vertexShader->id, 1);
    // Five passes but two vertex shaders: P1 and P2 share P0's, P3 has none and P4 has its own.
    EXPECT_EQ(rig.manager.VertexShaderCount(), 2u);
}

TEST(EffectShaders, TheLastPartOfThePathIsMatchedIgnoringCase)
{
    EffectShadersRig rig;
    rig.Library({{"fx.main.v3", nrtools::DemoShaderBlob(false, 3)}}, {{"fx.main.v3", "fx.main.v3"}});
    cVertexShader* a = rig.manager.CreateVertexShader("effects/sm3/shaders/fx.main.v3", "fx", nullptr, 0);
    // Another directory and other letter case, but the part after the last slash matches, so no
    // second shader is made.
    cVertexShader* b = rig.manager.CreateVertexShader("other/dir/FX.Main.V3", "fx", nullptr, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // The shared shader keeps the path of the request that created it.
    EXPECT_STREQ(a->path, "effects/sm3/shaders/fx.main.v3");
    // A name without a de-dup entry gives a null shader.
    EXPECT_EQ(rig.manager.CreateVertexShader("effects/sm3/shaders/fx.other.v3", "fx", nullptr, 0), nullptr);
}

TEST(EffectShaders, IdsRunOutAfter405AndShadersAreStillMade)
{
    EffectShadersRig rig;
    std::vector<nrtools::ShaderSpec> shaders;
    std::vector<std::pair<std::string, std::string>> mapping;
    // One more than there are ids: the first 405 shaders take 0 to 404 and the last gets -1, yet
    // is still a usable pointer.
    for (int i = 0; i < 406; ++i) {
        const std::string name = "s" + std::to_string(i) + ".v3";
        shaders.push_back({name, {}});
        // Each name is its own canonical shader, so none are shared and each one asks for an id.
        mapping.emplace_back(name, name);
    }
    rig.Library(shaders, mapping);
    std::vector<int32_t> ids;
    for (int i = 0; i < 406; ++i) {
        const cVertexShader* s = rig.manager.CreateVertexShader(("x/s" + std::to_string(i) + ".v3").c_str(), "u", nullptr, 0);
        ASSERT_NE(s, nullptr);
        ids.push_back(s->id);
    }
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[404], 404);
    EXPECT_EQ(ids[405], -1);
}

TEST(EffectShaders, ShaderModelTwoPathsEndInDigitTwo)
{
    EffectShadersRig rig;
    rig.Library({{"fx.vs_main.v2", nrtools::DemoShaderBlob(false, 2)}, {"fx.ps_main.p2", nrtools::DemoShaderBlob(true, 2)}},
                {{"fx.vs_main.v2", "fx.vs_main.v2"}, {"fx.ps_main.p2", "fx.ps_main.p2"}});
    nrtools::EffectSpec e;
    e.className = "c";
    e.name = "fx";
    e.techniques = {{"T", {EffectShadersPass("P0", "vs_main", "ps_main")}}};
    cEffectLibrary library;
    const std::vector<uint8_t> file = nrtools::WriteEffectsLibrary({e});
    std::string error;
    ASSERT_TRUE(library.Load(file.data(), file.size(), "effects/sm2/", 2, &error)) << error;
    const cEffectPass* pass = library.Effect(0)->techniques.at(0).passes.at(0);
    // Built from the folder given to Load, "shaders/", the effect's name, the entry, and v or p
    // with the shader model's digit.
    EXPECT_STREQ(pass->vertexShaderPath, "effects/sm2/shaders/fx.vs_main.v2");
    EXPECT_STREQ(pass->pixelShaderPath, "effects/sm2/shaders/fx.ps_main.p2");
    EXPECT_NE(pass->vertexShader, nullptr);
    EXPECT_NE(pass->pixelShader, nullptr);
}

TEST(EffectShaders, TextureTypesGiveThePixelShadersTheirSamplerReferences)
{
    // The device outlives the manager, which releases its shaders first.
    statetest::StateDeviceScope device;
    EffectShadersRig rig;
    // "Missing" has no counterpart in the shader built below, which has only the other two
    // samplers, so it yields no reference. NormalMap is third in this list but still gets sampler
    // index 1.
    const std::vector<uint8_t> types = nrtools::WriteTextureTypesLibrary(
        {{"fx.hvfx", {{"DiffuseMap", "linear_wrap"}, {"Missing", "x"}, {"NormalMap", "point_clamp"}}}});
    std::string error;
    ASSERT_TRUE(rig.manager.LoadTextureTypes(types.data(), types.size(), &error)) << error;
    // Material names are matched ignoring case.
    ASSERT_NE(rig.manager.FindTextureType("FX.HVFX"), nullptr);
    const std::vector<uint8_t> blob = nrtools::DemoShaderBlob(true, 3, {"DiffuseMap", "NormalMap"});
    cPixelShader* made = rig.manager.CreatePixelShader("effects/sm3/shaders/fx.ps.p3", "fx", blob.data(), uint32_t(blob.size()));
    // Without a de-dup entry a shader is not its own canonical one: give it one.
    ASSERT_EQ(made, nullptr);
    // Adds a mapping entry and no shaders; the code still comes from the blob passed in the call.
    // The earlier null result is not remembered, as the same path now gives a shader.
    rig.Library({}, {{"fx.ps.p3", "fx.ps.p3"}});
    made = rig.manager.CreatePixelShader("effects/sm3/shaders/fx.ps.p3", "fx", blob.data(), uint32_t(blob.size()));
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->program.ConstantTable(), nullptr);
    const cPixelShader& shader = *made;
    // Checked with ASSERT because the lines below index the sampler array.
    ASSERT_EQ(shader.samplerCount, 2u);
    EXPECT_STREQ(shader.samplers[0].name, "DiffuseMap");
    EXPECT_EQ(shader.samplers[0].samplerIndex, 0u);
    EXPECT_STREQ(shader.samplers[1].name, "NormalMap");
    EXPECT_EQ(shader.samplers[1].samplerIndex, 1u);
}

TEST(EffectShaders, BadLibrariesAreRefusedAndKeepNothing)
{
    EffectShadersRig rig;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Picks the loader the bytes are fed to.
        int file; // 0 texture types, 1 shaders, 2 de-dup
    };
    // One character over the longest name that is accepted.
    std::vector<uint8_t> longName = nrtools::WriteTextureTypesLibrary({{std::string(256, 'n'), {}}});
    std::vector<uint8_t> tooManyEntries = nrtools::WriteTextureTypesLibrary({{"t", {}}});
    // A type without entries ends the file with its four-byte count, so size() - 4 is the count's
    // low byte.
    tooManyEntries[tooManyEntries.size() - 4] = 0xFF; // entry count 255 with no bytes left
    std::vector<uint8_t> codePastEnd = nrtools::WriteShadersLibrary({{"s.v3", {1, 2, 3, 4}}});
    // Takes away two of the four code bytes, while the length stored in the file still says four.
    codePastEnd.resize(codePastEnd.size() - 2);
    std::vector<uint8_t> cutMapping = nrtools::WriteShaderDeDupMapping({{"a", "b"}});
    cutMapping.pop_back();
    const Case cases[] = {{"empty", {}, 0},
                          {"a name over 255 characters", longName, 0},
                          {"more entries than the file holds", tooManyEntries, 0},
                          {"code past the end", codePastEnd, 1},
                          {"a cut mapping", cutMapping, 2}};
    for (const Case& c : cases) {
        std::string error;
        // Starts as true, so only a loader's refusal can satisfy the check below.
        bool ok = true;
        if (c.file == 0)
            ok = rig.manager.LoadTextureTypes(c.bytes.data(), c.bytes.size(), &error);
        else if (c.file == 1)
            ok = rig.manager.LoadShaderLibrary(c.bytes.data(), c.bytes.size(), &error);
        else
            ok = rig.manager.LoadDeDupMapping(c.bytes.data(), c.bytes.size(), &error);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // One manager went through all the cases, so a file refused halfway must not leave the types
    // read up to then.
    EXPECT_TRUE(rig.manager.TextureTypes().empty());
    EXPECT_EQ(rig.manager.CreateVertexShader("x/s.v3", "u", nullptr, 0), nullptr);
}

} // namespace
