#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kestal/common/file_handle.hpp"
#include "kestal/common/os_error.hpp"

namespace kestal {

// `ReplacementFile` writes the new contents of a target file under a unique temporary name
// in the target's directory and renames it over the target only once it is complete, so
// that readers of the target never see a partial file. The temporary file is removed when
// the value ends without `commit`. Its name is "." NAME "." 8 random letters or digits ".tmp"
// beside the target NAME, and it stays locked while it is written, so that one a killed
// process left behind can be told from one being written.
class ReplacementFile {
  public:
    // `create` makes the temporary file, exclusively, with the permissions any new file
    // gets (0666 less the umask) and none that `permissions` lacks, from the start.
    [[nodiscard]] static std::expected<ReplacementFile, SystemError> create(
        const std::string& target, unsigned permissions);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // `write` writes all of `data` with `write_all`, failing with `zero_text` when the file
    // takes nothing.
    [[nodiscard]] std::expected<void, std::string> write(std::string_view data,
                                                         std::string_view zero_text);

    // `commit` closes the temporary file and renames it over the target.
    [[nodiscard]] std::expected<void, SystemError> commit();

    [[nodiscard]] const std::string& temporary_path() const { return temporary_; }

  private:
    ReplacementFile(std::string target, std::string temporary, FileHandle file, std::uint64_t id);
    void forget();

    std::string target_;
    std::string temporary_;
    FileHandle file_;
    std::uint64_t id_ = 0;
    bool live_ = false;
};

// `replacement_target_name` is the target's name that a temporary file named `name` of a
// `ReplacementFile` stands for, when `name` has that form: the whole name, or for a name of
// more than 200 bytes its front and its end.
[[nodiscard]] std::optional<std::string_view> replacement_target_name(std::string_view name);

// `remove_abandoned_replacement_file` removes the temporary file at `path` when no process is
// writing it any more, as after a process was killed while it wrote; it says whether it did.
bool remove_abandoned_replacement_file(const std::string& path) noexcept;

// `discard_replacement_files_for_exit` removes the temporary file of every `ReplacementFile`
// of the process that is not yet committed, and keeps new ones from being created from then
// on: for a process that is about to end at once, with other threads still writing. Of two
// threads that call it, only the first returns.
void discard_replacement_files_for_exit() noexcept;

}  // namespace kestal
