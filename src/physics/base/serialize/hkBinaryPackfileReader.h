#pragma once
// Loads a binary packfile written for the running program's layout, checks every count, offset
// and fixup against the bytes present, patches the pointers so the objects are used in place,
// and finishes them through their type infos. Every loaded block belongs to the packfile data,
// which outlives the reader.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/serialize/hkPackfileReader.h"

class hkClassNameRegistry;

class hkBinaryPackfileReader : public hkPackfileReader {
public:
    // A check of one loaded object by class name before anything is finished (the collision
    // library registers the checks of its classes); HK_FAILURE refuses the whole load.
    using LoadCheck = hkResult (*)(const char* className, const void* object);
    static void setLoadCheck(LoadCheck check);
    static LoadCheck getLoadCheck();
    // A check of one loaded object after every object of the file is finished (for checks that
    // call into the children, such as a MOPP code's keys against its collection); HK_FAILURE
    // refuses the top-level object. The finished objects are still cleaned up with the data.
    static void setFinishedCheck(LoadCheck check);
    static LoadCheck getFinishedCheck();

    hkBinaryPackfileReader();
    ~hkBinaryPackfileReader() override;

    // Reads the header, the section headers and every section in file order (no seeking), then
    // resolves the global fixups. A file written for another layout or by an older file version
    // is first decoded into a running-layout image owned by the packfile data. HK_FAILURE for a
    // short, corrupt or unsupported file; nothing is then finished or used.
    hkResult loadWholeFile(hkStreamReader* stream) override;
    // The same over a whole file already in memory (size bytes at data, 16-byte aligned), patched
    // where it lies; the caller keeps the memory alive as long as the objects are used.
    hkResult loadWholeFileInPlace(void* data, int size);

    // Piecewise loading from a stream that can seek: the header and the section headers, then
    // the wanted sections in any order (each read at its place in the file), then
    // resolveGlobalFixups, after which the objects of the loaded sections are used as after
    // loadWholeFile. Pointers into sections that are not loaded become null. Sections can be
    // loaded until the objects are first checked (getTopLevelObject, listLoadedObjects); a file
    // of another layout or an older file version is not loaded piecewise.
    hkResult readHeader(hkStreamReader* stream);
    hkResult readSectionHeaders(hkStreamReader* stream);
    // HK_FAILURE when the section is loaded already, the seek fails or the section is short or
    // corrupt (nothing of it is then kept).
    hkResult loadSectionFromStream(hkStreamReader* stream, int i);
    // Checks the class names of the loaded sections and resolves every loaded section's global
    // fixups.
    hkResult resolveGlobalFixups();
    // Forgets the section's imports and exports, cleans up its finished objects, frees its
    // memory (unless the section lies in memory the caller gave) and clears every pointer of the
    // other loaded sections that pointed into it. HK_FAILURE for a section that is not loaded
    // or while an update tracker holds pointers into the data.
    hkResult unloadSection(int i);

    // A registry chained to the one of the contents version whose own map holds, for every
    // class record stored in the file, the running record of that name, and the four meta
    // classes. The caller owns one reference.
    hkClassNameRegistry* buildClassNameRegistry();

    void* getTopLevelObject(const char* expectedClassName, const hkTypeInfoRegistry* finishRegistry) override;
    const char* getTopLevelClassName() const override;
    // The top-level object and every object reachable from it through the loaded data, each
    // once, with its running class (empty for data refused by the load checks).
    hkArray<hkVariant>& listLoadedObjects() override;
    hkPackfileObjectUpdateTracker& obtainUpdateTracker() override;
    hkPackfileData* packfileData() const override { return m_packfileData; }

    int findSectionIndex(const char* tag) const;
    // Load address + offset of a loaded section; null otherwise.
    void* sectionDataAt(int section, int offset) const;
    const hkPackfileHeader* getPackfileHeader() const { return m_header; }
    int getNumSections() const { return m_header ? m_header->m_numSections : 0; }
    const hkPackfileSectionHeader& getSectionHeader(int i) const { return m_sectionHeaders[i]; }

private:
    // True for a packfile header whose layout rules are not the running program's, or whose file
    // version is an older one: such files are decoded, not loaded in place.
    static bool isForeign(const void* data, int size);
    hkResult loadDecoded(const void* file, int size);
    hkResult loadForeignStream(hkStreamReader* stream);
    hkResult checkHeader(int64_t fileSize);
    hkResult checkSectionHeaders(bool sequential, int64_t fileSize);
    hkResult checkSectionTables(int i) const;
    hkResult loadSection(hkStreamReader* stream, int i);
    hkResult applyLocalFixupsAndTables(int i, bool registerExportsImports);
    hkResult checkNames() const;
    void applyGlobalFixups();
    // Every check of the loaded objects, once; HK_FAILURE (and refused) when one fails.
    hkResult checkLoadedObjects();
    // Homogeneous arrays name a running class (after the file's class records are replaced) and
    // their elements lie in the loaded data with sound members.
    hkResult checkHomogeneousArrays(const char* object, const hkClass& klass,
                                    const hkPointerMap<const void*, int>& running, int depth) const;
    // The name of a class record stored in the file when the record and its name lie in the
    // loaded data; null otherwise.
    const char* fileClassName(const char* record) const;
    // Forgets and frees what the section brought in; its slot becomes null.
    void dropSection(int i);
    void* storedContents() const;
    const char* headerContentsClassName() const;
    // Every object of the virtual fixups, each pointer and array of it inside the loaded data,
    // and the registered load check.
    // loadChecks false: every object inside the data with sound members; true: each class's own
    // load check (run after the pointer targets are checked).
    hkResult checkObjects(bool loadChecks = false) const;
    // The registered finished check over every finished object of the file.
    hkResult checkFinishedObjects() const;
    hkResult checkMembers(const char* object, const hkClass& klass, int depth) const;
    bool inLoadedData(const void* p, int64_t bytes) const;
    bool hasUnmakeableObjects(const hkTypeInfoRegistry& registry);
    hkResult finishObjects(const hkTypeInfoRegistry* registry);
    // Every pointer that names a class points at null or at a loaded object of that class.
    hkResult checkPointerTargets() const;
    // "section N \"tag\" offset X" for an address in the loaded sections.
    void describePlace(const void* p, char* out, int size) const;
    // The class name of the virtual fixup of the object starting there; null when none.
    const char* objectClassName(const void* object) const;
    void replaceFileClassRecords();

    template <class F>
    void forEachTriple(int section, int fromField, int toField, F&& f) const;

    // The bytes each object, array storage and string of the checked objects takes: finishing an
    // object writes its table pointer into its first bytes, so no two of them may share a byte.
    struct Extent {
        const char* m_begin;
        const char* m_end;
    };
    void claim(const void* begin, int64_t bytes) const;
    bool extentsDisjoint() const;
    mutable hkArray<Extent> m_extents;

    hkPackfileData* m_packfileData;
    hkPackfileHeader* m_header = nullptr;
    hkPackfileHeader* m_foreignHeader = nullptr; // read by readHeader, decoded with the rest
    hkPackfileSectionHeader* m_sectionHeaders = nullptr;
    hkArray<char*> m_sectionData;
    hkArray<char> m_sectionOwned; // 1: the section's buffer is the reader's allocation
    int m_streamStart = 0;
    hkArray<hkVariant>* m_loadedObjects = nullptr;
    hkPackfileObjectUpdateTracker* m_tracker = nullptr;
    bool m_loaded = false;
    bool m_checked = false;
    bool m_refused = false;
};
