#include "physics/base/system/hkDefaultError.h"

#include "physics/base/stream/hkBufferedStreamWriter.h"
#include "physics/base/stream/hkOstream.h"
#include "physics/base/system/hkStackTracer.h"
#include "physics/base/string/hkString.h"

hkDefaultError::hkDefaultError(hkErrorReportFunction outputFunction, void* outputObject)
    : m_outputFunction(outputFunction), m_outputObject(outputObject)
{
}

int hkDefaultError::message(int kind, int id, const char* description, const char* file, int line)
{
    if (id == -1 && !m_sectionIds.isEmpty()) {
        id = m_sectionIds.back();
    }
    if (!isEnabled(id)) {
        return 0;
    }
    const bool stop = kind == MESSAGE_ASSERT || kind == MESSAGE_ERROR;
    showMessage(kindName(kind), id, description, file, line, stop);
    return stop ? 1 : 0;
}

void hkDefaultError::showMessage(const char* kindText, int id, const char* description, const char* file, int line,
                                 bool showStackTrace)
{
    char idText[16];
    hkStringFormat(idText, sizeof(idText), "0x%x", unsigned(id));
    char text[512];
    {
        hkBufferedStreamWriter writer(text, sizeof(text), 1);
        hkOstream os(&writer);
        os << (file ? file : "") << "(" << line << "): [" << static_cast<const char*>(idText) << "] " << kindText
           << " : '" << (description ? description : "") << "'\n";
    }
    if (m_outputFunction) {
        m_outputFunction(text, m_outputObject);
    }
    if (showStackTrace) {
        hkStackTracer tracer;
        hkUlong addresses[20];
        const int n = tracer.getStackTrace(addresses, 20);
        if (n > 2 && m_outputFunction) {
            m_outputFunction("Stack trace is:\n", m_outputObject);
            tracer.dumpStackTrace(addresses, n - 2, m_outputFunction, m_outputObject);
        }
    }
}

void hkDefaultError::setEnabled(int id, bool enabled)
{
    if (enabled) {
        m_disabledIds.remove(id);
    } else {
        m_disabledIds.insert(id, 1);
    }
}

bool hkDefaultError::isEnabled(int id)
{
    return m_disabledIds.getWithDefault(id, 0) == 0;
}

void hkDefaultError::enableAll()
{
    m_disabledIds.clear();
}

void hkDefaultError::sectionBegin(int id, const char*)
{
    m_sectionIds.pushBack(id);
}

void hkDefaultError::sectionEnd()
{
    if (!m_sectionIds.isEmpty()) {
        m_sectionIds.popBack();
    }
}
