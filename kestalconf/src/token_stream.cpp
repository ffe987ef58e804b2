/*
 * Serves tokens by index, either from a finished list or from a lexer read on demand. Tokens sit
 * in chunks that read_next fills at end_ and release_before drops from the front. For a distant
 * index, peek_kind runs a copy of the lexer and stores only kinds, which read_next removes one by
 * one as the real tokens arrive. Once finished_ is set, no more tokens are read.
 */
#include "token_stream.hpp"

#include <algorithm>
#include <utility>

namespace kestalconf::detail {

TokenStream::TokenStream(std::vector<Token>& tokens, const std::vector<std::size_t>& blank_lines)
    : list_(&tokens), list_blank_lines_(&blank_lines) {}

TokenStream::TokenStream(Lexer& lexer, TokenObserver* observer)
    : lexer_(&lexer), observer_(observer) {
    lexer.keep_continuations = observer != nullptr;
}

// Returns the slot for index end_ without advancing it; the caller raises end_ once the slot is
// filled.
TokenStream::Entry& TokenStream::append_slot() {
    const std::size_t chunk = end_ >> chunk_bits;
    if (chunk - first_chunk_ == chunks_.size()) {
        chunks_.push_back(spare_ ? std::move(spare_) : std::make_unique<Chunk>());
    }
    return (*chunks_.back())[end_ & (chunk_size - 1)];
}

bool TokenStream::read_next() {
    if (finished_) {
        return false;
    }
    Entry& slot = append_slot();
    // A slot in a reused chunk still holds its old entry, so the mark must be cleared.
    slot.mark = 0;
    if (list_ != nullptr) {
        if (end_ >= list_->size()) {
            finished_ = true;
            return false;
        }
        // The token is moved out, so the caller's list can be served only once.
        slot.token = std::move((*list_)[end_]);
        slot.blank_lines = end_ < list_blank_lines_->size()
                               ? static_cast<std::uint32_t>((*list_blank_lines_)[end_])
                               : 0;
        ++end_;
        return true;
    }
    auto read = lexer_->read_token(slot.token);
    slot.blank_lines =
        lexer_->blank_lines.empty() ? 0 : static_cast<std::uint32_t>(lexer_->blank_lines.back());
    // Cleared after each token, so that a count is not applied to the next one as well.
    lexer_->blank_lines.clear();
    if (!read) {
        // The parser still gets its final end token; the lexer's error wins over whatever the
        // parser makes of the text before it.
        error_ = std::move(read.error());
        slot.token = Token{};
        slot.token.line = static_cast<TokenPosition>(error_->line);
        slot.token.column = static_cast<TokenPosition>(error_->column);
        slot.blank_lines = 0;
    } else if (observer_ != nullptr) {
        for (const Lexer::Continuation& continuation : lexer_->continuations) {
            observer_->continuation(continuation.line, continuation.column, continuation.comment);
        }
        lexer_->continuations.clear();
        observer_->observe(slot.token);
    }
    ++end_;
    if (ahead_) {
        // The token was looked at already; it keeps what the parser marked on it then.
        if (!ahead_->entries.empty()) {
            slot.mark = ahead_->entries.front().mark;
            ahead_->entries.pop_front();
        }
        // Dropping the used-up copy makes the next far look start from the lexer's current
        // position.
        if (ahead_->entries.empty()) {
            ahead_.reset();
        }
    }
    if (slot.token.kind == TokenKind::Eof) {
        finished_ = true;
    }
    return true;
}

std::optional<TokenKind> TokenStream::peek_kind(std::size_t index) {
    if (index < end_) {
        return entry(index).token.kind;
    }
    // Near indexes are read as whole tokens and stored. Once a copy is running, unread indexes go
    // through it even when near, so its entries stay in step with end_.
    if (lexer_ == nullptr || finished_ ||
        (!ahead_ && index < (first_chunk_ << chunk_bits) + whole_token_reach)) {
        if (!has(index)) {
            return std::nullopt;
        }
        return entry(index).token.kind;
    }
    if (!ahead_) {
        // The copy advances on its own, so the real lexer keeps its place and the observer hears
        // of each token only when it is really read.
        ahead_ = std::make_unique<Ahead>(Ahead{*lexer_, {}, false});
        ahead_->lexer.keep_continuations = false;
        ahead_->lexer.continuations.clear();
    }
    Token scratch;
    // Entry 0 stands for index end_: with end_ at 100, asking for 103 needs four entries.
    while (index - end_ >= ahead_->entries.size()) {
        if (ahead_->finished) {
            return std::nullopt;
        }
        // A lexical error ends the look ahead; the tokens read later report it.
        if (!ahead_->lexer.read_token(scratch)) {
            ahead_->finished = true;
            return std::nullopt;
        }
        ahead_->lexer.blank_lines.clear();
        ahead_->entries.push_back({scratch.kind});
        ahead_->finished = scratch.kind == TokenKind::Eof;
    }
    return ahead_->entries[index - end_].kind;
}

bool TokenStream::fill(std::size_t index) {
    while (index >= end_) {
        if (!read_next()) {
            return false;
        }
    }
    return true;
}

// Drops only whole chunks that lie before the one holding index, so references into them become
// invalid. Other tokens keep their indexes because first_chunk_ grows by the same number: with
// first_chunk_ at 1 and index in chunk 3, two chunks go.
void TokenStream::release_before(std::size_t index) {
    const std::size_t chunk = index >> chunk_bits;
    const std::size_t drop =
        std::min(chunk > first_chunk_ ? chunk - first_chunk_ : 0, chunks_.size());
    if (drop == 0) {
        return;
    }
    // One chunk kept aside saves allocating (and constructing) the next one.
    if (!spare_) {
        spare_ = std::move(chunks_.front());
    }
    chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(drop));
    first_chunk_ += drop;
}

// Reads the lexer to its end or first error, so a lexical error behind the point where parsing
// stopped is still found. These tokens are neither stored nor shown to the observer.
std::optional<ParseError> TokenStream::drain() {
    if (lexer_ != nullptr && !finished_) {
        Token scratch;
        while (!error_) {
            auto read = lexer_->read_token(scratch);
            lexer_->blank_lines.clear();
            if (!read) {
                error_ = std::move(read.error());
            } else if (scratch.kind == TokenKind::Eof) {
                break;
            }
        }
        finished_ = true;
    }
    return error_;
}

}  // namespace kestalconf::detail
