#include "physics/base/serialize/hkVersionRegistry.h"

#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/serialize/hkPackfileReader.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

namespace {

// The updaters every registry starts with: none in this program.
const hkVersionRegistry::Updater* const s_staticUpdaters[] = {nullptr};

bool same(const char* a, const char* b)
{
    return a && b && hkStringCompare(a, b) == 0;
}

} // namespace

hkVersionRegistry::hkVersionRegistry()
{
    for (const Updater* const* u = s_staticUpdaters; *u; ++u) {
        m_updaters.pushBack(*u);
    }
}

void hkVersionRegistry::registerUpdater(const Updater* updater)
{
    if (updater) {
        m_updaters.pushBack(updater);
    }
}

// Breadth-first, backwards from the target: the frontier holds updaters that reach the target,
// each open updater ending where a frontier updater starts links to it and joins the next
// frontier, until one starts at the start version.
hkResult hkVersionRegistry::getVersionPath(const char* fromVersion, const char* toVersion,
                                           hkArray<const Updater*>& path) const
{
    path.clear();
    if (!fromVersion || !toVersion) {
        return HK_FAILURE;
    }
    if (same(fromVersion, toVersion)) {
        return HK_SUCCESS;
    }
    hkArray<const Updater*> open;
    hkArray<const Updater*> frontier;
    for (const Updater* u : m_updaters) {
        (same(u->toVersion, toVersion) ? frontier : open).pushBack(u);
    }
    for (const Updater* u : frontier) {
        if (same(u->fromVersion, fromVersion)) {
            path.pushBack(u);
            return HK_SUCCESS;
        }
    }
    hkArray<const Updater*> linkFrom;
    hkArray<const Updater*> linkTo;
    auto next = [&](const Updater* u) -> const Updater* {
        for (int i = 0; i < linkFrom.getSize(); ++i) {
            if (linkFrom[i] == u) {
                return linkTo[i];
            }
        }
        return nullptr;
    };
    while (frontier.getSize() > 0) {
        hkArray<const Updater*> following;
        for (int i = open.getSize() - 1; i >= 0; --i) {
            const Updater* o = open[i];
            for (const Updater* f : frontier) {
                if (!same(o->toVersion, f->fromVersion)) {
                    continue;
                }
                linkFrom.pushBack(o);
                linkTo.pushBack(f);
                if (same(o->fromVersion, fromVersion)) {
                    for (const Updater* u = o; u; u = same(u->toVersion, toVersion) ? nullptr : next(u)) {
                        path.pushBack(u);
                    }
                    return HK_SUCCESS;
                }
                following.pushBack(o);
                open[i] = open.back();
                open.popBack();
                break;
            }
        }
        frontier.swap(following);
    }
    return HK_FAILURE;
}

hkClassNameRegistry* hkVersionRegistry::getClassNameRegistry(const char* version) const
{
    if (!same(version, hkVersionUtil::getCurrentVersion())) {
        return nullptr;
    }
    if (hkBuiltinTypeRegistry* builtin = hkBuiltinTypeRegistry::getInstancePtr()) {
        if (hkClassNameRegistry* classes = builtin->getClassNameRegistry()) {
            return classes;
        }
    }
    return const_cast<hkStaticClassNameRegistry*>(&hkBuiltinTypeRegistry::getStaticClassNameRegistry());
}

hkVersionRegistry& hkVersionRegistry::getInstance()
{
    static hkVersionRegistry* instance = new hkVersionRegistry();
    return *instance;
}

namespace hkVersionUtil {

const char* getCurrentVersion()
{
    return HK_PACKFILE_CONTENTS_VERSION;
}

hkResult updateBetweenVersions(hkArray<hkVariant>& objects, hkObjectUpdateTracker& tracker,
                               const hkVersionRegistry& registry, const char* fromVersion, const char* toVersion)
{
    hkArray<const hkVersionRegistry::Updater*> path;
    if (registry.getVersionPath(fromVersion, toVersion ? toVersion : getCurrentVersion(), path) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    for (const hkVersionRegistry::Updater* step : path) {
        if (!step->updateFunction) {
            hkError::report(hkError::MESSAGE_WARNING, 0x4f1e0050,
                            "Version update step without an update function: description-driven updates are "
                            "not supported",
                            __FILE__, __LINE__);
            return HK_FAILURE;
        }
        if (step->updateFunction(objects, tracker) != HK_SUCCESS) {
            return HK_FAILURE;
        }
    }
    return HK_SUCCESS;
}

hkResult updateToCurrentVersion(hkPackfileReader& reader, const hkVersionRegistry& registry)
{
    const char* version = reader.contentsVersionString();
    if (same(version, getCurrentVersion())) {
        return HK_SUCCESS;
    }
    hkArray<hkVariant>& objects = reader.listLoadedObjects();
    if (objects.getSize() == 0) {
        return HK_FAILURE;
    }
    if (updateBetweenVersions(objects, reader.obtainUpdateTracker(), registry, version, nullptr) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    reader.assignContentsVersion(getCurrentVersion());
    return HK_SUCCESS;
}

} // namespace hkVersionUtil
