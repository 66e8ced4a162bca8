#include "omcore/core/SDKManager.h"

#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/NotConfigured.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/SettingError.h"

namespace omcore {

namespace {

struct Globals {
  std::mutex sharedMutex;
  std::shared_ptr<SDKManager> shared;

  std::mutex indicatorMutex;
  std::function<void(bool)> indicatorHandler;
  bool indicatorVisible = false;  // only touched on the main queue, read under indicatorMutex
};

Globals& globals() {
  static Globals* instance = new Globals();  // never destroyed: usable during exit
  return *instance;
}

void applyIndicator(bool visible) {
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(globals().indicatorMutex);
    globals().indicatorVisible = visible;
    handler = globals().indicatorHandler;
  }
  if (handler) handler(visible);
}

}  // namespace

SDKManager::SDKManager(std::shared_ptr<OMCoreFrameworkDelegate> sdkDelegate) : sdkDelegate_(std::move(sdkDelegate)) {}

std::shared_ptr<SDKManager> SDKManager::shared() {
  std::lock_guard lock(globals().sharedMutex);
  return globals().shared;
}

void SDKManager::setShared(std::shared_ptr<SDKManager> manager) {
  std::shared_ptr<SDKManager> previous;
  {
    std::lock_guard lock(globals().sharedMutex);
    previous = std::exchange(globals().shared, std::move(manager));
  }
  // `previous` (and perhaps the host's old delegate) is released here, outside the lock.
}

std::optional<Error> SDKManager::configure(std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
  auto manager = std::make_shared<SDKManager>(std::move(delegate));
  setShared(manager);
  std::optional<MintaraConfiguration> configuration;
  try {
    configuration = manager->configuration();
  } catch (...) {
    // Without a delegate, or with a configuration that cannot be given: each request says so.
    detail::rethrowIfNotAFailure();
    return std::nullopt;
  }
  return detail::reportUnusableSetting(configuration->check());
}

std::shared_ptr<OMCoreFrameworkDelegate> SDKManager::sdkDelegate() const {
  std::lock_guard lock(delegateMutex_);
  return sdkDelegate_;
}

void SDKManager::setSdkDelegate(std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  sdkDelegate_ = std::move(delegate);
}

MintaraConfiguration SDKManager::configuration() const {
  auto delegate = sdkDelegate();
  if (!delegate) throw detail::notConfigured();
  return delegate->configuration();
}

void SDKManager::sentNetworkRequest() { changeCount(+1); }

void SDKManager::receiveResponseForRequest() { changeCount(-1); }

void SDKManager::changeCount(int delta) {
  // The value is computed and its task posted under one lock, so the main queue receives the
  // tasks in the order of the changes even when transports change the count from several threads.
  std::lock_guard lock(countMutex_);
  const bool visible = networkRequestSent_.fetch_add(delta) + delta > 0;
  DispatchQueue::main().async([visible] { applyIndicator(visible); });
}

void SDKManager::setNetworkActivityIndicatorHandler(std::function<void(bool visible)> handler) {
  std::lock_guard lock(globals().indicatorMutex);
  globals().indicatorHandler = std::move(handler);
}

bool SDKManager::isNetworkActivityIndicatorVisible() {
  std::lock_guard lock(globals().indicatorMutex);
  return globals().indicatorVisible;
}

}  // namespace omcore
