#pragma once
// The error handler the base system installs: drops reports whose id is disabled, formats the
// others into one line "file(line): [0xid] Kind : 'text'" and hands it to the application's
// output function. Asserts and errors answer 1 (stop), the other kinds 0.
#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/system/hkError.h"

using hkErrorReportFunction = void (*)(const char* text, void* object);

class hkDefaultError : public hkError {
public:
    hkDefaultError(hkErrorReportFunction outputFunction, void* outputObject);
    ~hkDefaultError() override = default;

    // id -1 takes the id of the innermost open section.
    int message(int kind, int id, const char* description, const char* file, int line) override;
    void setEnabled(int id, bool enabled) override;
    bool isEnabled(int id) override;
    void enableAll() override;
    // Opens a section whose id reports with id -1 take; the description is not used.
    void sectionBegin(int id, const char* description) override;
    void sectionEnd() override;

    void showMessage(const char* kindText, int id, const char* description, const char* file, int line,
                     bool showStackTrace);

private:
    hkPointerMap<int, int> m_disabledIds;
    hkArray<int> m_sectionIds;
    hkErrorReportFunction m_outputFunction;
    void* m_outputObject;
};
