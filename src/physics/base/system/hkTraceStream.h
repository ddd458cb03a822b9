#pragma once
// Numbered trace lines under titles that can be switched off; the text goes to a stream writer
// when one is set.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/base/stream/hkStreamWriter.h"

class hkTraceStream : public hkReferencedObject, public hkSingleton<hkTraceStream> {
public:
    struct Title {
        char value[32];
    };

    ~hkTraceStream() override { setWriter(nullptr); }

    // Counts the line unless the title is disabled; a format starting with '#' is prefixed with
    // the line count. The text is formatted into 1024 bytes (cut to fit).
    void printf(const char* title, const char* format, ...) __attribute__((format(__printf__, 3, 4)));
    // Takes a reference to writer; drops the current one.
    void setWriter(hkStreamWriter* writer);
    void disableTitle(const char* title);
    int getLineCount() const { return m_lineCount; }

    static void* create();

private:
    hkStreamWriter* m_writer = nullptr;
    int m_lineCount = 0;
    hkArray<Title> m_disabledTitles;
};
