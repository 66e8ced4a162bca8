/*
 * Sends one file of a form field as a multipart POST and reads where the server stored it. The
 * constructor builds the complete request, address and query, from the form's names and access
 * mode; the content comes either from memory or, through fromFile, from a path. execute() measures
 * the content, compares it with the size limit, forms the body and hands request, body, reply
 * reader and progress relay to RequestService. Problems found before sending come back as a
 * rejected promise, so a caller handles them like a failed reply. The size limit is one setting
 * shared by all uploads.
 */
#include "omcore/media/MediaUploadAPIServiceV2.h"
#include "omcore/media/internal/UploadAnnotations.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/internal/GuardedSetting.h"

namespace omcore {

namespace {

struct MediaMimeTypeEntry {
  // Lower case and without the dot, because mimeType lowers the name's extension before it
  // searches; an entry in capitals would never be found. A new entry goes in at its sorted place,
  // digits before letters, and the array's count grows with it: a count too high adds empty
  // entries at the end, which break the order.
  std::string_view extension;
  std::string_view mimeType;
};

// The extensions of the files form fields take (images, documents, audio, video, archives, 3D
// models), sorted by extension for a binary search. Built in, so that every machine sends the
// same type for the same name.
constexpr std::array<MediaMimeTypeEntry, 66> kMediaMimeTypes = {{
    {"3g2", "video/3gpp2"},
    {"3gp", "video/3gpp"},
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"aif", "audio/aiff"},
    {"aifc", "audio/aiff"},
    {"aiff", "audio/aiff"},
    {"amr", "audio/amr"},
    {"avi", "video/avi"},
    {"bmp", "image/bmp"},
    {"caf", "audio/x-caf"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"flac", "audio/flac"},
    {"gif", "image/gif"},
    {"glb", "model/gltf-binary"},
    {"gltf", "model/gltf+json"},
    {"gz", "application/gzip"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"json", "application/json"},
    {"m4a", "audio/mp4"},
    {"m4v", "video/x-m4v"},
    {"md", "text/markdown"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"obj", "model/obj"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rar", "application/vnd.rar"},
    {"rtf", "text/rtf"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"tsv", "text/tab-separated-values"},
    {"txt", "text/plain"},
    {"usdz", "model/vnd.usdz+zip"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"wmv", "video/x-ms-wmv"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"yaml", "application/yaml"},
    {"zip", "application/zip"},
}};

// Used both for a name without any extension and for one the table does not list.
constexpr std::string_view kUnknownMimeType = "application/octet-stream";

// The one error for every reply that cannot be read, so callers cannot tell a refused upload from
// a malformed answer.
Error uploadReplyError() { return Error(FormError::parsingError("An error occurred.")); }

// Relays the transport's progress to the host's delegate with the upload's own details. The
// transport holds it weakly; the reply reader holds it until the upload settles.
class UploadProgressRelay final : public NetworkServiceDelegate {
 public:
  // The data is shared with the service, not copied. For an upload made by fromFile that data is
  // empty, so the delegate then gets empty data with the file name.
  UploadProgressRelay(FieldAccessPath path, std::shared_ptr<const Data> data, std::string fileName,
                      std::optional<JSONDictionary> annotationInfo, std::weak_ptr<FormUploadResponseProtocol> delegate)
      : path_(std::move(path)),
        data_(std::move(data)),
        fileName_(std::move(fileName)),
        annotationInfo_(std::move(annotationInfo)),
        delegate_(std::move(delegate)) {}

  // lock() gives a strong reference for the length of the call, so the delegate cannot be
  // destroyed while it is being told.
  void uploadProgress(float fraction) override {
    // A host that has let its delegate go hears nothing; the upload goes on.
    if (auto delegate = delegate_.lock()) delegate->uploadProgress(path_, *data_, fileName_, annotationInfo_, fraction);
  }

 private:
  // The relay has its own values and needs nothing from the service, which may be a temporary that
  // is gone when progress arrives.
  const FieldAccessPath path_;
  const std::shared_ptr<const Data> data_;
  const std::string fileName_;
  const std::optional<JSONDictionary> annotationInfo_;
  // Weak, so that a running upload does not keep the host's object alive.
  const std::weak_ptr<FormUploadResponseProtocol> delegate_;
};

URLPathConstants uploadPath(const ComponentProtocol& component, const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field:
      return URLPathConstants::mediaUpload(component.workSpaceName(), component.appLinkName(), component.linkName(),
                                           path.linkName());
    // In a subform path, linkName() is the subform and fieldLinkName() the field inside it, while
    // in a plain path linkName() is the field itself. That is why the argument after the form's
    // name differs between the two cases.
    case FieldAccessPath::Case::subFormField:
      return URLPathConstants::mediaUpload(component.workSpaceName(), component.appLinkName(), component.linkName(),
                                           path.fieldLinkName(), path.linkName());
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField:
      break;
  }
  // Composite paths end up here with an empty field name, which gives an address such as
  // /api/v2/W/APP/form/FORM//uploadfile.
  return URLPathConstants::mediaUpload(component.workSpaceName(), component.appLinkName(), component.linkName(), "");
}

}  // namespace

// Null once the host has released its delegate, or when none was given.
std::shared_ptr<FormUploadResponseProtocol> MediaUploadAPIServiceV2::delegate() const { return delegate_.lock(); }

// The value of the "fieldname" parameter. A subform field reads "items.pic", without its row;
// composite fields give an empty name.
std::string MediaUploadAPIServiceV2::fieldName(const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field: return path.linkName();
    case FieldAccessPath::Case::subFormField: return path.linkName() + "." + path.fieldLinkName();
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField: return "";
  }
  return "";
}

std::string MediaUploadAPIServiceV2::mimeType(std::string_view fileName) {
  // The last non-empty piece between "."s.
  std::string_view extension;
  // end marks where the piece under examination stops. For "clip.pdf." it starts at 9; the dot at
  // 8 leaves an empty piece, so end becomes 8; the dot at 4 then gives the characters 5 to 7,
  // "pdf".
  std::size_t end = fileName.size();
  // The condition keeps end - 1 from wrapping round to a huge number. It also ends the search in
  // names that are empty or made only of dots.
  while (end > 0) {
    const auto dot = fileName.rfind('.', end - 1);
    const std::size_t start = dot == std::string_view::npos ? 0 : dot + 1;
    if (end > start) {
      extension = fileName.substr(start, end - start);
      break;
    }
    if (dot == std::string_view::npos) break;
    end = dot;
  }
  if (extension.empty()) return std::string(kUnknownMimeType);
  std::string lower(extension);
  // Changes the letters A to Z only, independent of the locale. Other bytes, such as those of
  // UTF-8 text, stay as they are.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  const auto found = std::lower_bound(kMediaMimeTypes.begin(), kMediaMimeTypes.end(), lower,
                                      [](const MediaMimeTypeEntry& entry, const std::string& key) {
                                        return entry.extension < key;
                                      });
  // lower_bound gives the first entry that is not smaller, which need not be equal: "jpf" lands on
  // "jpg", and "zzz" at the end. Both count as unknown.
  if (found == kMediaMimeTypes.end() || found->extension != lower) return std::string(kUnknownMimeType);
  return std::string(found->mimeType);
}

// Gives a response only for code 3000 with a stored path. Everything else throws the single error
// of uploadReplyError, including an empty body.
FileUploadResponse MediaUploadAPIServiceV2::readReply(const Data& body) {
  const auto reply = JSONParserUtil::jsonDictionary(body);
  if (!reply) throw uploadReplyError();
  try {
    // Thrown inside the try on purpose or not, the error is caught below and replaced by an equal
    // one, so the outcome is the same.
    if (reply->intValue("code") != 3000) throw uploadReplyError();
    const JSONDictionary data = reply->jsonDictionary("data");
    FileUploadResponse response;
    // Set here and not read from the reply: a response that is returned at all has status 1.
    response.status = 1;
    response.fileName = data.stringValue("filepath");
    // "image/..." is an image; "application/pdf" (any type whose last piece is "pdf") a PDF.
    response.fileFormat = FileUploadResponse::FileType::others;
    // An absent type, or one that is not text, skips the block and leaves the format at others. It
    // is not an error.
    if (const auto type = data.text("filetype")) {
      std::vector<std::string_view> pieces;
      std::size_t start = 0;
      // Splits at each slash: "application/pdf" gives "application" and "pdf", while "image" gives
      // one piece that is both first and last. A piece is added before the loop can end, so
      // front() and back() are valid even for an empty text.
      while (true) {
        const auto slash = type->find('/', start);
        pieces.push_back(std::string_view(*type).substr(start, slash == std::string::npos ? std::string::npos
                                                                                          : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      // The first piece is tested before the last, so a type such as "image/pdf" counts as an
      // image.
      if (pieces.front() == "image") {
        response.fileFormat = FileUploadResponse::FileType::image;
      } else if (pieces.back() == "pdf") {
        response.fileFormat = FileUploadResponse::FileType::pdf;
      }
    }
    return response;
  } catch (const Error&) {
    // A missing or ill-typed key: the server's own message is not passed on.
    throw uploadReplyError();
  }
}

// Builds everything but the body, which execute() adds. Parameters go out in the order they are
// set here, and the tests compare them in that order.
Request MediaUploadAPIServiceV2::uploadRequest(const ComponentProtocol& component, FormAccessType formType,
                                               const FieldAccessPath& fieldAccessPath,
                                               const std::optional<JSONDictionary>& annotationInfo,
                                               const std::optional<std::string>& viewLinkName,
                                               const std::optional<std::string>& recordId,
                                               const std::optional<LookUpAPIConfiguration>& lookUpAssistant) {
  Parameters parameters;
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), std::to_string(rawValue(formType)));
  // The two items go together: the field's name is sent only when there is annotation text to go
  // with it.
  if (const auto text = detail::annotationText(annotationInfo)) {
    parameters.set("annotatejson", *text);
    parameters.set("fieldname", fieldName(fieldAccessPath));
  }
  switch (formType) {
    case FormAccessType::viewAddForm:
    case FormAccessType::bulkEditForm:
      // The value is optional, and when it is absent no item is sent. The same holds for the
      // record id below.
      parameters.set(std::string(FormAPIParameterKeys::viewLinkName), viewLinkName);
      break;
    case FormAccessType::editForm:
      parameters.set(std::string(FormAPIParameterKeys::viewLinkName), viewLinkName);
      parameters.set(std::string(FormAPIParameterKeys::ID), recordId);
      break;
    case FormAccessType::liveForm:
    case FormAccessType::lookupForm:
    case FormAccessType::unknownForm:
      break;
  }
  // Depends only on whether a configuration was given, not on formType, so lookup items can
  // accompany any mode.
  if (lookUpAssistant) parameters.appendParameters(LookupParameterBuilder::getParameters(*lookUpAssistant, false));
  return Request(Request::WithPath{
      .path = uploadPath(component, fieldAccessPath),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::post,
      .environmentInfo = component.environmentInfo(),
  });
}

// The request is built from arguments that are then moved into other members. Members are
// initialised in the order the class declares them, so customUrlRequest has to be declared before
// those members; otherwise it would be built from emptied values. The view name, record id and
// lookup are used for the request only and not kept.
MediaUploadAPIServiceV2::MediaUploadAPIServiceV2(const ComponentProtocol& component, FormAccessType formType,
                                                 FieldAccessPath fieldAccessPath, Data data, std::string fileName,
                                                 std::optional<JSONDictionary> annotationInfo,
                                                 std::optional<std::string> viewLinkName,
                                                 std::optional<std::string> recordId,
                                                 const std::optional<LookUpAPIConfiguration>& lookUpAssistant,
                                                 std::weak_ptr<FormUploadResponseProtocol> delegate)
    : customUrlRequest(uploadRequest(component, formType, fieldAccessPath, annotationInfo, viewLinkName, recordId,
                                     lookUpAssistant)),
      data_(std::make_shared<const Data>(std::move(data))),
      fileName_(std::move(fileName)),
      fieldAccessPath_(std::move(fieldAccessPath)),
      annotationInfo_(std::move(annotationInfo)),
      delegate_(std::move(delegate)) {}

MediaUploadAPIServiceV2 MediaUploadAPIServiceV2::fromFile(
    const ComponentProtocol& component, FormAccessType formType, FieldAccessPath fieldAccessPath,
    std::filesystem::path file, std::string fileName, std::optional<JSONDictionary> annotationInfo,
    std::optional<std::string> viewLinkName, std::optional<std::string> recordId,
    const std::optional<LookUpAPIConfiguration>& lookUpAssistant, std::weak_ptr<FormUploadResponseProtocol> delegate) {
  // Starts with empty data. From the next statement on, file_ being set is what makes the other
  // methods use the file instead.
  MediaUploadAPIServiceV2 service(component, formType, std::move(fieldAccessPath), Data(), std::move(fileName),
                                  std::move(annotationInfo), std::move(viewLinkName), std::move(recordId),
                                  lookUpAssistant, std::move(delegate));
  // The path is only stored. Whether the file exists and how large it is comes out when the body
  // is made, so creating the service does not fail over a missing file.
  service.file_ = std::move(file);
  return service;
}

namespace {

// A static local is created at first use, so the limit can be set or read before this file's own
// globals would be ready. An empty value means no limit.
detail::GuardedSetting<std::optional<std::uint64_t>>& maximumUploadFileSize() {
  static detail::GuardedSetting<std::optional<std::uint64_t>> setting;
  return setting;
}

/// The size of the file at `path`, measured now. Throws `Error(FileError)`: a file that is not
/// there, cannot be examined, or is no regular file (a folder, a device) is not sent.
std::uint64_t uploadFileSize(const std::filesystem::path& path) {
  // stat follows symbolic links, so a link to a regular file is accepted. The word struct is
  // needed because the function has the same name. Values in braces are evaluated from left to
  // right, so errno is read before path.string() could change it.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw Error(FileError{errno, "stat", path.string()});
  // A folder is reported as EISDIR, anything else that is no regular file as EINVAL. stat
  // succeeded for these, so errno has nothing to offer.
  if (!S_ISREG(status.st_mode)) throw Error(FileError{S_ISDIR(status.st_mode) ? EISDIR : EINVAL, "open", path.string()});
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

// Counts for each execute() that starts afterwards, including those of services already created,
// since the limit is read at that time.
void MediaUploadAPIServiceV2::setMaximumFileSize(std::optional<std::uint64_t> bytes) { maximumUploadFileSize().set(bytes); }

std::optional<std::uint64_t> MediaUploadAPIServiceV2::maximumFileSize() { return maximumUploadFileSize().get(); }

// For a file of 11 bytes and a limit of 10 the text is "UploadSizeError(11 bytes, more than 10)".
std::string errorDescription(const UploadSizeError& error) {
  return "UploadSizeError(" + std::to_string(error.fileSize) + " bytes, more than " +
         std::to_string(error.maximumFileSize) + ")";
}

// Measures the file anew on each call and throws if that fails. The size limit is not applied
// here, only in execute().
MultipartUploadBody MediaUploadAPIServiceV2::uploadBody() const {
  return uploadBodyOfSize(file_ ? uploadFileSize(*file_) : data_->size());
}

// Takes the size from the caller so that execute() builds the body with the very number it
// compared with the limit, not with a second measurement.
MultipartUploadBody MediaUploadAPIServiceV2::uploadBodyOfSize(std::uint64_t size) const {
  const std::string type = mimeType(fileName_);
  if (file_) return detail::singleFileMultipartUpload(boundary, fileName_, type, *file_, size);
  return detail::singleFileMultipartUpload(boundary, fileName_, type, data_);
}

MultipartFormData MediaUploadAPIServiceV2::multipartBody() const {
  MultipartUploadBody upload = uploadBody();
  // Reads the whole body into memory, whatever its size. The body is read first and the boundary
  // moved after it, in the order of the braces.
  return MultipartFormData{upload.body.readAll(), std::move(upload.boundary)};
}

Promise<FileUploadResponse> MediaUploadAPIServiceV2::execute() const {
  // Measured (and, for a file, its boundary chosen) before anything is sent; a file that cannot be
  // read, or that is larger than the host allows, sends nothing.
  std::optional<MultipartUploadBody> upload;
  try {
    const std::uint64_t size = file_ ? uploadFileSize(*file_) : data_->size();
    // The comparison is strict, so a file of exactly the maximum size is sent. The limit is read
    // once, and the error reports the same value that was compared.
    if (const auto maximum = maximumFileSize(); maximum && size > *maximum) {
      return Promise<FileUploadResponse>::rejected(Error(UploadSizeError{size, *maximum}));
    }
    upload = uploadBodyOfSize(size);
  } catch (const Error& error) {
    // Turns an exception from measuring or building into a rejected promise. Only Error is caught
    // here; another kind of exception leaves execute().
    return Promise<FileUploadResponse>::rejected(error);
  }
  auto relay = std::make_shared<UploadProgressRelay>(fieldAccessPath_, data_, fileName_, annotationInfo_, delegate_);
  // Taken while upload is still whole, since its body is moved away in the expression below.
  std::string contentType = upload->contentType();
  return detail::RequestService<FileUploadResponse>{
      .request = customUrlRequest,
      // The reader keeps the relay alive while the transport, which holds it weakly, reports.
      .reader = {[relay](const Data* body, const HTTPURLResponse&) {
        // A reply without a body is read as empty data, which is no JSON, so it fails with the
        // usual parsing error instead of needing a case of its own.
        return body ? readReply(*body) : readReply(Data());
      }},
      .sending = detail::Sending::upload,
      .upload = detail::UploadBody{std::move(upload->body), std::move(contentType)},
      .progressDelegate = relay,
  }.execute();
}

namespace detail {

// The annotations as compact JSON text; nothing when they hold text that is not UTF-8, and the
// upload then goes without them.
std::optional<std::string> annotationText(const std::optional<JSONDictionary>& annotationInfo) {
  // Absent annotations give nothing, but an empty dictionary goes on and gives "{}", which is
  // sent.
  if (!annotationInfo) return std::nullopt;
  try {
    // dump() throws on text that is not valid UTF-8, for example a value holding the byte 0xFF.
    // The catch turns that into no text, and uploadRequest then leaves out both annotation items.
    return annotationInfo->jsonDict().dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace detail

}  // namespace omcore
