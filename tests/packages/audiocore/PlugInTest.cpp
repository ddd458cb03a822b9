/*
 * Checks how values are tagged, how plug-in and decoder descriptors are registered, and how events
 * and attributes reach a plug-in instance. A small test plug-in records what it is sent, and the
 * tests compare that with what the caller passed in and got back. Its descriptor and definition
 * table are globals that registration changes in place, converting defaults and assigning an
 * index, so they stay changed for later tests in the same process. A test that creates a voice
 * therefore registers the descriptor first, which is harmless when it has been done before.
 */
#include "AudioTestSupport.h"

#include "packages/audiocore/Registry.h"

namespace audiotest {
namespace {

// A descriptor with 1 constructor parameter, 3 attributes and events of 7 and 2 parameters.
ValueDef gShapeDefs[13] = {
    MakeDef(kValueInput, kValueInteger, 3.9, 0, 10),  // ctor 0
    MakeDef(kValueInput, kValueEnum, 3.0, 0, 5),      // attr 0
    MakeDef(kValueInput, kValueDouble, 0.25, 0, 1),   // attr 1
    MakeDef(kValueOutput, kValueString, 0, 0, 0),     // attr 2
    MakeDef(kValueInput, kValueFloat, 1.0, 0, 0),     // event 0: 7 parameters
    MakeDef(kValueInput, kValueDouble, 2.0, 0, 0),
    MakeDef(kValueInput, kValueInteger, -2.7, 0, 0),
    MakeDef(kValueInput, kValuePointer, 0, 0, 0),
    MakeDef(kValueOutput, kValueString, 0, 0, 0),
    MakeDef(kValueOutput, kValueFloat, 0, 0, 0),
    MakeDef(kValueInput, kValueEnum, 4.0, 0, 0),
    MakeDef(kValueInput, kValueFloat, 11.0, 0, 0),    // event 1: 2 parameters
    MakeDef(kValueOutput, kValueInteger, 12.0, 0, 0),
};
// The first number is the event's parameter count; the counts must add up to the nine event
// entries that follow the constructor and attribute definitions in the table above.
const EventDef gShapeEvents[] = {{7, 0}, {2, 0}};

// The header must stay the first member, because the callbacks get a PlugIn pointer and cast it to
// this type. The attribute storage lies in the instance itself, and the header only points to it.
struct ShapeInstance {
    PlugIn header;
    Value attributes[3];
    int lastEvent;
    bool sawNull;
};

uint32_t ShapeSize(const PlugInSpec*)
{
    // The whole struct, not just the header: the attributes and the recorded fields lie behind it.
    return sizeof(ShapeInstance);
}

// Parameters arrive as tagged values in definition order. For event 0, entries 0 to 2 are read, 4
// and 5 are the outputs, and 3 and 6 are left alone. Without parameters `params` is null, so it is
// tested before any access.
void ShapeEvent(PlugIn* p, int index, Value* params)
{
    auto* self = reinterpret_cast<ShapeInstance*>(p);
    self->lastEvent = index;
    self->sawNull = params == nullptr;
    if (params && index == 0) {
        // Static, because only the address goes into the value and the caller reads the text after
        // this function has returned.
        static const char kName[] = "written by the plug-in";
        params[4] = Value::String(kName);
        params[5] = Value::Float(params[0].LowFloat() + float(params[1].AsDouble()) + float(params[2].Low()));
    }
    if (params && index == 1)
        params[1] = Value::Integer(uint32_t(params[0].LowFloat() * 2));
}

// Only the event handler is the plug-in's own; the other entries are taken from the default table.
const PlugInMethods kShapeMethods = {kDefaultPlugInMethods.Release, &ShapeEvent, kDefaultPlugInMethods.GetRequestTicks,
                                     kDefaultPlugInMethods.Destroy};

// Sets the method table and points the header at the instance's own attribute array before filling
// that array with the converted defaults. The -1 in `lastEvent` tells "no event yet" from event 0.
bool ShapeConstruct(PlugIn* p, const Value*)
{
    auto* self = reinterpret_cast<ShapeInstance*>(p);
    p->methods = &kShapeMethods;
    p->attributes = self->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, self->attributes);
    self->lastEvent = -1;
    return true;
}

int ShapeProcess(PlugIn*, MixContext*, bool)
{
    return 1;
}

PlugInDescriptor gShape = {
    "Shape", &ShapeSize, &ShapeConstruct, nullptr, &ShapeProcess, nullptr, gShapeDefs, gShapeEvents,
    FourCc("Shp0"), PLUGINTYPE_STANDARD, 1, 3, 2, {0, 0}, 0,
};
// A copy has its own address but shares the definition table, so registering it tells identity by
// id from identity by address.
PlugInDescriptor gShapeTwin = gShape; // the same id

TEST(AudioValue, TagsAndAddressesRoundTrip)
{
    // The first character goes into the highest byte: 'G' is 0x47, 'a' 0x61, 'i' 0x69 and '0'
    // 0x30.
    EXPECT_EQ(FourCc("Gai0"), 0x47616930u);
    // The low 32 bits hold the payload, here 0x40400000 for 3.0f, and the high 32 bits the type
    // tag. Read as a double, such a pattern is a NaN, so it cannot be mistaken for an ordinary
    // number.
    EXPECT_EQ(Value::Float(3.0f).bits, 0x7ff7fff140400000ull);
    EXPECT_EQ(Value::Integer(3).bits, 0x7ff7fff500000003ull);
    const char* text = "abc";
    Value s = Value::String(text);
    // Strings and pointers carry a 16-bit tag above the address. The tags differ, so asking a
    // string for a pointer gives null and not the text's address.
    EXPECT_EQ(s.bits >> 48, 0x7ff3u);
    EXPECT_EQ(s.AsString(), text);
    EXPECT_EQ(s.AsPointer(), nullptr);
    int object;
    Value p = Value::Pointer(&object);
    EXPECT_EQ(p.bits >> 48, 0x7ff4u);
    EXPECT_EQ(p.AsPointer(), &object);
    EXPECT_EQ(Value::Double(2.5).Number(), 2.5);
    EXPECT_EQ(Value::Float(2.5f).Number(), 2.5);
    EXPECT_EQ(Value::Integer(7).Number(), 7.0);
}

TEST_F(AudioCoreTest, RegistrationConvertsDefaultsOnceAndNumbersDescriptors)
{
    PlugInRegistry* r = system->GetPlugInRegistry();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Register(&gShape), &gShape);
    EXPECT_EQ(gShapeDefs[0].defaultValue.bits, 0x7ff7fff500000003ull); // integer 3.9 -> 3
    EXPECT_EQ(gShapeDefs[1].defaultValue.bits, Value::Float(3.0f).bits);
    EXPECT_EQ(gShapeDefs[2].defaultValue.AsDouble(), 0.25);
    EXPECT_TRUE(gShapeDefs[3].defaultValue.IsString());
    EXPECT_EQ(gShapeDefs[3].defaultValue.AsString(), nullptr);
    EXPECT_TRUE(gShapeDefs[7].defaultValue.IsPointer());
    EXPECT_EQ(gShapeDefs[6].defaultValue.Low(), uint32_t(-2)); // truncated towards zero
    uint8_t index = gShape.registryIndex;
    EXPECT_NE(index, 0);
    uint32_t count = r->Count();
    // Twice: the same descriptor, the same count and index, no second conversion.
    EXPECT_EQ(r->Register(&gShape), &gShape);
    EXPECT_EQ(r->Count(), count);
    EXPECT_EQ(gShape.registryIndex, index);
    // A second conversion would read the tagged bits as a double, which is a NaN, and the 3 would
    // be lost.
    EXPECT_EQ(gShapeDefs[0].defaultValue.bits, 0x7ff7fff500000003ull);
    // Another descriptor with the same id: the first stays.
    EXPECT_EQ(r->Register(&gShapeTwin), &gShape);
    EXPECT_EQ(r->Find(FourCc("Shp0")), &gShape);
    EXPECT_EQ(r->Find(FourCc("None")), nullptr);

    // A second system converts nothing again.
    CountingAllocator other;
    // The definition table is shared between systems, so a registry that has never seen this
    // descriptor must still recognise that its defaults are converted.
    System* second = System::Create(&other, 1024);
    EXPECT_EQ(second->GetPlugInRegistry()->Register(&gShape), &gShape);
    EXPECT_EQ(gShapeDefs[0].defaultValue.bits, 0x7ff7fff500000003ull);
    System::DestroyForTest(second);
    // Makes the fixture's system the singleton again, now that the second one has been destroyed.
    System::SetSingletonForTest(system);
}

TEST(AudioPlugIn, DefinitionsLieInConstructorAttributeEventOrder)
{
    // One constructor parameter and three attributes put event 0 at 4; its seven parameters put
    // event 1 at 4 + 7 = 11. Index 2 gives 11 + 2 = 13, the end of the table.
    EXPECT_EQ(gShape.EventParamBase(0), 4u);
    EXPECT_EQ(gShape.EventParamBase(1), 11u);
    EXPECT_EQ(gShape.EventParamBase(2), 13u);
}

TEST(AudioPlugIn, ConvertValueByType)
{
    // Strings and pointers drop their numeric default: 12.0 becomes the bare tag with a null
    // address. An enum is stored with the float tag, not the integer one.
    struct Case {
        uint8_t type;
        double def;
        uint64_t bits;
    } cases[] = {
        {kValueInteger, 3.9, 0x7ff7fff500000003ull},
        {kValueEnum, 3.0, 0x7ff7fff140400000ull},
        {kValueFloat, -1.5, 0x7ff7fff1bfc00000ull},
        {kValueDouble, 0.5, 0x3fe0000000000000ull},
        {kValueString, 12.0, 0x7ff3000000000000ull},
        {kValuePointer, 12.0, 0x7ff4000000000000ull},
        {9, 0.5, 0x3fe0000000000000ull}, // unknown codes stay as they are
    };
    for (const Case& c : cases) {
        ValueDef d = MakeDef(kValueInput, c.type, c.def, 0, 0);
        PlugInDescriptor::ConvertValue(&d);
        EXPECT_EQ(d.defaultValue.bits, c.bits) << int(c.type);
    }
}

#pragma pack(push, 1)
// The members follow event 0's definitions in order and without padding. Natural alignment would
// move the double from offset 4 to 8, and the parameters after the first would be read from the
// wrong places.
struct Event0Params {
    float f;
    double d;
    uint32_t i;
    void* p;
    const char* name; // output
    float sum;        // output
    float e;
};
struct Event1Params {
    float in;
    uint32_t out;
};
#pragma pack(pop)

TEST_F(AudioCoreTest, SendEventConvertsPackedParametersAndWritesOutputsBack)
{
    system->GetPlugInRegistry()->Register(&gShape);
    int32_t ctor = 5;
    PlugInSpec spec{&ctor, &gShape, 2};
    PlugIn** instances = nullptr;
    Voice* v = Voice::Create(1, 1, &spec, &instances, system);
    ASSERT_NE(v, nullptr);
    auto* shape = reinterpret_cast<ShapeInstance*>(instances[0]);

    int object;
    Event0Params e0{1.5f, 2.0, 3, &object, nullptr, 0.0f, 4.0f};
    EXPECT_TRUE(instances[0]->SendEvent(0, &e0));
    EXPECT_EQ(shape->lastEvent, 0);
    EXPECT_STREQ(e0.name, "written by the plug-in");
    // 1.5 + 2.0 + 3 = 6.5, which comes out right only if the float, double and integer were each
    // read with their own width.
    EXPECT_FLOAT_EQ(e0.sum, 6.5f);
    EXPECT_EQ(e0.p, &object);
    EXPECT_EQ(e0.e, 4.0f);

    Event1Params e1{21.0f, 0};
    EXPECT_TRUE(instances[0]->SendEvent(1, &e1));
    EXPECT_EQ(e1.out, 42u);

    // An event without a parameter block still reaches the plug-in, which then sees null.
    EXPECT_TRUE(instances[0]->SendEvent(1, nullptr));
    EXPECT_TRUE(shape->sawNull);
    EXPECT_EQ(shape->lastEvent, 1);
    // Two events exist, so index 2 is the first invalid one and is refused.
    EXPECT_FALSE(instances[0]->SendEvent(2, &e1));

    // Attributes: defaults, then a deferred set that lands at the next frame step.
    float f = 0;
    double d = 0;
    EXPECT_TRUE(instances[0]->GetAttributeFloat(0, &f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_TRUE(instances[0]->GetAttributeDouble(1, &d));
    EXPECT_EQ(d, 0.25);
    EXPECT_TRUE(instances[0]->SetParameterDeferred(0, 7.0f));
    // Index 3 equals the number of attributes, one past the last.
    EXPECT_FALSE(instances[0]->SetParameterDeferred(3, 7.0f));
    instances[0]->GetAttributeFloat(0, &f);
    EXPECT_EQ(f, 3.0f);
    system->ProcessFrame();
    EXPECT_EQ(shape->attributes[0].bits, Value::Float(7.0f).bits);
    Voice::Destroy(v);
    system->ProcessFrame();
}

TEST_F(AudioCoreTest, DecoderRegistryKeepsOneDescriptorPerId)
{
    // The differing block lengths make these two distinct descriptors under one id. They are
    // static because the registry hands back their addresses and the fixture's system outlives the
    // test body.
    static const DecoderDescriptor a{nullptr, nullptr, nullptr, nullptr, FourCc("Tst1"), 128};
    static const DecoderDescriptor b{nullptr, nullptr, nullptr, nullptr, FourCc("Tst1"), 576};
    DecoderRegistry* r = system->GetDecoderRegistry();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(system->GetDecoderRegistry(), r);
    EXPECT_EQ(r->Register(&a), &a);
    EXPECT_EQ(r->Register(&b), &a);
    EXPECT_EQ(r->Find(FourCc("Tst1")), &a);
    EXPECT_EQ(r->Count(), 1u);
}

TEST(AudioPlugIn, RegistryCreationRetriesAfterAFailedAllocation)
{
    CountingAllocator allocator;
    System* s = System::Create(&allocator, 1024);
    // The next allocation fails and the one after it succeeds without a reset here, so the second
    // call shows that a failed attempt leaves nothing behind that blocks a retry.
    allocator.failAfter = 0;
    EXPECT_EQ(s->CreatePlugInRegistry(), nullptr);
    EXPECT_NE(s->CreatePlugInRegistry(), nullptr);
    System::DestroyForTest(s);
}

} // namespace
} // namespace audiotest
