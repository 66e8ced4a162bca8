/*
 * Pins down the exact text that URLPathConstants builds for the service's request paths. Tables
 * pair a path value with its expected string and check it through both exits: getPath(), which
 * returns the text or throws, and encodedPath(), which returns a Result. The remaining tests cover
 * how a caller's name is escaped into a single segment, which names are refused with
 * RequestError::invalidURL, and the literal key strings used beside the paths. The expected
 * strings are written out in full, so a changed slash, letter case or segment order fails a test.
 */
#include "omcore/core/URLPathConstants.h"

#include <gtest/gtest.h>

#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

using P = URLPathConstants;

// Builds the nested value that P::mobileV2 wraps. The workspace, application and component names
// are fixed, so rows using this helper differ only in the operation, which becomes the last
// segment.
P::MobileV2 mobile(P::Report operation) {
  // The names go in as workspace, application, component kind and component name, which comes out
  // as "/acme/sales/view/orders" before the operation is added.
  return P::MobileV2::reportAppUri(P::AppUri::appUriComponent("acme", "sales", P::AppUri::Component::view, "orders"),
                                   operation);
}

// Compares each row twice, once per exit, so the throwing and the Result form cannot drift apart.
// A new kind of path needs a row here, because nothing in the loop notices a kind that the table
// lacks.
TEST(URLPathConstants, EveryCaseHasItsPath) {
  // The leading slash is part of the contract and differs between kinds: "/api/v2/myworkspaces"
  // has one, "api/v2/user" has none. An absent name drops its segment while an empty one keeps it,
  // so applications(std::nullopt) gives "/api/v2/applications" and applications("") gives
  // "/api/v2//applications". The components and sections calls take the application before the
  // workspace, though the path has them the other way round. An optional parent name is joined to
  // the field with a dot after each half is escaped: "S?x" and "to/tal" become "S%3Fx.to%2Ftal".
  const std::vector<std::pair<P, std::string>> cases = {
      {P::demoUsers("scope", "prodApp"), "/api/v2/scope/prodApp/demousers"},
      {P::apnsWithAction("installid"), "api/v2/pushnotification/installid"},
      {P::makeDefaultWorkSpace("acme"), "/api/v2/acme/makedefault"},
      {P::applications(std::nullopt), "/api/v2/applications"},
      {P::applications("acme"), "/api/v2/acme/applications"},
      {P::applications(""), "/api/v2//applications"},
      {P::components("sales", "acme"), "/api/v2/acme/sales/components"},
      {P::sections("sales", "acme"), "/api/v2/acme/sales/sections"},
      {P::mobileV2(mobile(P::Report::decrypt)), "/mobileapi/v2/acme/sales/view/orders/decrypt"},
      {P::mobileV2(mobile(P::Report::getRelatedRecords)), "/mobileapi/v2/acme/sales/view/orders/getrelatedrecords"},
      {P::pivotReport("acme", "sales", "pivot1"), "/mobileapi/v2/acme/sales/view/pivot1/viewrecords"},
      {P::feedbackEditAccess("acme", "sales"), "/api/acme/xml/sales/developer/add"},
      {P::page("acme", "sales", "pivot1"), "/mobileapi/v2/acme/sales/pivot1/getMobilePage"},
      {P::fileDownload("acme", "sales", "orders", "42", "photo"), "api/v2/acme/sales/report/orders/42/photo/downloadfile"},
      {P::reportExport("acme", "sales", "orders"), "api/v2/acme/sales/report/orders/export"},
      {P::blueprintInfo("acme", "sales", "orders", "42"), "api/v2/acme/sales/report/orders/42/transitions"},
      {P::executeTransition("acme", "sales", "orders"), "api/v2/acme/sales/report/orders/blueprint/execute"},
      {P::pushnotification("acme", "sales", "orders"), "api/v2/acme/sales/report/orders/pushnotification"},
      {P::customAction("acme", "sales", "orders", "wf9"), "api/v2/acme/sales/view/orders/action/wf9/execute"},
      {P::recordDuplicate("acme", "sales", "orders"), "api/v2/acme/sales/view/orders/record/duplicate"},
      {P::recordDelete("acme", "sales", "orders"), "api/v2/acme/sales/view/orders"},
      {P::aggregateSummary("acme", "sales", "orders"), "api/v2/acme/sales/report/orders/showsummary"},
      {P::recordCount("acme", "sales", "orders"), "api/v2/acme/sales/report/orders/recordcount"},
      {P::userInfo(), "api/v2/user"},
      {P::newPushnotification(), "api/v2/notifications"},
      {P::newPushnotificationRedirection(), "api/v2/notifications/details"},
      {P::newPushnotificationCount(), "api/v2/notifications/count"},
      {P::newPushnotificationApps(), "api/v2/notifications/apps"},
      {P::apnsRegister(), "api/v2/pushnotification"},
      {P::workSpace(), "/api/v2/myworkspaces"},
      {P::htmlPage(), "showHtmlViewApi.do"},
      {P::individualAppFeedbackSubmit(), "/api/v2/temp/mobile/sendfeedbackmail"},
      {P::font(), "api/v2/fontdetails"},
      {P::companyLogo("acme"), "/api/v2/acme/companylogo"},
      {P::recordSummary("acme", "sales", "orders", "42"), "/mobileapi/v2/acme/sales/view/orders/42/getrecordsummary"},
      {P::recordSummary("acme", "sales", "orders", "4/2?x"),
       "/mobileapi/v2/acme/sales/view/orders/4%2F2%3Fx/getrecordsummary"},
      {P::reportAudit("acme", "sales", "orders"), "/mobileapi/v2/acme/sales/report/orders/audit"},
      {P::viewRecords("acme", "sales", "orders"), "/mobileapi/v2/acme/sales/view/orders/viewrecords"},
      {P::autofilterOptions("acme", "sales", "orders", "Status"),
       "/api/v2/acme/sales/report/orders/field/Status/autofilteroptions"},
      {P::autofilterOptions("acme", "sales", "orders", ""), "/api/v2/acme/sales/report/orders/field//autofilteroptions"},
      {P::allAutofilterOptions("acme", "sales", "orders"), "/api/v2/acme/sales/report/orders/allautofilteroptions"},
      {P::approvals("acme", "sales"), "/mobileapi/v2/acme/sales/approvals"},
      {P::approvalAction("acme", "sales", "leave", "42", "approved"),
       "/mobileapi/v2/acme/sales/approval-action/leave/42/approved"},
      {P::approvalAction("acme", "sales", "leave", "a/b", "rejected"),
       "/mobileapi/v2/acme/sales/approval-action/leave/a%2Fb/rejected"},
      {P::approvalAction("acme", "sales", "f?x", "4#2", "recalled"),
       "/mobileapi/v2/acme/sales/approval-action/f%3Fx/4%232/recalled"},
      {P::getAllOptions("acme", "sales", "orders", "City"), "/api/v2/acme/sales/form/orders/field/City/getalloptions"},
      {P::getAllOptions("acme", "sales", "orders", "rows.City"),
       "/api/v2/acme/sales/form/orders/field/rows.City/getalloptions"},
      {P::getAllOptions("acme", "sales", "orders", "a/b?c"),
       "/api/v2/acme/sales/form/orders/field/a%2Fb%3Fc/getalloptions"},
      {P::pageExternalData("acme", "sales", "home"), "api/v2/acme/sales/home/externalpagedata"},
      {P::pageUpdatedMarkup("acme", "sales", "home"), "api/v2/acme/sales/home/updatedoml"},
      {P::pageImage("acme", "sales", "h/o?me"), "mobileapi/v2/acme/sales/h%2Fo%3Fme/pageImage"},
      {P::pageFunction("acme", "sales", "home"), "mobileapi/v2/acme/sales/page/home/pageNewBtnAction"},
      {P::quvaCalculate("w", "a", "orders", "total"), "api/v2/w/a/form/orders/field/total/quvacalculate"},
      {P::quvaCalculate("w", "a", "orders", "total", "S"), "api/v2/w/a/form/orders/field/S.total/quvacalculate"},
      {P::quvaCalculate("w", "a", "orders", "to/tal", "S?x"),
       "api/v2/w/a/form/orders/field/S%3Fx.to%2Ftal/quvacalculate"},
      {P::quvaCalculate("w", "a", "orders", "a.b"), "api/v2/w/a/form/orders/field/a.b/quvacalculate"},
      {P::formMeta("ws2", "app2", "F"), "api/v2/ws2/app2/form/F/meta"},
      {P::formMeta("w", "a", "a/b?c#d"), "api/v2/w/a/form/a%2Fb%3Fc%23d/meta"},
      {P::formMeta("w", "", "F"), "api/v2/w//form/F/meta"},
      {P::formOnLoad("w", "a", "orders"), "api/v2/w/a/form/orders/onload"},
      {P::formOnLoad("w/x", "a", "o?r"), "api/v2/w%2Fx/a/form/o%3Fr/onload"},
      {P::formSubmit("w", "a", "New_Job"), "api/v2/w/a/form/New_Job"},
      {P::formSubmit("w", "a", "a/b"), "api/v2/w/a/form/a%2Fb"},
      {P::recordUpdate("w", "a", "R"), "api/v2/w/a/view/R"},
      {P::recordUpdate("w", "a", "R", "42"), "api/v2/w/a/view/R/42"},
      {P::recordUpdate("w", "a", "R", "a/b"), "api/v2/w/a/view/R/a%2Fb"},
      {P::formDrafts("w", "a", "f"), "api/v2/w/a/form/f/drafts"},
      {P::formDrafts("w", "a?b", "f/g"), "api/v2/w/a%3Fb/form/f%2Fg/drafts"},
      {P::formDraft("w", "a", "f", "42"), "api/v2/w/a/form/f/drafts/42"},
      {P::mediaUpload("W", "APP", "FORM", "pic"), "/api/v2/W/APP/form/FORM/pic/uploadfile"},
      {P::mediaUpload("W", "APP", "FORM", "pic", "items"), "/api/v2/W/APP/form/FORM/items.pic/uploadfile"},
      {P::mediaUpload("W", "APP", "FORM", "p/c", "it?ms"), "/api/v2/W/APP/form/FORM/it%3Fms.p%2Fc/uploadfile"},
      {P::mediaUpload("W", "APP", "FORM", ""), "/api/v2/W/APP/form/FORM//uploadfile"},
      {P::mediaDownload("W", "APP", "r1", "42", "pic"), "/api/v2/W/APP/report/r1/42/pic/downloadfile"},
      {P::mediaDownload("W", "APP", "r1", "42", "pic", "items"), "/api/v2/W/APP/report/r1/42/items.pic/downloadfile"},
      {P::mediaDownload("W", "APP", "r/1", "4 2", "pic"), "/api/v2/W/APP/report/r%2F1/4%202/pic/downloadfile"},
      {P::pageAREndpoint("W", "APP", "Tour", APIPathKeys::arSets), "api/v2/W/APP/page/Tour/ARsets"},
      {P::pageAREndpoint("W", "a?b", "T/x", APIPathKeys::arDownload), "api/v2/W/a%3Fb/page/T%2Fx/ARdownload"},
      {P::reportFieldAREndpoint("W", "APP", "r1", "42", "model", APIPathKeys::arDetails),
       "/api/v2/W/APP/report/r1/42/model/ARdetails"},
      {P::reportFieldAREndpoint("W", "APP", "r1", "4/2?x=1", "model", APIPathKeys::arDownload),
       "/api/v2/W/APP/report/r1/4%2F2%3Fx=1/model/ARdownload"},
      {P::formFieldEndpoint("w", "a", "F", "product", std::nullopt, "options"), "api/v2/w/a/form/F/field/product/options"},
      {P::formFieldEndpoint("w", "a", "F", "product", "items", "options"),
       "api/v2/w/a/form/F/field/items.product/options"},
      {P::formFieldEndpoint("w", "a", "F", "p/x", "i?t", "displayfields"),
       "api/v2/w/a/form/F/field/i%3Ft.p%2Fx/displayfields"},
      {P::crmValues("w", "a", "F"), "mobileapi/v2/w/a/form/F/getcrmvalues"},
      {P::crmSummary("Contacts", "X"), "crm/v2/Contacts/X"},
      {P::crmSummary("Contacts", "a/b?c"), "crm/v2/Contacts/a%2Fb%3Fc"},
      {P::commentUsers("W", "APP", "R"), "/api/v2/W/APP/view/R/users"},
      {P::recordComments("W", "APP", "R", "9"), "/api/v2/W/APP/view/R/9/comments"},
      {P::recordComments("W", "APP", "R", "9", "77"), "/api/v2/W/APP/view/R/9/comments/77"},
      {P::recordComments("W", "APP", "R", "9/..", "5?x#y"), "/api/v2/W/APP/view/R/9%2F../comments/5%3Fx%23y"},
      {P::connectionList("w1", "a1"), "api/v2/w1/a1/connection/references"},
      {P::connectionComponents("w1", "a1", "c1"), "api/v2/w1/a1/connection/c1/references"},
      {P::connectionMatchedAuthorization("w1", "a1", "c1"), "api/v2/w1/a1/connection/c1/authorisation"},
      {P::resuseConnection("w1", "a1", "c1", "55"), "api/v2/w1/a1/connection/c1/authorisation/55"},
      {P::resuseConnection("w1", "a1", "c/1", "5 5"), "api/v2/w1/a1/connection/c%2F1/authorisation/5%205"},
  };
  // The rows share no state, so their order does not matter.
  for (const auto& [path, expected] : cases) {
    // The kind is printed as a number, which tells the failing row's kind apart when two expected
    // strings look alike. An EXPECT lets the Result form of the same row be checked as well.
    EXPECT_EQ(path.getPath(), expected) << static_cast<int>(path.kind());
    const Result<EncodedPath> encoded = path.encodedPath();
    // This must be an ASSERT, since the next line reads value(), which only a successful Result
    // holds. A failure here ends the test and leaves the later rows unchecked.
    ASSERT_TRUE(encoded.isSuccess()) << static_cast<int>(path.kind());
    EXPECT_EQ(encoded.value().text(), expected) << static_cast<int>(path.kind());
  }
}

// Checks the inner path values on their own, without the "/mobileapi/v2" prefix that P::mobileV2
// puts in front of them. The inner text starts with a slash, so the prefix must not end with one.
TEST(URLPathConstants, NestedPaths) {
  auto uri = P::AppUri::appUriComponent("w", "a", P::AppUri::Component::view, "r");
  EXPECT_EQ(uri.getPath(), "/w/a/view/r");
  // The operation is appended to the text of the application path: "/w/a/view/r" plus "/decrypt".
  EXPECT_EQ(P::MobileV2::reportAppUri(uri, P::Report::decrypt).getPath(), "/w/a/view/r/decrypt");
  // The raw values are the segment texts themselves. They are lower case even where the enumerator
  // is not, as getRelatedRecords becomes "getrelatedrecords".
  EXPECT_EQ(rawValue(P::AppUri::Component::view), "view");
  EXPECT_EQ(rawValue(P::Report::getRelatedRecords), "getrelatedrecords");
  EXPECT_EQ(rawValue(P::Report::decrypt), "decrypt");
}

// A name given by the caller must fill exactly one path segment, whatever characters it holds. A
// raw "/" would add a segment, while a raw "?" or "#" would end the path early.
TEST(URLPathConstants, NamesStayOneSegment) {
  struct Case {
    const char* name;
    const char* segment;
  };
  // A percent sign is always escaped again, so "%2E%2E" becomes "%252E%252E" and decodes back to
  // the name, not to "..". Text outside ASCII is escaped byte by byte, which turns the two bytes
  // C3 A9 into "%C3%A9". Characters such as ":", "@", "&" and "=" stay as they are, but ";" is
  // escaped. Only the whole names "." and ".." are special, so "..." and ".hidden" pass unchanged.
  const std::vector<Case> cases = {
      {"sales_app2", "sales_app2"},
      {"a-b.c~d", "a-b.c~d"},
      {"a/b", "a%2Fb"},
      {"q?x=1", "q%3Fx=1"},
      {"frag#1", "frag%231"},
      {"50%", "50%25"},
      {"%2E%2E", "%252E%252E"},
      {"semi;colon", "semi%3Bcolon"},
      {"with space", "with%20space"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {"a:b@c!$&'()*+,=", "a:b@c!$&'()*+,="},
      {"...", "..."},
      {".hidden", ".hidden"},
      {"", ""},
  };
  // makeDefaultWorkSpace serves as the probe because it has a single name between two fixed parts,
  // which leaves the escaped segment as the only thing that varies.
  for (const auto& c : cases) {
    EXPECT_EQ(P::makeDefaultWorkSpace(c.name).getPath(), std::string("/api/v2/") + c.segment + "/makedefault")
        << c.name;
  }
  // A name that merely contains ".." is accepted, because its slashes are escaped: "../../x"
  // becomes "..%2F..%2Fx", one segment that climbs nowhere.
  EXPECT_EQ(P::fileDownload("acme", "sales", "orders", "../../x", "f").getPath(),
            "api/v2/acme/sales/report/orders/..%2F..%2Fx/f/downloadfile");
  // Each name is escaped separately and the separators are added around the results, so the slash
  // inside "c/d" becomes %2F while those between segments stay.
  EXPECT_EQ(P::pivotReport("a b", "c/d", "e?f").getPath(), "/mobileapi/v2/a%20b/c%2Fd/view/e%3Ff/viewrecords");
  // Names inside the nested values are escaped once, not again when P::mobileV2 wraps them. A
  // second pass would turn "w%2Fx" into "w%252Fx".
  EXPECT_EQ(P::mobileV2(P::MobileV2::reportAppUri(
                            P::AppUri::appUriComponent("w/x", "a", P::AppUri::Component::view, "r#"), P::Report::decrypt))
                .getPath(),
            "/mobileapi/v2/w%2Fx/a/view/r%23/decrypt");
}

// Escaping cannot protect a name that is exactly "." or "..", since the dot is an unreserved
// character and URL handling may resolve such a segment away. These names are refused instead, as
// is text that is not UTF-8.
TEST(URLPathConstants, DotSegmentsAndBrokenTextAreRefused) {
  // Each row has one bad name and the rows move it through different positions, so a builder that
  // skips the check for one argument is caught. The parts of a dotted field name are checked
  // before they are joined: field "total" with parent "." would give "..total", which is no dot
  // segment, yet it is refused. The byte FF never occurs in UTF-8, which makes "\xff" broken text.
  const std::vector<P> refused = {
      P::makeDefaultWorkSpace(".."),
      P::applications("."),
      P::components("..", "acme"),
      P::sections("sales", "."),
      P::customAction("acme", "sales", "orders", ".."),
      P::fileDownload("acme", "sales", "orders", "1", ".."),
      P::page("acme", "..", "p"),
      P::mobileV2(P::MobileV2::reportAppUri(P::AppUri::appUriComponent("acme", "sales", P::AppUri::Component::view, "."),
                                            P::Report::decrypt)),
      P::apnsWithAction("\xff"),
      P::companyLogo(".."),
      P::recordSummary("acme", "sales", "orders", ".."),
      P::reportAudit("acme", ".", "orders"),
      P::viewRecords("acme", "..", "orders"),
      P::autofilterOptions("acme", "sales", "orders", ".."),
      P::allAutofilterOptions(".", "sales", "orders"),
      P::approvals("..", "sales"),
      P::approvals("acme", "."),
      P::approvalAction("acme", "sales", "leave", "..", "approved"),
      P::approvalAction("acme", "sales", ".", "42", "approved"),
      P::quvaCalculate("w", "a", "orders", ".."),
      P::quvaCalculate("w", "a", "orders", "total", "."),
      P::quvaCalculate("w", "a", "orders", ".", "S"),
      P::approvalAction("acme", "sales", "leave", "42", ".."),
      P::getAllOptions("acme", "sales", "..", "City"),
      P::getAllOptions("acme", "sales", "orders", "."),
      P::formMeta("..", "a", "F"),
      P::formMeta("w", ".", "F"),
      P::formMeta("w", "a", ".."),
      P::formOnLoad("w", "a", "."),
      P::formSubmit("w", "a", ".."),
      P::recordUpdate("w", "a", "R", ".."),
      P::formDrafts("w", "a", "."),
      P::formDraft("w", "a", "f", ".."),
      P::formFieldEndpoint("w", "a", "F", "..", std::nullopt, "options"),
      P::formFieldEndpoint("w", "a", "F", "product", ".", "options"),
      P::crmValues("w", "a", ".."),
      P::crmSummary("Contacts", ".."),
      P::mediaUpload("..", "APP", "FORM", "pic"),
      P::mediaUpload("W", ".", "FORM", "pic"),
      P::mediaUpload("W", "APP", "..", "pic"),
      P::mediaUpload("W", "APP", "FORM", "."),
      P::mediaUpload("W", "APP", "FORM", "pic", ".."),
      P::mediaDownload("W", "APP", "..", "42", "pic"),
      P::mediaDownload("W", "APP", "r1", ".", "pic"),
      P::mediaDownload("W", "APP", "r1", "42", ".."),
      P::mediaDownload("W", "APP", "r1", "42", "pic", "."),
      P::pageAREndpoint("W", "APP", "..", APIPathKeys::arSets),
      P::reportFieldAREndpoint("W", "APP", "r1", "..", "model", APIPathKeys::arDownload),
      P::reportFieldAREndpoint("W", "APP", "r1", "42", ".", APIPathKeys::arDetails),
      P::commentUsers("W", "APP", ".."),
      P::recordComments("W", "APP", "R", ".."),
      P::recordComments("W", "APP", "R", "9", "."),
      P::recordComments(".", "APP", "R", "9", "5"),
      P::connectionList("..", "a1"),
      P::connectionComponents("w1", "a1", "."),
      P::connectionMatchedAuthorization("w1", "..", "c1"),
      P::resuseConnection("w1", "a1", "c1", ".."),
  };
  // The values above were built without an error. Refusal happens only when the text is asked for,
  // so both exits have to be tried here.
  for (const auto& path : refused) {
    // The Result form reports the refusal as a value and does not throw. A throw at this point
    // would leave the loop, as it stands outside the try block.
    EXPECT_EQ(path.encodedPath().error(), Error(RequestError::invalidURL)) << static_cast<int>(path.kind());
    // The throwing form must fail with the same error that the Result form returned.
    try {
      auto text = path.getPath();
      // Reached only when getPath() returned normally. Without this line a path that was wrongly
      // built would pass unnoticed, and the text shows what came out. The failure is not fatal, so
      // the remaining rows still run.
      ADD_FAILURE() << "built " << text;
    } catch (const Error& error) {
      // Checking the type alone would not be enough, because other failures travel as Error too.
      EXPECT_EQ(error, RequestError::invalidURL) << static_cast<int>(path.kind());
    }
  }
}

// Uses three different names, so two arguments swapped on the way into the path would change the
// text. The copy has to give the same text and kind as its source.
TEST(URLPathConstants, ComponentNamesGoInOrderAndCopiesKeepThem) {
  P path = P::page("globex", "crm", "leads");
  EXPECT_EQ(path.getPath(), "/mobileapi/v2/globex/crm/leads/getMobilePage");
  // The copy is made after the source has already produced its text, and the source is read again
  // afterwards, so building a path or copying it must not use up the stored names.
  P copy = path;
  EXPECT_EQ(copy.getPath(), path.getPath());
  EXPECT_EQ(copy.kind(), P::Case::page);
}

// These strings are what the server sees, so they are compared literally. Several differ from
// their constant's name in more than case: perPage is "per_page", crmRecordId is "crmRecId" and
// lookupCount is "om_lookupCount".
TEST(ConstantKeys, Values) {
  EXPECT_EQ(FormAPIParameterKeys::rowseqid, "rowSeqID");
  EXPECT_EQ(FormAPIParameterKeys::perPage, "per_page");
  EXPECT_EQ(FormAPIParameterKeys::crmRecordId, "crmRecId");
  EXPECT_EQ(FormAPIParameterKeys::lookupCount, "om_lookupCount");
  // ID and id are two separate keys that differ only in case, so neither can stand in for the
  // other.
  EXPECT_EQ(FormAPIParameterKeys::ID, "ID");
  EXPECT_EQ(FormAPIParameterKeys::id, "id");
  EXPECT_EQ(FormAPIParameterKeys::idRequired, "id_required");
  EXPECT_EQ(FormAPIParameterKeys::searchKey, "searchkey");
  EXPECT_EQ(FormAPIParameterKeys::modelID, "model_id");
  // The path keys are whole segments handed to the endpoint builders. "options" as the operation
  // for field "product" gives "api/v2/w/a/form/F/field/product/options", and arSets ends a page
  // path with "ARsets".
  EXPECT_EQ(APIPathKeys::choiceFetch, "options");
  EXPECT_EQ(APIPathKeys::arSets, "ARsets");
  EXPECT_EQ(APIPathKeys::arMarkers, "ARmarkers");
  EXPECT_EQ(APIPathKeys::arDownload, "ARdownload");
  EXPECT_EQ(APIPathKeys::lookupDispalyFields, "displayfields");
  // This one is a template whose two "%@" marks stand for the values to fill in.
  // P::crmSummary("Contacts", "X") yields the finished form, "crm/v2/Contacts/X".
  EXPECT_EQ(FormAPIPathKeys::crmSummaryAPI, "crm/v2/%@/%@");
}

}  // namespace
}  // namespace omcore
