#pragma once
// Registries from class names to reflection records: a static one over a class list, dynamic
// ones over a name map (plain, default singleton, chained, validating) and a renaming wrapper.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkNameMap.h"

class hkClassNameRegistry : public hkReferencedObject {
public:
    // The registry's name: a version string.
    virtual const char* getName() const = 0;
    virtual const hkClass* getClassByName(const char* className) const = 0;
    // Appends every record.
    virtual void getClasses(hkArray<const hkClass*>& classes) const = 0;
};

// Over a null-terminated class list. A registry constructed not ready brings its records to
// the current conventions and the running layout the first time it is asked.
class hkStaticClassNameRegistry : public hkClassNameRegistry {
public:
    hkStaticClassNameRegistry(hkClass* const* classes, int classVersion, const char* name);
    struct NotReady {};
    hkStaticClassNameRegistry(hkClass* const* classes, int classVersion, const char* name, NotReady);

    const char* getName() const override { return m_name; }
    const hkClass* getClassByName(const char* className) const override;
    void getClasses(hkArray<const hkClass*>& classes) const override;
    bool isReady() const { return m_ready != 0; }

private:
    void makeReady() const;

    const char* m_name;
    hkClass* const* m_classes;
    int m_classVersion;
    mutable hkBool m_ready;
};

class hkDynamicClassNameRegistry : public hkClassNameRegistry {
public:
    explicit hkDynamicClassNameRegistry(const char* name = nullptr) : m_name(name) {}

    const char* getName() const override { return m_name; }
    const hkClass* getClassByName(const char* className) const override;
    void getClasses(hkArray<const hkClass*>& classes) const override;

    virtual void setName(const char* name) { m_name = name; }
    // Under name, or the record's own name when null; replaces an earlier record.
    virtual void registerClass(const hkClass* klass, const char* name = nullptr);
    virtual void registerClassList(const hkClass* const* classes);
    virtual void merge(const hkClassNameRegistry& other);
    virtual void registerClassMap(const hkNameMap& classes);

protected:
    const char* m_name;
    hkNameMap m_map;
};

class hkDefaultClassNameRegistry : public hkDynamicClassNameRegistry, public hkSingleton<hkDefaultClassNameRegistry> {
public:
    hkDefaultClassNameRegistry() : hkDynamicClassNameRegistry("Rudar-5.5.0-r1") {}
    static void* create();
};

// Answers from its own map, then from the next registry.
class hkChainedClassNameRegistry : public hkDynamicClassNameRegistry {
public:
    explicit hkChainedClassNameRegistry(const hkClassNameRegistry* next);
    ~hkChainedClassNameRegistry() override;
    const hkClass* getClassByName(const char* className) const override;
    void setNextRegistry(const hkClassNameRegistry* next);

private:
    const hkClassNameRegistry* m_nextRegistry;
};

// Registering a class also registers every class reachable from it through its parent and
// its members' classes (records of hkClass and hkClassEnum excepted).
class ValidatedClassNameRegistry : public hkDynamicClassNameRegistry {
public:
    explicit ValidatedClassNameRegistry(const hkClassNameRegistry* classes = nullptr);
    void registerClass(const hkClass* klass, const char* name = nullptr) override;

private:
    hkResult validate(const hkClass* klass, hkNameMap& visited);
};

// True when the two names are equal.
bool hkClassNameEquals(const char* a, const char* b);

// Maps old class names to new ones before asking the wrapped registry.
class hkRenamedClassNameRegistry : public hkClassNameRegistry {
public:
    struct Rename {
        const char* oldName;
        const char* newName;
    };
    // renames: terminated by an entry whose old name is null.
    hkRenamedClassNameRegistry(const Rename* renames, const hkClassNameRegistry* wrapped);
    ~hkRenamedClassNameRegistry() override;

    const char* getName() const override;
    const hkClass* getClassByName(const char* className) const override;
    void getClasses(hkArray<const hkClass*>& classes) const override;

private:
    hkNameMap m_renames;
    const hkClassNameRegistry* m_originalRegistry;
};
