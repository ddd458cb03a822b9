// The demo's render states and the effects that name them: every state a pass of a demo effect
// names is one the demo's render-state vault holds, of that kind. A pass naming a state the vault
// lacks would draw with whatever state the draw before it left (a blended sprite written opaque
// into the depth buffer, say).
#include "formats/RenderStateWriter.h"
#include "formats/UsagesLibraryWriter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

TEST(DemoRenderStates, EveryStateADemoEffectPassNamesIsInTheDemoVault)
{
    using K = nrtools::RenderStateKind;
    std::set<std::pair<K, std::string>> held;
    for (const nrtools::RenderStateCollectionSpec& s : nrtools::DemoRenderStates()) {
        EXPECT_TRUE(held.insert({s.kind, s.name}).second) << "twice: " << s.name;
        EXPECT_FALSE(s.data.empty()) << s.name;
    }
    size_t named = 0;
    for (const nrtools::EffectSpec& effect : nrtools::DemoEffects())
        for (const nrtools::EffectTechniqueSpec& technique : effect.techniques)
            for (const nrtools::EffectPassSpec& pass : technique.passes)
                for (const auto& [kind, name] : {std::pair{K::DepthStencil, pass.depthStencil},
                                                 std::pair{K::Blend, pass.blend},
                                                 std::pair{K::Rasterizer, pass.rasterizer}}) {
                    ++named;
                    EXPECT_TRUE(held.count({kind, name}))
                        << effect.name << " " << technique.name << " " << pass.name << " names \"" << name
                        << "\", which the demo's render states do not hold";
                }
    EXPECT_GT(named, 30u);
}

} // namespace
