#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "omcore/platform/Export.h"

namespace omcore {

class Error;

// Out of `detail` because inline code of the public headers calls it: exported, not for hosts.
namespace exported {
OMCORE_API std::string demangledTypeName(const std::type_info& type);
}  // namespace exported

namespace detail {

template <class E>
concept HasErrorDescription = requires(const E& e) {
  { errorDescription(e) } -> std::convertible_to<std::string>;
};

template <class E>
concept EqualityComparableError = requires(const E& a, const E& b) {
  { a == b } -> std::convertible_to<bool>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

/// What an `Error` may carry: a copyable value that is neither an `Error` nor an optional nor
/// `std::nullopt` (an optional is an absent-or-present error, not an error type; carrying one would
/// also make `std::optional<Error>` comparisons recurse).
template <class E>
concept CarriableError = !std::is_same_v<std::decay_t<E>, Error> && !std::is_same_v<std::decay_t<E>, std::nullopt_t> &&
                         !IsOptional<std::decay_t<E>>::value && std::is_copy_constructible_v<std::decay_t<E>>;

struct ErrorBoxBase {
  virtual ~ErrorBoxBase() = default;
  virtual const std::type_info& type() const noexcept = 0;
  virtual const void* value() const noexcept = 0;
  virtual bool equals(const ErrorBoxBase& other) const = 0;
  virtual std::string description() const = 0;

  /// `description()`, made once by `Error::what()`: the text lives as long as the box, which every
  /// copy of the error shares.
  mutable std::once_flag whatOnce;
  mutable std::string whatText;
};

/// A standard exception carried as an error (`std::runtime_error`, a host's own exception type).
template <class E>
concept StandardException = std::derived_from<E, std::exception>;

struct NoExceptionText {};

template <class E>
struct ErrorBox final : ErrorBoxBase {
  E stored;
  /// A standard exception's `what()`, read from the object the error was made from: the stored
  /// copy has only the static type, and a `std::exception` copied from a `std::runtime_error` (as in
  /// `catch (const std::exception& e)`) has lost the text. Other types have no text to keep.
  [[no_unique_address]] std::conditional_t<StandardException<E>, std::string, NoExceptionText> exceptionText;
  explicit ErrorBox(E e) : stored(std::move(e)) {}
  ErrorBox(const E& e, std::string whatText)
    requires StandardException<E>
      : stored(e), exceptionText(std::move(whatText)) {}
  const std::type_info& type() const noexcept override { return typeid(E); }
  const void* value() const noexcept override { return &stored; }
  bool equals(const ErrorBoxBase& other) const override {
    if (other.type() != typeid(E)) return false;
    if constexpr (EqualityComparableError<E>) {
      return stored == *static_cast<const E*>(other.value());
    } else {
      return this == &other;
    }
  }
  std::string description() const override {
    if constexpr (HasErrorDescription<E>) {
      return errorDescription(stored);
    } else if constexpr (StandardException<E>) {
      // The exception's own text; its type's name only when it has none.
      return exceptionText.empty() ? exported::demangledTypeName(typeid(E)) : exceptionText;
    } else {
      return exported::demangledTypeName(typeid(E));
    }
  }
};

}  // namespace detail

/// A call the library cannot honour as it was made: an argument outside what the function accepts
/// (a non-ASCII character for a CharacterSet, a malformed percent-encoded path, a pattern that is
/// no regular expression) or a value the caller promised and did not give. It is thrown at the
/// call, as a programming error of the caller, not delivered as an outcome of a request.
struct UsageError {
  std::string message;
  friend bool operator==(const UsageError&, const UsageError&) = default;
};
OMCORE_API std::string errorDescription(const UsageError& e);

/// One value type for every failure the library reports. It keeps the exact type and case of what
/// went wrong (a library error enum, a URL-loading error, an error the host handed over), so a
/// caller can test for it in one expression:
///
///     if (err == CommonError::networkError(NetworkError::timeout)) ...
///     if (err.is<URLError>() && err.as<URLError>().code == URLError::networkConnectionLost) ...
///
/// Any copyable type can be carried. Equality uses the carried type's operator== when it has one.
/// A readable text comes from an ADL-visible `errorDescription(const E&)`, for a standard exception
/// from its `what()`, or else the type's name.
///
/// It is a `std::exception` whose `what()` is that text, so a host may catch it with its other
/// exceptions, and one that nobody catches names itself as the process ends. Catch it as `Error`
/// to keep its type and case.
class [[nodiscard]] OMCORE_API Error : public std::exception {
 public:
  template <class E>
    requires(detail::CarriableError<E> && !detail::StandardException<std::decay_t<E>>)
  Error(E value)  // NOLINT(google-explicit-constructor): errors convert implicitly, as they do in the API.
      : box_(std::make_shared<const detail::ErrorBox<std::decay_t<E>>>(std::move(value))) {}

  /// A standard exception, taken by reference so that its `what()` is read before the copy: one
  /// passed as `const std::exception&` keeps the text of the exception it refers to.
  template <class E>
    requires(detail::CarriableError<E> && detail::StandardException<std::decay_t<E>>)
  Error(const E& exception)  // NOLINT(google-explicit-constructor): as above.
      : box_(std::make_shared<const detail::ErrorBox<std::decay_t<E>>>(exception, whatTextOf(exception))) {}

  Error(const Error&) = default;
  Error(Error&&) noexcept = default;
  Error& operator=(const Error&) = default;
  Error& operator=(Error&&) noexcept = default;
  ~Error() override = default;

  /// `description()`; the same pointer for this error and its copies, valid while one of them lives.
  const char* what() const noexcept override;

  template <class E>
  bool is() const noexcept {
    return box_->type() == typeid(E);
  }

  /// The carried value; throws a `UsageError` when the error is of another type.
  template <class E>
  const E& as() const {
    if (!is<E>()) {
      throw Error(UsageError{"Error::as<" + exported::demangledTypeName(typeid(E)) + "> on an error of type " +
                             typeName()});
    }
    return *static_cast<const E*>(box_->value());
  }

  /// The carried value, or nullptr when the error is of another type.
  template <class E>
  const E* getIf() const noexcept {
    return is<E>() ? static_cast<const E*>(box_->value()) : nullptr;
  }

  std::type_index type() const noexcept;
  std::string typeName() const;
  std::string description() const;

  friend bool operator==(const Error& a, const Error& b) {
    return a.box_ == b.box_ || a.box_->equals(*b.box_);
  }

  // The left side is a template parameter so that the comparisons of a container of errors
  // (its iterators, its allocator), which find this operator too, are turned away at once instead
  // of asking whether they compare, which would ask this operator again.
  template <std::same_as<Error> Self, class E>
    requires(detail::CarriableError<E> && detail::EqualityComparableError<E>)
  friend bool operator==(const Self& a, const E& b) {
    const E* mine = a.template getIf<E>();
    return mine != nullptr && *mine == b;
  }

 private:
  static std::string whatTextOf(const std::exception& exception);

  std::shared_ptr<const detail::ErrorBoxBase> box_;
};

/// A failure that carries only a text: used where a host or a layer below hands over a message
/// and nothing else (an exception caught at the API boundary, for example).
struct OMCORE_API GenericError {
  std::string message;
  friend bool operator==(const GenericError&, const GenericError&) = default;
};
OMCORE_API std::string errorDescription(const GenericError& e);

// Out of `detail` because inline code of the public headers calls it: exported, not for hosts.
namespace exported {

/// For a catch block where host code ran (a host delegate, a host's completion handler or block):
/// the `Error` the exception in flight stands for. The library throws nothing but `Error`, so there
/// is no list of kinds here: an `Error` comes back as thrown, any other exception becomes one
/// generic value, `GenericError` with a standard exception's what() or "unknown exception".
///
/// Two exceptions are never turned into a failure: `std::bad_alloc` and `WouldDeadlock` (a `sync`
/// or `wait()` that would never return) are rethrown, so that running out of memory or a
/// programming error cannot pass for an ordinary failure that a caller recovers from.
OMCORE_API Error errorFromCurrentException();

}  // namespace exported

namespace detail {

/// For a catch block where host code ran and its failure is dropped on purpose (a host setting that
/// cannot be read counts as not set): rethrows `std::bad_alloc` and `WouldDeadlock`, and returns
/// for anything else.
void rethrowIfNotAFailure();

}  // namespace detail

}  // namespace omcore
