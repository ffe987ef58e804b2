#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace kestal {

// `wipe_secret` overwrites memory that held a secret with zeros in a way the compiler
// cannot drop.
void wipe_secret(std::span<char> bytes) noexcept;

// `SecretBytes` holds password bytes. Every buffer it ever used is wiped before it is
// released, when it grows, shrinks or ends, so that no copy outlives its use.
class SecretBytes {
  public:
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    [[nodiscard]] std::string_view view() const noexcept { return {data_.get(), size_}; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    void append(std::string_view bytes);
    // Keeps the first `size` bytes and wipes the rest.
    void truncate(std::size_t size) noexcept;
    // Drops the first `count` bytes, moving the rest to the front.
    void erase_front(std::size_t count) noexcept;

  private:
    void release() noexcept;

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace kestal
