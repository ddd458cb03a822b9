#include "formats/UsagesLibraryWriter.h"

namespace nrtools {

void PutLibraryU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutLibraryString(std::vector<uint8_t>& out, const std::string& s)
{
    PutLibraryU32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) { PutLibraryU32(out, v); }
void PutString(std::vector<uint8_t>& out, const std::string& s) { PutLibraryString(out, s); }

} // namespace

std::vector<uint8_t> WriteUsagesLibrary(const std::vector<UsageSpec>& usages)
{
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(usages.size()));
    for (const UsageSpec& u : usages) {
        PutString(out, u.name);
        PutU32(out, u.transparent);
        PutU32(out, uint32_t(u.geometry.size()));
        for (const UsageGeometrySpec& g : u.geometry) {
            PutString(out, g.name);
            PutU32(out, uint32_t(g.platforms.size()));
            for (const UsagePlatformSpec& p : g.platforms) {
                PutString(out, p.name);
                PutU32(out, uint32_t(p.elements.size()));
                for (const UsageElementSpec& e : p.elements) {
                    PutU32(out, e.stream);
                    PutString(out, e.semantic);
                    PutString(out, e.type);
                }
            }
        }
        PutU32(out, uint32_t(u.extras.size()));
        for (const std::vector<std::string>& x : u.extras)
            for (size_t i = 0; i < 6; ++i)
                PutString(out, i < x.size() ? x[i] : std::string());
    }
    return out;
}

UsageSpec SimpleUsage(const std::string& name, const std::vector<UsageElementSpec>& elements, bool transparent)
{
    UsageSpec u;
    u.name = name;
    u.transparent = transparent ? 1 : 0;
    u.geometry.push_back({"default", {{"PC", elements}}});
    return u;
}

std::vector<UsageSpec> DemoUsages()
{
    const std::vector<UsageElementSpec> mesh = {
        {0, "POSITION", "float3"}, {0, "NORMAL", "float3"}, {0, "COLOR", "color"}, {0, "TEXCOORD", "float2"}};
    const std::vector<UsageElementSpec> screen = {{0, "POSITION", "float3"}, {0, "COLOR", "color"},
                                                  {0, "TEXCOORD", "float2"}};
    // One list per usage: a later list (a "PC_SHADOW" one) would replace the mesh layout the
    // draws bind.
    UsageSpec world = SimpleUsage("world", mesh);
    // The particle effect's 52-byte sprite vertex: corner, the caller's vector, a colour word,
    // texture coordinates, corner offset, angle and size.
    const std::vector<UsageElementSpec> sprite = {{0, "POSITION", "float3"}, {0, "TEXCOORD1", "float3"},
                                                  {0, "COLOR", "color"},     {0, "TEXCOORD", "float2"},
                                                  {0, "TEXCOORD2", "float4"}};
    // The car body's packed 32-byte vertex: position and damage mask, texture coordinates, 4 unused
    // bytes, normal, tangent.
    const std::vector<UsageElementSpec> packed = {{0, "POSITION", "short4n_10x"}, {0, "TEXCOORD", "short2n_32x"},
                                                  {0, "TEXCOORD1", "short2n"},    {0, "NORMAL", "short4n"},
                                                  {0, "TANGENT", "short4n"}};
    // A skinned mesh's 48-byte vertex: the mesh vertex, then two bone weights and the four bytes
    // of its two palette entries (the entries of its segment's bone list; the last two unused).
    std::vector<UsageElementSpec> skinned = mesh;
    skinned.push_back({0, "BLENDWEIGHT", "float2"});
    skinned.push_back({0, "BLENDINDICES", "ubyte4"});
    return {world,
            SimpleUsage("car", packed),
            SimpleUsage("sky", mesh),
            SimpleUsage("particles", screen, true),
            SimpleUsage("screen_effect", screen),
            SimpleUsage("simple_draw", screen, true),
            // The rear-view mirror's quad: position, the colour word, the mirror texture's
            // coordinates (24 bytes).
            SimpleUsage("rvm", screen, true),
            SimpleUsage("rk3_particles", sprite, true),
            // The skid marks' 24-byte vertex: position, a colour word, texture coordinates.
            SimpleUsage("rk3_worlddecal", screen, true),
            // The smoke balls' template: the mesh vertex, its normal read as a plain texture
            // coordinate, so that the template's copy number goes in the colour's fourth byte.
            SimpleUsage("rk3_smokegeo",
                        {{0, "POSITION", "float3"},
                         {0, "TEXCOORD1", "float3"},
                         {0, "COLOR", "color"},
                         {0, "TEXCOORD", "float2"}},
                        true),
            // The colour treatment's full-screen quad: a clip-space position and the source's
            // texture coordinates (24 bytes).
            SimpleUsage("visualtreatment", {{0, "POSITION", "float4"}, {0, "TEXCOORD", "float2"}}),
            SimpleUsage("screeneffect", {{0, "POSITION", "float4"}, {0, "TEXCOORD", "float2"}}),
            // The motion blur's quad: a clip-space position, the picture's texture coordinates and
            // the blur vector (32 bytes).
            SimpleUsage("motionblur",
                        {{0, "POSITION", "float4"}, {0, "TEXCOORD", "float2"}, {0, "TEXCOORD1", "float2"}}),
            // The simple draw's parameter records (the quad renderer's vertices): position x, y, z,
            // w, the colour as four floats, the texture's and the mask's coordinates.
            SimpleUsage("SimpleDraw_P_C", {{0, "POSITION", "float4"}, {0, "COLOR", "float4"}}, true),
            SimpleUsage("SimpleDraw_P_C_UV",
                        {{0, "POSITION", "float4"}, {0, "COLOR", "float4"}, {0, "TEXCOORD", "float2"}}, true),
            SimpleUsage("SimpleDraw_P_C_UVMask",
                        {{0, "POSITION", "float4"},
                         {0, "COLOR", "float4"},
                         {0, "TEXCOORD", "float2"},
                         {0, "TEXCOORD1", "float2"}},
                        true),
            SimpleUsage("skin", skinned)};
}

std::vector<uint8_t> WriteEffectsLibrary(const std::vector<EffectSpec>& effects)
{
    std::vector<uint8_t> out;
    for (const EffectSpec& e : effects) {
        PutU32(out, 0);
        PutString(out, e.className);
        PutString(out, e.name);
        for (size_t i = 0; i < 66; ++i)
            out.push_back(i < e.table.size() ? e.table[i] : uint8_t(255));
        PutU32(out, uint32_t(e.techniques.size()));
        for (const EffectTechniqueSpec& t : e.techniques) {
            PutString(out, t.name);
            PutU32(out, uint32_t(t.passes.size()));
            for (const EffectPassSpec& p : t.passes)
                for (const std::string* f : {&p.name, &p.depthStencil, &p.blend, &p.rasterizer, &p.vertexEntry,
                                             &p.vertexProfile, &p.pixelEntry, &p.pixelProfile})
                    PutString(out, *f);
        }
    }
    return out;
}

std::vector<EffectSpec> DemoEffects()
{
    auto pass = [](const char* name, const char* blend) {
        EffectPassSpec p;
        p.name = name;
        p.depthStencil = "depth_test_no_write";
        p.blend = blend;
        p.rasterizer = "no_cull";
        return p;
    };
    EffectSpec particles;
    particles.className = "particles";
    particles.name = "rk3_particles";
    particles.techniques = {
        {"EmitterShaderTechnique_DEFAULT", {pass("AdditivePass", "additive"), pass("BlendPass", "alpha_blend")}},
        {"EmitterShaderTechnique_WATERSPLASH", {pass("AdditivePass", "additive"), pass("BlendPass", "alpha_blend")}},
        {"sparks", {pass("P0", "additive")}},
        {"flares", {pass("P0", "additive")}},
    };
    particles.table[0] = 0;
    // The colour treatment the frame ends with: the scene's picture copied to the back buffer
    // (the pause menu's technique fades it towards the fade colour).
    auto treatmentPass = [](const char* pixel) {
        EffectPassSpec p;
        p.name = "P0";
        p.depthStencil = "default";
        p.blend = "default";
        p.rasterizer = "default";
        p.vertexEntry = "vs_screen";
        p.pixelEntry = pixel;
        return p;
    };
    EffectSpec treatment;
    treatment.className = "visualtreatment";
    treatment.name = "visualtreatment";
    treatment.techniques = {
        {"visualtreatment_simple", {treatmentPass("ps_copy")}},
        {"visualtreatment_simple_enhanced", {treatmentPass("ps_copy")}},
        {"visualtreatment_simple_pausemenu", {treatmentPass("ps_fade")}},
        {"VisualTreatment", {treatmentPass("ps_full")}},
    };
    // The screen effect's passes the frame's bloom runs: the bright parts of the picture down to a
    // half-size target, then blurred into another.
    EffectSpec screenEffect;
    screenEffect.className = "screeneffect";
    screenEffect.name = "screeneffect";
    {
        // Over the whole target whatever its depth and the quad's winding (the screen quad is a
        // fan at the far plane).
        auto screenPass = [&](const char* name, const char* pixel) {
            EffectPassSpec p = treatmentPass(pixel);
            p.name = name;
            p.depthStencil = "screen_no_depth";
            p.rasterizer = "screen_no_cull";
            return p;
        };
        // The motion blur's: the picture down to a half-size target (one program for every camera
        // kind) and the smeared picture composited over it.
        screenEffect.techniques = {{"ScreenEffect",
                                    {screenPass("DownScaleForBloom", "ps_downscale_bloom"),
                                     screenPass("GaussBlur5x5", "ps_blur13"),
                                     screenPass("DownScale2x2ForMotionBlur", "ps_downscale_2x2"),
                                     screenPass("DownScale2x2ForCarBlur", "ps_downscale_2x2"),
                                     screenPass("DownScale2x2ForRotationBlur", "ps_downscale_2x2"),
                                     screenPass("composite_blur", "ps_composite_blur"),
                                     screenPass("composite_blur_r", "ps_composite_blur")}}};
    }
    // The motion blur's smear of the half-size picture along the quad's blur vectors.
    EffectSpec motionBlur;
    motionBlur.className = "motionblur";
    motionBlur.name = "motionblur";
    {
        EffectPassSpec p;
        p.name = "P0";
        p.depthStencil = "screen_no_depth";
        p.blend = "default";
        p.rasterizer = "screen_no_cull";
        p.vertexEntry = "vs_main";
        p.pixelEntry = "ps_main";
        motionBlur.techniques = {{"motionblur", {p}}};
    }
    // The mesh effects a model's material names: world geometry (lit by the sun, fogged), the
    // car body (lit, with a highlight towards the eye, faded by the material's fade) and the sky
    // dome (unlit).
    auto meshEffect = [](const char* className, const char* name, const char* rasterizer) {
        EffectPassSpec p;
        p.name = "P0";
        p.depthStencil = "default";
        p.blend = "default";
        p.rasterizer = rasterizer;
        p.vertexEntry = "vs_main";
        p.pixelEntry = "ps_main";
        EffectSpec e;
        e.className = className;
        e.name = name;
        e.techniques = {{name, {p}}};
        e.table[0] = 0;
        return e;
    };
    // The skid marks on the road: the skid managers' lists of 24-byte vertices, blended by their
    // alpha over the road (behind what stands on it).
    EffectSpec decals;
    decals.className = "worlddecal";
    decals.name = "rk3_worlddecal";
    EffectPassSpec decal;
    decal.name = "P0";
    decal.depthStencil = "default";
    decal.blend = "screen_alpha";
    decal.rasterizer = "screen_no_cull";
    decals.techniques = {{"skids", {decal}}};
    // The simple draw's effects for its parameter records (untextured, textured, textured with a
    // mask): one technique with a pass for each blend the records' flags choose, all over the
    // picture without the depth buffer but the particle blend, whose world-space quads (the cars'
    // ground shadows) lie in the scene, behind what stands before them. The stencil masks write no
    // colour but count themselves in the stencil buffer, and the masked pass draws only where a
    // mask is open.
    auto simpleEffect = [](const char* name) {
        auto screenPass = [](const char* passName, const char* blend) {
            EffectPassSpec p;
            p.name = passName;
            const std::string n = passName;
            p.depthStencil = n == "FEStencilAdd"    ? "screen_stencil_add"
                             : n == "FEStencilSub"  ? "screen_stencil_sub"
                             : n == "FEStencilTest" ? "screen_stencil_test"
                             : n == "ParticleBlend" ? "world_depth_test"
                                                    : "screen_no_depth";
            p.blend = blend;
            p.rasterizer = "screen_no_cull";
            p.vertexEntry = "vs_main";
            p.pixelEntry = "ps_main";
            return p;
        };
        EffectSpec e;
        e.className = "simple_draw";
        e.name = name;
        e.techniques = {{name,
                         {screenPass("FEDefault", "screen_alpha"), screenPass("FEStencilTest", "screen_alpha"),
                          screenPass("FEStencilAdd", "screen_no_colour"), screenPass("FEStencilSub", "screen_no_colour"),
                          screenPass("FEAdditive", "screen_additive"), screenPass("Additive", "screen_additive"),
                          screenPass("AddAlphaBlended", "screen_additive"),
                          screenPass("AddAlphaBlendedWrite", "screen_additive"),
                          screenPass("ParticleBlend", "screen_alpha"), screenPass("SunFlare", "screen_additive")}}};
        e.table[0] = 0;
        return e;
    };
    // The rear-view mirror: the mirror view's picture through its mask, over the picture without
    // the depth buffer.
    EffectSpec mirror;
    mirror.className = "rvm";
    mirror.name = "rvm";
    {
        EffectPassSpec p;
        p.name = "P0";
        p.depthStencil = "screen_no_depth";
        p.blend = "screen_alpha";
        p.rasterizer = "screen_no_cull";
        p.vertexEntry = "vs_main";
        p.pixelEntry = "ps_main";
        mirror.techniques = {{"rvm", {p}}};
    }
    mirror.table[0] = 0;
    // The smoke balls: copies of a template mesh placed by their instance records (60 a draw from
    // the constant array, or every instance from the second stream), blended over the scene.
    EffectSpec smoke;
    smoke.className = "smokegeo";
    smoke.name = "rk3_smokegeo";
    {
        auto smokePass = [](const char* vertex) {
            EffectPassSpec p;
            p.name = "P0";
            // Tested against the scene's depth, which they leave as it is; both sides drawn.
            p.depthStencil = "world_depth_test";
            p.blend = "screen_alpha";
            p.rasterizer = "screen_no_cull";
            p.vertexEntry = vertex;
            p.pixelEntry = "ps_main";
            return p;
        };
        smoke.techniques = {{"SmokeGeo", {smokePass("vs_main")}}, {"SmokeGeoInstanced", {smokePass("vs_instanced")}}};
    }
    smoke.table[0] = 0;
    // The car's shape drawn into the shadow cascades (pass kind 5, column 0): its depth from the
    // sun as the shadow map's value.
    EffectSpec car = meshEffect("car", "car", "no_cull");
    {
        EffectPassSpec p = car.techniques[0].passes[0];
        p.vertexEntry = "vs_shadow";
        p.pixelEntry = "ps_shadow";
        car.techniques.push_back({"car_shadow", {p}});
        car.table[3 * 5] = 1;
    }
    // The depth views' passes of the meshes they draw (pass kinds 13, the world's depth pre-pass,
    // and 15, the cars' alternative one; column 0): each pixel's depth as the depth texture's value.
    auto withDepth = [](EffectSpec e) {
        EffectPassSpec p = e.techniques[0].passes[0];
        p.vertexEntry = "vs_depth";
        p.pixelEntry = "ps_depth";
        p.blend = "default";
        p.depthStencil = "default";
        const uint8_t index = uint8_t(e.techniques.size());
        e.techniques.push_back({e.name + "_depth", {p}});
        e.table[3 * 13] = index;
        e.table[3 * 15] = index;
        return e;
    };
    return {particles,
            treatment,
            withDepth(meshEffect("default", "world", "default")),
            withDepth(car),
            meshEffect("standard", "sky", "no_cull"),
            simpleEffect("SimpleDraw_P_C"),
            simpleEffect("SimpleDraw_P_C_UV"),
            simpleEffect("SimpleDraw_P_C_UVMask"),
            mirror,
            decals,
            screenEffect,
            motionBlur,
            smoke,
            // Skinned props and characters, drawn with the bone palette of their skeleton.
            withDepth(meshEffect("worldbone", "skin", "no_cull"))};
}

} // namespace nrtools
