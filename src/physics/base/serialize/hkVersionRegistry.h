#pragma once
// Brings loaded data written by another SDK version to the current one: the registry of updaters
// (each taking data from one version string to another), the search for a chain of updaters
// between two versions, and the step sequence over a reader's loaded objects. This program
// registers no updaters: current data passes untouched and older data finds no path.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/reflection/hkClassEnum.h"

class hkClassNameRegistry;
class hkObjectUpdateTracker;
class hkPackfileReader;

class hkVersionRegistry : public hkReferencedObject {
public:
    struct UpdateDescription;
    using UpdateFunction = hkResult (*)(hkArray<hkVariant>& objects, hkObjectUpdateTracker& tracker);

    struct Updater {
        const char* fromVersion;
        const char* toVersion;
        const UpdateDescription* description;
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

    // The class records that describe data of a version: for the current version the built-in
    // registry's (the static class list when the built-in type registry is not created); null
    // for other versions, whose records this program does not keep.
    hkClassNameRegistry* getClassNameRegistry(const char* version) const;

    // The registry every loader uses by default.
    static hkVersionRegistry& getInstance();

private:
    hkArray<const Updater*> m_updaters;
};

namespace hkVersionUtil {

// "Rudar-5.5.0-r1".
const char* getCurrentVersion();

// Runs every step of the path between the versions (toVersion null: the current one) over the
// objects. HK_FAILURE when there is no path or a step fails. Steps without an update function
// (the generic, description-driven update) are not supported: such a step fails with a report.
hkResult updateBetweenVersions(hkArray<hkVariant>& objects, hkObjectUpdateTracker& tracker,
                               const hkVersionRegistry& registry, const char* fromVersion, const char* toVersion);

// HK_SUCCESS at once when the reader's contents are current; otherwise the steps to the current
// version over its loaded objects (none: HK_FAILURE), after which its contents version is the
// current one.
hkResult updateToCurrentVersion(hkPackfileReader& reader, const hkVersionRegistry& registry);

} // namespace hkVersionUtil
