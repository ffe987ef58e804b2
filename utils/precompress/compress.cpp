/*
 * Turns one input file into its compressed copies, with a separate streaming pass over the file
 * for each copy. `compress_variant` opens the input, creates the output with the input's
 * permission bits, hands both to one of three encoders and commits only after the encoder
 * succeeds. Each encoder reads pieces until a read gives 0 bytes and then finishes its stream, so
 * an empty input still yields a complete stream. Output goes through `write_whole`, and errors
 * travel up as strings, except that a failed zstd context allocation ends the process.
 */
#include "compress.hpp"

#define ZLIB_CONST
#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <memory>

#include "kestal/common/input_file.hpp"
#include "kestal/common/replacement_file.hpp"
#include "process_end.hpp"

namespace kestal::precompress {
namespace {

using Result = std::expected<void, std::string>;

constexpr std::size_t zlib_input_piece = 8192;
constexpr std::size_t zlib_output_buffer = 32768;
constexpr std::size_t brotli_buffer = 4096;
constexpr std::size_t zstd_input_piece = 8192;
constexpr std::size_t zstd_output_buffer = 32768;

constexpr int deflate_level = 6;
// Passed negated to `deflateInit2`, which makes zlib leave out its own header and trailer. It is a
// base-2 logarithm, so 15 means a 32 KiB window.
constexpr int deflate_window_bits = 15;
constexpr int deflate_memory_level = 8;
constexpr std::uint32_t brotli_quality = 11;
constexpr std::uint32_t brotli_window_bits = 22;
constexpr int zstd_level = 0;  // the library's default level
// Also a base-2 logarithm: 17 sets a window of 131072 bytes in place of the one the level would
// choose.
constexpr int zstd_window_log = 17;

// Mtime 0, extra flags 0 and operating system "unknown", so that the copy does not depend
// on when or where it was made.
constexpr std::array<unsigned char, 10> gzip_header = {0x1F, 0x8B, 0x08, 0x00, 0x00,
                                                       0x00, 0x00, 0x00, 0x00, 0xFF};

constexpr std::string_view deflate_error = "corrupt deflate stream";
constexpr std::string_view brotli_error = "Unexpected EOF";
constexpr std::string_view zlib_write_zero = "failed to write whole buffer";
constexpr std::string_view brotli_write_zero = "write zero";
constexpr std::string_view zstd_write_zero = "writer will not accept any more data";

// Writes all of `data`; `zero_text` is the error when the file takes nothing.
Result write_whole(ReplacementFile& out, std::string_view data, std::string_view zero_text) {
    // The file may take only part of the data: if 4 of 10 bytes are taken, the next round offers
    // the other 6. Empty data succeeds without a write, which the encoders rely on when a call
    // produces no output.
    while (!data.empty()) {
        auto written = out.write_some(data);
        if (!written) {
            return std::unexpected(std::move(written.error()));
        }
        // A write of 0 bytes makes no progress, so it is an error here; otherwise the loop could
        // repeat for ever.
        if (*written == 0) {
            return std::unexpected(std::string(zero_text));
        }
        data.remove_prefix(*written);
    }
    return {};
}

template <typename Byte>
std::string_view as_text(const Byte* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void append_le32(std::string& bytes, std::uint32_t value) {
    // The lowest byte goes first whatever the host's byte order: 0x01020304 is appended as 04 03
    // 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((value >> shift) & 0xFF);
    }
}

// Frees zlib's state on every way out of `write_deflate`. `ready` stays false until `deflateInit2`
// succeeds, so `deflateEnd` does not run on a stream that was never set up.
struct DeflateStream {
    z_stream stream{};
    bool ready = false;
    ~DeflateStream() {
        if (ready) {
            deflateEnd(&stream);
        }
    }
};

// Runs deflate over what `stream` holds with `flush`, writing the output as it fills.
// Returns the last status of deflate.
std::expected<int, std::string> deflate_into(
    z_stream& stream, int flush, ReplacementFile& out,
    std::array<unsigned char, zlib_output_buffer>& buffer) {
    int status = Z_OK;
    // With `Z_NO_FLUSH`, a full output buffer may mean that more output is pending, so the loop
    // goes round again even when the input is used up. It leaves `avail_in` at 0, which lets the
    // caller overwrite its input piece. With `Z_FINISH`, only `Z_STREAM_END` ends the loop without
    // an error.
    do {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = deflate(&stream, flush);
        // Other statuses are let through. `Z_BUF_ERROR` only says that no progress was possible,
        // as when the last round filled the buffer exactly and nothing was left; that round then
        // produces 0 bytes and ends the loop.
        if (status == Z_STREAM_ERROR) {
            return std::unexpected(std::string(deflate_error));
        }
        const std::size_t produced = buffer.size() - stream.avail_out;
        if (auto written = write_whole(out, as_text(buffer.data(), produced), zlib_write_zero);
            !written) {
            return std::unexpected(std::move(written.error()));
        }
    } while (flush == Z_FINISH ? status != Z_STREAM_END
                               : stream.avail_in > 0 || stream.avail_out == 0);
    return status;
}

// A raw DEFLATE stream, or with `gzip` one gzip member around it.
Result write_deflate(InputFile& in, ReplacementFile& out, bool gzip) {
    DeflateStream deflater;
    if (deflateInit2(&deflater.stream, deflate_level, Z_DEFLATED, -deflate_window_bits,
                     deflate_memory_level, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::unexpected(std::string(deflate_error));
    }
    deflater.ready = true;
    if (gzip) {
        if (auto written =
                write_whole(out, as_text(gzip_header.data(), gzip_header.size()), zlib_write_zero);
            !written) {
            return written;
        }
    }
    std::array<char, zlib_input_piece> piece;
    std::array<unsigned char, zlib_output_buffer> buffer;
    // Given a null buffer, `crc32` returns the checksum's starting value.
    uLong crc = crc32(0, nullptr, 0);
    std::uint32_t length = 0;  // modulo 2^32, as the trailer holds it
    for (;;) {
        auto count = in.read(piece);
        if (!count) {
            return std::unexpected(std::move(count.error()));
        }
        if (*count == 0) {
            break;
        }
        const auto* bytes = reinterpret_cast<const Bytef*>(piece.data());
        const auto size = static_cast<uInt>(*count);
        // The checksum and the length both describe the uncompressed bytes, so they are taken from
        // the piece before deflate consumes it.
        crc = crc32(crc, bytes, size);
        length += size;
        deflater.stream.next_in = bytes;
        deflater.stream.avail_in = size;
        if (auto status = deflate_into(deflater.stream, Z_NO_FLUSH, out, buffer); !status) {
            return std::unexpected(std::move(status.error()));
        }
    }
    // Deflate may still hold back data from earlier pieces; this call compresses it and closes the
    // stream. No new input is needed, since `avail_in` is already 0.
    if (auto status = deflate_into(deflater.stream, Z_FINISH, out, buffer); !status) {
        return std::unexpected(std::move(status.error()));
    }
    if (!gzip) {
        return {};
    }
    // The gzip trailer is the checksum and then the length, each in four bytes. An input of 2^32 +
    // 5 bytes stores the length 5.
    std::string trailer;
    append_le32(trailer, static_cast<std::uint32_t>(crc));
    append_le32(trailer, length);
    return write_whole(out, trailer, zlib_write_zero);
}

struct BrotliDeleter {
    void operator()(BrotliEncoderState* state) const { BrotliEncoderDestroyInstance(state); }
};

Result write_brotli(InputFile& in, ReplacementFile& out) {
    std::unique_ptr<BrotliEncoderState, BrotliDeleter> encoder(
        BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
    // Parameters must be set before the first call that compresses, as the encoder refuses changes
    // after that.
    if (!encoder ||
        !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, brotli_quality) ||
        !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, brotli_window_bits) ||
        !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_MODE, BROTLI_MODE_GENERIC)) {
        return std::unexpected(std::string(brotli_error));
    }
    std::array<char, brotli_buffer> piece;
    std::array<std::uint8_t, brotli_buffer> buffer;
    // Bytes waiting in `buffer`. The count is kept between calls of `run`, so small outputs from
    // several pieces gather into one write.
    std::size_t buffered = 0;
    // Feeds `available` bytes (none when finishing) and writes the output buffer when full.
    auto run = [&](BrotliEncoderOperation operation, const std::uint8_t* next_in,
                   std::size_t available) -> Result {
        // Processing ends when the piece is consumed, though the encoder may still hold its
        // output. Finishing has no input to count down, so it goes on until the encoder reports
        // that its last byte has been handed over.
        while (operation == BROTLI_OPERATION_FINISH ? !BrotliEncoderIsFinished(encoder.get())
                                                    : available > 0) {
            std::uint8_t* next_out = buffer.data() + buffered;
            // Never 0, because a full buffer is emptied below before the next round. With 4000
            // bytes buffered there is room for 96; once these are filled, all 4096 are written and
            // the count returns to 0.
            std::size_t room = buffer.size() - buffered;
            if (!BrotliEncoderCompressStream(encoder.get(), operation, &available, &next_in, &room,
                                             &next_out, nullptr)) {
                return std::unexpected(std::string(brotli_error));
            }
            buffered = buffer.size() - room;
            if (buffered == buffer.size()) {
                if (auto written =
                        write_whole(out, as_text(buffer.data(), buffered), brotli_write_zero);
                    !written) {
                    return written;
                }
                buffered = 0;
            }
        }
        return {};
    };
    for (;;) {
        auto count = in.read(piece);
        if (!count) {
            return std::unexpected(std::move(count.error()));
        }
        if (*count == 0) {
            break;
        }
        if (auto fed = run(BROTLI_OPERATION_PROCESS,
                           reinterpret_cast<const std::uint8_t*>(piece.data()), *count);
            !fed) {
            return fed;
        }
    }
    if (auto finished = run(BROTLI_OPERATION_FINISH, nullptr, 0); !finished) {
        return finished;
    }
    // `run` writes only full buffers, so the tail goes out here. It may be empty, and then nothing
    // is written.
    return write_whole(out, as_text(buffer.data(), buffered), brotli_write_zero);
}

struct ZstdDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// The library's error name for a failed call, or nothing.
std::expected<std::size_t, std::string> zstd_checked(std::size_t code) {
    if (ZSTD_isError(code)) {
        return std::unexpected(std::string(ZSTD_getErrorName(code)));
    }
    return code;
}

Result write_zstd(InputFile& in, ReplacementFile& out) {
    std::unique_ptr<ZSTD_CCtx, ZstdDeleter> context(ZSTD_createCCtx());
    if (!context) {
        end_process_with_error("zstd returned null pointer when creating new context");
    }
    // All three calls are made, in this order, before the first result is checked. The null
    // dictionary means that none is used. The first failing code in the list gives the error text.
    for (const std::size_t code :
         {ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, zstd_level),
          ZSTD_CCtx_loadDictionary(context.get(), nullptr, 0),
          ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, zstd_window_log)}) {
        if (auto checked = zstd_checked(code); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
    }
    std::array<char, zstd_input_piece> piece;
    std::array<char, zstd_output_buffer> buffer;
    for (;;) {
        auto count = in.read(piece);
        if (!count) {
            return std::unexpected(std::move(count.error()));
        }
        if (*count == 0) {
            break;
        }
        ZSTD_inBuffer input{piece.data(), *count, 0};
        // One call may stop with input left when the output buffer fills, so the piece is offered
        // again from `input.pos`. Consumed input may stay inside the context and give no output
        // until later.
        while (input.pos < input.size) {
            ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
            auto status =
                zstd_checked(ZSTD_compressStream2(context.get(), &output, &input, ZSTD_e_continue));
            if (!status) {
                return std::unexpected(std::move(status.error()));
            }
            if (auto written = write_whole(out, {buffer.data(), output.pos}, zstd_write_zero);
                !written) {
                return written;
            }
        }
    }
    // Ends the frame. The result is the number of bytes still to be flushed, so 0 means that the
    // frame is complete and any other value asks for another round with an empty buffer.
    for (;;) {
        ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
        auto remaining = zstd_checked(ZSTD_endStream(context.get(), &output));
        if (!remaining) {
            return std::unexpected(std::move(remaining.error()));
        }
        if (auto written = write_whole(out, {buffer.data(), output.pos}, zstd_write_zero);
            !written) {
            return written;
        }
        if (*remaining == 0) {
            return {};
        }
        // Bytes remain but none came out, so another round would not help; this stops an endless
        // loop.
        if (output.pos == 0) {
            return std::unexpected("incomplete frame");
        }
    }
}

}  // namespace

std::string_view variant_suffix(Variant variant) {
    // There is no default label, so a compiler can warn when a new `Variant` is not handled. The
    // empty result below is reached only for a value outside the enum.
    switch (variant) {
        case Variant::gz:
            return "gz";
        case Variant::deflate:
            return "deflate";
        case Variant::br:
            return "br";
        case Variant::zst:
            return "zst";
    }
    return {};
}

std::string compressed_variant_path(std::string_view input, Variant variant) {
    // The original extension is kept: `app.js` becomes `app.js.br`, and so does not clash with the
    // copy of `app.css`.
    std::string path(input);
    path += '.';
    path += variant_suffix(variant);
    return path;
}

std::expected<void, std::string> compress_variant(const std::string& input, Variant variant) {
    // The input is opened first, so that a vanished input creates no copy.
    auto in = InputFile::open(input);
    if (!in) {
        return std::unexpected(std::move(in.error()));
    }
    // A copy holds the file's content, so it gives no one a read the file itself denies.
    const auto permissions = in->permission_bits();
    if (!permissions) {
        return std::unexpected(std::move(permissions.error()));
    }
    auto out = ReplacementFile::create(compressed_variant_path(input, variant), *permissions);
    if (!out) {
        return std::unexpected(std::move(out.error()));
    }
    Result written;
    switch (variant) {
        case Variant::gz:
        case Variant::deflate:
            written = write_deflate(*in, *out, variant == Variant::gz);
            break;
        case Variant::br:
            written = write_brotli(*in, *out);
            break;
        case Variant::zst:
            written = write_zstd(*in, *out);
            break;
    }
    // Returning here skips `commit`, so an incomplete copy is not put in place.
    if (!written) {
        return written;
    }
    return out->commit();
}

std::expected<void, std::string> compress_asset(const std::string& input) {
    // Each variant opens and reads the input again. Copies finished before a failure stay in
    // place.
    for (const Variant variant : variants) {
        if (auto done = compress_variant(input, variant); !done) {
            return done;
        }
    }
    return {};
}

}  // namespace kestal::precompress
