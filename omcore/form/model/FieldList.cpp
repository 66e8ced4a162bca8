/*
 * Builds and changes field lists whose copies share their chunks. A change first makes the chunk
 * list this list's own, then the one chunk it touches, so other copies keep their fields. Finding
 * a position by division relies on every chunk but the last being full, which the constructor and
 * append maintain.
 */
#include "omcore/form/model/FieldList.h"

#include <algorithm>

namespace omcore {

FieldList::FieldList(std::vector<Field> fields) : size_(fields.size()) {
  auto chunks = std::make_shared<Chunks>();
  // Rounds up: 33 fields need (33 + 31) / 32 = 2 chunks, and no fields need none.
  chunks->reserve((fields.size() + chunkSize - 1) / chunkSize);
  for (std::size_t start = 0; start < fields.size(); start += chunkSize) {
    auto chunk = std::make_shared<Chunk>();
    const std::size_t end = std::min(fields.size(), start + chunkSize);
    chunk->fields.reserve(end - start);
    for (std::size_t index = start; index < end; ++index) chunk->fields.push_back(std::move(fields[index]));
    chunks->push_back(std::move(chunk));
  }
  chunks_ = std::move(chunks);
}

FieldList::FieldList(std::initializer_list<Field> fields) : FieldList(std::vector<Field>(fields)) {}

FieldList::Chunks& FieldList::unsharedChunks() {
  // Copies only the pointers, so afterwards both lists share every chunk.
  if (chunks_.use_count() != 1) chunks_ = std::make_shared<Chunks>(*chunks_);
  return *chunks_;
}

void FieldList::set(std::size_t position, Field field) {
  Chunks& chunks = unsharedChunks();
  std::shared_ptr<Chunk>& holder = chunks[position / chunkSize];
  // This test must follow the unsharing of the list: copying the list raises each chunk's count,
  // and an earlier test could read 1 and then change a chunk another list still shows.
  if (holder.use_count() != 1) holder = std::make_shared<Chunk>(*holder);
  holder->fields[position % chunkSize] = std::move(field);
}

void FieldList::append(Field field) {
  Chunks& chunks = unsharedChunks();
  // A multiple of 32 means the last chunk is full or there is none yet, so back() is never reached
  // on an empty list.
  if (size_ % chunkSize == 0) {
    chunks.push_back(std::make_shared<Chunk>());
  } else if (chunks.back().use_count() != 1) {
    chunks.back() = std::make_shared<Chunk>(*chunks.back());
  }
  chunks.back()->fields.push_back(std::move(field));
  ++size_;
}

std::vector<Field> FieldList::toVector() const {
  std::vector<Field> fields;
  fields.reserve(size_);
  for (const Field& field : *this) fields.push_back(field);
  return fields;
}

}  // namespace omcore
