/*
 * Keeps sensitive bytes in a growable buffer and overwrites them before their memory is freed or
 * falls out of use. Shrinking, growing, assigning and destroying all go through wipe_secret, and
 * size_ never exceeds capacity_.
 */
#include "kestal/common/secret_bytes.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestal {

void wipe_secret(std::span<char> bytes) noexcept {
    if (!bytes.empty()) {
        // A plain memset on memory about to be freed may be optimised away; sodium_memzero is not.
        sodium_memzero(bytes.data(), bytes.size());
    }
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // Wipes the old contents before the buffer is replaced.
        release();
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes() {
    release();
}

void SecretBytes::release() noexcept {
    // Covers the whole capacity, not just the bytes in use.
    wipe_secret({data_.get(), capacity_});
    data_.reset();
    size_ = 0;
    capacity_ = 0;
}

void SecretBytes::append(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    // Appending 10 bytes to an empty object allocates 64; appending 10 to 60 of 64 allocates
    // max(70, 128, 64) = 128. The argument must not view this object's own buffer, which is wiped
    // before the final copy.
    if (capacity_ - size_ < bytes.size()) {
        // Grow by copying into a new buffer and wiping the old one: a plain reallocation
        // would leave the old bytes behind in freed memory.
        const std::size_t capacity =
            std::max({size_ + bytes.size(), capacity_ * 2, std::size_t{64}});
        auto grown = std::make_unique<char[]>(capacity);
        if (size_ != 0) {
            std::memcpy(grown.get(), data_.get(), size_);
        }
        // Saved because release() resets size_ to zero.
        const std::size_t size = size_;
        release();
        data_ = std::move(grown);
        size_ = size;
        capacity_ = capacity;
    }
    std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void SecretBytes::truncate(std::size_t size) noexcept {
    if (size < size_) {
        wipe_secret({data_.get() + size, size_ - size});
        size_ = size;
    }
}

void SecretBytes::erase_front(std::size_t count) noexcept {
    count = std::min(count, size_);
    if (count == 0) {
        return;
    }
    // With 10 bytes and a count of 3, bytes 3 to 9 move to 0 to 6, then the stale copies at 7 to 9
    // are wiped. The ranges may overlap, hence memmove.
    std::memmove(data_.get(), data_.get() + count, size_ - count);
    wipe_secret({data_.get() + (size_ - count), count});
    size_ -= count;
}

}  // namespace kestal
