#pragma once
// DALManager: the one object through which the game reads and writes its values by value id.
// The id's thousands select one of the fifteen interfaces (DALInterface.h); the call is forwarded
// with all arguments unchanged. An id outside 0..14,999 or an empty table entry answers false and
// leaves the output untouched. Commands run at once (id -1) or through the interface of their id.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALOptions;


class DALManager final : public DALInterface {
public:
    static constexpr int32_t kFirstId = 0;
    static constexpr int32_t kLastId = 14999;

    DALManager() : DALInterface(-1) {}
    ~DALManager() override;

    // The static instance.
    static DALManager& Get();

    const char* GetName() const override { return "DALManager"; }

    // Slot 1: the initialised byte.
    bool IsInitialised() const { return mInitialised; }
    bool IsAvailable(int32_t id, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    void IdHook1(int32_t id) override;
    void IdHook2(int32_t id) override;
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetFloat(int32_t id, float value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool AddFloat(int32_t id, float delta, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool AddFloat2(int32_t id, float delta, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool AddInt(int32_t id, int32_t delta, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool AddInt2(int32_t id, int32_t delta, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;
    bool SetString(int32_t id, const char* text, int32_t a = -1, int32_t b = -1, int32_t c = -1,
                   int32_t d = -1) override;
    bool GetBool(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt2(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    // Slot 16: command->Execute() at once.
    bool Execute(DLCommandObject* command) override;

    // id -1: runs the command at once (true); otherwise hands it to the interface of id / 1000
    // (false, the command neither run nor freed, when that entry is empty or the id is out of range).
    bool ExecuteCommand(DLCommandObject* command, int32_t id);
    // Nothing for id -1; otherwise the interface's Notify(arg).
    void NotifyInterface(int32_t arg, int32_t id);

    // Creates the fifteen interfaces, in the start-up order (6 before 5). Once; a second call does
    // nothing.
    void Init();

    // The interface at `index` (0..14), or null.
    DALInterface* GetInterface(int32_t index) const;
    // The interface that answers `id`, or null (id out of range or entry empty).
    DALInterface* InterfaceFor(int32_t id) const;

    // Tests: puts `object` at `index` (the manager takes ownership; the previous one is deleted);
    // null empties the entry. Reset deletes every interface and clears the initialised byte.
    void SetInterface(int32_t index, DALInterface* object);
    void Reset();
    // The indices in the order Init created them (kDALInterfaceCount entries, -1 before Init).
    const int32_t* CreationOrder() const { return mCreationOrder; }

private:
    DALInterface* mTable[kDALInterfaceCount] = {};
    int32_t mCreationOrder[kDALInterfaceCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool mInitialised = false;
};

// The options interface and the world-map interface, for hot code that skips the table; null until
// created (and after their destructors ran).
DALOptions* GetDALOptions();
DALInterface* GetDALWorldMap();
// The interfaces set their own global pointers (null clears one).
void SetDALOptions(DALOptions* options);
void SetDALWorldMap(DALInterface* worldMap);
