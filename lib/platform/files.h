// The file system, as far as the file fetch needs it.
#pragma once

#include <string>

namespace zamrel::platform {

// Whether `path` names an existing file (a folder does not count).
bool FileExists(const std::string &path);

}  // namespace zamrel::platform
