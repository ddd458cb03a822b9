// A world effect's category list is read only from elements that hold a 32-bit category: a list
// of one-byte elements, written last in a pack's data, names no category; one of 32-bit elements
// names its categories.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/world/WorldEffect.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const uint32_t kClass = Attrib::StringToKey("effects");
const uint32_t kEffect = Attrib::StringToKey("short_effect");

std::string Categories()
{
    return std::to_string(WorldEffect::CategoryBits(Attrib::Instance(Attrib::FindCollection(kClass, kEffect), nullptr)));
}

} // namespace

TEST(WorldEffectShortValue, CategoriesOfOneByteNameNone)
{
    const uint32_t key = WorldEffect::kCategoriesKey;
    attribtest::ExpectShortReads({
        {"categories of one byte", {kClass, kEffect, key, "int32_t", 1, {1, 3, 4}, true}, Categories, "0"},
        {"categories of four bytes", {kClass, kEffect, key, "int32_t", 4, attribtest::WordBytes({1, 3, 4}), true},
         Categories, std::to_string((1u << 1) | (1u << 3) | (1u << 4))},
    });
}
