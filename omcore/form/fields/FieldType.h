#pragma once

namespace omcore {

/// The kind of a form field. Where the form meta's integer code of a kind is known, the case has
/// that code as its value (time 34, password 40, ...); `unknown` is -1.
///
/// Not complete yet: it holds the kinds that the code written so far tells apart. `date` and
/// `dateTime` carry values outside the range of the form meta's codes until their codes are
/// read from the field table, so no value here may be sent to or read from the server as a
/// code for those two.
enum class FieldType : int {
  unknown = -1,
  singleLine = 1,
  time = 34,
  password = 40,
  ar = 41,
  picklist = 1100,
  newRadio = 1101,
  usersMultiSelect = 2600,
  quva = 3900,
  date = -1000,
  dateTime = -1001,
};

}  // namespace omcore
