/*
 * Answers the draft requests of a sample form from memory. Each handler goes through withForm,
 * which resolves the form from the path, takes the one mutex and hands over that form's drafts;
 * saves first have their body checked by draftContent. Requests for one draft then look it up by
 * id with findDraft while the lock is still held. Nothing is written to disk, so drafts end with
 * the SampleDrafts object.
 */
#include "tools/sample-platform/SampleDrafts.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

#include <httplib.h>

#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

namespace {

using JSON = nlohmann::ordered_json;

// Goes out with HTTP status 200: the client learns of the unknown draft from the code in the body.
void draftNotFound(httplib::Response& res) {
  sendJSON(res, 200, JSON{{"code", 2900}, {"message", "Draft not found"}});
}

/// The draft content of a save's body, which must be exactly {"data":{"draft_content":{...}}}.
std::optional<JSON> draftContent(const std::string& bodyText) {
  // With exceptions off, text that is no JSON gives a discarded value, which fails the is_object
  // test below like a wrong shape does.
  const JSON body = JSON::parse(bodyText, nullptr, false);
  if (!body.is_object() || body.size() != 1 || !body.contains("data")) return std::nullopt;
  const JSON& data = body["data"];
  if (!data.is_object() || data.size() != 1 || !data.contains("draft_content")) return std::nullopt;
  if (!data["draft_content"].is_object()) return std::nullopt;
  return data["draft_content"];
}

std::string nowText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // The time is UTC, and gmtime_r fills this local struct rather than a buffer shared between
  // threads.
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

/// A draft id of the path: decimal digits only.
std::optional<std::int64_t> draftIdOf(const std::string& text) {
  // Eighteen digits always fit in 64 bits, so stoll cannot throw here. Leading zeros are accepted:
  // "007" finds draft 7.
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoll(text);
}

}  // namespace

// The handlers keep a pointer to this object, so it must live as long as the server answers
// requests.
void SampleDrafts::installRoutes(httplib::Server& server) {
  // The form's drafts under the lock, or nothing (and a 404 sent) when the path names no sample
  // form.
  auto withForm = [this](const httplib::Request& req, httplib::Response& res, auto use) {
    const auto folder = appFolderOf(appFolders_, req.matches[1], req.matches[2]);
    const std::string form = req.matches[3];
    if (!folder || !isPlainName(form) || !std::filesystem::is_directory(*folder / "forms" / form)) {
      return sendJSON(res, 404, JSON{{"code", 2892}, {"message", "No such form"}});
    }
    // The lock is held for the whole of use, the sending included. The mutex is not recursive, so
    // a callback must not call withForm again.
    std::lock_guard lock(mutex_);
    // The first request for a form, even a plain list, creates its empty entry with nextId 1.
    use(forms_[{req.matches[1], req.matches[2], form}]);
  };
  // The pointer leads into the form's vector: it holds only under the lock and until a draft is
  // added or erased.
  auto findDraft = [](FormDrafts& drafts, const std::string& idText) -> Draft* {
    const auto id = draftIdOf(idText);
    if (!id) return nullptr;
    for (Draft& draft : drafts.drafts) {
      if (draft.id == *id) return &draft;
    }
    return nullptr;
  };
  const std::string drafts = R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/drafts)";
  const std::string oneDraft = drafts + "/([^/]+)";

  server.Get(drafts, [withForm](const httplib::Request& req, httplib::Response& res) {
    withForm(req, res, [&](FormDrafts& form) {
      JSON list = JSON::array();
      for (const Draft& draft : form.drafts) {
        JSON content = JSON::array();
        for (const auto& [linkName, entry] : draft.content.items()) {
          // Entries without a text value are left out of the list only; the request for a single
          // draft returns the whole content.
          if (entry.is_object() && entry.contains("field_value") && entry["field_value"].is_string()) {
            content.push_back(JSON{{linkName, entry["field_value"]}});
          }
        }
        list.push_back(JSON{{"draft_id", draft.id}, {"modified_date", draft.modifiedDate}, {"content", content}});
      }
      sendJSON(res, 200, JSON{{"code", 3000}, {"drafts", list}});
    });
  });
  server.Post(drafts, [withForm](const httplib::Request& req, httplib::Response& res) {
    // The body is checked before the form, so a bad body gets 400 even when the form does not
    // exist.
    auto content = draftContent(req.body);
    if (!content) return sendJSON(res, 400, JSON{{"code", 2400}, {"message", "The body is no draft"}});
    withForm(req, res, [&](FormDrafts& form) {
      if (form.drafts.size() >= maximumDrafts) {
        return sendJSON(res, 200, JSON{{"code", 9130}, {"message", "Draft limit reached"}});
      }
      // The counter only grows, so ids are not reused: after drafts 1, 2 and 3, deleting 3 makes
      // the next one 4.
      const std::int64_t id = form.nextId++;
      form.drafts.push_back(Draft{id, nowText(), std::move(*content)});
      sendJSON(res, 200, JSON{{"code", 3000}, {"status", "success"}, {"draft_id", id}});
    });
  });
  server.Patch(oneDraft, [withForm, findDraft](const httplib::Request& req, httplib::Response& res) {
    auto content = draftContent(req.body);
    if (!content) return sendJSON(res, 400, JSON{{"code", 2400}, {"message", "The body is no draft"}});
    withForm(req, res, [&](FormDrafts& form) {
      Draft* draft = findDraft(form, req.matches[4]);
      if (draft == nullptr) return draftNotFound(res);
      // The new content replaces the old as a whole; fields missing from the body are gone, not
      // merged.
      draft->content = std::move(*content);
      draft->modifiedDate = nowText();
      sendJSON(res, 200, JSON{{"code", 3000}, {"status", "success"}});
    });
  });
  server.Get(oneDraft, [withForm, findDraft](const httplib::Request& req, httplib::Response& res) {
    withForm(req, res, [&](FormDrafts& form) {
      const Draft* draft = findDraft(form, req.matches[4]);
      if (draft == nullptr) return draftNotFound(res);
      sendJSON(res, 200, JSON{{"code", 3000}, {"draft", draft->content}});
    });
  });
  server.Delete(oneDraft, [withForm, findDraft](const httplib::Request& req, httplib::Response& res) {
    withForm(req, res, [&](FormDrafts& form) {
      const Draft* draft = findDraft(form, req.matches[4]);
      if (draft == nullptr) return draftNotFound(res);
      // Matches by address, so exactly the draft found is erased; the pointer must not be used
      // afterwards.
      std::erase_if(form.drafts, [draft](const Draft& d) { return &d == draft; });
      sendJSON(res, 200, JSON{{"code", 3000}, {"status", "success"}});
    });
  });
}

}  // namespace omcore::tools
