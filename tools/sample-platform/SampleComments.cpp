/*
 * Answers requests about a report's record comments from memory and serves small endpoints for
 * push registration, feedback and translation. The constructor parses and checks each app's JSON
 * files into a nested map: app and report, then record, then comments with their replies.
 * installRoutes binds lambdas that pass each comment request to a State method, which takes the
 * one mutex, finds the report from the path's captures and sends the reply. Threads are two levels
 * deep: loading refuses a reply that holds replies, and counting and deleting rely on that.
 * Changes are not written back to the files.
 */
#include "tools/sample-platform/SampleComments.h"

#include <httplib.h>

#include <charconv>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>
#include <vector>

#include "tools/sample-platform/SamplePlatformServer.h"
#include "tools/sample-platform/SampleReply.h"

namespace omcore::tools {

using JSON = nlohmann::ordered_json;

namespace {

// Sent in the reply's "code" beside HTTP 403 when the comment to delete has another author.
constexpr int kNotYours = 2945;

// Built by position in readComment and State::add, so the field order matters: the first four are
// all strings, and swapping two would still compile. createdDate is carried as text and not
// parsed.
struct StoredComment {
  std::string id;
  std::string author;  // e-mail
  std::string createdDate;
  std::string text;
  JSON mentions = JSON::array();
  // Filled for top-level comments only; in a reply it stays empty.
  std::vector<StoredComment> replies;
};

using ReportKey = std::tuple<std::string, std::string, std::string>;

// `users` keeps the file's objects whole, so extra fields reach the client in the user search and
// in "authordetails". `records` is read with operator[], which adds an empty list for an unknown
// id, so a record nobody commented on lists zero comments instead of failing.
struct ReportComments {
  JSON users = JSON::array();
  std::map<std::string, std::vector<StoredComment>> records;
};


// Calls itself once per reply with `reply` set. A "replies" key inside a reply is refused even
// when its list is empty.
StoredComment readComment(const JSON& value, const std::filesystem::path& file, const std::set<std::string>& emails,
                          bool reply) {
  needSampleData(value.is_object(), file, "a comment is not an object");
  for (const char* key : {"commentid", "author", "createddate", "text"}) {
    // value() gives null for an absent key, so this one test catches both a missing key and a
    // wrong type. The string conversions below depend on it.
    needSampleData(value.value(key, JSON()).is_string(), file, std::string("a comment needs the text \"") + key + "\"");
  }
  StoredComment comment{value["commentid"], value["author"], value["createddate"], value["text"], JSON::array(), {}};
  needSampleData(emails.count(comment.author) == 1, file, "a comment's author is not among the \"users\"");
  if (value.contains("mentions")) {
    needSampleData(value["mentions"].is_array(), file, "\"mentions\" is not a list");
    comment.mentions = value["mentions"];
  }
  if (value.contains("replies")) {
    needSampleData(!reply, file, "a reply holds replies");
    needSampleData(value["replies"].is_array(), file, "\"replies\" is not a list");
    for (const auto& item : value["replies"]) comment.replies.push_back(readComment(item, file, emails, true));
  }
  return comment;
}

// Returns the first value under `name`, or an empty string when the name is absent or has no '='.
// Names are compared undecoded, and the `false` leaves '+' as it is: for "target=fr&query=a%20b+c"
// and "query" the result is "a b+c".
std::string formBodyValue(const std::string& body, const std::string& name) {
  std::istringstream in(body);
  std::string pair;
  while (std::getline(in, pair, '&')) {
    const auto equals = pair.find('=');
    // Without an '=' `equals` is npos and substr takes the whole pair, so a bare name still
    // matches.
    if (pair.substr(0, equals) != name) continue;
    return equals == std::string::npos ? std::string() : httplib::detail::decode_url(pair.substr(equals + 1), false);
  }
  return {};
}

}  // namespace

// The handlers list, add, remove and users lock the mutex and hold it until they have replied,
// because they work on pointers and references into `reports`. The helpers take no lock and expect
// the caller to hold it. The mutex is not recursive, so one handler must not call another.
struct SampleComments::State {
  std::mutex mutex;
  JSON signedInUser;
  // Only the constructor adds reports. Requests change the records inside them, and a report that
  // had no file is answered 404.
  std::map<ReportKey, ReportComments> reports;
  // Goes up for each new comment or reply and is not lowered by a deletion, so an id handed out
  // here is not handed out again while the server runs.
  std::uint64_t nextID = 9500;
  std::uint64_t nextInstall = 42;

  // The fallback to a bare address serves the signed-in user, who can comment without being among
  // the report's users. Seeded authors were checked against that list while loading.
  JSON author(const ReportComments& report, const std::string& email) const {
    for (const auto& user : report.users) {
      if (user.value("useremail", "") == email) return user;
    }
    return JSON{{"useremail", email}};
  }

  // A StoredComment does not know its parent, so the caller passes the parent's id, and the
  // recursion passes this comment's id to its replies. Without a parent the field is an empty
  // string. All replies are included, hence the two fixed false flags.
  JSON toJSON(const ReportComments& report, const StoredComment& comment, const std::optional<std::string>& parent) const {
    JSON replies = JSON::array();
    for (const auto& reply : comment.replies) replies.push_back(toJSON(report, reply, comment.id));
    return JSON{{"createddate", comment.createdDate},
                {"commentid", comment.id},
                {"parentcommentid", parent.value_or("")},
                {"isdeleteallowed", comment.author == signedInUser.value("email_id", "")},
                {"content", {{"text", comment.text}, {"mentions", comment.mentions}}},
                {"replycount", comment.replies.size()},
                {"hasmorereplies", false},
                {"haspreviousreplies", false},
                {"authordetails", author(report, comment.author)},
                {"replies", replies}};
  }

  // Adds one level of replies, which is all a thread can have: three comments, one of them with
  // two replies, count as 5.
  static std::size_t count(const std::vector<StoredComment>& comments) {
    std::size_t total = comments.size();
    for (const auto& comment : comments) total += comment.replies.size();
    return total;
  }

  ReportComments* report(const httplib::Request& req) {
    auto found = reports.find({req.matches[1], req.matches[2], req.matches[3]});
    return found == reports.end() ? nullptr : &found->second;
  }

  void list(const httplib::Request& req, httplib::Response& res, bool replies) {
    std::lock_guard lock(mutex);
    ReportComments* r = report(req);
    if (!r) return sendJSON(res, 404, JSON{{"code", kUnknown}, {"message", "This report has no comments"}});
    auto& comments = r->records[req.matches[4]];
    // Points either at the record's own list or at one comment's replies, so the paging below
    // serves both routes.
    const std::vector<StoredComment>* shown = &comments;
    std::optional<std::string> parent;
    if (replies) {
      parent = req.matches[5].str();
      shown = nullptr;
      for (const auto& comment : comments) {
        if (comment.id == *parent) shown = &comment.replies;
      }
      if (!shown) return sendJSON(res, 404, JSON{{"code", kUnknown}, {"message", "No comment " + *parent}});
    }
    // The default limit is the full size, so leaving out both parameters shows everything.
    std::size_t from = 0, limit = shown->size();
    // Digits only: a sign, a space or a value too large is a bad request, not a number wrapped.
    const auto readCount = [&req](const char* name, std::size_t& into) {
      // An absent parameter keeps its default and passes, while one that is present but empty is
      // refused.
      if (!req.has_param(name)) return true;
      const std::string text = req.get_param_value(name);
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
      return error == std::errc() && end == text.data() + text.size();
    };
    if (!readCount("from", from) || !readCount("limit", limit)) {
      return sendJSON(res, 400, JSON{{"code", kUnknown}, {"message", "from and limit must be numbers"}});
    }
    JSON items = JSON::array();
    // Comparing i - from with the limit avoids the sum from + limit, which could overflow for a
    // huge limit. With five comments, from=2 and limit=2 give items 2 and 3, `end` becomes 4 and
    // more are reported. With from=7 nothing is shown and `end` stays 7.
    for (std::size_t i = from; i < shown->size() && i - from < limit; ++i) items.push_back(toJSON(*r, (*shown)[i], parent));
    const std::size_t end = from + items.size();
    // "commentscount" covers the whole record with its replies, whatever page or reply list is
    // shown. "endindex" is one past the last item.
    sendJSON(res, 200,
             JSON{{"commentsdisplay",
                   {{"format", "threadedview"}, {"hasmorecomments", end < shown->size()},
                    {"haspreviouscomments", from > 0 && !shown->empty()}, {"isreplylist", replies},
                    {"startindex", from}, {"endindex", end}}},
                  {"post", {{"commentscount", count(comments)}}},
                  {"comments", items}});
  }

  // Checks the body before taking the lock, so a malformed request gets 400 even when its report
  // does not exist.
  void add(const httplib::Request& req, httplib::Response& res, bool reply) {
    JSON body = JSON::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("data") || !body["data"].is_object() ||
        !body["data"].value("comment", JSON()).is_string() || body["data"]["comment"].get<std::string>().empty()) {
      return sendJSON(res, 400, JSON{{"code", kUnknown}, {"message", "A comment needs a text"}});
    }
    std::lock_guard lock(mutex);
    ReportComments* r = report(req);
    if (!r) return sendJSON(res, 404, JSON{{"code", kUnknown}, {"message", "This report has no comments"}});
    auto& comments = r->records[req.matches[4]];
    // The id is drawn before the parent is looked up, so a reply to an unknown comment uses one up
    // and leaves a gap. The date is a fixed text, the same for each new comment.
    StoredComment comment{std::to_string(nextID++), signedInUser.value("email_id", ""), "2026-03-10 12:00",
                          body["data"]["comment"].get<std::string>(), JSON::array(), {}};
    std::optional<std::string> parent;
    if (reply) {
      parent = req.matches[5].str();
      StoredComment* found = nullptr;
      // Only top-level comments are searched: answering a reply gets 404, which keeps threads at
      // two levels.
      for (auto& item : comments) {
        if (item.id == *parent) found = &item;
      }
      if (!found) return sendJSON(res, 404, JSON{{"code", kUnknown}, {"message", "No comment " + *parent}});
      found->replies.push_back(comment);
    } else {
      comments.push_back(comment);
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"post", {{"commentscount", count(comments)}}},
                            {"comment", toJSON(*r, comment, parent)}});
  }

  // Looks through comments and their replies for the id and stops at the first match. Erasing a
  // top-level comment takes its replies with it, so the count sent back can drop by more than one.
  void remove(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    ReportComments* r = report(req);
    if (!r) return sendJSON(res, 404, JSON{{"code", kUnknown}, {"message", "This report has no comments"}});
    auto& comments = r->records[req.matches[4]];
    const std::string id = req.matches[5];
    const std::string me = signedInUser.value("email_id", "");
    // `from` is the list that holds the match, either the record's comments or one comment's
    // replies, while the count is taken over the whole record after the erase.
    const auto refuseOrErase = [&](std::vector<StoredComment>& from, std::size_t i) {
      if (from[i].author != me) {
        sendJSON(res, 403, JSON{{"code", kNotYours}, {"message", "Only its author can delete comment " + id}});
        return;
      }
      from.erase(from.begin() + static_cast<std::ptrdiff_t>(i));
      sendJSON(res, 200, JSON{{"code", kSuccess}, {"commentscount", count(comments)}});
    };
    for (std::size_t i = 0; i < comments.size(); ++i) {
      // Returning at once matters, because the erase shifts the elements the loops are walking
      // over.
      if (comments[i].id == id) return refuseOrErase(comments, i);
      for (std::size_t j = 0; j < comments[i].replies.size(); ++j) {
        if (comments[i].replies[j].id == id) return refuseOrErase(comments[i].replies, j);
      }
    }
    sendJSON(res, 404, JSON{{"code", kUnknown}, {"message", "No comment " + id}});
  }

  void users(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    ReportComments* r = report(req);
    if (!r) return sendJSON(res, 404, JSON{{"code", kUnknown}, {"message", "This report has no comments"}});
    // A missing search key reads as an empty string, which is found in any text, so all users are
    // returned.
    const std::string key = req.get_param_value("searchkey");
    JSON found = JSON::array();
    for (const auto& user : r->users) {
      const std::string text = user.value("name", "") + " " + user.value("useremail", "");
      auto lower = [](std::string s) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which bytes of UTF-8 text can be where char is signed.
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
      };
      if (lower(text).find(lower(key)) != std::string::npos) found.push_back(user);
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"users", found}});
  }
};

// Runs before any route is installed, so it fills the state without the lock. A file that fails a
// check ends construction, leaving no half-loaded object.
SampleComments::SampleComments(const AppFolders& appFolders, JSON signedInUser) : state_(std::make_unique<State>()) {
  state_->signedInUser = std::move(signedInUser);
  for (const auto& [app, folder] : appFolders) {
    const auto commentsFolder = folder / "comments";
    if (!std::filesystem::is_directory(commentsFolder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(commentsFolder)) {
      if (entry.path().extension() != ".json") continue;
      const auto& file = entry.path();
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      JSON data = JSON::parse(text.str(), nullptr, false);
      needSampleData(!data.is_discarded() && data.is_object(), file, "not a JSON object");
      needSampleData(data.value("users", JSON()).is_array() && data.value("records", JSON()).is_object(), file,
           "needs a \"users\" list and a \"records\" object");
      ReportComments report;
      report.users = data["users"];
      // Gathered before the records are read, since readComment checks each author against it.
      std::set<std::string> emails;
      for (const auto& user : report.users) {
        needSampleData(user.value("useremail", JSON()).is_string(), file, "a user needs the text \"useremail\"");
        emails.insert(user["useremail"].get<std::string>());
      }
      for (const auto& [record, items] : data["records"].items()) {
        needSampleData(items.is_array(), file, "the comments of record " + record + " are not a list");
        auto& stored = report.records[record];
        for (const auto& item : items) stored.push_back(readComment(item, file, emails, false));
      }
      // The file name without its extension is the report's name in the path: Orders.json answers
      // under view/Orders.
      state_->reports[{app.first, app.second, file.stem().string()}] = std::move(report);
    }
  }
}

SampleComments::~SampleComments() = default;

// The handlers keep a plain pointer to the state, so this object must outlive the server's use of
// them.
void SampleComments::installRoutes(httplib::Server& server) {
  State* s = state_.get();
  const std::string view = R"(/api/v2/([^/]+)/([^/]+)/view/([^/]+))";
  // httplib matches a pattern against the whole path, so the shorter comments pattern does not
  // catch paths that end in a comment id.
  server.Get(view + "/users", [s](const auto& req, auto& res) { s->users(req, res); });
  server.Get(view + R"(/([^/]+)/comments)", [s](const auto& req, auto& res) { s->list(req, res, false); });
  server.Get(view + R"(/([^/]+)/comments/([^/]+))", [s](const auto& req, auto& res) { s->list(req, res, true); });
  server.Post(view + R"(/([^/]+)/comments)", [s](const auto& req, auto& res) { s->add(req, res, false); });
  server.Post(view + R"(/([^/]+)/comments/([^/]+))", [s](const auto& req, auto& res) { s->add(req, res, true); });
  server.Delete(view + R"(/([^/]+)/comments/([^/]+))", [s](const auto& req, auto& res) { s->remove(req, res); });

  // Push registration: any device is accepted once it names its install id and token.
  server.Post("/api/v2/pushnotification/installid", [s](const auto&, auto& res) {
    // httplib runs handlers on several threads, so the counter needs the lock too. The first
    // device gets "42", the next "43".
    std::lock_guard lock(s->mutex);
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"result", {{"installId", std::to_string(s->nextInstall++)}}}});
  });
  // Makes the handler for both registering and unregistering, which differ only in the message.
  // Nothing about the device is stored, so no lock is needed.
  const auto registration = [](bool add) {
    return [add](const httplib::Request& req, httplib::Response& res) {
      JSON body = JSON::parse(req.body, nullptr, false);
      // A body that failed to parse is not an object, so it ends up as null here together with a
      // missing "data".
      const JSON* data = body.is_object() && body.contains("data") && body["data"].is_object() ? &body["data"] : nullptr;
      if (!data || !data->value("insid", JSON()).is_string() || !data->value("nfid", JSON()).is_string() ||
          (*data)["nfid"].get<std::string>().empty()) {
        // The refusal goes out with HTTP 200, so a client has to read "code" to notice it.
        return sendJSON(res, 200, JSON{{"code", 2930}, {"message", "A device needs its install id and token"}});
      }
      sendJSON(res, 200, JSON{{"code", kSuccess}, {"message", add ? "Device registered" : "Device unregistered"}});
    };
  };
  server.Post("/api/v2/pushnotification", registration(true));
  server.Delete("/api/v2/pushnotification", registration(false));

  // Per-app feedback: the platform mails it to the app's owner and answers a line of text.
  server.Post("/api/v2/temp/mobile/sendfeedbackmail", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("message").empty()) {
      res.status = 400;
      res.set_content("A feedback needs a message", "text/plain");
      return;
    }
    res.set_content("Thank you, your feedback was sent", "text/plain");
  });

  // Translation: a toy translator that marks the text with the target language.
  server.Post("/api/google/translate/v1/oauth/querytranslate", [](const httplib::Request& req, httplib::Response& res) {
    const std::string target = req.get_param_value("target");
    if (target.empty() || req.get_param_value("source") != "en") {
      return sendJSON(res, 200, JSON{{"code", 2931}, {"message", "A translation needs a target and the source en"}});
    }
    // Taken from the raw body, so it does not depend on httplib having parsed the form. With
    // target "fr" and the query "Hello" the reply holds "[fr] Hello".
    const std::string text = formBodyValue(req.body, "query");
    sendJSON(res, 200, JSON{{"code", kSuccess},
                            {"data", {{"translations", JSON::array({JSON{{"translatedText", "[" + target + "] " + text},
                                                                        {"detectedSourceLanguage", "en"}}})}}}});
  });
}

}  // namespace omcore::tools
