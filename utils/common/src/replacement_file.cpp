#include "kestal/common/replacement_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <utility>

#include "kestal/common/os_error.hpp"

namespace kestal {
namespace {

// Every temporary file not yet committed, so that a process ending at once can remove them.
struct Registry {
    // Held shared while a file is created, and for good once the files are discarded, so
    // that no file is created unseen by the discard.
    std::shared_mutex creating;
    std::mutex mutex;  // guards the rest
    std::map<std::uint64_t, std::string> live;
    std::uint64_t next_id = 1;
    std::mt19937_64 random{seed()};

    static std::uint64_t seed() {
        std::uint64_t value =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        value ^= static_cast<std::uint64_t>(::getpid()) << 32;
        try {
            std::random_device device;
            value ^= (static_cast<std::uint64_t>(device()) << 32) | device();
        } catch (...) {
            // The clock and the process id still keep names apart from other processes'.
        }
        return value;
    }
};

// Never destroyed: threads may still use it while the process ends.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

// Long names keep only their front, so that the temporary name fits wherever the target's
// name does.
constexpr std::size_t kept_name_bytes = 200;

std::string temporary_name(const std::string& target, std::uint64_t random) {
    const std::size_t slash = target.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = target.substr(0, name_start);
    name += '.';
    name += target.substr(name_start, kept_name_bytes);
    name += '.';
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 8; ++i) {
        name += digits[random % 36];
        random /= 36;
    }
    name += ".tmp";
    return name;
}

}  // namespace

std::expected<ReplacementFile, std::string> ReplacementFile::create(const std::string& target,
                                                                    unsigned permissions) {
    // The system takes the umask away from the mode given here.
    const auto mode = static_cast<mode_t>(permissions & 0666U);
    Registry& shared = registry();
    std::shared_lock gate(shared.creating);
    int code = EEXIST;
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        std::uint64_t random = 0;
        {
            std::lock_guard lock(shared.mutex);
            random = shared.random();
        }
        std::string temporary = temporary_name(target, random);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            std::lock_guard lock(shared.mutex);
            const std::uint64_t id = shared.next_id++;
            shared.live.emplace(id, temporary);
            return ReplacementFile(target, std::move(temporary), fd, id);
        }
        code = errno;
    }
    return std::unexpected(os_error_text(code));
}

ReplacementFile::ReplacementFile(std::string target, std::string temporary, int fd,
                                 std::uint64_t id)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), id_(id), live_(true) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      id_(other.id_),
      live_(std::exchange(other.live_, false)) {}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (live_) {
        ::unlink(temporary_.c_str());
        forget();
    }
}

void ReplacementFile::forget() {
    std::lock_guard lock(registry().mutex);
    registry().live.erase(id_);
    live_ = false;
}

std::expected<std::size_t, std::string> ReplacementFile::write_some(std::string_view data) {
    for (;;) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return std::unexpected(last_os_error_text());
        }
    }
}

std::expected<void, std::string> ReplacementFile::commit() {
    // A failed close can mean lost data, which must not be renamed into place.
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) {
        return std::unexpected(last_os_error_text());
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return std::unexpected(last_os_error_text());
    }
    forget();
    return {};
}

void discard_replacement_files_for_exit() noexcept {
    Registry& shared = registry();
    // Taken for good: no file is created after this, and none is being created now.
    shared.creating.lock();
    std::lock_guard lock(shared.mutex);
    for (const auto& [id, temporary] : shared.live) {
        ::unlink(temporary.c_str());
    }
    shared.live.clear();
}

}  // namespace kestal
