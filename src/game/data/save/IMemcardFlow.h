#pragma once
// The active save flow as the game-side save interface reaches it: every callback of the save
// package, after the manager and the interface have handled it. The flows of the front end
// implement it; each callback does nothing unless a flow supplies it.
#include <cstdint>

namespace Ostmc {
struct EntryInfo;
struct SpaceInfo;
}

namespace Qv::Memcard {

class IMemcardFlow {
public:
    virtual ~IMemcardFlow() = default;
    virtual void OnShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttonTexts)
    {
        (void)text, (void)buttonCount, (void)buttonTexts;
    }
    virtual void OnClearMessage() {}
    virtual void OnBootupCheckDone(int result) { (void)result; }
    virtual void OnSaveCheckDone(int a, int code) { (void)a, (void)code; }
    virtual void OnSaveDone(const char* entryName) { (void)entryName; }
    virtual void OnLoadDone(const char* entryName) { (void)entryName; }
    virtual void OnDeleteDone(const char* entryName) { (void)entryName; }
    virtual void OnFindEntriesDone(int result) { (void)result; }
    virtual void OnRetry(int result) { (void)result; }
    virtual void OnOperationError(int kind, int code) { (void)kind, (void)code; }
    virtual void OnSetActiveCardDone(int a, int code) { (void)a, (void)code; }
    virtual void OnSetAutosaveDone(int x, int code, int state) { (void)x, (void)code, (void)state; }
    virtual void OnCardRemoved() {}
    virtual void OnSetMonitorDone(int result, int b) { (void)result, (void)b; }
    virtual void OnCardChanged(int a, int b) { (void)a, (void)b; }
    virtual void OnCardChecked(const Ostmc::SpaceInfo& card) { (void)card; }
};

} // namespace Qv::Memcard
