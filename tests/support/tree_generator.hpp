#pragma once

// Random syntax trees built directly, not parsed: names, values of every kind and text, hosts
// of every shape, conditions, comments and nesting, most of them writable and some not. A
// seeded generator drives the suite's test, and a fuzzer's input bytes drive the same builder.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "kestalconf/ast.hpp"

namespace kestalconf::test {

// `Choices` is where the builder's decisions come from.
class Choices {
  public:
    Choices() = default;
    Choices(const Choices&) = delete;
    Choices& operator=(const Choices&) = delete;
    virtual ~Choices() = default;

    // `pick` gives a number below `count`, which is at least 1.
    [[nodiscard]] virtual std::uint64_t pick(std::uint64_t count) = 0;
};

class SeededChoices final : public Choices {
  public:
    explicit SeededChoices(std::uint64_t seed) : random_(seed) {}
    [[nodiscard]] std::uint64_t pick(std::uint64_t count) override;

  private:
    std::mt19937_64 random_;
};

// `ByteChoices` reads its decisions from bytes, one for a small choice and eight for a large
// one; once they run out every choice is 0, which the builder takes as "stop".
class ByteChoices final : public Choices {
  public:
    explicit ByteChoices(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] std::uint64_t pick(std::uint64_t count) override;

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

// `random_document` builds the top-level statements of a document.
[[nodiscard]] std::vector<Statement> random_document(Choices& choices);
// `random_values` builds the values of one directive.
[[nodiscard]] std::vector<Value> random_values(Choices& choices);

}  // namespace kestalconf::test
