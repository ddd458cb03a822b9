/*
 * Finds a chain of updaters between two contents versions and carries loaded objects along it to
 * the current version. updateToCurrentVersion takes the objects from the reader, getVersionPath
 * picks the steps, and each step runs its own update function or else genericUpdate, which works
 * from the step's action and rename tables. The registry also builds class registries for older
 * versions on demand, each layered on the one of the version it updates to. Updaters, descriptions
 * and version strings are held by pointer, so they must outlive the registry.
 */
#include "physics/base/serialize/hkVersionRegistry.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkBindingClassNameRegistry.h"
#include "physics/base/serialize/hkObjectCopier.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/serialize/hkPackfileReader.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

namespace {

// The updaters every registry starts with: none in this program.
const hkVersionRegistry::Updater* const s_staticUpdaters[] = {nullptr};

// A null equals nothing, not even another null, so an unset version or class name does not match
// by accident.
bool same(const char* a, const char* b)
{
    return a && b && hkStringCompare(a, b) == 0;
}

} // namespace

hkVersionRegistry::hkVersionRegistry()
{
    // The list ends at its null entry, so it needs no count.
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
    // Equal versions succeed with an empty path; callers that need a step must check the size
    // themselves.
    if (same(fromVersion, toVersion)) {
        return HK_SUCCESS;
    }
    hkArray<const Updater*> open;
    hkArray<const Updater*> frontier;
    for (const Updater* u : m_updaters) {
        (same(u->toVersion, toVersion) ? frontier : open).pushBack(u);
    }
    // A single updater that covers the whole distance is taken before any longer chain is looked
    // for.
    for (const Updater* u : frontier) {
        if (same(u->fromVersion, fromVersion)) {
            path.pushBack(u);
            return HK_SUCCESS;
        }
    }
    hkArray<const Updater*> linkFrom;
    hkArray<const Updater*> linkTo;
    // The two link arrays are parallel: linkTo[i] is the step that follows linkFrom[i]. An updater
    // leaves the open list when it is linked, so it has one successor at most.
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
        // Runs from the back because a linked updater is removed by moving the last open one into
        // its slot. That one has already been looked at in this round, so none is skipped.
        for (int i = open.getSize() - 1; i >= 0; --i) {
            const Updater* o = open[i];
            for (const Updater* f : frontier) {
                if (!same(o->toVersion, f->fromVersion)) {
                    continue;
                }
                linkFrom.pushBack(o);
                linkTo.pushBack(f);
                if (same(o->fromVersion, fromVersion)) {
                    // With updaters 1 to 2, 2 to 3 and 3 to 4 and a path wanted from 1 to 4, the
                    // first round links 2-3 to 3-4 and the second links 1-2 to 2-3. Following the
                    // links from 1-2 then gives the steps in the order they must run, ending at
                    // the one that reaches the target.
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
        // Only updaters linked in this round go on. Each is linked once, so even versions that
        // update in a circle end with an empty frontier and HK_FAILURE.
        frontier.swap(following);
    }
    return HK_FAILURE;
}

hkVersionRegistry::~hkVersionRegistry()
{
    // The registry holds one reference to each class registry it made; the current version's is
    // not in this list and is not released here.
    for (const VersionClasses& v : m_registries) {
        v.classes->removeReference();
    }
}

namespace {

hkClassNameRegistry* currentClasses()
{
    // The running type registry comes first; the static list stands in when there is no instance
    // or it has no class registry.
    if (hkBuiltinTypeRegistry* builtin = hkBuiltinTypeRegistry::getInstancePtr()) {
        if (hkClassNameRegistry* classes = builtin->getClassNameRegistry()) {
            return classes;
        }
    }
    return const_cast<hkStaticClassNameRegistry*>(&hkBuiltinTypeRegistry::getStaticClassNameRegistry());
}

// The class lists this program keeps per data version: the current version's only. A registry
// made for another version starts from the list of its name, when there is one.
const hkClassNameRegistry* staticClassesOf(const char* version)
{
    const hkClassNameRegistry* lists[] = {&hkBuiltinTypeRegistry::getStaticClassNameRegistry()};
    for (int i = int(sizeof(lists) / sizeof(lists[0])) - 1; i >= 0; --i) {
        if (same(lists[i]->getName(), version)) {
            return lists[i];
        }
    }
    return nullptr;
}

} // namespace

// Only looks up and does not build anything, so null means the registry has not been made yet. The
// current version is answered by currentClasses and does not come from m_registries.
hkClassNameRegistry* hkVersionRegistry::registryOf(const char* version) const
{
    if (same(version, hkVersionUtil::getCurrentVersion())) {
        return currentClasses();
    }
    for (const VersionClasses& v : m_registries) {
        if (same(v.version, version)) {
            return v.classes;
        }
    }
    return nullptr;
}

hkClassNameRegistry* hkVersionRegistry::getClassNameRegistry(const char* version) const
{
    if (!version) {
        return nullptr;
    }
    if (hkClassNameRegistry* known = registryOf(version)) {
        return known;
    }
    hkArray<const Updater*> path;
    if (getVersionPath(version, hkVersionUtil::getCurrentVersion(), path) != HK_SUCCESS) {
        return nullptr;
    }
    // Walks from the current version backwards, because each new registry needs the one of its
    // step's target version. For the path 1 to 2, 2 to current, the registry of 2 is built on the
    // current classes first, then that of 1 on the registry of 2.
    for (int k = path.getSize() - 1; k >= 0; --k) {
        const Updater* step = path[k];
        if (registryOf(step->fromVersion)) {
            continue;
        }
        auto* classes = hkCreateObject<hkBindingClassNameRegistry>(nullptr, registryOf(step->toVersion));
        if (!classes) {
            return nullptr;
        }
        // The step's renames are entered in the older version's registry. Descriptions added to
        // the chain later are not seen here; registerUpdateDescriptions enters theirs itself.
        for (const UpdateDescription* d = step->description; d; d = d->next) {
            classes->registerRenames(d->renames);
        }
        const hkClassNameRegistry* listed = staticClassesOf(step->fromVersion);
        classes->setName(listed ? listed->getName() : step->fromVersion);
        if (listed) {
            classes->merge(*listed);
        }
        m_registries.pushBack({step->fromVersion, classes});
    }
    return registryOf(version);
}

// The name of the given registry is taken as the version its classes belong to. It fails when that
// version has no path to the current one or its registry cannot take new classes.
hkResult hkVersionRegistry::registerStaticClasses(const hkClassNameRegistry& classes)
{
    auto* target = dynamic_cast<hkDynamicClassNameRegistry*>(getClassNameRegistry(classes.getName()));
    if (!target) {
        return HK_FAILURE;
    }
    ValidatedClassNameRegistry reached(&classes);
    target->merge(reached);
    return HK_SUCCESS;
}

hkResult hkVersionRegistry::registerUpdateDescriptions(UpdateDescription* descriptions, const char* fromVersion,
                                                       const char* toVersion)
{
    hkArray<const Updater*> path;
    // The descriptions are hung on the first step of the path, so there must be a step and it must
    // already have a description to append to.
    if (!descriptions || getVersionPath(fromVersion, toVersion, path) != HK_SUCCESS || path.getSize() == 0 ||
        !path[0]->description) {
        return HK_FAILURE;
    }
    hkClassNameRegistry* from = getClassNameRegistry(fromVersion);
    auto* to = dynamic_cast<hkDynamicClassNameRegistry*>(getClassNameRegistry(toVersion));
    if (!from || !to) {
        return HK_FAILURE;
    }
    // Null when the older version's registry is of another kind; the renames are then not
    // registered, but the new classes still are.
    auto* binding = dynamic_cast<hkBindingClassNameRegistry*>(from);
    // All classes and renames go in before any signature is read, so an action can refer to a
    // class that a later description brings.
    for (UpdateDescription* d = descriptions; d; d = d->next) {
        if (d->newClasses) {
            ValidatedClassNameRegistry reached(d->newClasses);
            to->merge(reached);
        }
        if (binding) {
            binding->registerRenames(d->renames);
        }
    }
    for (UpdateDescription* d = descriptions; d; d = d->next) {
        for (ClassAction* a = d->actions; a && a->className; ++a) {
            // -1 asks for the signature to be looked up. It is written into the caller's table,
            // and it stays -1 when the class is not found.
            if (a->oldSignature == -1) {
                if (const hkClass* k = from->getClassByName(a->className)) {
                    a->oldSignature = int32_t(k->getSignature());
                }
            }
            if (a->newSignature == -1) {
                // The new signature belongs to the class under its new name: for an action on A
                // with a rename from A to B, the old signature comes from A in the older registry
                // and the new one from B in the newer. If a name is listed twice, the last rename
                // counts.
                const char* newName = a->className;
                for (const hkRenamedClassNameRegistry::Rename* r = d->renames; r && r->oldName; ++r) {
                    if (same(r->oldName, a->className)) {
                        newName = r->newName;
                    }
                }
                if (const hkClass* k = to->getClassByName(newName)) {
                    a->newSignature = int32_t(k->getSignature());
                }
            }
        }
    }
    // linked once: descriptions already in the chain stay where they are
    UpdateDescription* last = path[0]->description;
    // Appending a chain that is already linked would close it into a ring, and the walks over next
    // would not end.
    for (;;) {
        if (last == descriptions) {
            return HK_SUCCESS;
        }
        if (!last->next) {
            break;
        }
        last = last->next;
    }
    last->next = descriptions;
    return HK_SUCCESS;
}

hkVersionRegistry& hkVersionRegistry::getInstance()
{
    // Made on the first call and not deleted, so the reference stays usable until the program
    // ends.
    static hkVersionRegistry* instance = new hkVersionRegistry();
    return *instance;
}

namespace hkVersionUtil {

const char* getCurrentVersion()
{
    return HK_PACKFILE_CONTENTS_VERSION;
}

namespace {

using Action = hkVersionRegistry::ClassAction;
using Description = hkVersionRegistry::UpdateDescription;
using Member = hkClassMember;
using Rename = hkRenamedClassNameRegistry::Rename;

// Distance from an array's data pointer to its element count in the host layout.
constexpr int POINTER = int(sizeof(void*));

bool isOwnOrAncestorName(const hkClass& klass, const char* name)
{
    // Parents count too, so an action on a base class also reaches objects of the classes derived
    // from it.
    for (const hkClass* c = &klass; c; c = c->getParent()) {
        if (same(c->getName(), name)) {
            return true;
        }
    }
    return false;
}

// The renames of every description of the chain, ended by a null old name.
void gatherRenames(const Description& description, hkArray<Rename>& out)
{
    for (const Description* d = &description; d; d = d->next) {
        for (const Rename* r = d->renames; r && r->oldName; ++r) {
            out.pushBack(*r);
        }
    }
    out.pushBack({nullptr, nullptr});
}

const char* renamed(const hkArray<Rename>& renames, const char* name)
{
    // The first match wins. The closing entry with the null old name is part of the array and has
    // to be passed over.
    for (const Rename& r : renames) {
        if (r.oldName && same(r.oldName, name)) {
            return r.newName;
        }
    }
    return nullptr;
}

void renewFinish(hkObjectUpdateTracker& tracker, void* object, const char* className)
{
    // The old entry is dropped before the new class name is noted, so the order of these two calls
    // matters.
    tracker.dropFinish(object);
    tracker.noteFinish(object, className);
}

void rebindVariants(hkVariant* variants, int count, const hkClassNameRegistry& registry)
{
    for (int i = 0; i < count; ++i) {
        if (variants[i].m_class) {
            // The class is replaced by whatever the registry returns for its name, which can be
            // null.
            variants[i].m_class = registry.getClassByName(variants[i].m_class->getName());
        }
    }
}

} // namespace

const hkVersionRegistry::ClassAction* findActionForClass(const hkArray<const hkVersionRegistry::ClassAction*>& tables,
                                                        const hkClass& klass)
{
    // Table order decides first, then entry order within a table. If an entry for a base class
    // stands before one for its derived class, objects of the derived class get the base class's
    // action, so the more derived entry must come first.
    for (const Action* table : tables) {
        for (const Action* a = table; a && a->className; ++a) {
            if (isOwnOrAncestorName(klass, a->className)) {
                return a;
            }
        }
    }
    return nullptr;
}

void collectObjectsWithActions(const hkVersionRegistry::UpdateDescription& description,
                               const hkArray<hkVariant>& objects, hkArray<int>& indicesOut,
                               hkArray<const hkVersionRegistry::ClassAction*>& actionsOut)
{
    indicesOut.clear();
    actionsOut.clear();
    hkArray<const Action*> tables;
    for (const Description* d = &description; d; d = d->next) {
        if (d->actions) {
            tables.insertAt(0, d->actions); // the last description's table is searched first
        }
    }
    // one look-up per class, however many objects share it
    hkArray<const hkClass*> seen;
    // Parallel to seen. A class without an action is remembered with null, so its tables are not
    // searched again either.
    hkArray<const Action*> found;
    for (int i = 0; i < objects.getSize(); ++i) {
        const hkClass* klass = objects[i].m_class;
        if (!klass) {
            continue;
        }
        const Action* action = nullptr;
        int k = 0;
        while (k < seen.getSize() && !same(seen[k]->getName(), klass->getName())) {
            ++k;
        }
        if (k < seen.getSize()) {
            action = found[k];
        } else {
            action = findActionForClass(tables, *klass);
            seen.pushBack(klass);
            found.pushBack(action);
        }
        if (action) {
            // The two outputs stay parallel and the indices ascend; genericUpdate relies on both.
            indicesOut.pushBack(i);
            actionsOut.pushBack(action);
        }
    }
}

void copyDefaults(void* object, const hkClass& oldClass, const hkClass& newClass, int objectBytes)
{
    // Nothing is written past the memory the object has. With 24 bytes and a new class of 32, a
    // new 4-byte member at 20 gets its default, while one at 24 would end at 28 and is skipped.
    const int limit = objectBytes < newClass.getObjectSize() ? objectBytes : newClass.getObjectSize();
    for (int i = 0; i < newClass.getNumMembers(); ++i) {
        const Member& m = newClass.getMember(i);
        // Members the old class already had keep their loaded values.
        if (oldClass.getMemberByName(m.getName())) {
            continue;
        }
        const void* value = newClass.getDefaultAddress(i);
        const int size = m.getSizeInBytes();
        if (!value || size <= 0 || m.m_offset + size > limit) {
            continue; // no default, or a member beyond the memory the object has
        }
        std::memcpy(static_cast<char*>(object) + m.m_offset, value, size_t(size));
    }
}

// Works on count objects laid out one after another and calls itself for structs held inline or in
// arrays. Plain pointers are not followed, so objects behind them must be passed in on their own.
void rebindVariantClasses(void* objects, const hkClass& klass, const hkClassNameRegistry& registry, int count)
{
    for (int k = 0; k < count; ++k) {
        char* object = static_cast<char*>(objects) + k * klass.getObjectSize();
        for (int i = 0; i < klass.getNumMembers(); ++i) {
            const Member& m = klass.getMember(i);
            char* at = object + m.m_offset;
            // A C-style array size of 0 means a single member, which is handled as an array of
            // one.
            const int n = m.getCstyleArraySize() > 0 ? m.getCstyleArraySize() : 1;
            switch (m.m_type) {
            case Member::TYPE_ARRAY:
            case Member::TYPE_SIMPLEARRAY: {
                void* data;
                int32_t size;
                std::memcpy(&data, at, sizeof(data));
                // The count follows the data pointer directly, at offset 8 with 8-byte pointers.
                // An empty array or a null data pointer has nothing to rebind.
                std::memcpy(&size, at + POINTER, sizeof(size));
                if (!data || size <= 0) {
                    break;
                }
                if (m.m_subtype == Member::TYPE_VARIANT) {
                    rebindVariants(static_cast<hkVariant*>(data), size, registry);
                } else if (m.m_subtype == Member::TYPE_STRUCT && m.m_class) {
                    rebindVariantClasses(data, *m.m_class, registry, size);
                }
                break;
            }
            case Member::TYPE_STRUCT:
                if (m.m_class) {
                    rebindVariantClasses(at, *m.m_class, registry, n);
                }
                break;
            case Member::TYPE_VARIANT:
                rebindVariants(reinterpret_cast<hkVariant*>(at), n, registry);
                break;
            default:
                break;
            }
        }
    }
}

void copyMemberValue(const hkVariant& a, const char* memberA, const hkVariant& b, const char* memberB)
{
    if (!a.m_class || !b.m_class || !a.m_object || !b.m_object) {
        return;
    }
    const Member* from = a.m_class->getMemberByName(memberA);
    const Member* to = b.m_class->getMemberByName(memberB);
    if (!from || !to) {
        return;
    }
    // The byte count comes from the destination member and nothing is converted, so both members
    // must have the same representation. memmove allows both variants to be the same object. A
    // missing object, class or member leaves the destination as it was.
    const int size = to->getSizeInBytes();
    if (size > 0) {
        std::memmove(static_cast<char*>(b.m_object) + to->m_offset,
                     static_cast<const char*>(a.m_object) + from->m_offset, size_t(size));
    }
}

// Applies one version step in phases: choose actions, check target classes, work out the new state
// in after, copy objects that need a new layout, run the version functions, and only then change
// the object list. The order matters, because a version function gets both the old and the new
// state of its object.
hkResult genericUpdate(hkArray<hkVariant>& objects, hkObjectUpdateTracker& tracker,
                       const hkVersionRegistry::UpdateDescription& description, const hkClassNameRegistry& toClasses)
{
    hkArray<Rename> renames;
    gatherRenames(description, renames);
    // Looks up target classes under their old names, by way of the renames.
    hkRenamedClassNameRegistry view(renames.begin(), &toClasses);

    hkArray<int> indices;
    hkArray<const Action*> actions;
    collectObjectsWithActions(description, objects, indices, actions);

    // Every class to update must exist in the target version before anything changes.
    hkArray<const hkClass*> newClasses;
    for (int j = 0; j < indices.getSize(); ++j) {
        // Null stands for an object that will be removed and keeps newClasses parallel to indices.
        const hkClass* now = nullptr;
        if (!(actions[j]->flags & hkVersionRegistry::VERSION_REMOVE)) {
            now = view.getClassByName(objects[indices[j]].m_class->getName());
            if (!now) {
                hkError::report(hkError::MESSAGE_WARNING, 0x4f1e0051,
                                "Version update: a class to update has no class in the target version", __FILE__,
                                __LINE__);
                return HK_FAILURE;
            }
        }
        newClasses.pushBack(now);
    }

    // Two snapshots: before stays untouched as the old state, after collects the new one. Entries
    // in after keep the old object's address unless the object is copied into the new block.
    hkArray<hkVariant> before;
    before.setSize(objects.getSize());
    for (int i = 0; i < objects.getSize(); ++i) {
        before[i] = objects[i];
    }
    hkArray<hkVariant> after;
    after.setSize(objects.getSize());
    for (int i = 0; i < objects.getSize(); ++i) {
        after[i] = objects[i];
    }
    hkArray<int> copied;  // positions in indices
    hkArray<int> removed; // object indices, ascending
    hkArray<int> variants;
    for (int j = 0; j < indices.getSize(); ++j) {
        const int i = indices[j];
        const int32_t flags = actions[j]->flags;
        const hkClass& oldClass = *before[i].m_class;
        if (flags & hkVersionRegistry::VERSION_REMOVE) {
            tracker.dropFinish(before[i].m_object);
            removed.pushBack(i);
            continue;
        }
        const hkClass& newClass = *newClasses[j];
        after[i].m_class = &newClass;
        // A kept layout overrides both other flags, and a copy overrides defaults in place, so an
        // object gets one treatment at most.
        if (!(flags & hkVersionRegistry::VERSION_LAYOUT_KEPT)) {
            if (flags & hkVersionRegistry::VERSION_COPY) {
                copied.pushBack(j);
            } else if (flags & hkVersionRegistry::VERSION_DEFAULTS_IN_PLACE) {
                // The object stays in its old memory, so the old class's size is the limit for new
                // members.
                copyDefaults(before[i].m_object, oldClass, newClass, oldClass.getObjectSize());
                renewFinish(tracker, before[i].m_object, newClass.getName());
            }
        }
        if (flags & hkVersionRegistry::VERSION_VARIANT) {
            variants.pushBack(i);
        }
        // The finish entry carries a class name, so it has to be renewed when that name changes,
        // even if the layout is kept.
        if (!same(newClass.getName(), oldClass.getName())) {
            renewFinish(tracker, before[i].m_object, newClass.getName());
        }
    }

    // The copies go into one block: each object in the new layout after the previous one.
    if (copied.getSize() > 0) {
        hkArray<char> bytes;
        hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
        hkObjectCopier copier(hkStructureLayout::HostLayoutRules, hkStructureLayout::HostLayoutRules);
        hkRelocationInfo relocations;
        hkArray<int> starts;
        for (int j : copied) {
            const int i = indices[j];
            // Kept as an offset, because the array behind the stream can move while it grows;
            // addresses exist only once the block is allocated.
            starts.pushBack(stream.tell());
            copier.copyObject(before[i].m_object, *before[i].m_class, &stream, *after[i].m_class, relocations);
        }
        // Rounded up to a multiple of 16: 100 bytes become 112, and 112 stays 112.
        const int size = (stream.tell() + 15) & ~15;
        char* block = static_cast<char*>(hkThreadMemory::getInstance().allocateBlock(size, HK_MEMORY_CLASS_DATA));
        if (!block) {
            return HK_FAILURE;
        }
        // Cleared first, so the bytes added by the rounding are zero.
        std::memset(block, 0, size_t(size));
        std::memcpy(block, bytes.begin(), size_t(bytes.getSize() < size ? bytes.getSize() : size));
        tracker.trackChunk(block, size, HK_MEMORY_CLASS_DATA);
        // Pointers inside the copies are stored as real addresses now that the block is at its
        // final place.
        for (const hkRelocationInfo::Local& l : relocations.m_local) {
            char* target = block + l.m_toOffset;
            std::memcpy(block + l.m_fromOffset, &target, sizeof(target));
        }
        // Pointers to other objects go to the tracker with their place in the new block, before
        // the swapObject calls below.
        for (const hkRelocationInfo::Global& g : relocations.m_global) {
            tracker.notePointer(g.m_toAddress, reinterpret_cast<void**>(block + g.m_fromOffset));
        }
        for (int k = 0; k < copied.getSize(); ++k) {
            after[indices[copied[k]]].m_object = block + starts[k];
        }
    }

    // Done after the copying, so that a copied object is changed in its new memory and read with
    // its new class.
    for (int i : variants) {
        rebindVariantClasses(after[i].m_object, *after[i].m_class, view);
    }

    // Objects without an action whose class was renamed take the target version's class.
    for (int i = 0, j = 0; i < objects.getSize(); ++i) {
        if (j < indices.getSize() && indices[j] == i) {
            ++j;
            continue;
        }
        if (!before[i].m_class) {
            continue;
        }
        const char* newName = renamed(renames, before[i].m_class->getName());
        if (const hkClass* now = newName ? toClasses.getClassByName(newName) : nullptr) {
            after[i].m_class = now;
            renewFinish(tracker, before[i].m_object, now->getName());
        }
    }

    // Runs when each object in after has its new class and address, so a version function can fill
    // members of the copy from the old object. For objects that were not copied, both variants
    // name the same memory.
    for (int j = 0; j < indices.getSize(); ++j) {
        const int i = indices[j];
        if (actions[j]->versionFunction && !(actions[j]->flags & hkVersionRegistry::VERSION_REMOVE)) {
            actions[j]->versionFunction(before[i], after[i], tracker);
        }
    }

    // Left until the version functions are done, since they still work with the old objects.
    for (int j : copied) {
        const int i = indices[j];
        tracker.swapObject(before[i].m_object, after[i].m_object, after[i].m_class);
    }
    for (int i = 0; i < objects.getSize(); ++i) {
        objects[i] = after[i];
    }
    // From the highest index down, because the last object moves into the gap. With five objects
    // and 1 and 4 to remove, 4 goes first and then 3 moves into slot 1; upwards, 4 would be moved
    // into slot 1 and kept. The order of the list changes.
    for (int k = removed.getSize() - 1; k >= 0; --k) {
        const int i = removed[k];
        tracker.swapObject(before[i].m_object, nullptr, nullptr);
        objects[i] = objects.back();
        objects.popBack();
    }
    return HK_SUCCESS;
}

// A null target version means the current one, and equal versions succeed without touching
// anything. A failing step ends the update at once, and the changes of the steps before it remain
// in the objects.
hkResult updateBetweenVersions(hkArray<hkVariant>& objects, hkObjectUpdateTracker& tracker,
                               const hkVersionRegistry& registry, const char* fromVersion, const char* toVersion)
{
    hkArray<const hkVersionRegistry::Updater*> path;
    if (registry.getVersionPath(fromVersion, toVersion ? toVersion : getCurrentVersion(), path) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    for (const hkVersionRegistry::Updater* step : path) {
        // A step's own function replaces the generic update completely, so its description is not
        // applied here.
        if (step->updateFunction) {
            if (step->updateFunction(objects, tracker) != HK_SUCCESS) {
                return HK_FAILURE;
            }
            continue;
        }
        // Asked for at each step, because this call may have to build the registry of an
        // intermediate version.
        const hkClassNameRegistry* toClasses = registry.getClassNameRegistry(step->toVersion);
        if (!step->description || !toClasses) {
            hkError::report(hkError::MESSAGE_WARNING, 0x4f1e0050,
                            "Version update step without an update function, a description or the classes of its "
                            "target version",
                            __FILE__, __LINE__);
            return HK_FAILURE;
        }
        if (genericUpdate(objects, tracker, *step->description, *toClasses) != HK_SUCCESS) {
            return HK_FAILURE;
        }
    }
    return HK_SUCCESS;
}

// Brings the reader's objects to the current version in place. An empty object list is a failure
// unless the version is already current, and a missing version string fails too, since no path
// starts from null.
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
    // Set only after every step has succeeded, so after a failure the reader still reports the
    // version it was loaded with.
    reader.assignContentsVersion(getCurrentVersion());
    return HK_SUCCESS;
}

} // namespace hkVersionUtil
