#pragma once
// Loads a binary packfile written for the running program's layout, checks every count, offset
// and fixup against the bytes present, patches the pointers so the objects are used in place,
// and finishes them through their type infos. Every loaded block belongs to the packfile data,
// which outlives the reader.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/serialize/hkPackfileReader.h"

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
    // resolves the global fixups. A file written for another layout is first decoded into a
    // running-layout image owned by the packfile data. HK_FAILURE for a short, corrupt or
    // unsupported file (only version 5); nothing is then finished or used.
    hkResult loadWholeFile(hkStreamReader* stream) override;
    // The same over a whole file already in memory (size bytes at data, 16-byte aligned), patched
    // where it lies; the caller keeps the memory alive as long as the objects are used.
    hkResult loadWholeFileInPlace(void* data, int size);

    void* getTopLevelObject(const char* expectedClassName, const hkTypeInfoRegistry* finishRegistry) override;
    const char* getTopLevelClassName() const override;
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
    // True for a packfile header whose layout rules are not the running program's.
    static bool isForeign(const void* data, int size);
    hkResult loadDecoded(const void* file, int size);
    hkResult loadForeignStream(hkStreamReader* stream);
    hkResult readHeader(hkStreamReader* stream);
    hkResult checkHeader(int64_t fileSize);
    hkResult readSectionHeaders(hkStreamReader* stream);
    hkResult checkSectionHeaders(bool sequential, int64_t fileSize);
    hkResult checkSectionTables(int i) const;
    hkResult loadSection(hkStreamReader* stream, int i);
    hkResult applyLocalFixupsAndTables(int i, bool registerExportsImports);
    hkResult checkNames() const;
    void resolveGlobalFixups();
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
    hkResult finishObjects(const hkTypeInfoRegistry* registry);
    // Every pointer that names a class points at null or at a loaded object of that class.
    hkResult checkPointerTargets() const;
    // The class name of the virtual fixup of the object starting there; null when none.
    const char* objectClassName(const void* object) const;
    void replaceFileClassRecords();

    template <class F>
    void forEachTriple(int section, int fromField, int toField, F&& f) const;

    hkPackfileData* m_packfileData;
    hkPackfileHeader* m_header = nullptr;
    hkPackfileHeader* m_foreignHeader = nullptr; // read by readHeader, decoded with the rest
    hkPackfileSectionHeader* m_sectionHeaders = nullptr;
    hkArray<char*> m_sectionData;
    int m_streamStart = 0;
    hkArray<hkVariant>* m_loadedObjects = nullptr;
    hkPackfileObjectUpdateTracker* m_tracker = nullptr;
    bool m_loaded = false;
    bool m_checked = false;
    bool m_refused = false;
};
