// The UI host's 16-byte attribute accessor bound by collection key: its class is the UI host's,
// it keeps its owner, and without a collection it reads the shared zero block.
#include "game/core/attrib/AttribMemory.h"
#include "game/render/device/effects/eRenderSupport.h"

#include <gtest/gtest.h>

TEST(UIHostAccessor, BindsTheUIClassAndReadsZerosWithoutACollection)
{
    int owner = 0;
    const Attrib::Gen::RefAccessor16 a(0x5EEDF00Du, &owner);
    EXPECT_EQ(a.GetFixedClassKey(), 0xE0B75B79u);
    EXPECT_EQ(a.GetLayoutSize(), 16u);
    EXPECT_EQ(a.GetOwner(), &owner);
    ASSERT_EQ(a.GetLayout(), Attrib::DefaultData(16));
    const auto* bytes = static_cast<const unsigned char*>(a.GetLayout());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(a.Field<uint32_t>(12), 0u);
}
