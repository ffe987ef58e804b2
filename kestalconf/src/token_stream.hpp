#pragma once

// The parser's view of the tokens: indexed like one list, but read from the lexer only as far as
// the parser looks, and released behind it, so a whole text's tokens never exist at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "kestalconf/lexer.hpp"
#include "kestalconf/parser.hpp"
#include "kestalconf/token.hpp"

namespace kestalconf::detail {

class TokenStream {
  public:
    // Over a finished token list; tokens are moved out of it as they are read.
    TokenStream(std::vector<Token>& tokens, const std::vector<std::size_t>& blank_lines);
    // Straight from the lexer, showing each token to the observer (if any) as it is read.
    TokenStream(Lexer& lexer, TokenObserver* observer);

    TokenStream(const TokenStream&) = delete;
    TokenStream& operator=(const TokenStream&) = delete;
    ~TokenStream() = default;

    // Whether token `index` exists. Reads up to it when needed.
    [[nodiscard]] bool has(std::size_t index) {
        return index < end_ || (!finished_ && fill(index));
    }
    // Token `index`, which must exist and not be released. The reference stays valid until the
    // token is released.
    [[nodiscard]] Token& at(std::size_t index) { return entry(index).token; }
    // The number of empty lines before token `index`.
    [[nodiscard]] std::size_t blank_lines(std::size_t index) { return entry(index).blank_lines; }
    // The kind of token `index`, or nothing past the last token. Far beyond the tokens kept, a
    // copy of the lexer reads on and keeps only kinds, so that a long look ahead (a host-header
    // scan over a run of words) holds two bytes per token rather than whole tokens.
    [[nodiscard]] std::optional<TokenKind> peek_kind(std::size_t index);
    // A byte the parser may keep per token, also for tokens only looked at by `peek_kind`.
    [[nodiscard]] std::uint8_t& mark(std::size_t index) {
        if (index >= end_ && ahead_) {
            return ahead_->entries[index - end_].mark;
        }
        return entry(index).mark;
    }

    // Frees the storage of tokens before `index`, which the parser will not read again.
    void release_before(std::size_t index);

    // Reads the rest of the text and gives the lexer's error, if any: it is the error of the
    // whole text even when the parser failed earlier.
    [[nodiscard]] std::optional<ParseError> drain();

  private:
    struct Entry {
        Token token;
        std::uint32_t blank_lines = 0;
        std::uint8_t mark = 0;
    };
    // What the copy of the lexer has read beyond the tokens read: their kinds and marks, from
    // token `end_` on.
    struct Glimpse {
        TokenKind kind;
        std::uint8_t mark = 0;
    };
    struct Ahead {
        Lexer lexer;
        std::deque<Glimpse> entries;
        bool finished = false;
    };
    // How far past the first kept token a look ahead still reads whole tokens.
    static constexpr std::size_t whole_token_reach = std::size_t{1} << 14;

    static constexpr std::size_t chunk_bits = 12;
    static constexpr std::size_t chunk_size = std::size_t{1} << chunk_bits;
    using Chunk = std::array<Entry, chunk_size>;

    [[nodiscard]] Entry& entry(std::size_t index) {
        if (index >= end_) [[unlikely]] {
            (void)fill(index);
        }
        return (*chunks_[(index >> chunk_bits) - first_chunk_])[index & (chunk_size - 1)];
    }
    // Reads tokens until `index` exists or the text ends; tells whether it exists.
    bool fill(std::size_t index);
    // Reads one token into the next entry; false once there is none.
    bool read_next();
    Entry& append_slot();

    std::vector<Token>* list_ = nullptr;
    const std::vector<std::size_t>* list_blank_lines_ = nullptr;
    Lexer* lexer_ = nullptr;
    TokenObserver* observer_ = nullptr;
    std::optional<ParseError> error_;

    std::vector<std::unique_ptr<Chunk>> chunks_;  // chunks_[0] holds chunk `first_chunk_`
    std::unique_ptr<Chunk> spare_;                // a released chunk, for reuse
    std::unique_ptr<Ahead> ahead_;
    std::size_t first_chunk_ = 0;
    std::size_t end_ = 0;  // one past the last token read
    bool finished_ = false;
};

}  // namespace kestalconf::detail
