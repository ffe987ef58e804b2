#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "kdl/kdl.hpp"
#include "kestalconf/parser.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

// `NestingLevel` counts one open block translation or document conversion for as long as it
// lives; `entered` is false when that one is deeper than the reader's limit, past which the
// output would not be read back. An include or snippet that contains itself reaches it after a
// bounded number of steps.
class NestingLevel {
  public:
    explicit NestingLevel(ConversionContext& context) : context_(context) {
        ++context_.nesting_depth;
    }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    ~NestingLevel() { --context_.nesting_depth; }

    [[nodiscard]] bool entered() const {
        return context_.nesting_depth <= kestalconf::max_nesting_depth;
    }

  private:
    ConversionContext& context_;
};

// `nesting_error` is the error of a translation that nests too deep.
[[nodiscard]] std::string nesting_error();

// `max_expanded_nodes` bounds the size of what snippet uses expand to, in which a node counts
// once for each use it comes through (ten nodes used in a snippet that a block uses count twenty).
// Snippets that each use the one before twice double it at every level. Four million is four
// times what 20,000 hosts that share a 50-node snippet reach, and is passed in a tenth of a second.
inline constexpr std::size_t max_expanded_nodes = 4'000'000;

// `count_expansion` adds to the run's expanded size the snippet nodes `nodes`, with all their
// children, brought in through `uses` snippet uses; false once the size is past the bound.
[[nodiscard]] bool count_expansion(ConversionContext& context, std::span<const KdlNode> nodes,
                                   std::size_t uses);

// `SnippetUse` counts one open use of a snippet for as long as it lives, and its nodes once for
// it and for every use open around it; `within_bound` is false when they are past the bound.
class SnippetUse {
  public:
    SnippetUse(ConversionContext& context, std::span<const KdlNode> nodes) : context_(context) {
        ++context_.open_snippet_uses;
        within_bound_ = count_expansion(context_, nodes, context_.open_snippet_uses);
    }
    SnippetUse(const SnippetUse&) = delete;
    SnippetUse& operator=(const SnippetUse&) = delete;
    ~SnippetUse() { --context_.open_snippet_uses; }

    [[nodiscard]] bool within_bound() const { return within_bound_; }

  private:
    ConversionContext& context_;
    bool within_bound_ = true;
};

// `expansion_error` is the error of snippets that expand past `max_expanded_nodes`.
[[nodiscard]] std::string expansion_error();

}  // namespace kestal::kdl2kestal
