/*
 * Decodes gzip, raw deflate, Brotli and Zstandard data held in memory, using the formats' own
 * libraries. Each decoder loops over a fixed buffer, appends what it yields to a string, and
 * accepts the result only if the stream ends exactly where the data does.
 */
#include "decoders.hpp"

#define ZLIB_CONST
#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <cstdint>
#include <memory>

namespace kestal::test {
namespace {

// `window_bits` selects the wrapper as zlib defines it. Cut-off input ends the loop too: with
// nothing left to read, inflate makes no progress and returns Z_BUF_ERROR instead of Z_OK.
std::optional<std::string> inflate_with(std::string_view data, int window_bits) {
    z_stream stream{};
    if (inflateInit2(&stream, window_bits) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<const Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::array<char, 16384> buffer;
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    // Bytes left over, such as a second gzip member, make the result invalid.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional(out) : std::nullopt;
}

}  // namespace

std::optional<std::string> gunzip(std::string_view data) {
    // 15 is the largest window, and adding 16 accepts only a gzip wrapper, whose checksum and
    // length zlib then verifies.
    return inflate_with(data, 16 + 15);
}

std::optional<std::string> inflate_raw(std::string_view data) {
    // A negative value means no header and no checksum.
    return inflate_with(data, -15);
}

std::optional<std::string> unbrotli(std::string_view data) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    // The decoder advances these two, so they live outside the loop, while the output space starts
    // anew on each pass.
    std::size_t available_in = data.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(data.data());
    std::string out;
    std::array<std::uint8_t, 16384> buffer;
    for (;;) {
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            return available_in == 0 ? std::optional(out) : std::nullopt;
        }
        // All the input was offered at once, so a request for more means that it was cut short.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> unzstd(std::string_view data) {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    ZSTD_inBuffer input{data.data(), data.size(), 0};
    std::string out;
    std::array<char, 16384> buffer;
    for (;;) {
        ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
        const std::size_t status = ZSTD_decompressStream(context.get(), &output, &input);
        if (ZSTD_isError(status)) {
            return std::nullopt;
        }
        out.append(buffer.data(), output.pos);
        if (status == 0) {
            // One frame, and nothing after it.
            return input.pos == input.size ? std::optional(out) : std::nullopt;
        }
        // With the input used up and room left in the buffer, nothing more can come; without this
        // check a cut-off frame would loop forever. A full buffer may still have output waiting
        // behind it.
        if (input.pos == input.size && output.pos < output.size) {
            return std::nullopt;
        }
    }
}

}  // namespace kestal::test
