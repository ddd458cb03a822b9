#pragma once
// Reads an XML packfile of class version 1 to 5 into the running layout: each object element is
// read by the XML object reader into its own block, named references are resolved against the
// objects read so far or kept pending until their names appear, "@name" references become
// imports. Class records stored in the document, of whichever class version, are not kept: the
// running program's records of the same names stand for them. The contents version is
// "Rudar-3.0.0" for class version 1 (also without a "classversion"), else the "contentsversion"
// attribute or "Rudar-3.1.0".
#include "physics/base/container/hkArray.h"
#include "physics/base/reflection/hkNameMap.h"
#include "physics/base/serialize/hkPackfileReader.h"

class hkXmlPackfileReader : public hkPackfileReader {
public:
    hkXmlPackfileReader();
    ~hkXmlPackfileReader() override;

    // HK_FAILURE for an unknown class version, an unknown element or class, an object element
    // without "class" or "name", text between elements or an object that does not read.
    hkResult loadWholeFile(hkStreamReader* stream) override;
    void* getTopLevelObject(const char* expectedClassName, const hkTypeInfoRegistry* finishRegistry) override;
    const char* getTopLevelClassName() const override;
    hkArray<hkVariant>& listLoadedObjects() override { return m_loadedObjects; }
    hkPackfileObjectUpdateTracker& obtainUpdateTracker() override { return *m_tracker; }
    hkPackfileData* packfileData() const override { return m_packfileData; }

private:
    hkPackfileData* m_packfileData;
    hkPackfileObjectUpdateTracker* m_tracker;
    hkArray<hkVariant> m_loadedObjects;
    bool m_loaded = false;
    bool m_refused = false;
};
