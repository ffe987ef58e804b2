#include "kestal/common/replacement_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Long names keep only their front and their end, so that the temporary name fits wherever the
// target's name does and still ends in the target's extension.
constexpr std::size_t kept_name_bytes = 200;
constexpr std::size_t kept_end_bytes = 40;

constexpr std::string_view name_digits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t random_letters = 8;
constexpr std::string_view temporary_suffix = ".tmp";

std::string temporary_name(const std::string& target, std::uint64_t random) {
    const std::size_t slash = target.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view target_name = std::string_view(target).substr(name_start);
    std::string name = target.substr(0, name_start);
    name += '.';
    if (target_name.size() <= kept_name_bytes) {
        name += target_name;
    } else {
        name += target_name.substr(0, kept_name_bytes - kept_end_bytes);
        name += target_name.substr(target_name.size() - kept_end_bytes);
    }
    name += '.';
    for (std::size_t i = 0; i < random_letters; ++i) {
        name += name_digits[random % name_digits.size()];
        random /= name_digits.size();
    }
    name += temporary_suffix;
    return name;
}

// Whether `fd` is still the file that `path` names: a cleaner may have taken the name away
// between the creation and the lock.
bool still_named(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::expected<ReplacementFile, SystemError> ReplacementFile::create(const std::string& target,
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
        // Where the file system has no locks, no cleaner can take the file for abandoned either.
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && !still_named(fd, temporary)) {
            // Taken away as abandoned before the lock held it: a new name.
            ::close(fd);
            code = EEXIST;
            continue;
        }
        if (fd >= 0) {
            std::lock_guard lock(shared.mutex);
            const std::uint64_t id = shared.next_id++;
            shared.live.emplace(id, temporary);
            return ReplacementFile(target, std::move(temporary), FileHandle(fd), id);
        }
        code = errno;
    }
    return std::unexpected(SystemError{code});
}

ReplacementFile::ReplacementFile(std::string target, std::string temporary, FileHandle file,
                                 std::uint64_t id)
    : target_(std::move(target)),
      temporary_(std::move(temporary)),
      file_(std::move(file)),
      id_(id),
      live_(true) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)),
      id_(other.id_),
      live_(std::exchange(other.live_, false)) {}

ReplacementFile::~ReplacementFile() {
    // The descriptor is closed before its name is removed.
    file_ = FileHandle();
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

std::expected<void, std::string> ReplacementFile::write(std::string_view data,
                                                        std::string_view zero_text) {
    return write_all(file_.fd(), data, zero_text);
}

std::expected<void, SystemError> ReplacementFile::commit() {
    // A duplicate keeps the lock until the file has its name, so that no other run takes it
    // for abandoned in between.
    const FileHandle lock_holder(::fcntl(file_.fd(), F_DUPFD_CLOEXEC, 0));
    // A failed close can mean lost data, which must not be renamed into place.
    if (auto closed = file_.close(); !closed) {
        return closed;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return std::unexpected(SystemError::last());
    }
    forget();
    return {};
}

std::optional<std::string_view> replacement_target_name(std::string_view name) {
    const std::size_t tail = 1 + random_letters + temporary_suffix.size();
    if (name.size() <= 1 + tail || name.front() != '.' || !name.ends_with(temporary_suffix)) {
        return std::nullopt;
    }
    const std::string_view letters = name.substr(name.size() - tail + 1, random_letters);
    if (name[name.size() - tail] != '.' ||
        letters.find_first_not_of(name_digits) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view target = name.substr(1, name.size() - 1 - tail);
    if (target.size() > kept_name_bytes) {
        return std::nullopt;
    }
    return target;
}

bool remove_abandoned_replacement_file(const std::string& path) noexcept {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    // A writer holds the lock until its file is renamed or removed.
    if (!file.is_open() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::flock(file.fd(), LOCK_EX | LOCK_NB) != 0 || !still_named(file.fd(), path)) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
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
