/*
 * Turns a form into one whose media values point at files on the server. The byte-carrying values
 * are first gathered into a flat request list, that list is cut into groups, and the groups are
 * linked into one promise chain whose result is a list of changesets. Those changesets are then
 * written into a copy of the form by access path, so the path stored with a request is what ties a
 * reply to its field or cell. The starting form is never modified, and a rejection anywhere in the
 * chain skips the step that applies the changesets.
 */
#include "omcore/offline/OfflineFailedEntryMediaUpload.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "omcore/form/internal/SubFormRowCells.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/offline/OfflineSync.h"
#include "omcore/offline/internal/OfflineMediaUpload.h"

namespace omcore {

namespace {

using Changesets = std::vector<MediaFieldChangeset>;

/// The uploads of one group, all at once; their changesets in request order.
Promise<Changesets> uploadGroup(const Form& form, std::vector<MediaRequestData> group) {
  std::vector<Promise<MediaFieldChangeset>> uploads;
  uploads.reserve(group.size());
  for (const MediaRequestData& request : group) {
    // An absent name becomes "default" here, while an empty one is passed on as it is. The reply
    // callback captures its own copy of the path, because `request` refers into `group`, which is
    // gone once this function returns, possibly before the reply arrives.
    uploads.push_back(detail::uploadOfflineFile(OfflineSyncQueue::mediaUploadConcurrentQueue(), form,
                                                request.fieldAccessPath, request.fileData,
                                                request.fileName.value_or("default"))
                          .map(OfflineSyncQueue::mediaUploadConcurrentQueue(),
                               [path = request.fieldAccessPath](const FileUploadResponse& response) {
                                 return MediaFieldChangeset{path, response};
                               }));
  }
  return all(std::move(uploads)).map(Promises::defaultQueue(), [](const std::vector<MediaFieldChangeset>& done) {
    return done;
  });
}

}  // namespace

OfflineFailedEntryMediaUpload::OfflineFailedEntryMediaUpload(Form form_) : form(std::move(form_)) {}

std::vector<MediaRequestData> OfflineFailedEntryMediaUpload::getAllMediaFieldsData() const {
  std::vector<MediaRequestData> requests;
  for (const Field& field : form.fields().toVector()) {
    if (const auto* subForm = field.typeCast<SubFormField>()) {
      // The media columns are picked once per subform, so the row loop looks up just those cells.
      // Two rows with one media column give at most two requests.
      std::vector<Field> columns;
      for (const Field& column : subForm->fields) {
        if (detail::isOfflineMediaKind(column->fieldType())) columns.push_back(column);
      }
      for (const SubFormEntry& row : subForm->getEntries()) {
        for (const Field& column : columns) {
          const auto path = FieldAccessPath::subFormField(subForm->linkName(), row.entryId, column->linkName());
          const FieldValue* cell = detail::rowCell(row, path);
          const MediaFieldValueProtocol* media = cell == nullptr ? nullptr : detail::offlineMediaValue(*cell);
          // A cell that is missing, or whose media value has no bytes, yields no request.
          if (media != nullptr && media->fileData) requests.push_back({path, *media->fileData, media->fileName});
        }
      }
      continue;
    }
    if (!detail::isOfflineMediaKind(field->fieldType())) continue;
    // The value is kept in a named local so that a pointer into it stays usable for the lines
    // below.
    const InputValues value = getValue(field);
    const MediaFieldValueProtocol* media = detail::offlineMediaValue(value);
    if (media != nullptr && media->fileData) {
      requests.push_back({FieldAccessPath::field(field->linkName()), *media->fileData, media->fileName});
    }
  }
  return requests;
}

Form OfflineFailedEntryMediaUpload::applied(const std::vector<MediaFieldChangeset>& changesets) const {
  // Edits go to this copy, so calling the method again starts from the same form.
  Form copy = form;
  for (const MediaFieldChangeset& changeset : changesets) {
    if (!changeset.fileUploadResponse) continue;
    const FieldAccessPath& path = changeset.fieldAccessPath;
    if (path.kind() == FieldAccessPath::Case::field) {
      const auto field = copy.getField(path.linkName());
      if (!field) continue;
      copy.setField(FormOfflineRecordSync::applyFileUploadResponse(*field, *changeset.fileUploadResponse));
    } else if (path.kind() == FieldAccessPath::Case::subFormField) {
      // The subform is read afresh from `copy` for each changeset and put back at the end. Two
      // changesets for the same subform therefore build on each other instead of the second
      // undoing the first.
      auto field = copy.getField(path.linkName());
      auto* subForm = field ? field->edit<SubFormField>() : nullptr;
      if (subForm == nullptr) continue;
      // `row` must outlive `cell`, which may point into it.
      const auto row = subForm->getEntry(path.entryId());
      const FieldValue* cell = row ? detail::rowCell(*row, path) : nullptr;
      if (cell == nullptr) continue;
      // The cell keeps its own bytes and name; only its path changes.
      subForm->updateEntry(path.entryId(), path, detail::uploadedCellValue(*cell, *changeset.fileUploadResponse));
      copy.setField(*field);
    }
  }
  return copy;
}

Promise<Form> OfflineFailedEntryMediaUpload::submitMediaFields() const {
  // The callbacks share this snapshot, so the object the method was called on may be destroyed
  // while uploads are still running.
  const auto self = std::make_shared<const OfflineFailedEntryMediaUpload>(*this);
  return Promise<std::vector<MediaRequestData>>(OfflineSyncQueue::mediaUploadConcurrentQueue(),
                                                [self](auto resolve, auto) { resolve(self->getAllMediaFieldsData()); })
      .then(OfflineSyncQueue::uploadResponseProcessQueue(),
            [self](const std::vector<MediaRequestData>& requests) {
              // Groups of four, each starting once the one before it has come back whole.
              Promise<Changesets> chain = Promise<Changesets>::fulfilled(Changesets{});
              // The whole chain is built at once, but a link uploads nothing until its predecessor
              // is fulfilled. Nine requests give starts 0, 4 and 8, and the last end is min(9, 12)
              // = 9. With no requests the chain stays the fulfilled empty list and the form comes
              // back unchanged.
              for (std::size_t start = 0; start < requests.size(); start += groupSize) {
                std::vector<MediaRequestData> group(
                    requests.begin() + static_cast<std::ptrdiff_t>(start),
                    requests.begin() + static_cast<std::ptrdiff_t>(std::min(requests.size(), start + groupSize)));
                chain = chain.then(OfflineSyncQueue::uploadResponseProcessQueue(),
                                   [self, group = std::move(group)](const Changesets& before) {
                                     return uploadGroup(self->form, group).map(
                                         OfflineSyncQueue::uploadResponseProcessQueue(),
                                         [before](const Changesets& done) {
                                           // The results accumulate in request order: with nine
                                           // files the list grows from 4 to 8 to 9 changesets.
                                           Changesets all = before;
                                           all.insert(all.end(), done.begin(), done.end());
                                           return all;
                                         });
                                   });
              }
              return chain;
            })
      .map(Promises::defaultQueue(), [self](const Changesets& changesets) { return self->applied(changesets); });
}

}  // namespace omcore
