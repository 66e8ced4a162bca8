// The record comment, push registration, translation and feedback subcommands.

#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/collaboration/Feedback.h"
#include "omcore/collaboration/PushRegistration.h"
#include "omcore/collaboration/RecordCommentsAPIService.h"
#include "omcore/collaboration/Translation.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore::demo {

// Turns control characters into visible escapes so that text from the platform stays on one
// terminal line and cannot move the cursor. A backslash is doubled, so a typed backslash followed
// by n still reads differently from an escaped newline. Bytes from 0x80 up pass through unchanged,
// which keeps UTF-8 text intact.
std::string printableText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  // The loop variable has to be unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
  // negative, pass the c < 0x20 test below and be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\t': shown += "\\t"; break;
      case '\\': shown += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Exactly enough for a backslash, an x, two hex digits and the terminating zero: the
          // byte 0x1b becomes \x1b.
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          shown += escaped;
        } else {
          shown += static_cast<char>(c);
        }
    }
  }
  return shown;
}

// Prints a comment as a line of id, author and date and a line of text, then calls itself for each
// loaded reply with four more spaces of indent, so nesting depth shows as indentation. Text that
// came from the platform goes through printableText first.
void printComment(const Comment& comment, const std::string& indent, DemoOutput& output) {
  output.line(indent + printableText(comment.commentID) + "  " + printableText(comment.author.email) + ", " +
              printableText(comment.createdDate) + (comment.isDeleteAllowed ? " (yours)" : ""));
  output.line(indent + "  " + printableText(comment.content.text));
  // replyCount is the platform's total, while getReplies holds just the replies that came with
  // this answer. With a replyCount of 5 and 2 loaded, the extra line gives both numbers; when all
  // are loaded it is left out.
  if (comment.replyCount > static_cast<std::int64_t>(comment.getReplies().size())) {
    output.line(indent + "  " + countedWords(comment.replyCount, "reply", "replies") + ", " +
                std::to_string(comment.getReplies().size()) + " shown");
  }
  for (const auto& reply : comment.getReplies()) printComment(reply, indent + "    ", output);
}

namespace {

// Builds the service from the workspace, app and report named in the options, with the component
// type fixed to report. The commands that list, add and delete comments all start here, so they
// address the same report in the same way.
RecordCommentsAPIService commentsService(const DemoOptions& options) {
  return RecordCommentsAPIService(std::make_shared<const ReportInfo>(
      std::nullopt, options.appWorkspace, options.appLinkName, options.reportLinkName, ComponentType::report,
      std::nullopt, std::nullopt, false, options.environmentInfo()));
}

JSON userJSON(const User& user) { return JSON{{"email", user.email}, {"userID", user.userID}, {"ouid", user.ouid}}; }

// Builds the machine-readable form of a comment, recursing through its loaded replies as
// printComment does. Strings go in raw, without printableText, because the JSON writer does its
// own escaping and a reader needs the real text.
JSON commentJSON(const Comment& comment) {
  // Starting from an explicit array matters: a default JSON value is null, so a comment without
  // mentions would otherwise be written as null instead of []. The same holds for the replies
  // below.
  JSON mentions = JSON::array();
  for (const auto& m : comment.content.mentions) {
    mentions.push_back(JSON{{"offset", m.offset}, {"length", m.length}, {"userID", m.userID}});
  }
  JSON replies = JSON::array();
  for (const auto& reply : comment.getReplies()) replies.push_back(commentJSON(reply));
  // A missing optional becomes null and its key stays, so a reader can tell "not told" from false
  // in hasmorereplies and haspreviousreplies, and a comment without a parent still has a
  // parentCommentID key.
  return JSON{{"commentID", comment.commentID},
              {"parentCommentID", comment.parentCommentID ? JSON(*comment.parentCommentID) : JSON()},
              {"createdDate", comment.createdDate},
              {"content", {{"text", comment.content.text}, {"mentions", mentions}}},
              {"replyCount", comment.replyCount},
              {"author", userJSON(comment.author)},
              {"isDeleteAllowed", comment.isDeleteAllowed},
              {"hasmorereplies", comment.hasmorereplies ? JSON(*comment.hasmorereplies) : JSON()},
              {"haspreviousreplies", comment.haspreviousreplies ? JSON(*comment.haspreviousreplies) : JSON()},
              {"replies", replies}};
}

// Reads a whole number from 0 to 1000000. Returns nothing on success and the message for the user
// on failure, in which case into keeps its old value.
std::optional<std::string> readCount(const std::string& name, const std::string& text, int& into) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // pointer has to be compared with the end of the text: "12x" parses as 12 but is refused. A
  // leading space or plus sign is refused too, and a number too large for int comes back as an
  // error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > 1000000) {
    return name + " wants a number from 0 to 1000000, not " + text;
  }
  into = value;
  return std::nullopt;
}

}  // namespace

// The options that belong to the commands in this group. Each handler stores its value in
// DemoOptions and returns nothing, or returns the reason the value is refused and leaves the
// options alone. The commands further down read those fields and do not parse text themselves.
std::vector<DemoOption> commentOptionTable() {
  std::vector<DemoOption> table;
  table.push_back({"--replies", "ID", "", false, false, [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     if (value.empty()) return "--replies needs a comment's id";
                     options.commentReplies = value;
                     return std::nullopt;
                   }});
  // Parses into a local first, so commentLimit is set only once the text has passed readCount. 0
  // is accepted.
  table.push_back({"--limit", "M", "", false, false, [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     int limit = 0;
                     if (auto reason = readCount("--limit", value, limit)) return reason;
                     options.commentLimit = limit;
                     return std::nullopt;
                   }});
  table.push_back({"--reply-to", "ID", "", false, false, [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     if (value.empty()) return "--reply-to needs a comment's id";
                     options.commentReplyTo = value;
                     return std::nullopt;
                   }});
  // A plain switch: it takes no value name, and its handler ignores the value and just sets the
  // flag that runPushRegister reads.
  table.push_back({"--unregister", "", "", false, false, [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.pushUnregister = true;
                     return std::nullopt;
                   }});
  table.push_back({"--to", "CODE", "", false, false, [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     if (value.empty()) return "--to needs a language code such as de";
                     options.translateTo = value;
                     return std::nullopt;
                   }});
  return table;
}

// Lists a record's comments, or the replies to one comment, first as text and then as JSON. One
// request is made for the list; further requests are made only to explain a failure or an empty
// answer.
int runComments(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const auto service = commentsService(options);
  auto list = awaitPromise<CommentsList>(session, [&] {
    // The order of these cases decides which options count: with --replies the start and the limit
    // are not looked at, and without a start the service is asked with no page size at all.
    if (options.commentReplies) {
      return service.getCommentsForReplies(options.recordID, *options.commentReplies, std::nullopt, std::nullopt);
    }
    if (options.approvalFrom) {
      return service.getComments(options.recordID, std::nullopt, *options.approvalFrom, *options.commentLimit);
    }
    return service.getComments(options.recordID, std::nullopt, std::nullopt);
  });
  if (auto error = list.error()) {
    // The comments' reader cannot read the platform's refusal of an app it does not have.
    if (auto status = demoAppNotThere(session, options, "comments", output)) return *status;
    // Reached when the check above found nothing to say about the app, so the original error is
    // reported as it came.
    return output.error("comments", *error);
  }
  const auto& value = list.value();
  // The platform answers a record it does not hold with an empty thread: an empty one is told
  // apart by asking the report for the record.
  if (value.comments.empty() && !options.commentReplies) {
    // A status here means the check has settled how the command ends, and it is returned as the
    // exit code. Without one, the record simply has no comments and the code goes on to print
    // "none".
    if (auto status =
            demoRecordNotThereInstead(session, options, options.reportLinkName, options.recordID, "comments", output)) {
      return *status;
    }
  }
  // The number in the heading is the platform's commentsCount, which can be larger than the number
  // of comments printed below it; "more follow" marks that there are further pages.
  output.heading((options.commentReplies ? "Replies to comment " + *options.commentReplies + " on " : "Comments on ") +
                 options.reportLinkName + " " + options.recordID + " (" + std::to_string(value.commentsCount) +
                 " in all)");
  for (const auto& comment : value.comments) printComment(comment, "  ", output);
  if (value.comments.empty()) output.line("  none");
  if (value.commentsDisplay.hasMoreComments) output.line("  more follow");
  JSON comments = JSON::array();
  for (const auto& comment : value.comments) comments.push_back(commentJSON(comment));
  output.value(JSON{{"commentsCount", value.commentsCount},
                    {"commentsDisplay",
                     {{"format", caseName(value.commentsDisplay.format)},
                      {"hasMoreComments", value.commentsDisplay.hasMoreComments},
                      {"haspreviouscomments", value.commentsDisplay.haspreviouscomments},
                      {"isReplyList", value.commentsDisplay.isReplyList},
                      {"startIndex", value.commentsDisplay.startIndex},
                      {"endIndex", value.commentsDisplay.endIndex}}},
                    {"comments", comments}});
  return exitSuccess;
}

// Adds a comment, or a reply when commentReplyTo is set, and prints the comment as the platform
// returned it together with the new total.
int runCommentAdd(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // A platform may take a comment on a record it does not hold and answer success (the sample
  // platform opens a thread for it): the report is asked for the record first, and nothing is sent
  // when it is not there.
  if (auto status =
          demoRecordsNotThere(session, options, options.reportLinkName, {options.recordID}, "comment-add", output)) {
    return *status;
  }
  const auto service = commentsService(options);
  // commentReplyTo is passed on as the optional it is, so one call serves both cases: empty for a
  // new comment, an id for a reply.
  auto added = awaitPromise<CommentSuccessResponse>(
      session, [&] { return service.addComment(options.recordID, options.commentText, options.commentReplyTo); });
  if (auto error = added.error()) return output.error("comment-add", *error);
  const auto& value = added.value();
  output.heading(std::string(options.commentReplyTo ? "Replied to comment " + *options.commentReplyTo : "Commented") +
                 " on " + options.reportLinkName + " " + options.recordID);
  printComment(value.comment, "  ", output);
  output.line("  The record has " + countedWords(value.commentsCount, "comment", "comments") + " now");
  output.value(JSON{{"commentsCount", value.commentsCount}, {"comment", commentJSON(value.comment)}});
  return exitSuccess;
}

namespace {

/// How many pages of comments, and of replies, the demo reads at most to find one.
constexpr int kLargestCommentPageCount = 100;
// The page size asked for from the second page on. The first request names no size and takes the
// service's own.
constexpr int kCommentPage = 50;

/// The record's comment or reply with that id as a host finds it in the thread: every page of
/// comments and, under a comment whose replies are not all loaded, its replies. Nothing when the
/// record has none with that id; the failure of a request as it came.
Result<std::optional<Comment>> findComment(const DemoSession& session, const RecordCommentsAPIService& service,
                                           const std::string& recordID, const std::string& commentID) {
  using Found = std::optional<Comment>;
  // Empty until the first answer arrives, which is also how the loop knows that it is making the
  // first request.
  std::optional<CommentsList> page;
  for (int pages = 0; pages < kLargestCommentPageCount; ++pages) {
    // Taken before page is replaced by the next answer, because the test at the end of the loop
    // compares this start with the new page's end. If the first page ends at 10, the second
    // request starts at 10; should that answer also end at 10, the loop stops instead of asking
    // for the same page again.
    const std::int64_t from = page ? page->commentsDisplay.endIndex : 0;
    auto next = awaitPromise<CommentsList>(session, [&] {
      return page ? service.getComments(recordID, std::nullopt, from, kCommentPage)
                  : service.getComments(recordID, std::nullopt, std::nullopt);
    });
    if (const auto& error = next.error()) return Result<Found>::failure(*error);
    page = next.value();
    for (const auto& comment : page->comments) {
      if (comment.commentID == commentID) return Result<Found>::success(comment);
      // A copy, since the fetched list may take its place. The replies that came with the page are
      // searched without another request when they are complete.
      std::vector<Comment> replies = comment.getReplies();
      // Either sign is enough to fetch: a total above the number loaded, or the platform's own
      // flag. An absent flag counts as false.
      if (comment.replyCount > static_cast<std::int64_t>(replies.size()) || comment.hasmorereplies.value_or(false)) {
        auto all = awaitPromise<CommentsList>(session, [&] {
          return service.getCommentsForReplies(recordID, comment.commentID, std::nullopt, std::nullopt);
        });
        if (const auto& error = all.error()) return Result<Found>::failure(*error);
        // Replaces the loaded replies and does not append to them, so no reply is looked at twice.
        replies = all.value().comments;
      }
      for (const auto& reply : replies) {
        if (reply.commentID == commentID) return Result<Found>::success(reply);
      }
    }
    // The last page, or one that moves no further.
    if (!page->commentsDisplay.hasMoreComments || page->commentsDisplay.endIndex <= from) break;
  }
  // A success holding nothing means the search ended without a match, either at the last page or
  // at the page limit. Callers must test error() first and then the optional inside.
  return Result<Found>::success(std::nullopt);
}

}  // namespace

// Deletes a comment only after findComment has shown that it exists and that the platform allows
// this user to delete it. A comment that fails either test ends the command with
// exitUnexpectedAnswer before any delete request goes out.
int runCommentDelete(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const auto service = commentsService(options);
  // The platform answers a refused delete with no count, which the library reads as a reply that
  // does not read: the thread says first whether the comment is there and whose it is.
  auto found = findComment(session, service, options.recordID, options.commentID);
  // This failure belongs to the search and not to the delete, which the error's label tells the
  // user.
  if (auto error = found.error()) {
    if (auto status = demoAppNotThere(session, options, "comment-delete", output)) return *status;
    return output.error("comment-delete (the record's comments)", *error);
  }
  const std::string where = " on record " + options.recordID + " of " + options.reportLinkName;
  if (!found.value()) {
    return output.fail(exitUnexpectedAnswer, "comment-delete: no comment " + printableText(options.commentID) + where);
  }
  // The optional is known to hold a comment from here on, because the check above has returned
  // otherwise.
  if (!found.value()->isDeleteAllowed) {
    return output.fail(exitUnexpectedAnswer, "comment-delete: comment " + printableText(options.commentID) + where +
                                                 " is " + printableText(found.value()->author.email) +
                                                 "'s, not yours to delete (nothing was sent)");
  }
  // The answer to a delete is the record's comment count, printed below as the number it has now.
  auto count = awaitPromise<std::int64_t>(session, [&] { return service.deleteComment(options.recordID, options.commentID); });
  if (auto error = count.error()) return output.error("comment-delete", *error);
  output.heading("Deleted comment " + options.commentID + " of " + options.reportLinkName + " " + options.recordID);
  output.line("  The record has " + countedWords(count.value(), "comment", "comments") + " now");
  output.value(JSON{{"deleted", options.commentID}, {"commentsCount", count.value()}});
  return exitSuccess;
}

// Registers this install for push messages, or takes the registration back when pushUnregister is
// set. It works in two steps, since the install id from the first request is part of what the
// second one sends; if the first fails, the second is not made.
int runPushRegister(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto installID = session.await<std::string>([](ResultCompletion<std::string> done) {
    OMNotificationServiceUtil::fetchINSId(std::move(done));
  });
  if (auto error = installID.error()) return output.error("push-register (install id)", *error);
  // The same description serves both directions, so unregistering sends the install id and token
  // as registering does. The token comes from the options, not from the system.
  const APNSActionInfo info(DeviceInfo::systemVersion(), DeviceInfo::model(), "org.omcore.demo", APNSMode::development,
                            installID.value(), options.pushToken);
  // info is captured by reference and must outlive the request; it does, as await hands back the
  // result before this function moves on.
  auto message = session.await<std::string>([&](ResultCompletion<std::string> done) {
    if (options.pushUnregister) {
      OMNotificationServiceUtil::unRegisterAPNS(info, std::move(done));
    } else {
      OMNotificationServiceUtil::registerAPNS(info, std::move(done));
    }
  });
  if (auto error = message.error()) return output.error("push-register", *error);
  output.heading(options.pushUnregister ? "Push unregistration" : "Push registration");
  output.line("  Install id: " + printableText(installID.value()));
  output.line("  The platform says: " + printableText(message.value()));
  output.value(JSON{{"installID", installID.value()},
                    {"action", rawValue(options.pushUnregister ? APNSAction::unRegister : APNSAction::register_)},
                    {"message", message.value()}});
  return exitSuccess;
}

// Sends the text for translation and prints each translated string it finds. The JSON output is
// the whole reply, unchanged, whatever its shape.
int runTranslate(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto reply = session.await<JSON>([&](ResultCompletion<JSON> done) {
    OMTranslationAPIService::fetchTranslationStrings(options.translateText, options.translateTo, std::move(done));
  });
  if (auto error = reply.error()) return output.error("translate", *error);
  output.heading("Translation into " + options.translateTo);
  // The reply is the translation service's own object; the sample platform's holds
  // "data"."translations"[]."translatedText".
  bool shown = false;
  const JSON& value = reply.value();
  // Each level is tested before it is indexed: value is const, and operator[] on a const JSON
  // object must not be given a missing key. contains answers false for anything but an object, so
  // a reply that is an array or a string also falls through.
  if (value.contains("data") && value["data"].is_object() && value["data"].contains("translations") &&
      value["data"]["translations"].is_array()) {
    for (const auto& item : value["data"]["translations"]) {
      if (item.is_object() && item.contains("translatedText") && item["translatedText"].is_string()) {
        output.line("  " + printableText(item["translatedText"].get<std::string>()));
        shown = true;
      }
    }
  }
  // A reply of another shape, or one with no translated strings, is shown whole, so the user still
  // sees what came back.
  if (!shown) output.line("  " + printableText(value.dump()));
  output.value(value);
  return exitSuccess;
}

// Sends the title and message from the options as they stand and shows the platform's answer,
// escaped in the text line and raw in the JSON.
int runFeedback(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto reply = session.await<std::string>([&](ResultCompletion<std::string> done) {
    OMFeedbackAPIService::submitIndividualAppFeedback(options.feedbackTitle, options.feedbackMessage, std::move(done));
  });
  if (auto error = reply.error()) return output.error("feedback", *error);
  output.heading("Feedback sent");
  output.line("  The platform says: " + printableText(reply.value()));
  output.value(JSON{{"reply", reply.value()}});
  return exitSuccess;
}

}  // namespace omcore::demo
