#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "omcore/form/model/FieldBase.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The concrete kind of a field: one per field struct. It is kept beside `fieldBase.fieldType`
/// because the two can differ (a users single-select entry that allows several selections is a
/// `UserMultiSelectField`), and some operations dispatch on the one, some on the other.
enum class FieldKind {
  singleLine,
  multiLine,
  email,
  richText,
  number,
  decimal,
  percent,
  currency,
  autoNumber,
  date,
  dateTime,
  time,
  formula,
  phoneNumber,
  dropdown,
  radio,
  multiselect,
  checkbox,
  decisionBox,
  userSingleSelect,
  userMultiSelect,
  integration,
  crm,
  url,
  image,
  fileUpload,
  audio,
  video,
  signature,
  ar,
  externalLink,
  notes,
  section,
  name,
  address,
  subForm,
  quva,
};

/// The base of every field kind: the attributes all fields share (`fieldBase`) and the getters
/// over them. A field kind is a class deriving from it (directly, or through the family it
/// belongs to, such as `SingleLineFieldProtocol`), declaring `static constexpr FieldKind kind`.
/// Kinds are values: they are copied, never shared, and a form holds them in `Field` boxes.
class OMCORE_API FieldProtocol {
 public:
  FieldBase fieldBase;

  FieldProtocol() = default;
  explicit FieldProtocol(FieldBase base);
  virtual ~FieldProtocol();

  FieldType fieldType() const noexcept { return fieldBase.fieldType; }
  const std::string& linkName() const noexcept { return fieldBase.linkName; }
  bool isHidden() const noexcept { return fieldBase.isHidden; }
  bool isDisabled() const noexcept { return fieldBase.isDisabled; }
  std::int64_t formCompId() const noexcept { return fieldBase.formCompId; }
  const std::string& errorMessage() const noexcept { return fieldBase.errorMessage; }
  std::int64_t fieldColumn() const noexcept { return fieldBase.fieldColumn; }
  bool fieldRequired() const noexcept { return fieldBase.fieldRequired; }
  const std::string& displayName() const noexcept { return fieldBase.displayName; }
  bool isUnique() const noexcept { return fieldBase.isUnique; }
  const Description& description() const noexcept { return fieldBase.description; }
  bool onUserInputExists() const noexcept { return fieldBase.onUserInputExists; }
  bool formulaExists() const noexcept { return fieldBase.formulaExists; }
  bool dynamicPicklistExists() const noexcept { return fieldBase.dynamicPicklistExists; }
  bool isReadOnly() const noexcept { return fieldBase.isReadOnly; }
  bool isAdminOnly() const noexcept { return fieldBase.isAdminOnly; }
  bool isPii() const noexcept { return fieldBase.isPii; }
  bool isConnectedToQuva() const noexcept { return fieldBase.isConnectedToQuva; }

 protected:
  FieldProtocol(const FieldProtocol&) = default;
  FieldProtocol& operator=(const FieldProtocol&) = default;
  FieldProtocol(FieldProtocol&&) = default;
  FieldProtocol& operator=(FieldProtocol&&) = default;
};

/// A concrete field struct.
template <class T>
concept FieldKindType = std::derived_from<T, FieldProtocol> && requires {
  { T::kind } -> std::convertible_to<FieldKind>;
};

/// One field of a form as a value. Copying a `Field` is cheap: copies share one stored field until
/// one of them is changed, and the change copies that one field first (copy-on-write). Forms are
/// copied into every change set, so a form of hundreds of fields copies by sharing them.
///
/// A `Field` is not shared between threads by itself; copies of one `Field` may be used and
/// changed on different threads, since a change never touches the storage another copy sees.
class OMCORE_API Field {
 public:
  template <FieldKindType T>
  Field(T field)  // NOLINT(google-explicit-constructor): every kind is a field
      : kind_(T::kind), copy_(&copyOf<T>), stored_(std::make_shared<T>(std::move(field))) {}

  /// The concrete kind of the stored struct.
  FieldKind kind() const noexcept { return kind_; }

  const FieldProtocol& operator*() const noexcept { return *stored_; }
  const FieldProtocol* operator->() const noexcept { return stored_.get(); }
  const FieldBase& fieldBase() const noexcept { return stored_->fieldBase; }

  /// The field as the kind or family `T`, or nullptr when it is not one.
  template <class T>
  const T* typeCast() const noexcept {
    if constexpr (FieldKindType<T>) {
      return kind_ == T::kind ? static_cast<const T*>(stored_.get()) : nullptr;
    } else {
      return dynamic_cast<const T*>(stored_.get());
    }
  }

  /// The field as the kind or family `T`, ready to be changed (this copy stops sharing its
  /// storage first), or nullptr when it is not one.
  template <class T>
  T* edit() {
    if (typeCast<T>() == nullptr) return nullptr;
    FieldProtocol& own = unsharedBase();
    if constexpr (FieldKindType<T>) {
      return static_cast<T*>(&own);
    } else {
      return dynamic_cast<T*>(&own);
    }
  }

  /// The shared attributes, ready to be changed.
  FieldBase& editFieldBase() { return unsharedBase().fieldBase; }

  /// Whether this copy and `other` still share one stored field.
  bool sharesStorageWith(const Field& other) const noexcept;

 private:
  using Copy = std::shared_ptr<FieldProtocol> (*)(const FieldProtocol&);

  template <class T>
  static std::shared_ptr<FieldProtocol> copyOf(const FieldProtocol& field) {
    return std::make_shared<T>(static_cast<const T&>(field));
  }

  FieldProtocol& unsharedBase();

  FieldKind kind_;
  Copy copy_;
  std::shared_ptr<FieldProtocol> stored_;
};

}  // namespace omcore
