#pragma once
// Brings loaded data written by another SDK version to the current one: the registry of updaters
// (each taking data from one version string to another), the search for a chain of updaters
// between two versions, the step sequence over a reader's loaded objects, and the generic update
// that a step described by class renames and per-class actions runs. This program registers no
// updaters: current data passes untouched and older data finds no path.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/reflection/hkClassEnum.h"
#include "physics/base/reflection/hkClassNameRegistry.h"

class hkClassNameRegistry;
class hkObjectUpdateTracker;
class hkPackfileReader;

class hkVersionRegistry : public hkReferencedObject {
public:
    using UpdateFunction = hkResult (*)(hkArray<hkVariant>& objects, hkObjectUpdateTracker& tracker);
    // Called after the generic update with an object's pair before the step and after it.
    using VersionFunction = void (*)(hkVariant& oldObject, hkVariant& newObject, hkObjectUpdateTracker& tracker);

    // What a step does to the objects of one class (and of its subclasses without an action of
    // their own).
    enum ClassActionFlags : int32_t {
        // Only the class pointer changes: the object keeps its bytes.
        VERSION_LAYOUT_KEPT = 2,
        // Members the old class lacks are filled from the new class's defaults in place.
        VERSION_DEFAULTS_IN_PLACE = 4,
        // The object is copied into the new class's layout.
        VERSION_COPY = 8,
        // Objects of the class are removed; pointers to them become null.
        VERSION_REMOVE = 0x10,
        // The variants inside the object get the step's class of their class's name.
        VERSION_VARIANT = 0x20,
    };

    struct ClassAction {
        int32_t oldSignature; // -1: computed when the description is registered
        int32_t newSignature; // -1: computed when the description is registered
        int32_t flags;
        const char* className; // null ends a table
        VersionFunction versionFunction;
    };

    // One step's renames (ended by a null old name), its class actions (ended by a null class
    // name), the new classes of the step, and further descriptions of the same step. Registering
    // descriptions fills in their signatures and links them, so they are writable data.
    struct UpdateDescription {
        const hkRenamedClassNameRegistry::Rename* renames;
        ClassAction* actions;
        const hkClassNameRegistry* newClasses;
        UpdateDescription* next;
    };

    struct Updater {
        const char* fromVersion;
        const char* toVersion;
        UpdateDescription* description;
        // When set it performs the whole step.
        UpdateFunction updateFunction;
    };

    // Starts over the static updater list (empty in this program).
    hkVersionRegistry();

    int getAllocationTag() const override { return HK_MEMORY_CLASS_BASE; }

    void registerUpdater(const Updater* updater);
    // The chain of updaters from one version to another, in application order: HK_SUCCESS with an
    // empty path for equal versions, HK_FAILURE when no chain exists.
    hkResult getVersionPath(const char* fromVersion, const char* toVersion, hkArray<const Updater*>& path) const;

    // Releases the registries of every version it made.
    ~hkVersionRegistry() override;

    // The class records that describe data of a version: for the current version the built-in
    // registry's (the static class list when the built-in type registry is not created); for a
    // version with a path to the current one, a registry that presents the current classes under
    // the names the path's renames give them in that version, made on first use and kept; null
    // when there is no path.
    hkClassNameRegistry* getClassNameRegistry(const char* version) const;

    // Merges the classes of a version's class list, and every class they reference, into the
    // registry of that version (the list's name). HK_FAILURE when the version has no registry
    // that takes classes.
    hkResult registerStaticClasses(const hkClassNameRegistry& classes);

    // Completes descriptions of the step between two versions and links them after the
    // descriptions of the path's first step: their renames join the older version's registry,
    // their new classes the newer version's, and every signature left -1 is computed from the
    // classes of the two versions. HK_FAILURE, with nothing changed, when there is no path, a
    // version has no registry, or the path's first step has no description to link them to.
    hkResult registerUpdateDescriptions(UpdateDescription* descriptions, const char* fromVersion,
                                        const char* toVersion);

    // The registry every loader uses by default.
    static hkVersionRegistry& getInstance();

private:
    hkArray<const Updater*> m_updaters;
    struct VersionClasses {
        const char* version;
        hkClassNameRegistry* classes; // one reference held
    };
    hkClassNameRegistry* registryOf(const char* version) const;

    // The registries made for versions other than the current one (nothing is allocated until
    // one is made: the default registry lives longer than any thread's memory).
    mutable hkArray<VersionClasses> m_registries;
};

namespace hkVersionUtil {

// "Rudar-5.5.0-r1".
const char* getCurrentVersion();

// The first action, in table order, whose class name is the class's own or an ancestor's.
// tables: action tables, each ended by an entry whose class name is null.
const hkVersionRegistry::ClassAction* findActionForClass(const hkArray<const hkVersionRegistry::ClassAction*>& tables,
                                                        const hkClass& klass);

// The indices of the objects whose class (or an ancestor) has an action in the description chain
// (the last description's table is searched first); the actions found, by class name, in map.
void collectObjectsWithActions(const hkVersionRegistry::UpdateDescription& description,
                               const hkArray<hkVariant>& objects, hkArray<int>& indicesOut,
                               hkArray<const hkVersionRegistry::ClassAction*>& actionsOut);

// The generic update of one step over objects: renames, per-class actions (layout kept, defaults
// filled in place, copies into the new layout, removals, variant rebinding), version functions,
// then every copied object swapped in and every removed one swapped out through the tracker.
// toClasses: the classes of the step's target version. HK_FAILURE, with nothing changed, when a
// class to update has no class of its (new) name in the target version.
hkResult genericUpdate(hkArray<hkVariant>& objects, hkObjectUpdateTracker& tracker,
                       const hkVersionRegistry::UpdateDescription& description, const hkClassNameRegistry& toClasses);

// Writes, into the object's memory, the new class's default of every member the old class does
// not have; members without a default are left as they are. Only the first objectBytes bytes of
// the object are written (the memory the object really has).
void copyDefaults(void* object, const hkClass& oldClass, const hkClass& newClass, int objectBytes);

// For count objects of the class (spaced by its object size): every variant inside them (members,
// arrays of variants, embedded structs and arrays of structs) gets the registry's class of its
// class's name; null classes stay null.
void rebindVariantClasses(void* objects, const hkClass& klass, const hkClassNameRegistry& registry, int count = 1);

// Copies member b's size in bytes from a's member to b's when both classes have the named members.
void copyMemberValue(const hkVariant& a, const char* memberA, const hkVariant& b, const char* memberB);

// Runs every step of the path between the versions (toVersion null: the current one) over the
// objects. HK_FAILURE when there is no path or a step fails. A step without an update function
// runs the generic update with its description and the classes of its target version (a step
// without a description, or whose target version has no classes here, fails with a report).
hkResult updateBetweenVersions(hkArray<hkVariant>& objects, hkObjectUpdateTracker& tracker,
                               const hkVersionRegistry& registry, const char* fromVersion, const char* toVersion);

// HK_SUCCESS at once when the reader's contents are current; otherwise the steps to the current
// version over its loaded objects (none: HK_FAILURE), after which its contents version is the
// current one.
hkResult updateToCurrentVersion(hkPackfileReader& reader, const hkVersionRegistry& registry);

} // namespace hkVersionUtil
