#include "testing/WorkCost.h"

#include "testing/SanitizerSlowdown.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

namespace omcore::testing {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

/// Anonymous memory that the process has touched, so it is resident.
class TouchedMemory {
 public:
  explicit TouchedMemory(std::size_t size) : size_(size) {
    void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
      bytes_ = static_cast<char*>(mapped);
      std::memset(bytes_, 1, size_);
    }
  }
  ~TouchedMemory() {
    if (bytes_ != nullptr) ::munmap(bytes_, size_);
  }
  TouchedMemory(const TouchedMemory&) = delete;
  TouchedMemory& operator=(const TouchedMemory&) = delete;

  bool mapped() const { return bytes_ != nullptr; }
  /// Hands the pages back as an allocator does, without unmapping them.
  void handBack() { ::madvise(bytes_, size_, MADV_DONTNEED); }

 private:
  std::size_t size_;
  char* bytes_ = nullptr;
};

// The kernel's peak is read before the work as the current size, which is above the mark it
// recorded last; handing memory back during the work lowers the current size and the next reading
// of the peak with it. The growth is then none, not a subtraction wrapped around to 16 EiB.
TEST(WorkCost, MemoryHandedBackDuringTheWorkIsNoGrowth) {
  // Above the process's earlier peak, so the peak read next is the current size.
  const std::size_t earlierPeak = peakResidentBytes();
  const std::size_t now = residentBytes();
  TouchedMemory memory((earlierPeak > now ? earlierPeak - now : 0) + 64 * kMiB);
  ASSERT_TRUE(memory.mapped());
  const WorkCost cost = measureWork([&] { memory.handBack(); });
  EXPECT_LT(cost.peakGrowthBytes, 16 * kMiB);
}

// A work that takes memory and hands it back before it ends still shows it, even after the process
// had a larger peak earlier (which the measure must not take for the work's). Under the thread
// sanitizer each byte the work touches also makes resident shadow memory, about four bytes more
// (a 64 MiB work measured 335 MB), so there the work is smaller and its bound wider; the earlier
// peak, with its shadow, stays far above either bound.
TEST(WorkCost, MemoryTheWorkTookAndHandedBackIsItsGrowth) {
  if (!resetPeakResidentBytes()) GTEST_SKIP() << "this kernel does not let a process reset its peak";
  constexpr std::size_t work = (kThreadSanitizer ? 16 : 64) * kMiB;
  constexpr std::size_t bound = kThreadSanitizer ? 8 * work : work + 36 * kMiB;
  { TouchedMemory earlier(128 * kMiB); }
  const WorkCost cost = measureWork([&] {
    TouchedMemory memory(work);
    ASSERT_TRUE(memory.mapped());
    memory.handBack();
  });
  EXPECT_GE(cost.peakGrowthBytes, work - work / 16);
  EXPECT_LT(cost.peakGrowthBytes, bound);
}

}  // namespace
}  // namespace omcore::testing
