// `record-media W APP FORM REPORT RECORD FIELD [--annotated] [--out FILE]`: the file a record's
// media or image field holds, as a host's form screen opened for the record downloads it through
// the form façade; with --annotated an annotated image's drawing and the image without it.

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "examples/omcore-demo/DemoServiceSubcommands.h"
#include "examples/omcore-demo/DemoValues.h"
#include "omcore/app/FormInfo.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/FieldValueAccess.h"

namespace omcore::demo {

namespace {

/// The file path the field's value holds, or nothing when it holds none; whether the field is a
/// media or image field of the form at all.
struct MediaValue {
  // Stays false in a default-built result, which lets the caller tell a link name that matches no
  // media field from a field that exists but is empty.
  bool isMediaField = false;
  // Follows the kind of value the field holds, not the field's declared type, and decides whether
  // --annotated may go on.
  bool isImage = false;
  std::optional<std::string> sourcePath;
};

// Goes through the form's media fields and stops at the first whose link name equals link. The
// form must already be opened for the record, since the path is read from the field's current
// value.
MediaValue mediaValue(const Form& form, const std::string& link) {
  for (const Field& field : form.getMediaFields()) {
    if (field.fieldBase().linkName != link) continue;
    const InputValues value = getValue(field);
    // Begins as a media field without a file. A value that is neither the media nor the image case
    // leaves it so, and the command then reports the field as empty.
    MediaValue found{true, false, std::nullopt};
    if (const auto* media = value.getIf<InputValues::Case::mediaFieldValue>()) {
      found.sourcePath = media->fieldValue.sourcePath();
    } else if (const auto* image = value.getIf<InputValues::Case::imageFieldValue>()) {
      found.isImage = true;
      found.sourcePath = image->fieldValue.sourcePath();
    }
    // An empty path is turned into no path, so the caller needs one test for a field without a
    // file.
    if (found.sourcePath && found.sourcePath->empty()) found.sourcePath.reset();
    return found;
  }
  return {};
}

// Checks the output file, opens the form for the record, finds the field's path in it, and only
// then downloads. Each step that fails returns its own exit status, so no download is asked for a
// field that is missing or empty.
int runRecordMedia(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // Names the record in messages: for workspace shop, app orders, form Intake, record 12 and
  // report All_Orders it reads "shop/orders/Intake, record 12 of All_Orders".
  const std::string where = options.appWorkspace + "/" + options.appLinkName + "/" + options.formLinkName +
                            ", record " + options.recordID + " of " + options.reportLinkName;
  // Tested before the first request, so an output path that cannot be written is reported without
  // fetching anything.
  if (options.outFile) {
    if (auto reason = unwritableReason(*options.outFile)) return output.fail(exitFileUnusable, "record-media: " + *reason);
  }
  // The form opened for the record, as a host's form screen opens it: the values are the record's.
  const FormInfo info = demoFormInfo(options);
  auto opened = session.await<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> done) {
    OMFormAPIService::fetch(options.recordID, options.reportLinkName, info, std::move(done));
  });
  if (const auto& error = opened.error()) {
    // A failed fetch may only mean that the record is not there. That check may settle the exit
    // status; when it gives none, the fetch's own error is reported.
    if (auto status = demoRecordNotThereInstead(session, options, options.reportLinkName, options.recordID,
                                                "record-media", output)) {
      return *status;
    }
    return output.error("record-media (the form of " + where + ")", *error);
  }
  const Form& form = opened.value().alteredForm;

  const MediaValue value = mediaValue(form, options.fieldLinkName);
  // The three checks run in this order: field not found, field empty, field not an image. An empty
  // file field asked for with --annotated is therefore reported as empty, not as having no
  // drawing.
  if (!value.isMediaField) {
    return output.fail(exitUnexpectedAnswer, "record-media: " + options.formLinkName + " has no file or image field " +
                                                 options.fieldLinkName);
  }
  // The output below dereferences value.sourcePath without testing it again and relies on this
  // return.
  if (!value.sourcePath) {
    return output.fail(exitUnexpectedAnswer, "record-media: " + where + " holds no file in " + options.fieldLinkName +
                                                 " (the field is empty)");
  }
  if (options.mediaAnnotated && !value.isImage) {
    return output.fail(exitUnexpectedAnswer, "record-media: " + options.fieldLinkName + " of " + options.formLinkName +
                                                 " is no image field: it has no drawing");
  }

  const FieldAccessPath path = FieldAccessPath::field(options.fieldLinkName);
  // Both branches fill bytes, so the code after them need not know which download ran. The drawing
  // is set only by the annotated branch, and only when the answer carries annotation info.
  Data bytes;
  std::optional<JSON> drawing;
  if (options.mediaAnnotated) {
    auto annotated = session.await<AnnotatedResponse>([&](ResultCompletion<AnnotatedResponse> done) {
      OMFormAPIService::downloadAnnotatedImage(options.reportLinkName, options.recordID, path, form, std::move(done));
    });
    if (const auto& error = annotated.error()) return output.error("record-media (annotated image)", *error);
    bytes = annotated.value().imageData;
    if (annotated.value().annotationInfo) drawing = annotated.value().annotationInfo->jsonDict();
  } else {
    auto file = session.await<Data>([&](ResultCompletion<Data> done) {
      OMFormAPIService::download(options.reportLinkName, options.recordID, path, form, std::move(done));
    });
    if (const auto& error = file.error()) return output.error("record-media", *error);
    bytes = file.value();
  }

  // The kind is judged from the downloaded bytes, not from the path's extension. No guess prints
  // as "no image" and becomes null in the JSON.
  const auto kind = guessContentType(bytes);
  output.heading(std::string(options.mediaAnnotated ? "Annotated image" : "File") + " of " + options.fieldLinkName +
                 " in " + where);
  output.line("  " + printableText(*value.sourcePath) + ": " + countedWords(bytes.size(), "byte", "bytes") + ", " +
              kind.value_or("no image"));
  JSON json{{"field", options.fieldLinkName},
            {"sourcePath", *value.sourcePath},
            {"bytes", bytes.size()},
            {"contentType", kind ? JSON(*kind) : JSON(nullptr)}};
  // The annotationInfo key is present only with --annotated, where null means that the image has
  // no drawing.
  if (options.mediaAnnotated) {
    output.line(drawing ? "  drawing: " + printableText(drawing->dump()) : std::string("  drawing: none"));
    json["annotationInfo"] = drawing ? *drawing : JSON(nullptr);
  }
  // A status returned here ends the command before the JSON is printed.
  if (auto status = writeOutFileIfAsked(options, bytes, "record-media", json, output)) return *status;
  output.value(json);
  return exitSuccess;
}

}  // namespace

// The option is a plain switch: its handler ignores the text it is given and returns no error.
std::vector<DemoOption> mediaOptionTable() {
  std::vector<DemoOption> table;
  table.push_back({"--annotated", "", "", false, false, [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.mediaAnnotated = true;
                     return std::nullopt;
                   }});
  return table;
}

DemoSubcommand recordMediaSubcommand() {
  return {"record-media", "W APP FORM REPORT RECORD FIELD", {{"--annotated"}, {"--out"}},
          "the file a media or image field holds for record RECORD of report REPORT, downloaded as form FORM "
          "opened for the record downloads it: its path, size and kind, or written to --out; --annotated gives an "
          "annotated image's drawing and the image without it. A field that is not there or is empty exits 4",
          [](const std::vector<std::string>& p, DemoOptions& d) -> std::optional<std::string> {
            // The exact count is checked first because p[0] to p[5] are read below without further
            // tests.
            if (p.size() != 6) {
              return "record-media wants a workspace, an app, a form, a report, a record and a field: record-media W "
                     "APP FORM REPORT RECORD FIELD";
            }
            for (const auto& name : p) {
              if (name.empty()) return "record-media wants names, not \"\"";
            }
            // The form comes before the report on the command line: in "shop orders Intake
            // All_Orders 12 Photo" the third word is the form, the fourth the report, and 12 the
            // record.
            d.appWorkspace = p[0];
            d.appLinkName = p[1];
            d.formLinkName = p[2];
            d.reportLinkName = p[3];
            d.recordID = p[4];
            d.fieldLinkName = p[5];
            return std::nullopt;
          },
          true,
          [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runRecordMedia(*s, d, o); }};
}

}  // namespace omcore::demo
