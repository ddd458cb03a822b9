// Generic constraints and linear curves through binary and XML packfiles: the records' stored
// (4-byte-pointer) and running layouts, a loaded program that recomputes its account and builds
// the rows of the program it was written from, and a loaded curve that answers as the original.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/collide/PackfileTestSupport.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintData.h"
#include "physics/dynamics/constraint/malleable/hkpMalleableConstraintData.h"
#include "physics/dynamics/constraint/pointtopath/hkpPointToPathConstraintData.h"
#include "physics/dynamics/constraint/generic/hkpGenericConstraintSchemeBuilder.h"
#include "physics/dynamics/constraint/pointtopath/hkpLinearParametricCurve.h"
#include "physics/solver/SolverTestSupport.h"

namespace {

// Finds a reflected member by the name its record uses, which is the C++ field's name without the
// m_ prefix, so "userData" is m_userData. A name that the record lacks is printed with the
// failure.
const hkClassMember& member(const hkClass& c, const char* name)
{
    const hkClassMember* m = c.getMemberByName(name);
    EXPECT_NE(m, nullptr) << name;
    return *m;
}

// Takes a field's offset as the distance in bytes between two addresses in a live object. This
// also works for classes with bases and virtual functions, where the language does not promise
// offsetof. The field must lie inside the object itself, not in something the object points at.
template <class T, class U>
int offsetIn(const T* object, const U& field)
{
    return int(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(object));
}

// Records and classes describe the same memory twice: the record holds the offsets used to store
// and load an object, the compiler decides where running code reads it. A field added, moved or
// resized in one without the other would make loaded values land in the wrong place, so size and
// offsets are both compared.
TEST(ConstraintRecords, RunningLayoutMatchesTheClasses)
{
    dynamics_test::Env env;
    hkpGenericConstraintData g;
    EXPECT_EQ(hkpGenericConstraintDataClass.getObjectSize(), int(sizeof(hkpGenericConstraintData)));
    EXPECT_EQ(member(hkpConstraintDataClass, "userData").getOffset(), offsetIn(&g, g.m_userData));
    EXPECT_EQ(member(hkpGenericConstraintDataClass, "atoms").getOffset(), offsetIn(&g, g.m_atoms));
    EXPECT_EQ(member(hkpGenericConstraintDataClass, "scheme").getOffset(), offsetIn(&g, g.m_scheme));
    // The scheme is held by value inside the constraint data, but its own record counts offsets
    // from the scheme's first byte. Measuring from g would add the scheme's offset to each of the
    // three results below.
    const hkpGenericConstraintDataScheme& s = g.m_scheme;
    EXPECT_EQ(hkpGenericConstraintDataSchemeClass.getObjectSize(), int(sizeof(hkpGenericConstraintDataScheme)));
    EXPECT_EQ(member(hkpGenericConstraintDataSchemeClass, "data").getOffset(), offsetIn(&s, s.m_data));
    EXPECT_EQ(member(hkpGenericConstraintDataSchemeClass, "commands").getOffset(), offsetIn(&s, s.m_commands));
    EXPECT_EQ(member(hkpGenericConstraintDataSchemeClass, "motors").getOffset(), offsetIn(&s, s.m_motors));
    EXPECT_EQ(member(hkpBridgeConstraintAtomClass, "constraintData").getOffset(),
              int(offsetof(hkpBridgeConstraintAtom, m_constraintData)));

    hkpLinearParametricCurve c;
    EXPECT_EQ(hkpLinearParametricCurveClass.getObjectSize(), int(sizeof(hkpLinearParametricCurve)));
    EXPECT_EQ(member(hkpLinearParametricCurveClass, "smoothingFactor").getOffset(), offsetIn(&c, c.m_smoothingFactor));
    EXPECT_EQ(member(hkpLinearParametricCurveClass, "closedLoop").getOffset(), offsetIn(&c, c.m_closedLoop));
    EXPECT_EQ(member(hkpLinearParametricCurveClass, "dirNotParallelToTangentAlongWholePath").getOffset(),
              offsetIn(&c, c.m_dirNotParallelToTangentAlongWholePath));
    EXPECT_EQ(member(hkpLinearParametricCurveClass, "points").getOffset(), offsetIn(&c, c.m_points));
    EXPECT_EQ(member(hkpLinearParametricCurveClass, "distance").getOffset(), offsetIn(&c, c.m_distance));

    // Both wrappers are built around g, which is declared before them and therefore destroyed
    // after them.
    hkpBreakableConstraintData br(&g);
    EXPECT_EQ(hkpBreakableConstraintDataClass.getObjectSize(), int(sizeof(hkpBreakableConstraintData)));
    EXPECT_EQ(member(hkpBreakableConstraintDataClass, "atoms").getOffset(), offsetIn(&br, br.m_atoms));
    EXPECT_EQ(member(hkpBreakableConstraintDataClass, "constraintData").getOffset(), offsetIn(&br, br.m_constraintData));
    EXPECT_EQ(member(hkpBreakableConstraintDataClass, "childNumSolverResults").getOffset(),
              offsetIn(&br, br.m_childNumSolverResults));
    EXPECT_EQ(member(hkpBreakableConstraintDataClass, "revertBackVelocityOnBreak").getOffset(),
              offsetIn(&br, br.m_revertBackVelocityOnBreak));
    EXPECT_EQ(member(hkpBreakableConstraintDataClass, "listener").getOffset(), offsetIn(&br, br.m_listener));
    hkpMalleableConstraintData ml(&g);
    EXPECT_EQ(hkpMalleableConstraintDataClass.getObjectSize(), int(sizeof(hkpMalleableConstraintData)));
    EXPECT_EQ(member(hkpMalleableConstraintDataClass, "atoms").getOffset(), offsetIn(&ml, ml.m_atoms));
    EXPECT_EQ(member(hkpMalleableConstraintDataClass, "strength").getOffset(), offsetIn(&ml, ml.m_strength));
    hkpPointToPathConstraintData pp;
    EXPECT_EQ(hkpPointToPathConstraintDataClass.getObjectSize(), int(sizeof(hkpPointToPathConstraintData)));
    EXPECT_EQ(member(hkpPointToPathConstraintDataClass, "path").getOffset(), offsetIn(&pp, pp.m_path));
    EXPECT_EQ(member(hkpPointToPathConstraintDataClass, "angularConstrainedDOF").getOffset(),
              offsetIn(&pp, pp.m_angularConstrainedDOF));
    EXPECT_EQ(member(hkpPointToPathConstraintDataClass, "transform_OS_KS").getOffset(),
              offsetIn(&pp, pp.m_transform_OS_KS));
}

// Computing a layout writes sizes and offsets into the class records, so it is done on copies and
// the global records keep the running layout that the other tests rely on. The expected sizes are
// plain numbers, because the stored layout must not change with the pointer size of the machine
// that runs the test.
TEST(ConstraintRecords, StoredLayoutHasFourBytePointers)
{
    dynamics_test::Env env;
    dynamics_test::RecordCopies copies;
    hkClass* generic = copies.copy(&hkpGenericConstraintDataClass);
    hkClass* curve = copies.copy(&hkpLinearParametricCurveClass);
    hkStructureLayout layout(hkStructureLayout::Rules4101);
    hkStructureLayout::LayoutDoneMap done;
    // Copying a class brings along the records it refers to, such as the bridge atoms and the
    // scheme that byOriginal finds below, so the loop lays out more than the two classes named
    // above. The done map remembers finished records across calls.
    for (hkClass& c : copies.classes) {
        layout.computeMemberOffsetsIfNeeded(c, done);
    }
    // The figures fit together: the scheme starts at byte 24 and is 64 bytes long, so the generic
    // data ends at 24 + 64 = 88.
    EXPECT_EQ(generic->getObjectSize(), 88);
    EXPECT_EQ(curve->getObjectSize(), 64);
    EXPECT_EQ(copies.byOriginal.at(&hkpBridgeAtomsClass)->getObjectSize(), 12);
    EXPECT_EQ(copies.byOriginal.at(&hkpGenericConstraintDataSchemeClass)->getObjectSize(), 64);
    EXPECT_EQ(member(*generic, "scheme").getOffset(), 24);
    EXPECT_EQ(member(*curve, "distance").getOffset(), 44);
    struct Size {
        const hkClass* klass;
        int size;
    } sizes[] = {{&hkpBreakableConstraintDataClass, 44},
                 {&hkpMalleableConstraintDataClass, 32},
                 {&hkpPointToPathConstraintDataClass, 176}};
    // These copies are made after the loop over copies.classes has run, so each one needs its own
    // layout call. Passing the same done map lets records that were laid out earlier, such as
    // shared bases, be reused.
    for (const Size& s : sizes) {
        hkClass* c = copies.copy(s.klass);
        layout.computeMemberOffsetsIfNeeded(*c, done);
        EXPECT_EQ(c->getObjectSize(), s.size) << s.klass->getName();
    }
}

using packfile_test::Format;
using packfile_test::load;
using packfile_test::write;

// Builds d's rows at the start of words and returns the number of bytes written, which is how far
// buildJacobian moved the cursor. The previous solver results are zeroed on every call, so two
// builds of equal data start from equal input. The buffer must hold all the rows (128 vectors are
// 2048 bytes), and the constraint may use at most 32 results.
int build(hkpConstraintData& d, std::vector<hkVector4>& words, const hkTransform& ta, const hkTransform& tb)
{
    solver_test::Accumulators acc(2);
    hkpJacobianBuildInput in = solver_test::buildInput(acc, 1, 2);
    in.m_transformA = &ta;
    in.m_transformB = &tb;
    hkpSolverResult runtime[32] = {};
    in.m_runtime = runtime;
    uint8_t* begin = reinterpret_cast<uint8_t*>(words.data());
    uint8_t* cursor = begin;
    d.buildJacobian(in, &cursor);
    return int(cursor - begin);
}

TEST(ConstraintPackfile, LoadedProgramRecomputesItsAccountAndBuildsTheSameRows)
{
    dynamics_test::Env env;
    hkpGenericConstraintData original;
    // An arbitrary mark that no default would produce, so finding it after the load shows that the
    // base class's member was stored too.
    original.m_userData = 0x5151;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&original);
    b.setPivotA(hkVector4(0.5f, 0, 0));
    b.setPivotB(hkVector4(0, -0.5f, 0.25f));
    b.setBasisABodyFrame();
    b.setBasisBBodyFrame();
    b.constrainAllLinear();
    b.constrainAllAngular();
    // Axis slot 1 is loaded with the world's y axis, and the limit on the next line names that
    // slot. The order matters, since a row uses what the commands before it have set up.
    b.setAxisWorld(hkVector4(0, 1, 0), 1);
    b.setLinearLimit(1, -0.5f, 0.5f);
    b.end();
    hkTransform ta, tb;
    ta.m_rotation.setAxisAngle(hkVector4(0, 0, 1), 0.4f);
    ta.m_translation.set(1, 0, 0);
    tb.m_rotation.setAxisAngle(hkVector4(1, 0, 0), -0.2f);
    tb.m_translation.set(0, 1, 0);
    std::vector<hkVector4> expected(128);
    const int n = build(original, expected, ta, tb);

    for (Format format : {Format::BINARY, Format::XML}) {
        SCOPED_TRACE(int(format));
        const std::vector<char> file = write(&original, hkpGenericConstraintDataClass, format);
        // The loaded object lives in memory held by the loader, so the loader has to outlive every
        // use of loaded in this iteration, and the test does not delete the object.
        hkLoader loader;
        auto* loaded = static_cast<hkpGenericConstraintData*>(load(loader, file, hkpGenericConstraintDataClass));
        ASSERT_NE(loaded, nullptr);
        // A vtable address means nothing outside the process that wrote it, so loading has to
        // install the running one. The virtual buildJacobian call further down depends on it.
        EXPECT_EQ(hkVtableOf(loaded), hkVtableOf(&original));
        EXPECT_EQ(loaded->m_userData, 0x5151u);
        // This check must stop the test on failure, because the memcmp after it reads as many
        // commands from the loaded array as the original has.
        ASSERT_EQ(loaded->m_scheme.m_commands.getSize(), original.m_scheme.m_commands.getSize());
        EXPECT_EQ(std::memcmp(loaded->m_scheme.m_commands.begin(), original.m_scheme.m_commands.begin(),
                              sizeof(int) * size_t(original.m_scheme.m_commands.getSize())),
                  0);
        EXPECT_EQ(loaded->m_scheme.m_data.getSize(), original.m_scheme.m_data.getSize());
        // The loaded array points into memory that it did not allocate itself. The flag keeps its
        // destructor or a later growth from freeing that memory.
        EXPECT_NE(loaded->m_scheme.m_commands.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG, 0);
        EXPECT_EQ(loaded->m_scheme.m_info.m_sizeOfSchemas, original.m_scheme.m_info.m_sizeOfSchemas);
        // The two sides name different fields on purpose. The builder leaves the maximum at 0,
        // while finishing a loaded object sets it to the recomputed total, so the loaded maximum
        // is compared with the original's total size.
        EXPECT_EQ(loaded->m_scheme.m_info.m_maxSizeOfSchema, original.m_scheme.m_info.m_sizeOfSchemas);
        // Three results from the linear rows, three from the angular rows and one from the limit
        // make 7.
        EXPECT_EQ(loaded->m_scheme.m_info.m_numSolverResults, 7);
        // The bridge atom points back at the data that owns it. After a load it must name the
        // loaded object, or a build that goes through the atom would reach other data.
        EXPECT_EQ(loaded->m_atoms.m_constraintData, loaded);
        std::vector<hkVector4> got(128);
        // The byte counts must agree before n can serve as the length of the comparison. The rows
        // are compared bit for bit, so a float that lost its last digits on the way through XML
        // text would show up here.
        ASSERT_EQ(build(*loaded, got, ta, tb), n);
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), size_t(n)), 0);
        EXPECT_TRUE(env.errors.reports.empty());
    }
}

// A generic program wrapped by a breakable and a malleable wrapper, and a point-to-path
// constraint on a curve: the loaded objects reach the loaded data and curve they point at, and
// build the rows of the originals.
TEST(ConstraintPackfile, LoadedWrappersAndPathsBuildTheSameRows)
{
    dynamics_test::Env env;
    hkpGenericConstraintData generic;
    hkpGenericConstraintSchemeBuilder b;
    b.begin(&generic);
    b.setPivotA(hkVector4(0.5f, 0, 0));
    b.setPivotB(hkVector4(0, -0.5f, 0.25f));
    b.constrainAllLinear();
    b.end();
    // The breakable and the malleable wrapper share one generic program, so each file written
    // below holds a wrapper together with the data it points at.
    hkpBreakableConstraintData breakable(&generic);
    breakable.setThreshold(3.5f);
    breakable.setRemoveWhenBroken(true);
    hkpMalleableConstraintData malleable(&generic);
    malleable.setStrength(0.25f);
    // Two points give a curve with a single segment, which runs over the parameter range 0 to 1.
    hkpLinearParametricCurve curve;
    curve.addPoint(hkVector4(-2, 0, 0));
    curve.addPoint(hkVector4(2, 0.5f, 0));
    hkpPointToPathConstraintData path;
    path.setInBodySpace(hkVector4(0, 0.5f, 0), hkVector4(0, 0, 0), &curve);
    path.setMaxFrictionForce(2.0f);
    path.setOrientationType(hkpPointToPathConstraintData::CONSTRAIN_ORIENTATION_TO_PATH);

    hkTransform ta, tb;
    ta.m_rotation.setAxisAngle(hkVector4(0, 0, 1), 0.4f);
    ta.m_translation.set(1, 0, 0);
    tb.m_rotation.setAxisAngle(hkVector4(1, 0, 0), -0.2f);
    tb.m_translation.set(0, 1, 0);
    struct Case {
        hkpConstraintData* original;
        const hkClass* klass;
    } cases[] = {{&breakable, &hkpBreakableConstraintDataClass},
                 {&malleable, &hkpMalleableConstraintDataClass},
                 {&path, &hkpPointToPathConstraintDataClass}};
    for (const Case& c : cases) {
        for (Format format : {Format::BINARY, Format::XML}) {
            SCOPED_TRACE(c.klass->getName());
            SCOPED_TRACE(int(format));
            // Fresh buffers and a fresh build of the original for each format keep one round from
            // leaning on bytes left by another. Only the first n bytes are compared.
            std::vector<hkVector4> expected(128), got(128);
            const int n = build(*c.original, expected, ta, tb);
            const std::vector<char> file = write(c.original, *c.klass, format);
            hkLoader loader;
            // The base type is enough for building and for the type and validity checks. The casts
            // to the concrete classes further down are guarded by which original is being tested.
            auto* loaded = static_cast<hkpConstraintData*>(load(loader, file, *c.klass));
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(hkVtableOf(loaded), hkVtableOf(c.original));
            EXPECT_EQ(loaded->getType(), c.original->getType());
            EXPECT_TRUE(loaded->isValid());
            ASSERT_EQ(build(*loaded, got, ta, tb), n);
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), size_t(n)), 0);
            if (c.original == &breakable) {
                auto* l = static_cast<hkpBreakableConstraintData*>(loaded);
                // The wrapped data must arrive as a complete object with its own running vtable,
                // since the wrapper calls through it to build its rows.
                EXPECT_EQ(hkVtableOf(l->getWrappedConstraintData()), hkVtableOf(&generic));
                EXPECT_EQ(l->getThreshold(), 3.5f);
                EXPECT_TRUE(l->m_removeWhenBroken);
                EXPECT_EQ(l->m_listener, nullptr);
                // The wrapped program holds just the three linear rows, so the child has 3
                // results.
                EXPECT_EQ(l->m_childNumSolverResults, 3);
            }
            if (c.original == &path) {
                auto* l = static_cast<hkpPointToPathConstraintData*>(loaded);
                EXPECT_EQ(hkVtableOf(l->getPath()), hkVtableOf(&curve));
                EXPECT_EQ(l->m_angularConstrainedDOF, hkpPointToPathConstraintData::CONSTRAIN_ORIENTATION_TO_PATH);
            }
            EXPECT_TRUE(env.errors.reports.empty());
        }
    }
    // Lets go of the curve while both objects on the stack still exist.
    path.setPath(nullptr);
}

TEST(ConstraintPackfile, LoadedCurveAnswersAsTheOriginal)
{
    dynamics_test::Env env;
    hkpLinearParametricCurve original;
    // The segments are 2, about 1.41 and about 2.83 long, so length along the curve is not
    // proportional to the parameter, and a wrongly loaded distance table would change the answers.
    for (const hkVector4& p : {hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(2, 1, 1), hkVector4(0, 3, 1)}) {
        original.addPoint(p);
    }
    original.setSmoothingFactor(0.2f);
    // The z axis is parallel to none of the three segments, which run along (1, 0, 0), (0, 1, 1)
    // and (-1, 1, 0), so it can serve as the reference direction for binormals.
    original.m_dirNotParallelToTangentAlongWholePath.set(0, 0, 1, 0);
    for (Format format : {Format::BINARY, Format::XML}) {
        SCOPED_TRACE(int(format));
        const std::vector<char> file = write(&original, hkpLinearParametricCurveClass, format);
        hkLoader loader;
        auto* loaded = static_cast<hkpLinearParametricCurve*>(load(loader, file, hkpLinearParametricCurveClass));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getSmoothingFactor(), 0.2f);
        EXPECT_TRUE(loaded->hasSegments());
        // Four points make three segments, and the parameter grows by one for each, so the end is
        // 3.
        EXPECT_EQ(loaded->getEnd(), 3.0f);
        // The samples start before the curve's beginning and go on past its end, up to about 3.4.
        // They also fall close to both inner corners, at about 0.93 and 1.06 and at about 1.97 and
        // 2.10, where smoothing matters.
        for (float t = -0.5f; t < 3.5f; t += 0.13f) {
            hkVector4 a, b;
            original.getTangent(t, a);
            loaded->getTangent(t, b);
            // Twelve bytes are the x, y and z floats; the fourth component is left out of the
            // comparison.
            EXPECT_EQ(std::memcmp(&a, &b, 12), 0) << t;
            original.getBinormal(t, a);
            loaded->getBinormal(t, b);
            EXPECT_EQ(std::memcmp(&a, &b, 12), 0) << t;
            EXPECT_EQ(original.getLengthFromStart(t), loaded->getLengthFromStart(t)) << t;
            const hkVector4 x(t, 1.0f - t, 0.5f);
            EXPECT_EQ(original.getNearestPoint(t, x, a), loaded->getNearestPoint(t, x, b)) << t;
        }
        EXPECT_TRUE(env.errors.reports.empty());
    }
}

} // namespace
