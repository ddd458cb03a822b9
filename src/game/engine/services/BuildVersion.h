#pragma once
// The build version, read once at boot from the build-version command script.
#include <cstdint>

struct BuildVersion {
    int32_t changelistNumber = 0;
    char machine[32] = {};
    char changelistName[128] = {};
    char buildVersionName[32] = {};
    char buildVersionFullName[32] = {};
};

constexpr const char* kBuildVersionScript = "..\\..\\World\\Global\\Pipeline\\BuildVersion.moo";

const BuildVersion& GetBuildVersion();
// Reads "ChangelistNumber:", "Machine:", "ChangelistName:", "BuildVersionName:" and
// "BuildVersionFullName:" from the script (texts cut to their fields, always terminated) and prints
// "Changelist: %s\n". A missing script or keyword leaves the values empty. False when the script
// could not be read.
bool ReadBuildVersionScript(const char* scriptName = kBuildVersionScript);
