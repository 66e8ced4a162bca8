#pragma once

#include <concepts>

namespace omcore {

/// A reader of one decoded server reply: it names what it produces as `OutputItem` and produces it
/// with `parse()`, which throws when the reply cannot give it.
template <class P>
concept Parser = requires(const P& parser) {
  typename P::OutputItem;
  { parser.parse() } -> std::same_as<typename P::OutputItem>;
};

}  // namespace omcore
