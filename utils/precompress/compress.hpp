#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace kestal::precompress {

// `Variant` is one of the four compressed copies written beside each file.
enum class Variant { gz, deflate, br, zst };

// The copies in the order they are written for one file.
inline constexpr std::array<Variant, 4> variants = {Variant::gz, Variant::deflate, Variant::br,
                                                    Variant::zst};

// `variant_suffix` is the suffix of a copy's name, without its dot.
[[nodiscard]] std::string_view variant_suffix(Variant variant);

// `compressed_variant_path` is the path of a copy: the input's whole name, a dot and the
// suffix, in the input's directory.
[[nodiscard]] std::string compressed_variant_path(std::string_view input, Variant variant);

// `compress_variant` writes one copy of `input`, streamed with bounded memory. The copy is
// written under a temporary name and renamed into place once complete, so that a failure
// leaves any earlier copy as it stood. The error is the system's error text or the
// compressor's.
[[nodiscard]] std::expected<void, std::string> compress_variant(const std::string& input,
                                                                Variant variant);

// `compress_asset` writes all four copies of `input`, in the order of `variants`, and stops
// at the first failure.
[[nodiscard]] std::expected<void, std::string> compress_asset(const std::string& input);

}  // namespace kestal::precompress
