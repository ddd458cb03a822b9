#pragma once
// DALInterface: one of the fifteen data-access interfaces. Each answers the 1,000 value ids whose
// thousands equal its index (id / 1000). Every Get/Set takes the value id first and up to three
// further integer arguments (-1 for "none") and returns true when it handled the id; a Get writes
// its output only when it returns true. The base answers false for every value.
#include <cstdint>

class DLCommandObject;

// Interface indices (id / 1000).
enum DALIndex : int32_t {
    kDALTemplate = 0,
    kDALRacer = 1,
    kDALVehicle = 2,
    kDALEvent = 3,
    kDALLangHash = 4,
    kDALOptions = 5,
    kDALCareer = 6,
    kDALFeVehicle = 7,
    kDALPauseStates = 8,
    kDALPursuit = 9,
    kDALChallenge = 10,
    kDALOnline = 11,
    kDALMemcard = 12,
    kDALMemcardTaskInterface = 13,
    kDALWorldMap = 14,
    kDALInterfaceCount = 15,
};

class DALInterface {
public:
    explicit DALInterface(int32_t index) : mIndex(index) {}
    DALInterface(const DALInterface&) = delete;
    DALInterface& operator=(const DALInterface&) = delete;
    virtual ~DALInterface() = default;

    // The class name, for traces and tests ("DALOptions", ...).
    virtual const char* GetName() const { return "DALInterface"; }

    virtual bool IsAvailable(int32_t id, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual void IdHook1(int32_t id);
    virtual void IdHook2(int32_t id);
    virtual bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool SetFloat(int32_t id, float value, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool AddFloat(int32_t id, float delta, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool AddFloat2(int32_t id, float delta, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool AddInt(int32_t id, int32_t delta, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool AddInt2(int32_t id, int32_t delta, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                           int32_t c = -1);
    virtual bool SetString(int32_t id, const char* text, int32_t a = -1, int32_t b = -1, int32_t c = -1,
                           int32_t d = -1);
    virtual bool GetBool(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    virtual bool GetInt2(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    // Runs command->Execute() at once; false for a null command.
    virtual bool Execute(DLCommandObject* command);
    virtual void Notify(int32_t arg);

    int32_t GetIndex() const { return mIndex; }

protected:
    int32_t mIndex;
};

// Copies `text` into out (capacity bytes): at most capacity - 1 characters and a NUL. False, with
// nothing written, for a null buffer or a capacity below 1.
bool DALCopyString(char* out, int32_t capacity, const char* text);
