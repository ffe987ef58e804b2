#include "kestal/common/directory.hpp"

#include <dirent.h>

#include <cerrno>
#include <string_view>

#include "kestal/common/os_error.hpp"

namespace kestal {

std::expected<std::vector<std::string>, std::string> list_directory(const std::string& path) {
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) {
        return std::unexpected(last_os_error_text());
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir tells the end of the listing from a failure only through errno.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            const int code = errno;
            ::closedir(directory);
            if (code != 0) {
                return std::unexpected(os_error_text(code));
            }
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
}

}  // namespace kestal
