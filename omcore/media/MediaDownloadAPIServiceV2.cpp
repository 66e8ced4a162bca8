/*
 * Fetches the file behind one media or image field, working from a copy of the form taken at
 * construction. A run looks up the field's source path first and rejects without sending anything
 * when there is none; otherwise it builds a fresh request with that path as "filepath". The
 * annotated run sends two such requests, the drawing before the image, and joins the replies.
 * Errors of a transfer are folded into one, so a caller can tell a missing path from a failed
 * transfer but not why the transfer failed.
 */
#include "omcore/media/MediaDownloadAPIServiceV2.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/URLSession.h"
#include "omcore/report/internal/FileReply.h"

namespace omcore {

namespace {

Error noSourcePathError() { return Error(FormError::mediaError("", "No source Path found")); }
Error invalidDownloadError() { return Error(FormError::mediaError("", "Invalid response")); }

// The last non-empty piece of a path between "/"s; nothing when it has none.
std::optional<std::string> lastPathPiece(const std::string& path) {
  // Walks back from the end, dropping empty pieces: "a/b//" moves `end` from 5 to 4 to 3 and then
  // gives "b". For "/" `end` reaches 0, which stops the loop before `end - 1` could wrap, and
  // nothing is returned.
  std::size_t end = path.size();
  while (end > 0) {
    const auto slash = path.rfind('/', end - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (end > start) return path.substr(start, end - start);
    if (slash == std::string::npos) break;
    end = slash;
  }
  return std::nullopt;
}

URLPathConstants downloadPath(const Form& form, const std::string& report, const std::string& record,
                              const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field:
      return URLPathConstants::mediaDownload(form.workSpaceName, form.appLinkName, report, record, path.linkName());
    case FieldAccessPath::Case::subFormField:
      // For a subform cell `linkName()` is the subform's name, the one `getSourcePath()` looks up
      // among the form's fields; the cell's own field name is passed before it.
      return URLPathConstants::mediaDownload(form.workSpaceName, form.appLinkName, report, record,
                                             path.fieldLinkName(), path.linkName());
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField:
      break;
  }
  // Composite kinds still need a request because the constructor builds one for any path.
  // `execute()` and `executeAnnotation()` never send it, since `getSourcePath()` gives nothing for
  // these kinds.
  return URLPathConstants::mediaDownload(form.workSpaceName, form.appLinkName, report, record, "");
}

Request downloadRequest(const Form& form, const std::string& report, const std::string& record,
                        const FieldAccessPath& path, Parameters parameters) {
  Request request(Request::WithPath{
      .path = downloadPath(form, report, record, path),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::get,
      .environmentInfo = form.environmentInfo(),
  });
  // Replies are files.
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  return request;
}

// Sends one download; whatever goes wrong on the way is "Invalid response".
Promise<Data> sendDownload(Request request) {
  // `recover` stands last in the chain so that it catches the reader's refusal of a bad status as
  // well as the transport's errors. The original error is dropped there.
  return detail::RequestService<Data>{
      .request = std::move(request),
      // An error page the transport lets through (404, 500) is no file.
      .reader = detail::ReplyReader<Data>::response(&detail::fileReplyBody),
  }
      .execute()
      .recover([](const Error&) -> Promise<Data> { return Promise<Data>::rejected(invalidDownloadError()); });
}

}  // namespace

bool operator==(const AnnotatedResponse& a, const AnnotatedResponse& b) {
  // Once both sides are known to agree on having annotations, testing `a` alone is enough to
  // dereference both below.
  if (a.imageData != b.imageData || a.annotationInfo.has_value() != b.annotationInfo.has_value()) return false;
  return !a.annotationInfo || a.annotationInfo->jsonDict() == b.annotationInfo->jsonDict();
}

// Members are initialised in declaration order, and `customUrlRequest` is declared before the
// private ones, so it reads the arguments before they are moved from. Declaring it after them
// would build the request from moved-from values.
MediaDownloadAPIServiceV2::MediaDownloadAPIServiceV2(std::string forReportLinkName, std::string recordId,
                                                     FieldAccessPath with, Form form)
    : customUrlRequest(downloadRequest(form, forReportLinkName, recordId, with, Parameters())),
      reportLinkName_(std::move(forReportLinkName)),
      recordId_(std::move(recordId)),
      fieldAccessPath_(std::move(with)),
      form_(std::move(form)) {}

Request MediaDownloadAPIServiceV2::requestWith(Parameters parameters) const {
  return downloadRequest(form_, reportLinkName_, recordId_, fieldAccessPath_, std::move(parameters));
}

std::optional<std::string> MediaDownloadAPIServiceV2::getSourcePath() const {
  switch (fieldAccessPath_.kind()) {
    case FieldAccessPath::Case::field: {
      const auto index = form_.getIndex(fieldAccessPath_.linkName());
      // The index is signed, so both ends are checked before it is cast and used.
      if (!index || *index < 0 || static_cast<std::size_t>(*index) >= form_.fields().size()) return std::nullopt;
      const InputValues value = getValue(form_.fields()[static_cast<std::size_t>(*index)]);
      if (const auto* media = value.getIf<InputValues::Case::mediaFieldValue>()) {
        const auto& path = media->fieldValue.sourcePath();
        if (!path || path->empty()) return std::nullopt;
        return path;
      }
      if (const auto* image = value.getIf<InputValues::Case::imageFieldValue>()) {
        const auto& path = image->fieldValue.sourcePath();
        if (!path || path->empty()) return std::nullopt;
        // "/files/2024/a.png" gives "a.png"; a path of slashes alone gives nothing.
        return lastPathPiece(*path);
      }
      return std::nullopt;
    }
    case FieldAccessPath::Case::subFormField: {
      const auto index = form_.getIndex(fieldAccessPath_.linkName());
      if (!index || *index < 0 || static_cast<std::size_t>(*index) >= form_.fields().size()) return std::nullopt;
      const auto* subForm = form_.fields()[static_cast<std::size_t>(*index)].typeCast<SubFormField>();
      if (subForm == nullptr) return std::nullopt;
      // The path names a row by entry id, so the id is first mapped to a position, and that
      // position is checked against the entries. An unknown id or a position out of range means no
      // source path.
      const auto& rows = subForm->getEntryIndices();
      const auto row = rows.find(fieldAccessPath_.entryId());
      if (row == rows.end() || row->second < 0 ||
          static_cast<std::size_t>(row->second) >= subForm->getEntries().size()) {
        return std::nullopt;
      }
      const auto& cells = subForm->getEntries()[static_cast<std::size_t>(row->second)].entry;
      // Cells are keyed by the whole access path, not by the field name alone.
      const auto cell = cells.find(fieldAccessPath_);
      if (cell == cells.end()) return std::nullopt;
      if (const auto* image = std::get_if<ImageFieldValue>(&cell->second)) {
        const auto& path = image->sourcePath();
        if (path && !path->empty()) {
          if (auto piece = lastPathPiece(*path)) return piece;
        }
        // Reached when the image path is absent, empty or only slashes: it is returned unchanged,
        // so "/" stays "/" here, where a main-form image gives nothing.
        return path;
      }
      if (const auto* media = std::get_if<MediaFieldValue>(&cell->second)) return media->sourcePath();
      return std::nullopt;
    }
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField:
      return std::nullopt;
  }
  return std::nullopt;
}

Promise<Data> MediaDownloadAPIServiceV2::run(Parameters parameters) const {
  return sendDownload(requestWith(std::move(parameters)));
}

Promise<Data> MediaDownloadAPIServiceV2::execute() const {
  const auto source = getSourcePath();
  if (!source) return Promise<Data>::rejected(noSourcePathError());
  Parameters parameters;
  parameters.set("filepath", *source);
  return run(std::move(parameters));
}

Promise<AnnotatedResponse> MediaDownloadAPIServiceV2::executeAnnotation() const {
  const auto source = getSourcePath();
  if (!source) return Promise<AnnotatedResponse>::rejected(noSourcePathError());
  Parameters drawing;
  drawing.set("filepath", *source);
  drawing.set("imagetype", "annotate");
  Parameters image;
  image.set("filepath", *source);
  image.set("imagetype", "nonAnnotatedOrigImg");
  // The second request goes out only once the first has answered; the service need not outlive
  // the call, so the chain holds a copy of what it sends.
  auto second = std::make_shared<const Request>(requestWith(std::move(image)));
  // If the drawing's transfer fails, this callback is skipped and the image is never requested.
  return run(std::move(drawing)).then([second](const Data& first) {
    const JSON decoded = detail::decodeJSON(first);
    // Bytes that are not JSON end the run here, before the second request. JSON such as `[1]`
    // passes and merely leaves the annotations absent.
    if (decoded.is_discarded()) {
      return Promise<AnnotatedResponse>::rejected(Error(FormError::parsingError("An error occurred.")));
    }
    const std::optional<JSONDictionary> annotation = JSONDictionary::ifObject(decoded);
    // The drawing is handed over only together with the image: if this transfer fails, the whole
    // call fails.
    return sendDownload(*second).map([annotation](const Data& bytes) {
          return AnnotatedResponse{bytes, annotation};
        });
  });
}

}  // namespace omcore
