#pragma once

namespace kestalconf {

// `Overloaded` makes one visitor of several lambdas, one per alternative of a tree variant.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace kestalconf
