#pragma once
// The replaceable, process-wide error handler every report of the SDK goes to.
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"

class hkError : public hkReferencedObject, public hkSingleton<hkError> {
public:
    enum Message : int { MESSAGE_REPORT = 0, MESSAGE_WARNING = 1, MESSAGE_ASSERT = 2, MESSAGE_ERROR = 3 };

    // Returns 1 when the reporting site should stop, 0 when it continues. id -1 means the id of
    // the innermost open section.
    virtual int message(int kind, int id, const char* description, const char* file, int line) = 0;
    virtual void setEnabled(int id, bool enabled) = 0;
    virtual bool isEnabled(int id) = 0;
    virtual void enableAll() = 0;
    virtual void sectionBegin(int id, const char* description) = 0;
    virtual void sectionEnd() = 0;

    // "Report", "Warning", "Assert", "Error"; "" for any other value.
    static const char* kindName(int kind);

    // Delivers a report to the installed handler; without a handler the text goes to stderr.
    static int report(int kind, int id, const char* description, const char* file, int line);
};
