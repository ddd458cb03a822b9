/*
 * Checks how attribute values held in an attribute database appear to Lua scripts. The fixture
 * builds one class with a base collection that holds the values and a derived collection that
 * inherits them, wraps both in attribute instances, and makes three runtime instances Lua globals.
 * AttribGameplay stands between the two sides: it tells the script layer which attributes,
 * connections and derivation belong to an instance. The tests run short Lua chunks and read the
 * answer back from the global named result. The Lua runtime refers to all of this, so it is built
 * last and closed first.
 */
#include "ScriptTestSupport.h"

#include "game/core/attrib/Instance.h"
#include "game/core/attrib/AttribTestSupport.h"
#include "game/script/LuaAttributes.h"
#include "game/script/LuaMarshal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace scripttest;
using namespace GameCore::Lua;
using attribtest::Def;
using attribtest::Key;

namespace {

// Each row gives a type name and the bytes one value takes. A type can be listed here and still
// have no conversion for scripts, as Mystery shows.
const Attrib::TypeSetup kTypes[] = {
    {"Qv::Reflection::Int32", 4}, {"Qv::Reflection::UInt64", 8}, {"Qv::Reflection::Char", 1},
    {"Qv::Reflection::Bool", 1},  {"Qv::Reflection::Float", 4},  {"Qv::Reflection::Double", 8},
    {"Qv::Reflection::Text", 8},  {"Attrib::StringKey", 16},     {"GCollectionKey", 4},
    {"Mystery", 4},
    // Types a loaded table gives fewer bytes than their values take.
    {"Qv::Reflection::Int64", 2}, {"uint16_t", 1},
    // The plain names the content tools give their scalar types.
    {"int32_t", 4}, {"float", 4}, {"bool", 1}, {"uint8_t", 1},
};

// Answers the script layer from plain maps that the fixture fills. An instance that isn't listed
// gets null attributes and does not count as derived, which is the case for rival and partner.
struct AttribGameplay : RecordingGameplay {
    std::map<GRuntimeInstance*, const Attrib::Instance*> attributes;
    // The key is the attribute key with the element index.
    std::map<std::pair<uint32_t, uint32_t>, GRuntimeInstance*> connections; // of every instance
    std::set<GRuntimeInstance*> derived;
    const Attrib::Instance* GetAttributes(GRuntimeInstance* i) override
    {
        auto it = attributes.find(i);
        return it != attributes.end() ? it->second : nullptr;
    }
    // The asking instance is ignored, so any instance that asks for a listed key and element gets
    // the same target.
    GRuntimeInstance* FindConnection(GRuntimeInstance*, uint32_t key, uint32_t element) override
    {
        auto it = connections.find({key, element});
        return it != connections.end() ? it->second : nullptr;
    }
    bool IsDerived(GRuntimeInstance* i) override { return derived.count(i) != 0; }
};

// Holds the database, the gameplay answers and the Lua state for one test; all of it is built anew
// for each test.
class Attributes : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        ASSERT_NE(Attrib::Database::Create(4, kTypes, uint32_t(std::size(kTypes))), nullptr);
        // The definitions pass through Sorted, so they can be written here in any order. Their
        // sizes repeat those in kTypes. Only laps carries the flag 0x01, and it is the one
        // attribute given two elements.
        cls = MakeClass("gameplay",
                        attribtest::Sorted({Def("count", "Qv::Reflection::Int32", 0, 4, 0),
                                            Def("big", "Qv::Reflection::UInt64", 0, 8, 0),
                                            Def("letter", "Qv::Reflection::Char", 0, 1, 0),
                                            Def("nul", "Qv::Reflection::Char", 0, 1, 0),
                                            Def("flag", "Qv::Reflection::Bool", 0, 1, 0),
                                            Def("third", "Qv::Reflection::Float", 0, 4, 0),
                                            Def("tenth", "Qv::Reflection::Double", 0, 8, 0),
                                            Def("label", "Qv::Reflection::Text", 0, 8, 0),
                                            Def("nolabel", "Qv::Reflection::Text", 0, 8, 0),
                                            Def("tag", "Attrib::StringKey", 0, 16, 0),
                                            Def("rival", "GCollectionKey", 0, 4, 0),
                                            Def("odd", "Mystery", 0, 4, 0),
                                            Def("narrow", "Qv::Reflection::Int64", 0, 2, 0),
                                            Def("narrower", "uint16_t", 0, 1, 0),
                                            Def("laps", "Qv::Reflection::Int32", 0, 4, 0x01),
                                            Def("NumLaps", "int32_t", 0, 4, 0),
                                            Def("scale", "float", 0, 4, 0),
                                            Def("allowed", "bool", 0, 1, 0),
                                            Def("level", "uint8_t", 0, 1, 0)}),
                        0);
        ASSERT_EQ(cls->GetKey(), 0x5CEA9D46u);
        base = Attrib::Collection::CreateDynamic(cls, nullptr, Key("base"), 16);
        // No values are added to the derived collection, so whatever child reads comes from base,
        // its parent.
        derivedCollection = Attrib::Collection::CreateDynamic(cls, base, Key("derived"), 4);
        // 16777217 is 2^24 + 1, the first whole number a float can't hold; it shows whether a
        // value passed through a float.
        Set<int32_t>("count", 16777217);
        // 2^63 + 1 needs 64 significant bits and also sets the top bit, so a signed read would
        // come out negative.
        Set<uint64_t>("big", (uint64_t(1) << 63) + 1);
        Set<char>("letter", 'A');
        Set<char>("nul", 0);
        Set<uint8_t>("flag", 1);
        Set<float>("third", 1.0f / 3.0f);
        Set<double>("tenth", 0.1);
        Set<const char*>("label", "hello");
        Set<const char*>("nolabel", nullptr);
        // On a 64-bit build the key takes 4 bytes, padding 4 and the pointer 8, which makes the 16
        // bytes declared for the type.
        struct {
            uint32_t key;
            const char* text;
        } tag{Key("fast"), "fast"};
        Set("tag", tag);
        Set<uint32_t>("rival", 7);
        Set<uint32_t>("odd", 9);
        // Both short values are non-zero, so a conversion that went ahead regardless would give a
        // visible number.
        Set<uint16_t>("narrow", 0x7E7E);
        Set<uint8_t>("narrower", 0x7E);
        Set<int32_t>("NumLaps", 3);
        Set<float>("scale", 0.25f);
        Set<uint8_t>("allowed", 1);
        Set<uint8_t>("level", 200);
        // One Add reserves both elements, which are then filled by index.
        ASSERT_TRUE(base->Add(Key("laps"), 2));
        const int32_t laps[] = {3, 5};
        std::memcpy(base->GetAttributePointer(Key("laps"), 0), &laps[0], 4);
        std::memcpy(base->GetAttributePointer(Key("laps"), 1), &laps[1], 4);

        baseAttributes = std::make_unique<Attrib::Instance>(base, nullptr);
        derivedAttributes = std::make_unique<Attrib::Instance>(derivedCollection, nullptr);
        // racer and copy share the very same attribute object, so a difference between them in a
        // script can only come from the identity of the instance.
        gameplay.attributes[&racer] = baseAttributes.get();
        gameplay.attributes[&copy] = baseAttributes.get();
        gameplay.attributes[&child] = derivedAttributes.get();
        gameplay.derived.insert(&child);
        // rival has both an attribute and a connection, partner only a connection; the two cover
        // both ways to reach another instance.
        gameplay.connections[{Key("rival"), 0}] = &rival;
        gameplay.connections[{Key("partner"), 0}] = &partner;

        runtime = std::make_unique<Runtime>(policy);
        L = runtime->GetState();
        // rival and partner get no global, so a script can reach them only through a connection.
        for (auto [name, instance] : {std::pair{"racer", &racer}, {"copy", &copy}, {"child", &child}})
            Global(name, instance);
    }
    void TearDown() override
    {
        // The order matters: Lua goes first because its values point at the instances, then the
        // attribute instances that use the collections, then derived before its parent base, and
        // the database last.
        runtime.reset();
        baseAttributes.reset();
        derivedAttributes.reset();
        derivedCollection->Release(); // the creation references
        base->Release();
        AttribFixture::TearDown();
    }
    // Adds a one-element attribute to base and copies the raw bytes in. T must have the size
    // declared for that name, as nothing here compares the two. A failed assertion leaves only
    // this helper, and the caller goes on.
    template <class T>
    void Set(const char* name, const T& value)
    {
        ASSERT_TRUE(base->Add(Key(name), 1)) << name;
        std::memcpy(base->GetAttributePointer(Key(name), 0), &value, sizeof value);
    }
    void Global(const char* name, GRuntimeInstance* instance)
    {
        PushRuntimeInstance(L, instance);
        lua_setglobal(L, name);
    }
    void Run(const char* chunk) { ASSERT_EQ(runtime->DoString(chunk), 0) << chunk; }
    // Stores the value in a global and reads that back. If the chunk fails, Run records the
    // failure but this still returns whatever result held before, so the first failure reported is
    // the one to look at.
    double Number(const char* expression)
    {
        Run((std::string("result = ") + expression).c_str());
        return GlobalNumber(L, "result");
    }
    bool Bool(const char* expression)
    {
        Run((std::string("result = ") + expression).c_str());
        lua_getglobal(L, "result");
        // Lua counts only nil and false as false, so expressions should be comparisons; a bare 0
        // or empty string would pass as true.
        const bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }

    // Declared before installed, which takes its address, and so also destroyed after it.
    AttribGameplay gameplay;
    Installed<IGameplay> installed{&gameplay};
    Attrib::Class* cls = nullptr;
    Attrib::Collection* base = nullptr;
    Attrib::Collection* derivedCollection = nullptr;
    std::unique_ptr<Attrib::Instance> baseAttributes, derivedAttributes;
    TestInstance racer{1}, copy{2}, child{3}, rival{4}, partner{5};
    GameCore::GPolicy policy{kTestHeapSize, kTestHeapReserve};
    // Held by pointer so that SetUp can build it after the data and TearDown can close it before
    // the data goes.
    std::unique_ptr<Runtime> runtime;
    lua_State* L = nullptr;
};

TEST_F(Attributes, ScalarsReachScriptsAsFloats)
{
    // 2^24 + 1 lies halfway between two floats and rounds to the even one, 2^24.
    EXPECT_EQ(Number("racer.count"), 16777216.0);
    // The extra 1 is lost in the same way, leaving exactly 2^63.
    EXPECT_EQ(Number("racer.big"), 9223372036854775808.0);
    EXPECT_EQ(Number("racer.third"), double(1.0f / 3.0f));
    // Even a double is narrowed to float first, so the script sees the float nearest 0.1 and not
    // the stored double.
    EXPECT_EQ(Number("racer.tenth"), double(0.1f));
    // A char becomes a string of one character, and the zero char becomes an empty string rather
    // than nil.
    EXPECT_TRUE(Bool("racer.letter == 'A' and racer.nul == '' and racer.flag == true"));
    EXPECT_TRUE(Bool("racer.label == 'hello' and racer.nolabel == nil and racer.tag == 'fast'"));
    // A type without a conversion and a name without an attribute look the same to a script: both
    // give nil.
    EXPECT_TRUE(Bool("racer.odd == nil and racer.missing == nil"));
}

TEST_F(Attributes, AValueOfATypeShorterThanItsNumberReachesScriptsAsNil)
{
    // An eight-byte integer type the type table gives two bytes, a 16-bit type given one: their
    // values hold less than the number read from them, so scripts see no value (they read the
    // bytes after the value: the storage beyond it, or the end of a pack's data).
    EXPECT_TRUE(Bool("racer.narrow == nil"));
    EXPECT_TRUE(Bool("racer.narrower == nil"));
    // A value of full size in the same collection must still come through.
    EXPECT_EQ(Number("racer.count"), 16777216.0);
}

// A race record written by our content tools names its lap count's type "int32_t": the race
// script reads it as a number (it read nil, so a three-lap circuit ended after one lap).
TEST_F(Attributes, ScalarsUnderThePlainTypeNamesReachScripts)
{
    EXPECT_EQ(Number("racer.NumLaps"), 3.0);
    EXPECT_EQ(Number("racer.scale"), 0.25);
    EXPECT_TRUE(Bool("racer.allowed == true"));
    // 200 is above 127, so reading the byte as signed would give -56.
    EXPECT_EQ(Number("racer.level"), 200.0);
}

TEST_F(Attributes, ArraysReadFromOne)
{
    EXPECT_TRUE(Bool("racer.laps ~= nil"));
    // Scripts count from one, so laps[1] is element 0 of the stored data.
    EXPECT_EQ(Number("racer.laps[1]"), 3.0);
    // A fractional index is cut, not rounded: 2.7 reads element 2, where rounding would go past
    // the end.
    EXPECT_EQ(Number("racer.laps[2.7]"), 5.0);
    EXPECT_EQ(Number("racer.laps.Count"), 2.0);
    EXPECT_EQ(Number("racer.laps[9]"), 0.0) << "past the end reads the block of zeros";
    // Too high an index gives 0, but zero, negative and unknown keys give nil, so a script can't
    // use nil to find the end and needs Count.
    EXPECT_TRUE(Bool("racer.laps[0] == nil and racer.laps[-3] == nil and racer.laps.other == nil"));
    // Writing to an element raises no error and changes nothing.
    Run("racer.laps[1] = 99");
    EXPECT_EQ(Number("racer.laps[1]"), 3.0);
    // Two reads of one array compare equal, and so do those of child and racer through derivation.
    // The array of copy differs although it reads the same storage, because its owner is another
    // instance.
    EXPECT_TRUE(Bool("racer.laps == racer.laps and child.laps == racer.laps and racer.laps ~= copy.laps"));
}

TEST_F(Attributes, AssignmentsAreIgnored)
{
    // Run also requires that the chunk ends without an error, so assignments are dropped silently
    // for known and unknown names alike.
    Run("racer.count = 5 racer.newfield = 1");
    EXPECT_EQ(Number("racer.count"), 16777216.0);
    EXPECT_TRUE(Bool("racer.newfield == nil"));
}

TEST_F(Attributes, ReferencesAndConnections)
{
    // The stored value of rival is 7, yet the script gets the connected instance and not the
    // number.
    Run("r = racer.rival p = racer.partner");
    lua_getglobal(L, "r");
    EXPECT_EQ(ToRuntimeInstance(L, -1), &rival);
    lua_getglobal(L, "p");
    EXPECT_EQ(ToRuntimeInstance(L, -1), &partner) << "a missing attribute with a connection";
    lua_pop(L, 2);
}

TEST_F(Attributes, EqualityFollowsDerivedCollections)
{
    EXPECT_TRUE(Bool("racer == racer"));
    // Two instances of one collection are different instances: only derivation makes them equal.
    EXPECT_TRUE(Bool("racer ~= copy"));
    // Checked in both orders, since the derived instance may be on either side.
    EXPECT_TRUE(Bool("child == racer and racer == child"));
    // An instance without attributes must compare as different and not fail in the lookup.
    Global("other", &rival); // no attributes
    EXPECT_TRUE(Bool("other ~= racer"));
}

TEST_F(Attributes, ReceiversMustBeInstances)
{
    for (const char* meta : {kRuntimeInstanceMeta, kArrayInfoMeta}) {
        // Fetches the __index function straight from the registered metatable, to call it with a
        // receiver that Lua itself would not pass to it.
        lua_getfield(L, LUA_REGISTRYINDEX, meta);
        lua_getfield(L, -1, "__index");
        *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = &racer; // no metatable
        // The userdata holds a valid instance pointer and lacks only the metatable, so the refusal
        // can come from nothing but the type check.
        lua_pushstring(L, "count");
        ASSERT_NE(lua_pcall(L, 2, 1, 0), 0);
        EXPECT_NE(std::string(lua_tostring(L, -1)).find(std::string(meta) + " expected"), std::string::npos)
            << lua_tostring(L, -1);
        // Drops the error message and the metatable; the call itself consumed the function and its
        // arguments.
        lua_pop(L, 2);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace
