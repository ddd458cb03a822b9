#pragma once
// The demo's save screens: the PC save-select menu (a tree of the found saves and the new
// profile's row), the texts of the save flows' questions and the save package's messages.
#include "demo/DemoFrontEnd.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The texts of the save flows' dialog keys (keys without names) and of the save-select screen.
std::vector<std::pair<uint32_t, std::string>> DemoSaveDialogTexts();
std::vector<std::pair<std::string, std::string>> DemoSaveScreenTexts();
// The save package's message texts in English, by text number.
std::vector<std::u16string> DemoSaveMessageTexts();
// The save-select screen's movie and the save package's message table
// ("memcard\\LOCALE_ENGLISH.loc").
void AppendDemoSaveFiles(std::vector<DemoFile>& files);

} // namespace nrtools
