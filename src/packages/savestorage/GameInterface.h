#pragma once
// The game's side of the save package: the package reports every step through these calls, on
// the thread that calls MemcardInterface::Update.
#include "packages/savestorage/OstmcTypes.h"

#include <cstddef>
#include <cstdint>

namespace OstmcIface {

class IGameInterface {
public:
    virtual ~IGameInterface() = default;
    virtual void ShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts) = 0;
    virtual void HideMessage() = 0;
    // words: last error code of the chain, the device-check value 0x10000, two unset words.
    virtual void OnBootCheckDone(const uint32_t words[4]) = 0;
    virtual void OnSaveDone(uint32_t data) = 0;
    // Returns 1 to refuse; otherwise fills the buffers (null for a block not wanted). Each
    // buffer must hold at least the size asked for.
    virtual int ProvideLoadBuffers(const char* name, uint32_t size1, uint32_t size2, void** block1, void** block2) = 0;
    // 0 when the loaded data is good: in raw mode the whole file; in normal mode block 2, once
    // its checksum matched. Non-zero fails the load as damaged.
    virtual int CheckRawData(const void* block, size_t size) = 0;
    virtual void OnLoadDone(uint32_t data) = 0;
    virtual void OnDeleteDone(uint32_t data) = 0;
    virtual void OnFindStart() = 0;
    virtual void OnEntryFound(const Ostmc::EntryInfo& entry) = 0;
    virtual void OnFindDone(int code) = 0;
    virtual void OnStepFailed(int outcome, int code) = 0;
    virtual void OnSpaceInfo(const Ostmc::SpaceInfo& info) = 0;
    virtual void OnAutosaveResult(int outcome, int code, int value) = 0;
};

} // namespace OstmcIface
