/*
 * Lists the names in a directory, without "." and "..", in whatever order the system returns them.
 */
#include "kestal/common/directory.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace kestal {

std::expected<std::vector<std::string>, SystemError> list_directory(const std::string& path) {
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) {
        return std::unexpected(SystemError::last());
    }
    std::vector<std::string> names;
    for (;;) {
        // `readdir` returns null both at the end and on failure; only an `errno` cleared before
        // the call tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    // Saved first because `closedir` may change `errno`.
    const int error = errno;
    ::closedir(directory);
    if (error != 0) {
        return std::unexpected(SystemError{error});
    }
    return names;
}

}  // namespace kestal
