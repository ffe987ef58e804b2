#include "token_stream.hpp"

#include <algorithm>
#include <utility>

namespace kestalconf::detail {

TokenStream::TokenStream(std::vector<Token>& tokens, const std::vector<std::size_t>& blank_lines)
    : list_(&tokens), list_blank_lines_(&blank_lines) {}

TokenStream::TokenStream(Lexer& lexer, TokenObserver* observer)
    : lexer_(&lexer), observer_(observer) {}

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
    slot.mark = 0;
    if (list_ != nullptr) {
        if (end_ >= list_->size()) {
            finished_ = true;
            return false;
        }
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
        observer_->observe(slot.token);
    }
    ++end_;
    if (slot.token.kind == TokenKind::Eof) {
        finished_ = true;
    }
    return true;
}

bool TokenStream::fill(std::size_t index) {
    while (index >= end_) {
        if (!read_next()) {
            return false;
        }
    }
    return true;
}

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
