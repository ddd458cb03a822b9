#include "game/render/device/states/cEffectLibrary.h"

#include "formats/UsagesLibraryWriter.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/render/device/states/cEffectPass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(EffectLibrary, DemoParticleEffectIsRegisteredWithItsTechniquesAndUsage)
{
    // The usages first: the effect takes the usage of its own name.
    cEffectManager* previous = eGetEffectManager();
    cEffectManager manager;
    eSetEffectManager(&manager);
    const std::vector<uint8_t> usages = nrtools::WriteUsagesLibrary(nrtools::DemoUsages());
    std::string error;
    ASSERT_TRUE(manager.LoadUsages(usages.data(), usages.size(), nullptr, &error)) << error;
    {
        cEffectLibrary library;
        const std::vector<uint8_t> file = nrtools::WriteEffectsLibrary(nrtools::DemoEffects());
        ASSERT_TRUE(library.Load(file.data(), file.size(), "effects/sm3/", 3, &error)) << error;
        ASSERT_EQ(library.EffectCount(), 14u);
        EXPECT_EQ(library.ClassName(0), "particles");
        // The colour treatment beside it, with the usage of its name and its three techniques.
        const cEffect* treatment = FindEffect("visualtreatment");
        ASSERT_EQ(treatment, library.Effect(1));
        ASSERT_NE(treatment->usage, nullptr);
        for (const char* t : {"visualtreatment_simple", "visualtreatment_simple_enhanced",
                              "visualtreatment_simple_pausemenu"})
            EXPECT_NE(eFindPassByName(FindTechnique(treatment, t), "P0"), nullptr) << t;
        EXPECT_NE(eFindPassByName(FindTechnique(treatment, "VisualTreatment"), "P0"), nullptr);
        // The screen effect's technique with the bloom's passes, over the usage of its name.
        const cEffect* screen = FindEffect("screeneffect");
        ASSERT_NE(screen, nullptr);
        EXPECT_NE(screen->usage, nullptr);
        for (const char* pass : {"DownScaleForBloom", "GaussBlur5x5", "DownScale2x2ForMotionBlur",
                                 "DownScale2x2ForCarBlur", "DownScale2x2ForRotationBlur", "composite_blur",
                                 "composite_blur_r"})
            EXPECT_NE(eFindPassByName(FindTechnique(screen, "ScreenEffect"), pass), nullptr) << pass;
        // The motion blur's smear: its technique of its name over the 32-byte quad's usage.
        const cEffect* smear = FindEffect("motionblur");
        ASSERT_NE(smear, nullptr);
        ASSERT_NE(smear->usage, nullptr);
        EXPECT_NE(eFindPassByName(FindTechnique(smear, "motionblur"), "P0"), nullptr);
        // The smoke balls' two techniques over the usage of its name (the mesh vertex without a
        // normal, so the copy number goes in the colour).
        const cEffect* smoke = FindEffect("rk3_smokegeo");
        ASSERT_NE(smoke, nullptr);
        ASSERT_NE(smoke->usage, nullptr);
        EXPECT_EQ(FindTemplateTagOffsets(smoke).normal, -1);
        EXPECT_EQ(FindTemplateTagOffsets(smoke).colour, 24);
        for (const char* t : {"SmokeGeo", "SmokeGeoInstanced"})
            EXPECT_NE(eFindPassByName(FindTechnique(smoke, t), "P0"), nullptr) << t;
        // The mesh effects, each with its usage and its technique in cell (0, 0).
        for (const char* name : {"world", "car", "sky", "skin"}) {
            const cEffect* mesh = FindEffect(name);
            ASSERT_NE(mesh, nullptr) << name;
            EXPECT_NE(mesh->usage, nullptr) << name;
            EXPECT_EQ(mesh->TableEntry(0, 0), 0) << name;
            EXPECT_NE(eFindPassByName(FindTechnique(mesh, name), "P0"), nullptr) << name;
        }
        // The skinned effect draws with the world-bone material over its 48-byte vertex.
        const cEffect* skin = FindEffect("skin");
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->className, "worldbone");
        ASSERT_NE(skin->usage, nullptr);
        // The simple draw's record effects: their usages and every pass a record's flags choose in
        // their technique 0.
        for (const char* name : {"SimpleDraw_P_C", "SimpleDraw_P_C_UV", "SimpleDraw_P_C_UVMask"}) {
            const cEffect* simple = FindEffect(name);
            ASSERT_NE(simple, nullptr) << name;
            EXPECT_NE(simple->usage, nullptr) << name;
            for (const char* pass : {"FEDefault", "FEStencilAdd", "FEStencilSub", "FEStencilTest", "FEAdditive", "Additive",
                                     "AddAlphaBlended", "AddAlphaBlendedWrite", "ParticleBlend", "SunFlare"})
                EXPECT_NE(eFindPassByName(simple->Technique(0), pass), nullptr) << name << " " << pass;
        }
        // The rear-view mirror's effect, with its usage (the mirror quad's vertex) and its pass.
        const cEffect* mirror = FindEffect("rvm");
        ASSERT_NE(mirror, nullptr);
        EXPECT_NE(mirror->usage, nullptr);
        EXPECT_NE(eFindPassByName(FindTechnique(mirror, "rvm"), "P0"), nullptr);
        // The skid marks' effect, blended, with the usage of its name and the skid managers' technique.
        const cEffect* decals = FindEffect("rk3_worlddecal");
        ASSERT_NE(decals, nullptr);
        EXPECT_NE(decals->usage, nullptr);
        EXPECT_TRUE(decals->Transparent());
        EXPECT_NE(eFindPassByName(FindTechnique(decals, "skids"), "P0"), nullptr);
        const cEffect* effect = FindEffect("rk3_particles");
        ASSERT_EQ(effect, library.Effect(0));
        ASSERT_NE(effect->usage, nullptr);
        EXPECT_TRUE(effect->Transparent());
        EXPECT_EQ(effect->TableEntry(0, 0), 0);
        EXPECT_EQ(effect->TableEntry(1, 0), cEffect::kNoTechnique);
        // The techniques the particle drawing looks up, with their passes.
        struct { const char* technique; const char* pass; } cases[] = {
            {"EmitterShaderTechnique_DEFAULT", "AdditivePass"}, {"EmitterShaderTechnique_DEFAULT", "BlendPass"},
            {"EmitterShaderTechnique_WATERSPLASH", "BlendPass"}, {"sparks", "P0"}, {"flares", "P0"}};
        for (const auto& c : cases)
            EXPECT_NE(eFindPassByName(FindTechnique(effect, c.technique), c.pass), nullptr) << c.technique;
        const cEffectPass* pass = eFindPassByName(FindTechnique(effect, "sparks"), "P0");
        EXPECT_STREQ(pass->vertexShaderPath, "effects/sm3/shaders/rk3_particles.vs_main.v3");
        EXPECT_STREQ(pass->pixelShaderPath, "effects/sm3/shaders/rk3_particles.ps_main.p3");
        EXPECT_EQ(pass->vertexShader, nullptr);
    }
    // The library that held it is gone: so is the effect's registration.
    EXPECT_EQ(FindEffect("rk3_particles"), nullptr);
    eSetEffectManager(previous);
}

TEST(EffectLibrary, ShaderModelTwoAndMissingPixelEntry)
{
    nrtools::EffectSpec e;
    e.className = "c";
    e.name = "fx";
    nrtools::EffectPassSpec p;
    p.name = "P0";
    p.pixelEntry.clear();
    e.techniques = {{"t", {p}}};
    const std::vector<uint8_t> file = nrtools::WriteEffectsLibrary({e});
    cEffectLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(file.data(), file.size(), "effects/sm2/", 2, &error)) << error;
    const cEffectPass* pass = library.Effect(0)->techniques[0].passes[0];
    EXPECT_STREQ(pass->vertexShaderPath, "effects/sm2/shaders/fx.vs_main.v2");
    EXPECT_STREQ(pass->pixelShaderPath, "");
    EXPECT_EQ(library.Effect(0)->usage, nullptr);
}

TEST(EffectLibrary, BadFilesAreRefusedWhole)
{
    auto effectWith = [](size_t techniques, size_t passes, size_t nameLength) {
        nrtools::EffectSpec e;
        e.className = "c";
        e.name = std::string(nameLength, 'n');
        nrtools::EffectPassSpec p;
        p.name = "P0";
        for (size_t t = 0; t < techniques; ++t)
            e.techniques.push_back({"t", std::vector<nrtools::EffectPassSpec>(passes, p)});
        return e;
    };
    struct Case {
        const char* what;
        nrtools::EffectSpec spec;
        bool accepted;
    } cases[] = {
        {"40 techniques of 25 passes", effectWith(40, 25, 63), true},
        {"41 techniques", effectWith(41, 1, 8), false},
        {"26 passes", effectWith(1, 26, 8), false},
        {"a 64-character name", effectWith(1, 1, 64), false},
    };
    for (const Case& c : cases) {
        // A good record first: a refused file keeps nothing of it either.
        const std::vector<uint8_t> file = nrtools::WriteEffectsLibrary({effectWith(1, 1, 4), c.spec});
        cEffectLibrary library;
        std::string error;
        EXPECT_EQ(library.Load(file.data(), file.size(), "", 3, &error), c.accepted) << c.what;
        EXPECT_EQ(library.EffectCount(), c.accepted ? 2u : 0u) << c.what;
        EXPECT_EQ(error.empty(), c.accepted) << c.what;
    }
    // Every cut of a good file is refused without a read past its end, except those between its
    // records, which leave a whole file of the records before the cut.
    const std::vector<nrtools::EffectSpec> effects = nrtools::DemoEffects();
    const std::vector<uint8_t> file = nrtools::WriteEffectsLibrary(effects);
    std::map<size_t, size_t> between; // cut -> records before it
    for (size_t k = 1; k < effects.size(); ++k)
        between[nrtools::WriteEffectsLibrary({effects.begin(), effects.begin() + ptrdiff_t(k)}).size()] = k;
    ASSERT_EQ(between.size(), effects.size() - 1);
    for (size_t cut = 1; cut < file.size(); ++cut) {
        cEffectLibrary library;
        std::string error;
        const auto whole = between.find(cut);
        ASSERT_EQ(library.Load(file.data(), cut, "", 3, &error), whole != between.end()) << cut;
        ASSERT_EQ(library.EffectCount(), whole != between.end() ? whole->second : 0u);
    }
    cEffectLibrary empty;
    std::string error;
    EXPECT_TRUE(empty.Load(nullptr, 0, "", 3, &error));
    EXPECT_EQ(empty.EffectCount(), 0u);
}

} // namespace
