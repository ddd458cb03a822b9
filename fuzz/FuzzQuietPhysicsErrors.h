#pragma once
// The physics engine's error handler for fuzz targets: reports and warnings about damaged input are
// expected by the thousand, so they are dropped instead of printed.
#include "physics/base/system/hkError.h"

class FuzzQuietPhysicsErrors : public hkError {
public:
    int message(int, int, const char*, const char*, int) override { return 0; }
    void setEnabled(int, bool) override {}
    bool isEnabled(int) override { return true; }
    void enableAll() override {}
    void sectionBegin(int, const char*) override {}
    void sectionEnd() override {}
};
