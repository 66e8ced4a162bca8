#pragma once

// The report endpoints as the report service tests answer them: the report they address, the
// paths of its endpoints on the fake platform server (and the canned session), and small replies
// of each endpoint. Kept apart from the report model's fixtures.

#include <memory>
#include <string>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/LanguageCode.h"
#include "testing/ServiceTest.h"

namespace omcore::testing {

/// The report every report service test addresses: owner "acme", app "sales", report "orders".
inline std::shared_ptr<const ReportInfo> reportRoutesInfo(std::optional<EnvironmentInfo> environment = std::nullopt,
                                                          std::optional<ComponentOpenUrlInfo> openUrlInfo = std::nullopt) {
  return std::make_shared<const ReportInfo>(std::move(openUrlInfo), "acme", "sales", "orders", ComponentType::report,
                                            std::string("Sales"), std::string("Orders"), false,
                                            std::move(environment));
}

namespace reportRoutes {
inline const std::string viewRecords = "/mobileapi/v2/acme/sales/view/orders/viewrecords";
inline const std::string relatedRecords = "/mobileapi/v2/acme/sales/view/orders/getrelatedrecords";
inline const std::string recordCount = "/api/v2/acme/sales/report/orders/recordcount";
inline const std::string aggregateSummary = "/api/v2/acme/sales/report/orders/showsummary";
inline const std::string fieldAutofilters = "/api/v2/acme/sales/report/orders/field/Stage/autofilteroptions";
inline const std::string emptyFieldAutofilters = "/api/v2/acme/sales/report/orders/field//autofilteroptions";
inline const std::string allAutofilters = "/api/v2/acme/sales/report/orders/allautofilteroptions";

inline const std::string recordCountReply = R"({"result":{"records_count":42}})";
inline const std::string pivotReply = R"({"url":"https://reports.mintara.example/pivot/p1?embed=true"})";
inline const std::string autofilterReply =
    R"({"autofilters":[{"labelname":"Stage","displayname":"Stage","values":[{"id":"1","value":"New"},"Won"],"options_digest":"d2"}]})";
inline const std::string aggregateSummaryReply =
    R"({"colAggrData":[{"COL_NAME":"Amount","AVG":"5","MIN":"1","MAX":"9","SUM":"20"},{"AVG":"1"}]})";
}  // namespace reportRoutes

/// The report service tests on the canned session, with the host's language "fr" (so requests
/// end in "om_language=fr&om_locale=de").
class ReportServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  }
};

/// The same over the fake platform server (HTTP and HTTPS).
class ReportEndToEndTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  }
};

}  // namespace omcore::testing
