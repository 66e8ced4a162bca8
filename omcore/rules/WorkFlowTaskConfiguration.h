/*
 * Declares a small hierarchy of abstract interfaces, the final records that implement them, and
 * the tagged value that set-value records hold. The interfaces narrow step by step: a task type
 * and function name for each task, then a form and field path, then a row and sub-form name, with
 * messages on a branch of their own. A reader can therefore work through the interface that has
 * just the members it needs. Getters hand out references into the record, so these stay valid only
 * while the record lives and is not assigned over.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "omcore/app/OpenUrlTask.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/Choice.h"
#include "omcore/rules/FieldTaskType.h"

// Read-only records that describe one workflow task each, grouped by what the task addresses.
// They are part of the public model for hosts; the framework itself builds none of them. (They
// are unrelated to the task configurations of client-side rules.)

namespace omcore {

/// The value a set-value record carries.
struct OMCORE_API FieldValueClassification {
  // Each alternative has a struct of its own, so the variant is told apart by meaning and not by
  // the raw type inside. Every case compares by value.
  struct TextCase {
    std::string value;
    friend bool operator==(const TextCase&, const TextCase&) = default;
  };
  struct DecisiveCase {
    // The initialiser matters when the case is made without a value: a plain bool would be left
    // indeterminate by default initialisation.
    bool value = false;
    friend bool operator==(const DecisiveCase&, const DecisiveCase&) = default;
  };
  struct SingleSelectCase {
    // Empty means that no choice is selected, which differs from holding a choice.
    std::optional<Choice> value;
    friend bool operator==(const SingleSelectCase&, const SingleSelectCase&) = default;
  };
  struct MultiSelectCase {
    // Vector equality looks at the order, so the same two choices listed as A, B and as B, A are
    // unequal.
    std::vector<Choice> value;
    friend bool operator==(const MultiSelectCase&, const MultiSelectCase&) = default;
  };

  // A default-made classification holds the first alternative, an empty text. Reordering the
  // alternatives would change that default and the index of each case.
  std::variant<TextCase, DecisiveCase, SingleSelectCase, MultiSelectCase> value;

  // The factories spare callers from naming the case structs; each returns a value holding exactly
  // the case it is named for.
  static FieldValueClassification text(std::string value);
  static FieldValueClassification decisive(bool value);
  static FieldValueClassification singleSelect(std::optional<Choice> value);
  static FieldValueClassification multiSelect(std::vector<Choice> value);

  // Two values are equal only if they hold the same case with equal contents: text("") is not
  // equal to singleSelect(std::nullopt), although both are empty.
  friend bool operator==(const FieldValueClassification&, const FieldValueClassification&) = default;
};

// Root of the hierarchy, holding what can be asked of every task. The virtual destructor lets a
// record be deleted through a pointer to this type.
class OMCORE_API WorkFlowTaskConfigurationProtocol {
 public:
  virtual ~WorkFlowTaskConfigurationProtocol();
  virtual FieldTaskType taskType() const = 0;
  virtual const std::string& functionName() const = 0;

 protected:
  // Construction and copying are protected, so code outside the hierarchy cannot copy a record
  // through this base and lose its derived members. Because the copy operations and the destructor
  // are declared, this class has no move of its own; moving a record copies this base, which has
  // no data, and still moves the record's strings.
  WorkFlowTaskConfigurationProtocol() = default;
  WorkFlowTaskConfigurationProtocol(const WorkFlowTaskConfigurationProtocol&) = default;
  WorkFlowTaskConfigurationProtocol& operator=(const WorkFlowTaskConfigurationProtocol&) = default;
};

// Sub-form interfaces derive from this one, so a cast to it succeeds for sub-form records as well.
// Test for the sub-form interface first where the two need different handling.
class OMCORE_API FieldTaskConfigurationProtocol : public WorkFlowTaskConfigurationProtocol {
 public:
  virtual const std::string& formName() const = 0;
  virtual const FieldAccessPath& fieldAccessPath() const = 0;
};

// Adds the row and the sub-form to the form name and field path it inherits. The set value is not
// part of it, so reading that needs the concrete record.
class OMCORE_API SubFormTaskConfigurationProtocol : public FieldTaskConfigurationProtocol {
 public:
  // Signed and returned as stored, without a range check against any sub-form.
  virtual std::int64_t rowNumber() const = 0;
  virtual const std::string& subFormName() const = 0;
};

class OMCORE_API MessageTaskConfigurationProtocol : public WorkFlowTaskConfigurationProtocol {
 public:
  virtual const std::string& message() const = 0;
};

// The records. Their members are fixed: each record is read through its getters only. Only the
// records' own constructors exist (for hosts and tests); the framework builds none.

class OMCORE_API FormMetaTaskConfiguration final : public WorkFlowTaskConfigurationProtocol {
 public:
  FormMetaTaskConfiguration(FieldTaskType taskType, std::string functionName, std::string formName);
  FieldTaskType taskType() const override { return taskType_; }
  const std::string& functionName() const override { return functionName_; }
  // Not an override: the root interface has no form name, so this one is reachable only through
  // the concrete class and not through the field interface.
  const std::string& formName() const { return formName_; }

 private:
  FieldTaskType taskType_;
  std::string functionName_;
  std::string formName_;
};

class OMCORE_API FieldTaskConfiguration final : public FieldTaskConfigurationProtocol {
 public:
  FieldTaskConfiguration(std::string formName, FieldTaskType taskType, std::string functionName,
                         FieldAccessPath fieldAccessPath);
  const std::string& formName() const override { return formName_; }
  FieldTaskType taskType() const override { return taskType_; }
  const std::string& functionName() const override { return functionName_; }
  const FieldAccessPath& fieldAccessPath() const override { return fieldAccessPath_; }

 private:
  std::string formName_;
  FieldTaskType taskType_;
  std::string functionName_;
  FieldAccessPath fieldAccessPath_;
};

// Holds the same members as the plain field record plus the value to set. The two are separate
// final classes, so neither can stand in for the other.
class OMCORE_API FieldSetValueTaskConfiguration final : public FieldTaskConfigurationProtocol {
 public:
  FieldSetValueTaskConfiguration(std::string formName, FieldTaskType taskType, std::string functionName,
                                 FieldAccessPath fieldAccessPath, FieldValueClassification value);
  const std::string& formName() const override { return formName_; }
  FieldTaskType taskType() const override { return taskType_; }
  const std::string& functionName() const override { return functionName_; }
  const FieldAccessPath& fieldAccessPath() const override { return fieldAccessPath_; }
  // Declared here and not in an interface; the sub-form counterpart has its own getter of the same
  // name, and no common base offers both.
  const FieldValueClassification& value() const { return value_; }

 private:
  std::string formName_;
  FieldTaskType taskType_;
  std::string functionName_;
  FieldAccessPath fieldAccessPath_;
  FieldValueClassification value_;
};

class OMCORE_API SubFormTaskConfiguration final : public SubFormTaskConfigurationProtocol {
 public:
  SubFormTaskConfiguration(std::string formName, FieldTaskType taskType, std::string functionName,
                           FieldAccessPath fieldAccessPath, std::int64_t rowNumber, std::string subFormName);
  const std::string& formName() const override { return formName_; }
  FieldTaskType taskType() const override { return taskType_; }
  const std::string& functionName() const override { return functionName_; }
  const FieldAccessPath& fieldAccessPath() const override { return fieldAccessPath_; }
  std::int64_t rowNumber() const override { return rowNumber_; }
  const std::string& subFormName() const override { return subFormName_; }

 private:
  std::string formName_;
  FieldTaskType taskType_;
  std::string functionName_;
  FieldAccessPath fieldAccessPath_;
  std::int64_t rowNumber_;
  std::string subFormName_;
};

class OMCORE_API SubFormSetValueTaskConfiguration final : public SubFormTaskConfigurationProtocol {
 public:
  SubFormSetValueTaskConfiguration(std::string formName, FieldTaskType taskType, std::string functionName,
                                   FieldAccessPath fieldAccessPath, FieldValueClassification value,
                                   std::int64_t rowNumber, std::string subFormName);
  const std::string& formName() const override { return formName_; }
  FieldTaskType taskType() const override { return taskType_; }
  const std::string& functionName() const override { return functionName_; }
  const FieldAccessPath& fieldAccessPath() const override { return fieldAccessPath_; }
  // Reached only through this concrete type, as with the field set-value record.
  const FieldValueClassification& value() const { return value_; }
  std::int64_t rowNumber() const override { return rowNumber_; }
  const std::string& subFormName() const override { return subFormName_; }

 private:
  std::string formName_;
  FieldTaskType taskType_;
  std::string functionName_;
  FieldAccessPath fieldAccessPath_;
  FieldValueClassification value_;
  std::int64_t rowNumber_;
  std::string subFormName_;
};

// Derives straight from the root because it names no form or field. The address is held as text
// and is not parsed or checked here.
class OMCORE_API OpenUrlTaskConfiguration final : public WorkFlowTaskConfigurationProtocol {
 public:
  OpenUrlTaskConfiguration(FieldTaskType taskType, std::string functionName, std::string urlString,
                           WindowType windowType);
  FieldTaskType taskType() const override { return taskType_; }
  const std::string& functionName() const override { return functionName_; }
  const std::string& urlString() const { return urlString_; }
  const WindowType& windowType() const { return windowType_; }

 private:
  FieldTaskType taskType_;
  std::string functionName_;
  std::string urlString_;
  WindowType windowType_;
};

/// The members the alert, info and error tasks share; each kind is its own class so that a
/// configuration's class still tells the three apart.
class OMCORE_API StoredMessageTaskConfiguration : public MessageTaskConfigurationProtocol {
 public:
  // Callable directly as well, since this class is neither abstract nor final; an object made that
  // way is none of the three kinds.
  StoredMessageTaskConfiguration(FieldTaskType taskType, std::string functionName, std::string message);
  FieldTaskType taskType() const override { return taskType_; }
  const std::string& functionName() const override { return functionName_; }
  const std::string& message() const override { return message_; }

 private:
  FieldTaskType taskType_;
  std::string functionName_;
  std::string message_;
};

// Adds no members: only the type differs, so a dynamic cast or typeid tells it from the info and
// error records. The inherited constructors take the same arguments as the base.
class OMCORE_API AlertTaskConfiguration final : public StoredMessageTaskConfiguration {
 public:
  using StoredMessageTaskConfiguration::StoredMessageTaskConfiguration;
};

class OMCORE_API InfoTaskConfiguration final : public StoredMessageTaskConfiguration {
 public:
  using StoredMessageTaskConfiguration::StoredMessageTaskConfiguration;
};

class OMCORE_API ErrorTaskConfiguration final : public StoredMessageTaskConfiguration {
 public:
  using StoredMessageTaskConfiguration::StoredMessageTaskConfiguration;
};

}  // namespace omcore
