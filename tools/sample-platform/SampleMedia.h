#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace omcore::tools {

/// A record's file as a form opened for the record downloads it (GET ".../report/<r>/<record>/
/// <field>/downloadfile" with "filepath"), beside the report's own file links: the record's value
/// under the field is what the form reads, an image {"src_text": "/files/<name>", ...} or a file
/// path "/files/<name>", the file being the data folder's files/<name>.
/// - an image: "filepath" is the file's name; "imagetype" "annotate" answers the drawing kept for
///   the field in the record's "annotations" object (404 without one), "nonAnnotatedOrigImg" or
///   none the image;
/// - a file: "filepath" is the path itself.
/// Answers and says so when the value is such an image or file; a "filepath" that is not its file
/// is a 404. Leaves any other value to the report's file links (nothing answered).
bool answerFormMediaDownload(const nlohmann::ordered_json& record, const std::string& field,
                             const httplib::Request& req, httplib::Response& res,
                             const std::filesystem::path& filesFolder);

}  // namespace omcore::tools
