#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestal {

// `ReplacementFile` writes the new contents of a target file under a unique temporary name
// in the target's directory and renames it over the target only once it is complete, so
// that readers of the target never see a partial file. The temporary file is removed when
// the value ends without `commit`.
class ReplacementFile {
  public:
    // `create` makes the temporary file, exclusively, with the permissions any new file
    // gets (0666 less the umask) and none that `permissions` lacks, from the start; the
    // error is the system's error text.
    [[nodiscard]] static std::expected<ReplacementFile, std::string> create(
        const std::string& target, unsigned permissions);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // `write_some` writes a front part of `data` and returns its length; 0 for a non-empty
    // `data` means the file took nothing.
    [[nodiscard]] std::expected<std::size_t, std::string> write_some(std::string_view data);

    // `commit` closes the temporary file and renames it over the target.
    [[nodiscard]] std::expected<void, std::string> commit();

    [[nodiscard]] const std::string& temporary_path() const { return temporary_; }

  private:
    ReplacementFile(std::string target, std::string temporary, int fd, std::uint64_t id);
    void forget();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    std::uint64_t id_ = 0;
    bool live_ = false;
};

// `discard_replacement_files_for_exit` removes the temporary file of every `ReplacementFile`
// of the process that is not yet committed, and keeps new ones from being created from then
// on: for a process that is about to end at once, with other threads still writing. Of two
// threads that call it, only the first returns.
void discard_replacement_files_for_exit() noexcept;

}  // namespace kestal
