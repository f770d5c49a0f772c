/*
 * Judges a path by its attributes, without opening the file.
 */
#include "files.h"

#include <windows.h>

namespace zamrel::platform {

bool FileExists(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A query that fails for any reason counts as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace zamrel::platform
