#pragma once

// Unpackers for the AR cache's tests that behave as a host's might: one that hands its progress
// callback to the test, one that changes the unpacked folder before it reports, one that throws,
// one that hangs inside the call until the test lets it go.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "omcore/media/ARCacher.h"
#include "omcore/platform/Error.h"
#include "testing/Await.h"
#include "testing/Latch.h"

namespace omcore::testing {

/// Unpacks (with the default unpacker) before `unpackArchive` returns, but hands the progress
/// callback to the test instead of reporting: the test reports what it wants, when it wants.
class HeldProgressDelegate : public ARCacherDelegate {
 public:
  void unpackArchive(const std::filesystem::path& at, const std::filesystem::path& destination, bool overwrite,
                     const std::optional<std::string>& password, std::function<void(double)> progress,
                     std::function<void(const std::filesystem::path&)> fileOutput) override {
    DefaultARCacherDelegate().unpackArchive(at, destination, overwrite, password, nullptr, fileOutput);
    held.set_value(std::move(progress));
  }
  std::promise<std::function<void(double)>> held;
};

/// Unpacks, then calls `plant` with the archive's file and the unpacked folder, then reports 1.0.
class PlantingDelegate : public ARCacherDelegate {
 public:
  using Plant = std::function<void(const std::filesystem::path& archive, const std::filesystem::path& unpacked)>;
  explicit PlantingDelegate(Plant plant) : plant_(std::move(plant)) {}
  void unpackArchive(const std::filesystem::path& at, const std::filesystem::path& destination, bool overwrite,
                     const std::optional<std::string>& password, std::function<void(double)> progress,
                     std::function<void(const std::filesystem::path&)> fileOutput) override {
    DefaultARCacherDelegate().unpackArchive(at, destination, overwrite, password, nullptr, fileOutput);
    plant_(at, destination);
    progress(1.0);
  }

 private:
  Plant plant_;
};

/// Cannot start: throws at once.
class ThrowingDelegate : public ARCacherDelegate {
 public:
  void unpackArchive(const std::filesystem::path&, const std::filesystem::path&, bool,
                     const std::optional<std::string>&, std::function<void(double)>,
                     std::function<void(const std::filesystem::path&)>) override {
    throw Error(GenericError{"cannot start"});
  }
};

/// Hangs inside `unpackArchive` until the test lets it go (or `kSettleTimeout` passes); then it
/// writes the file "late" into its folder, made again should it be gone, reports 1.0 and returns.
/// Serves `calls` stores: `entered` is reached once that many hang, `returned` once that many are
/// about to return, and `returns` counts those about to return so far.
class HangingDelegate : public ARCacherDelegate {
 public:
  explicit HangingDelegate(std::size_t calls = 1) : entered(calls), returned(calls) {}

  void unpackArchive(const std::filesystem::path&, const std::filesystem::path& destination, bool,
                     const std::optional<std::string>&, std::function<void(double)> progress,
                     std::function<void(const std::filesystem::path&)>) override {
    entered.countDown();
    (void)released_.waitFor(kSettleTimeout);
    std::filesystem::create_directories(destination);
    std::ofstream(destination / "late") << "written after the time-out";
    progress(1.0);
    ++returns;
    returned.countDown();
  }
  void release() { released_.countDown(); }

  Latch entered;
  Latch returned;
  std::atomic<std::size_t> returns{0};

 private:
  Latch released_;
};

}  // namespace omcore::testing
