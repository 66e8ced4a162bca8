// `upload W APP FORM FIELD FILE`: a file uploaded into a file or image field of a form opened to
// add a record, through the form façade, with the upload's progress as the library reports it.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "examples/omcore-demo/DemoSession.h"
#include "omcore/app/FormInfo.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore::demo {

namespace {

/// Shows the fraction sent: one line rewritten in place on a terminal, else a line per quarter
/// reached. Calls come from the library's transport queue, one at a time.
class DemoUploadProgress final : public FormUploadResponseProtocol {
 public:
  DemoUploadProgress(DemoOutput& output, bool inPlace, std::size_t size)
      : output_(output), inPlace_(inPlace), size_(size) {}

  void uploadProgress(const FieldAccessPath&, const Data&, const std::string& fileName,
                      const std::optional<JSONDictionary>&,
                      float progress) override {
    const int percent = std::clamp(static_cast<int>(progress * 100.0f + 0.5f), 0, 100);
    const auto sent = static_cast<std::size_t>(static_cast<double>(size_) * std::clamp(progress, 0.0f, 1.0f));
    const std::string text = "uploading " + fileName + ": " + std::to_string(percent) + "% (" +
                             std::to_string(sent) + " of " + countedWords(size_, "byte", "bytes") + ")";
    if (inPlace_) {
      output_.progress(text, true);
      shown_ = true;
      return;
    }
    // Each quarter once, in order, however the reports fall.
    const int quarter = percent / 25;
    while (quarterShown_ < quarter) {
      ++quarterShown_;
      const int reached = quarterShown_ * 25;
      output_.progress("uploading " + fileName + ": " + std::to_string(reached) + "% (" +
                           std::to_string(size_ * static_cast<std::size_t>(reached) / 100) + " of " +
                           countedWords(size_, "byte", "bytes") + ")",
                       false);
    }
  }

  /// Ends the line written in place, when one was.
  void finish() {
    if (shown_) output_.endProgress();
  }

 private:
  DemoOutput& output_;
  const bool inPlace_;
  const std::size_t size_;
  bool shown_ = false;
  int quarterShown_ = 0;
};

}  // namespace

int runUpload(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string name = options.appWorkspace + "/" + options.appLinkName + "/" + options.formLinkName;
  // The file is sent from where it lies, never read into memory here.
  if (auto reason = unreadableReason(*options.uploadFile)) return output.fail(exitFileUnusable, "upload: " + *reason);
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(*options.uploadFile, sizeError);
  if (sizeError) {
    return output.fail(exitFileUnusable, "upload: cannot read " + options.uploadFile->string() + ": " + sizeError.message());
  }

  const FormInfo info = demoFormInfo(options);
  auto opened = session.await<WorkFlowChangeSet>(
      [&](ResultCompletion<WorkFlowChangeSet> done) { OMFormAPIService::fetch(info, std::move(done)); });
  if (const auto& error = opened.error()) return output.error("upload " + name, *error);
  const Form& form = opened.value().alteredForm;

  const std::string& link = options.fieldLinkName;
  bool isFileField = false;
  for (const Field& field : form.getMediaFields()) isFileField = isFileField || field.fieldBase().linkName == link;
  if (!isFileField) return output.fail(exitUnexpectedAnswer, "upload: " + name + " has no file field " + link);

  const std::string fileName = options.uploadFile->filename().string();
  auto progress = std::make_shared<DemoUploadProgress>(output, ::isatty(STDOUT_FILENO) == 1, size);
  auto uploaded = session.await<FileUploadResponse>([&](ResultCompletion<FileUploadResponse> done) {
    OMFormAPIService::uploadFile(*options.uploadFile, fileName, FieldAccessPath::field(link), form, std::nullopt,
                                 std::nullopt, progress, std::move(done));
  });
  progress->finish();
  if (const auto& error = uploaded.error()) return output.error("upload " + name + " " + link, *error);
  const FileUploadResponse& response = uploaded.value();

  if (output.isJSON()) {
    output.value(JSON{{"field", link},
                      {"file", fileName},
                      {"bytes", size},
                      {"path", response.fileName},
                      {"fileType", caseName(response.fileFormat)}});
    return exitSuccess;
  }
  output.heading("Upload of " + fileName + " into " + link + " of " + name);
  output.line("stored as " + response.fileName);
  output.line("file type: " + std::string(caseName(response.fileFormat)));
  return exitSuccess;
}

}  // namespace omcore::demo
