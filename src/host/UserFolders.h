#pragma once
// The user's folders the program keeps files in, each made when missing:
// documents (saves): $NIGHTRUN_DOCUMENTS, else $HOME/Documents;
// local application data: $NIGHTRUN_LOCAL_APPDATA, else $XDG_DATA_HOME, else $HOME/.local/share.
// Empty when no variable names the folder or it cannot be made.
#include <string>

namespace host {

std::string UserDocumentsFolder();
std::string UserLocalAppDataFolder();

} // namespace host
