#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The fields of a form in order, as a value that copies in constant time. The fields are kept in
/// chunks of at most `chunkSize`; copies share the chunks, and replacing one field copies only the
/// chunk list (one pointer per chunk) and the one chunk that holds it. So copying a form of five
/// hundred fields and changing one field costs about as much as for a form of fifty.
class OMCORE_API FieldList {
 public:
  static constexpr std::size_t chunkSize = 32;

  FieldList() = default;
  FieldList(std::vector<Field> fields);  // NOLINT(google-explicit-constructor): a list of fields is one
  FieldList(std::initializer_list<Field> fields);

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  /// The field at `position`, which must be below `size()`.
  const Field& operator[](std::size_t position) const noexcept {
    return (*chunks_)[position / chunkSize]->fields[position % chunkSize];
  }

  /// Replaces the field at `position`, which must be below `size()`.
  void set(std::size_t position, Field field);
  /// Adds a field at the end.
  void append(Field field);

  std::vector<Field> toVector() const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Field;
    using difference_type = std::ptrdiff_t;
    using pointer = const Field*;
    using reference = const Field&;

    const_iterator() = default;
    reference operator*() const noexcept { return (*list_)[position_]; }
    pointer operator->() const noexcept { return &(*list_)[position_]; }
    const_iterator& operator++() noexcept {
      ++position_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++position_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.position_ == b.position_;
    }

   private:
    friend class FieldList;
    const_iterator(const FieldList* list, std::size_t position) : list_(list), position_(position) {}
    const FieldList* list_ = nullptr;
    std::size_t position_ = 0;
  };

  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, size_}; }

 private:
  struct Chunk {
    std::vector<Field> fields;
  };
  // Held without const so that a list that is the only holder can change them in place; a chunk
  // or chunk list that another list still shares is copied before any change.
  using Chunks = std::vector<std::shared_ptr<Chunk>>;

  Chunks& unsharedChunks();

  std::shared_ptr<Chunks> chunks_ = std::make_shared<Chunks>();
  std::size_t size_ = 0;
};

}  // namespace omcore
