#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

template <class T>
class Promise;

/// Settings of the promise library as a whole.
struct OMCORE_API Promises {
  /// The queue continuations, and work blocks given without a queue, run on: the main queue unless
  /// the host sets another.
  static DispatchQueue defaultQueue();
  static void setDefaultQueue(DispatchQueue queue);
};

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct IsPromise : std::false_type {};
template <class U>
struct IsPromise<Promise<U>> : std::true_type {};

template <class F, class T>
struct ResultOf {
  using type = std::invoke_result_t<F&, const T&>;
};
template <class F>
struct ResultOf<F, void> {
  using type = std::invoke_result_t<F&>;
};

template <class T>
struct ResolveFunction {
  using type = std::function<void(T)>;
};
template <>
struct ResolveFunction<void> {
  using type = std::function<void()>;
};

}  // namespace detail

// Out of `detail` because every promise's inline code calls it: exported, not for hosts.
namespace exported {

/// The part of a promise's shared state that does not depend on its value type: settlement,
/// waiting, callbacks, and what the promise is waiting for (to catch a wait that would deadlock).
class OMCORE_API PromiseStateBase : public std::enable_shared_from_this<PromiseStateBase> {
 public:
  PromiseStateBase() = default;
  virtual ~PromiseStateBase() = default;
  PromiseStateBase(const PromiseStateBase&) = delete;
  PromiseStateBase& operator=(const PromiseStateBase&) = delete;

  bool isPending() const;
  bool isFulfilled() const;
  bool isRejected() const;
  std::optional<Error> error() const;
  /// The rejection; only once the state is known to be rejected.
  const Error& rejection() const { return *error_; }

  bool reject(Error error);

  /// Runs `callback` on the settling thread once the promise settles, or right now on this thread if
  /// it already has. Library-internal: user continuations are always dispatched to their queue from
  /// such a callback, never run in it.
  void onSettled(std::function<void()> callback);

  /// Records what has to happen before this promise can settle: a block queued on `settlesOn`,
  /// and/or the settlement of `dependsOn`. Ignored once settled.
  void setBlocker(std::optional<DispatchQueue> settlesOn, std::vector<std::weak_ptr<PromiseStateBase>> dependsOn);

  /// Blocks until settled. Throws `WouldDeadlock` if the calling thread holds a serial queue that
  /// the promise still needs.
  void wait() const;
  /// Like wait(), giving up after `timeout`; returns whether the promise settled.
  bool waitFor(std::chrono::steady_clock::duration timeout) const;

 protected:
  enum class Phase : unsigned char { pending, fulfilled, rejected };

  template <class Store>
  bool settle(Phase to, Store&& store) {
    std::vector<std::function<void()>> callbacks;
    {
      std::lock_guard lock(mutex_);
      if (phase_ != Phase::pending) return false;
      store();
      phase_ = to;
      callbacks.swap(callbacks_);
      settlesOn_.reset();
      dependsOn_.clear();
    }
    settled_.notify_all();
    for (auto& callback : callbacks) callback();
    return true;
  }

 private:
  void throwIfWaitWouldDeadlock() const;

  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  Phase phase_ = Phase::pending;
  std::optional<Error> error_;
  std::vector<std::function<void()>> callbacks_;
  std::optional<DispatchQueue> settlesOn_;
  std::vector<std::weak_ptr<PromiseStateBase>> dependsOn_;
};

}  // namespace exported

namespace detail {

template <class T>
class PromiseState final : public exported::PromiseStateBase {
 public:
  bool fulfill(Stored<T> value) {
    return settle(Phase::fulfilled, [&] { value_.emplace(std::move(value)); });
  }
  /// The value; only once the state is known to be fulfilled (it never changes after that).
  const Stored<T>& fulfilment() const { return *value_; }
  std::optional<Stored<T>> value() const {
    if (!isFulfilled()) return std::nullopt;
    return value_;
  }

 private:
  std::optional<Stored<T>> value_;
};

/// Settles `to` as `from` settles (no queue hop: this is plumbing, not a user continuation).
template <class T>
void pipe(const std::shared_ptr<PromiseState<T>>& from, const std::shared_ptr<PromiseState<T>>& to) {
  to->setBlocker(std::nullopt, {from});
  std::weak_ptr<PromiseState<T>> source = from;
  from->onSettled([source, to] {
    auto settled = source.lock();
    if (!settled) return;
    if (settled->isFulfilled()) {
      to->fulfill(settled->fulfilment());
    } else {
      to->reject(settled->rejection());
    }
  });
}

struct PromiseAccess {
  template <class T>
  static const std::shared_ptr<PromiseState<T>>& state(const Promise<T>& promise) {
    return promise.state_;
  }
};

}  // namespace detail

/// A value of type `T` (or nothing, for `Promise<void>`) that becomes available later, or an
/// `Error` instead. The state is shared by every copy of the handle and settles exactly once: the
/// first fulfilment or rejection wins, later ones are ignored. All operations are thread-safe.
///
/// Continuations (`then`, `map`, `catchError`, `recover`, `always`) run on the queue given as their
/// first argument, or on `Promises::defaultQueue()`. They never run inline in the call that attaches
/// them, even on a settled promise. A continuation that throws rejects the promise it returns (an
/// `omcore::Error` as thrown, anything else as a `GenericError`; `std::bad_alloc` and `WouldDeadlock`
/// are not turned into a rejection but leave the block: see `exported::errorFromCurrentException`).
/// Callables must be copyable.
template <class T>
class [[nodiscard]] Promise {
  using State = detail::PromiseState<T>;

 public:
  using ValueType = T;
  using Resolve = typename detail::ResolveFunction<T>::type;
  using Reject = std::function<void(Error)>;

  /// Settles a pending promise from a callback. Copyable; every copy settles the same promise.
  class Resolver {
   public:
    /// Fulfils the promise; returns false if it had already settled.
    bool fulfill(detail::Stored<T> value) const
      requires(!std::is_void_v<T>)
    {
      return state_->fulfill(std::move(value));
    }
    bool fulfill() const
      requires std::is_void_v<T>
    {
      return state_->fulfill(std::monostate{});
    }
    /// Rejects the promise; returns false if it had already settled.
    bool reject(Error error) const { return state_->reject(std::move(error)); }

    Resolve resolveFunction() const {
      if constexpr (std::is_void_v<T>) {
        return [state = state_] { state->fulfill(std::monostate{}); };
      } else {
        return [state = state_](T value) { state->fulfill(std::move(value)); };
      }
    }
    Reject rejectFunction() const {
      return [state = state_](Error error) { state->reject(std::move(error)); };
    }

   private:
    friend class Promise;
    explicit Resolver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  struct Pending {
    Promise promise;
    Resolver resolver;
  };

  /// Runs `work` asynchronously on `on`; the promise settles when `work` calls resolve or reject
  /// (then or later), or rejects with what `work` throws.
  Promise(DispatchQueue on, std::function<void(Resolve, Reject)> work) : state_(std::make_shared<State>()) {
    state_->setBlocker(on, {});
    on.async([state = state_, work = std::move(work)] {
      Resolver resolver(state);
      try {
        work(resolver.resolveFunction(), resolver.rejectFunction());
      } catch (...) {
        state->reject(exported::errorFromCurrentException());
      }
      // From now on whatever settles it is out of the queue's hands.
      state->setBlocker(std::nullopt, {});
    });
  }
  /// Runs `work` on `Promises::defaultQueue()`.
  explicit Promise(std::function<void(Resolve, Reject)> work)
      : Promise(Promises::defaultQueue(), std::move(work)) {}

  // Copy only: a moved-from handle would have no state, and copying a handle is cheap.
  Promise(const Promise&) = default;
  Promise& operator=(const Promise&) = default;

  /// A pending promise and the resolver that settles it.
  static Pending pending() {
    auto state = std::make_shared<State>();
    return Pending{Promise(state), Resolver(state)};
  }
  static Promise fulfilled(detail::Stored<T> value)
    requires(!std::is_void_v<T>)
  {
    auto state = std::make_shared<State>();
    state->fulfill(std::move(value));
    return Promise(std::move(state));
  }
  static Promise fulfilled()
    requires std::is_void_v<T>
  {
    auto state = std::make_shared<State>();
    state->fulfill(std::monostate{});
    return Promise(std::move(state));
  }
  static Promise rejected(Error error) {
    auto state = std::make_shared<State>();
    state->reject(std::move(error));
    return Promise(std::move(state));
  }

  bool isPending() const { return state_->isPending(); }
  bool isFulfilled() const { return state_->isFulfilled(); }
  bool isRejected() const { return state_->isRejected(); }
  /// The value once fulfilled.
  std::optional<detail::Stored<T>> value() const
    requires(!std::is_void_v<T>)
  {
    return state_->value();
  }
  /// The error once rejected.
  std::optional<Error> error() const { return state_->error(); }

  /// Blocks until the promise settles; returns the value or throws the `Error`.
  ///
  /// Waiting on a thread that runs a block of a serial queue (the main queue included) for a
  /// promise whose work or continuation is still to run on that same queue would never return:
  /// it throws `WouldDeadlock` instead. Promises settled from elsewhere (through a resolver handed
  /// to a callback) cannot be checked this way.
  T wait() const {
    state_->wait();
    return outcome();
  }
  /// Like wait(), but gives up after `timeout`: returns the value (for Promise<void>: true), or an
  /// empty optional (false) if the promise is still pending; throws the `Error` if it rejected.
  std::conditional_t<std::is_void_v<T>, bool, std::optional<detail::Stored<T>>> wait(
      std::chrono::steady_clock::duration timeout) const {
    if (!state_->waitFor(timeout)) return {};
    if constexpr (std::is_void_v<T>) {
      outcome();
      return true;
    } else {
      return outcome();
    }
  }

  /// On fulfilment, runs `f(value)` on `on`:
  /// - `f` returns `Promise<U>`: the result follows that promise;
  /// - `f` returns `void`: the result is fulfilled with the same value (a side effect);
  /// - `f` returns `U`: the result is fulfilled with it (as `map`).
  /// A rejection skips `f` and passes on.
  template <class F>
  auto then(DispatchQueue on, F f) const {
    using R = typename detail::ResultOf<F, T>::type;
    if constexpr (detail::IsPromise<R>::value) {
      using U = typename R::ValueType;
      return continueOn<U>(on, [f](const State& source, const std::shared_ptr<detail::PromiseState<U>>& next) mutable {
        if (source.isRejected()) {
          next->reject(source.rejection());
          return;
        }
        R inner = invoke(f, source);
        detail::pipe(detail::PromiseAccess::state(inner), next);
      });
    } else if constexpr (std::is_void_v<R>) {
      return continueOn<T>(on, [f](const State& source, const std::shared_ptr<State>& next) mutable {
        if (source.isRejected()) {
          next->reject(source.rejection());
          return;
        }
        invoke(f, source);
        next->fulfill(source.fulfilment());
      });
    } else {
      return map(std::move(on), std::move(f));
    }
  }
  template <class F>
  auto then(F f) const {
    return then(Promises::defaultQueue(), std::move(f));
  }

  /// On fulfilment, runs `f(value)` on `on` and fulfils the result with what it returns
  /// (`Promise<void>` when `f` returns nothing). A rejection skips `f` and passes on.
  template <class F>
  auto map(DispatchQueue on, F f) const {
    using R = typename detail::ResultOf<F, T>::type;
    static_assert(!detail::IsPromise<R>::value, "map: a block that returns a promise chains with then()");
    return continueOn<R>(on, [f](const State& source, const std::shared_ptr<detail::PromiseState<R>>& next) mutable {
      if (source.isRejected()) {
        next->reject(source.rejection());
        return;
      }
      if constexpr (std::is_void_v<R>) {
        invoke(f, source);
        next->fulfill(std::monostate{});
      } else {
        next->fulfill(invoke(f, source));
      }
    });
  }
  template <class F>
  auto map(F f) const {
    return map(Promises::defaultQueue(), std::move(f));
  }

  /// On rejection, runs `f(error)` on `on`; the result settles as this promise did (the rejection
  /// passes on).
  template <class F>
  Promise catchError(DispatchQueue on, F f) const {
    static_assert(std::is_invocable_v<F&, const Error&>, "catchError: the block takes const Error&");
    return continueOn<T>(on, [f](const State& source, const std::shared_ptr<State>& next) mutable {
      if (source.isRejected()) {
        f(source.rejection());
        next->reject(source.rejection());
      } else {
        next->fulfill(source.fulfilment());
      }
    });
  }
  template <class F>
  Promise catchError(F f) const {
    return catchError(Promises::defaultQueue(), std::move(f));
  }

  /// On rejection, runs `f(error)` on `on` and settles the result from what it returns: a
  /// `Promise<T>` to follow, or a value of `T` (nothing, for `Promise<void>`). A fulfilment passes
  /// on.
  template <class F>
  Promise recover(DispatchQueue on, F f) const {
    using R = std::invoke_result_t<F&, const Error&>;
    if constexpr (detail::IsPromise<R>::value) {
      static_assert(std::is_same_v<R, Promise>, "recover: the block must return Promise<T> or T");
    } else if constexpr (std::is_void_v<T>) {
      static_assert(std::is_void_v<R>, "recover on Promise<void>: the block returns nothing or Promise<void>");
    } else {
      static_assert(std::is_convertible_v<R, T>, "recover: the block must return Promise<T> or T");
    }
    return continueOn<T>(on, [f](const State& source, const std::shared_ptr<State>& next) mutable {
      if (source.isFulfilled()) {
        next->fulfill(source.fulfilment());
        return;
      }
      if constexpr (detail::IsPromise<R>::value) {
        R inner = f(source.rejection());
        detail::pipe(detail::PromiseAccess::state(inner), next);
      } else if constexpr (std::is_void_v<T>) {
        f(source.rejection());
        next->fulfill(std::monostate{});
      } else {
        next->fulfill(T(f(source.rejection())));
      }
    });
  }
  template <class F>
  Promise recover(F f) const {
    return recover(Promises::defaultQueue(), std::move(f));
  }

  /// Runs `f()` on `on` once the promise settles either way; the result settles as this one did.
  template <class F>
  Promise always(DispatchQueue on, F f) const {
    static_assert(std::is_invocable_v<F&>, "always: the block takes no arguments");
    return continueOn<T>(on, [f](const State& source, const std::shared_ptr<State>& next) mutable {
      f();
      if (source.isFulfilled()) {
        next->fulfill(source.fulfilment());
      } else {
        next->reject(source.rejection());
      }
    });
  }
  template <class F>
  Promise always(F f) const {
    return always(Promises::defaultQueue(), std::move(f));
  }

  /// Drops this handle on purpose (a promise is [[nodiscard]]): the chain runs on all the same, and
  /// its outcome, a failure included, goes where that of any dropped handle goes: nowhere.
  void discardResult() && {}

 private:
  template <class>
  friend class Promise;
  friend struct detail::PromiseAccess;

  explicit Promise(std::shared_ptr<State> state) : state_(std::move(state)) {}

  T outcome() const {
    if (state_->isRejected()) throw state_->rejection();
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return state_->fulfilment();
    }
  }

  template <class F>
  static decltype(auto) invoke(F& f, const State& source) {
    if constexpr (std::is_void_v<T>) {
      return f();
    } else {
      return f(source.fulfilment());
    }
  }

  /// The promise returned by a continuation: once this one settles, `body(source, next)` runs on
  /// `on`, and what it throws rejects `next`.
  template <class U, class Body>
  Promise<U> continueOn(const DispatchQueue& on, Body body) const {
    auto next = std::make_shared<detail::PromiseState<U>>();
    next->setBlocker(on, {state_});
    std::weak_ptr<State> weakSource = state_;  // a strong reference here would keep a pending source alive by itself
    state_->onSettled([weakSource, next, on, body = std::move(body)]() mutable {
      auto source = weakSource.lock();
      if (!source) return;
      on.async([source, next, body]() mutable {
        try {
          body(*source, next);
        } catch (...) {
          next->reject(exported::errorFromCurrentException());
        }
      });
    });
    return Promise<U>(std::move(next));
  }

  std::shared_ptr<State> state_;
};

namespace detail {

template <class T>
using AllResult = std::conditional_t<std::is_void_v<T>, Promise<void>, Promise<std::vector<Stored<T>>>>;

}  // namespace detail

/// Fulfils with the values of `promises` in their order once all have fulfilled (`Promise<void>` for
/// a vector of `Promise<void>`); rejects as soon as any one rejects, without waiting for the others.
/// An empty vector fulfils at once.
template <class T>
detail::AllResult<T> all(std::vector<Promise<T>> promises) {
  using Values = std::conditional_t<std::is_void_v<T>, std::monostate, std::vector<detail::Stored<T>>>;
  auto [result, resolver] = detail::AllResult<T>::pending();
  if (promises.empty()) {
    if constexpr (std::is_void_v<T>) {
      resolver.fulfill();
    } else {
      resolver.fulfill({});
    }
    return result;
  }
  struct Gather {
    std::mutex mutex;
    std::vector<std::optional<detail::Stored<T>>> values;
    std::size_t remaining;
  };
  auto gather = std::make_shared<Gather>();
  gather->values.resize(promises.size());
  gather->remaining = promises.size();

  std::vector<std::weak_ptr<exported::PromiseStateBase>> inputs;
  inputs.reserve(promises.size());
  for (const auto& promise : promises) inputs.push_back(detail::PromiseAccess::state(promise));
  detail::PromiseAccess::state(result)->setBlocker(std::nullopt, std::move(inputs));

  for (std::size_t index = 0; index < promises.size(); ++index) {
    const auto& input = detail::PromiseAccess::state(promises[index]);
    std::weak_ptr<detail::PromiseState<T>> weakInput = input;
    input->onSettled([weakInput, gather, resolver = resolver, index] {
      auto settled = weakInput.lock();
      if (!settled) return;
      if (settled->isRejected()) {
        resolver.reject(settled->rejection());
        return;
      }
      Values values{};
      {
        std::lock_guard lock(gather->mutex);
        gather->values[index] = settled->fulfilment();
        if (--gather->remaining != 0) return;
        if constexpr (!std::is_void_v<T>) {
          values.reserve(gather->values.size());
          for (auto& value : gather->values) values.push_back(std::move(*value));
        }
      }
      if constexpr (std::is_void_v<T>) {
        resolver.fulfill();
      } else {
        resolver.fulfill(std::move(values));
      }
    });
  }
  return result;
}

/// Fulfils with a tuple of the values once every promise has fulfilled; rejects as soon as any one
/// rejects.
template <class... Ts>
  requires(sizeof...(Ts) > 0)
Promise<std::tuple<Ts...>> all(Promise<Ts>... promises) {
  static_assert((!std::is_void_v<Ts> && ...), "all(p1, p2, ...) takes promises of values; use all(std::vector<Promise<void>>)");
  // Named variables, not a structured binding: the lambdas below capture the resolver, and clang
  // before 16 cannot capture a structured binding.
  auto pending = Promise<std::tuple<Ts...>>::pending();
  auto result = pending.promise;
  auto resolver = pending.resolver;
  struct Gather {
    std::mutex mutex;
    std::tuple<std::optional<Ts>...> values;
    std::size_t remaining = sizeof...(Ts);
  };
  auto gather = std::make_shared<Gather>();
  detail::PromiseAccess::state(result)->setBlocker(
      std::nullopt, {std::weak_ptr<exported::PromiseStateBase>(detail::PromiseAccess::state(promises))...});

  auto attach = [&]<std::size_t I, class U>(std::integral_constant<std::size_t, I>, const Promise<U>& promise) {
    const auto& input = detail::PromiseAccess::state(promise);
    std::weak_ptr<detail::PromiseState<U>> weakInput = input;
    input->onSettled([weakInput, gather, resolver = resolver] {
      auto settled = weakInput.lock();
      if (!settled) return;
      if (settled->isRejected()) {
        resolver.reject(settled->rejection());
        return;
      }
      std::optional<std::tuple<Ts...>> values;
      {
        std::lock_guard lock(gather->mutex);
        std::get<I>(gather->values) = settled->fulfilment();
        if (--gather->remaining != 0) return;
        values.emplace(std::apply([](auto&... slot) { return std::tuple<Ts...>(std::move(*slot)...); }, gather->values));
      }
      resolver.fulfill(std::move(*values));
    });
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (attach(std::integral_constant<std::size_t, I>{}, promises), ...);
  }(std::index_sequence_for<Ts...>{});
  return result;
}

namespace detail {

template <class T>
class RetryLoop : public std::enable_shared_from_this<RetryLoop<T>> {
 public:
  RetryLoop(DispatchQueue on, int retries, std::chrono::steady_clock::duration delay,
            std::function<bool(const Error&)> condition, std::function<Promise<T>()> work,
            typename Promise<T>::Resolver resolver, std::weak_ptr<PromiseState<T>> result)
      : on_(std::move(on)),
        retriesLeft_(retries < 0 ? 0 : retries),
        delay_(delay),
        condition_(std::move(condition)),
        work_(std::move(work)),
        resolver_(std::move(resolver)),
        result_(std::move(result)) {}

  /// Runs on `on_`. The steps of one loop follow each other through the queue, so the counter
  /// needs no lock.
  void attempt() {
    std::optional<Promise<T>> promise;
    try {
      promise.emplace(work_());
    } catch (...) {
      promise.emplace(Promise<T>::rejected(exported::errorFromCurrentException()));
    }
    const auto& state = PromiseAccess::state(*promise);
    if (auto result = result_.lock()) result->setBlocker(std::nullopt, {state});
    std::weak_ptr<PromiseState<T>> weakState = state;
    state->onSettled([self = this->shared_from_this(), weakState] {
      auto settled = weakState.lock();
      if (!settled) return;
      if (settled->isFulfilled()) {
        self->fulfill(*settled);
        return;
      }
      Error error = settled->rejection();
      self->on_.async([self, error] { self->failed(error); });
    });
  }

 private:
  void fulfill(const PromiseState<T>& settled) {
    if constexpr (std::is_void_v<T>) {
      resolver_.fulfill();
    } else {
      resolver_.fulfill(settled.fulfilment());
    }
  }

  void failed(const Error& error) {
    bool again = false;
    if (retriesLeft_ > 0) {
      try {
        again = !condition_ || condition_(error);
      } catch (...) {
        resolver_.reject(exported::errorFromCurrentException());
        return;
      }
    }
    if (!again) {
      resolver_.reject(error);
      return;
    }
    --retriesLeft_;
    if (auto result = result_.lock()) result->setBlocker(on_, {});
    on_.asyncAfter(delay_, [self = this->shared_from_this()] { self->attempt(); });
  }

  DispatchQueue on_;
  int retriesLeft_;
  std::chrono::steady_clock::duration delay_;
  std::function<bool(const Error&)> condition_;
  std::function<Promise<T>()> work_;
  typename Promise<T>::Resolver resolver_;
  std::weak_ptr<PromiseState<T>> result_;
};

}  // namespace detail

/// Runs `work` on `on` and follows the promise it returns. When that promise rejects and retries
/// remain and `condition(error)` holds (no condition: always), waits `delay` (a timer: no thread is
/// blocked) and runs `work` again on `on`.
///
/// `attempts` counts the retries after the first try: `work` runs at most `attempts + 1` times
/// (0: once, no retry; a negative count counts as 0). The result settles with the first fulfilment,
/// or with the last rejection, or with what `condition` throws.
template <class F>
std::invoke_result_t<F&> retry(DispatchQueue on, int attempts, std::chrono::steady_clock::duration delay,
                              std::function<bool(const Error&)> condition, F work) {
  using P = std::invoke_result_t<F&>;
  static_assert(detail::IsPromise<P>::value, "retry: the work block must return a Promise");
  using T = typename P::ValueType;
  auto [result, resolver] = P::pending();
  const auto& state = detail::PromiseAccess::state(result);
  state->setBlocker(on, {});
  auto loop = std::make_shared<detail::RetryLoop<T>>(on, attempts, delay, std::move(condition),
                                                     std::function<P()>(std::move(work)), resolver,
                                                     std::weak_ptr<detail::PromiseState<T>>(state));
  on.async([loop] { loop->attempt(); });
  return result;
}
template <class F>
std::invoke_result_t<F&> retry(DispatchQueue on, int attempts, std::chrono::steady_clock::duration delay, F work) {
  return retry(std::move(on), attempts, delay, {}, std::move(work));
}
template <class F>
std::invoke_result_t<F&> retry(int attempts, std::chrono::steady_clock::duration delay,
                              std::function<bool(const Error&)> condition, F work) {
  return retry(Promises::defaultQueue(), attempts, delay, std::move(condition), std::move(work));
}
template <class F>
std::invoke_result_t<F&> retry(int attempts, std::chrono::steady_clock::duration delay, F work) {
  return retry(Promises::defaultQueue(), attempts, delay, {}, std::move(work));
}

}  // namespace omcore
