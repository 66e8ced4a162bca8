#include "omcore/core/Request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "omcore/core/AppConstants.h"
#include "omcore/core/ConfigurationError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/AppConstantsReset.h"
#include "omcore/platform/BuildInfo.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/Locale.h"
#include "omcore/platform/SettingError.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/FakePlatformServer.h"
#include "testing/Latch.h"
#include "testing/TempDir.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;
using testing::FakePlatformServer;
using testing::TestFrameworkDelegate;

/// An error type of the host's own, handed over by its token getter.
struct HostTokenError {
  int code = 0;
  friend bool operator==(const HostTokenError&, const HostTokenError&) = default;
};

const std::string deviceInfo =
    std::string("os=1:osversion=12.4:appversion=") + OMCORE_VERSION + ":devicename=:devicetype=2:codesignedapp=false";

/// The fixed headers every request ends with, before "Authorization".
HTTPHeaderFields fixedHeaders() {
  return {{"isIndividualApp", "true"}, {"AGENT-TYPE", "iOS SDK"}, {"AGENT-VERSION", OMCORE_VERSION},
          {"User-Agent", "iOSAPISDK"}, {"om_device_info", deviceInfo}, {"OMMobVersion", "1"}};
}

HTTPHeaderFields concat(HTTPHeaderFields first, const HTTPHeaderFields& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::string textOf(const std::optional<Data>& data) {
  return data ? std::string(data->begin(), data->end()) : std::string("<no body>");
}

Parameters parametersOf(std::vector<URLQueryItem> items) {
  Parameters parameters;
  for (auto& [name, value] : items) parameters.set(name, value);
  return parameters;
}

/// The device is fixed (German locale, system 12.4, phone) and the framework unconfigured.
class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Locale::setCurrentIdentifier("de_DE");
    DeviceInfo::setSystemVersion("12.4");
    DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);
    SDKManager::setShared(nullptr);
  }
  void TearDown() override {
    Locale::setCurrentIdentifier(std::nullopt);
    DeviceInfo::resetToDefaults();
    SDKManager::setShared(nullptr);
  }

  static std::string urlOf(const Request& request) { return request.urlComponents.string().value_or("<no URL>"); }

  /// The error `urlRequest()` rejects with.
  static Error failureOf(const Request& request) {
    try {
      auto built = request.urlRequest().wait(10s);
      if (!built) return GenericError{"timed out"};
      return GenericError{"fulfilled: " + built->url};
    } catch (const Error& e) {
      return e;
    }
  }

  static URLRequest sent(const Request& request) {
    auto built = request.urlRequest().wait(10s);
    if (!built) throw std::runtime_error("urlRequest() did not settle");
    return *built;
  }

  std::shared_ptr<TestFrameworkDelegate> delegate = std::make_shared<TestFrameworkDelegate>();
};

// ---------------------------------------------------------------------------------------------
// URL building

struct ServerURLCase {
  std::string label;
  std::string serverURL;
  std::string path;
  std::optional<std::string> url;  // nullopt: the request is unusable with RequestError::invalidURL
};

class RequestServerURL : public RequestTest, public ::testing::WithParamInterface<ServerURLCase> {};

TEST_P(RequestServerURL, SplitsSchemeHostAndPort) {
  Request request(Request::WithServerURL{.serverURL = GetParam().serverURL, .path = GetParam().path,
                                         .isAuthenticationRequired = false, .isLanguageRequired = false});
  if (GetParam().url) {
    EXPECT_FALSE(request.buildError().has_value()) << request.buildError()->description();
    EXPECT_EQ(urlOf(request), *GetParam().url);
    EXPECT_EQ(request.urlRequestWithoutAuth().url, *GetParam().url);
  } else {
    ASSERT_TRUE(request.buildError().has_value());
    EXPECT_EQ(*request.buildError(), RequestError::invalidURL) << request.buildError()->description();
    Error failure = failureOf(request);
    EXPECT_EQ(failure, RequestError::invalidURL) << failure.description();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestServerURL,
    ::testing::Values(
        ServerURLCase{"pathGetsLeadingSlash", "https://h.test", "api/v2/apps", "https://h.test/api/v2/apps"},
        ServerURLCase{"pathWithSlashKept", "https://h.test", "/api/v2/apps", "https://h.test/api/v2/apps"},
        ServerURLCase{"emptyPath", "https://h.test", "", "https://h.test/"},
        ServerURLCase{"pathIsEncoded", "https://h.test", "/a b/c?d#e", "https://h.test/a%20b/c%3Fd%23e"},
        ServerURLCase{"port", "https://h.test:8443", "/p", "https://h.test:8443/p"},
        ServerURLCase{"loopbackWithPort", "http://127.0.0.1:8080", "/p", "http://127.0.0.1:8080/p"},
        ServerURLCase{"trailingSlashKeepsThePort", "https://127.0.0.1:56675/", "/p", "https://127.0.0.1:56675/p"},
        ServerURLCase{"trailingSlashWithoutPort", "https://h.test/", "api/v2", "https://h.test/api/v2"},
        ServerURLCase{"schemeInCapitals", "HTTPS://h.test:8443", "/p", "https://h.test:8443/p"},
        ServerURLCase{"ipv6LiteralWithPort", "http://[::1]:8080", "/p", "http://[::1]:8080/p"},
        ServerURLCase{"bareColon", "https://h.test:", "/p", "https://h.test/p"},
        // An address the library cannot use is refused rather than sent somewhere else.
        ServerURLCase{"nonNumericPort", "https://h.test:8a", "/p", std::nullopt},
        ServerURLCase{"signedPort", "https://h.test:-1", "/p", std::nullopt},
        ServerURLCase{"portTooLarge", "https://h.test:99999999999", "/p", std::nullopt},
        ServerURLCase{"portAboveTheRange", "https://h.test:65536", "/p", std::nullopt},
        ServerURLCase{"portZero", "https://h.test:0", "/p", std::nullopt},
        ServerURLCase{"pathAfterTheHost", "https://h.test/base", "/p", std::nullopt},
        ServerURLCase{"queryAfterTheHost", "https://h.test/?a=1", "/p", std::nullopt},
        ServerURLCase{"fragmentAfterTheHost", "https://h.test#top", "/p", std::nullopt},
        ServerURLCase{"userInfo", "https://u:secret@h.test", "/p", std::nullopt},
        ServerURLCase{"otherScheme", "ftp://h.test", "/p", std::nullopt},
        ServerURLCase{"noHost", "https://", "/p", std::nullopt},
        ServerURLCase{"noHostWithPort", "https://:8443", "/p", std::nullopt},
        ServerURLCase{"noSchemeSeparator", "h.test", "/p", std::nullopt},
        ServerURLCase{"noSchemeSeparatorWithPort", "h.test:8080", "/p", std::nullopt},
        ServerURLCase{"spaceInTheHost", "https://bad host", "/p", std::nullopt},
        ServerURLCase{"empty", "", "/p", std::nullopt},
        ServerURLCase{"pathNotUTF8", "https://h.test", std::string("/\xC3\x28"), std::nullopt}),
    [](const auto& info) { return info.param.label; });

struct QueryCase {
  std::string label;
  std::vector<URLQueryItem> items;
  std::optional<std::string> query;  // the percent-encoded query; nullopt: no query at all
};

class RequestQuery : public RequestTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(RequestQuery, PercentEncodesNamesAndValues) {
  Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p",
                                         .parameters = parametersOf(GetParam().items), .isLanguageRequired = false});
  EXPECT_EQ(request.urlComponents.percentEncodedQuery(), GetParam().query);
  const std::string expectedURL = "https://h.test/p" + (GetParam().query ? "?" + *GetParam().query : "");
  EXPECT_EQ(request.urlRequestWithoutAuth().url, expectedURL);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestQuery,
    ::testing::Values(
        QueryCase{"plusAmpersandEquals", {{"q", "a+b&c=d"}}, "q=a%2Bb%26c=d"},
        QueryCase{"namesEncodedToo", {{"a&b=c+d", "1"}}, "a%26b%3Dc%2Bd=1"},
        QueryCase{"absentValueLeftOut", {{"flag", std::nullopt}, {"n", "1"}}, "n=1"},
        QueryCase{"allLeftOut", {{"flag", std::nullopt}}, ""},
        QueryCase{"noItems", {}, std::nullopt},
        QueryCase{"duplicatesInOrder", {{"a", "1"}, {"b", "2"}, {"a", "3"}}, "a=1&b=2&a=3"},
        QueryCase{"emptyValueKept", {{"e", ""}}, "e="},
        QueryCase{"spaceAndNonASCII", {{"t", "x y é"}}, "t=x%20y%20%C3%A9"},
        QueryCase{"queryAllowedKept", {{"s", "-._~!$'()*,;:@/?"}}, "s=-._~!$'()*,;:@/?"},
        QueryCase{"otherDelimiters", {{"s", "#[]%\"<>"}}, "s=%23%5B%5D%25%22%3C%3E"},
        QueryCase{"valueNotUTF8LeftOut", {{"bad", std::string("\xC3\x28", 2)}, {"ok", "1"}}, "ok=1"}),
    [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// Language query items

struct LanguageCase {
  std::string label;
  bool withDelegate;
  LanguageCode language;
  bool isLanguageRequired;
  bool allowDeviceLocale;
  std::string deviceLocale;
  std::optional<std::string> query;
};

class RequestLanguage : public RequestTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(RequestLanguage, AddsItemsAfterTheParameters) {
  const auto& c = GetParam();
  Locale::setCurrentIdentifier(c.deviceLocale);
  delegate->setLanguage(c.language);
  Request request(Request::WithServerURL{.serverURL = "https://h.test",
                                         .path = "/p",
                                         .parameters = parametersOf({{"p", "1"}}),
                                         .authService = c.withDelegate ? delegate : nullptr,
                                         .isLanguageRequired = c.isLanguageRequired,
                                         .allowDeviceLocale = c.allowDeviceLocale});
  EXPECT_EQ(request.urlComponents.percentEncodedQuery(), c.query);
}

const LanguageCode french = LanguageCode::userChoiceLanguage("fr");
const LanguageCode noChoice = LanguageCode::default_();

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestLanguage,
    ::testing::Values(LanguageCase{"choiceAndLocale", true, french, true, true, "de_DE", "p=1&om_language=fr&om_locale=de"},
                      LanguageCase{"choiceWithoutLocale", true, french, true, false, "de_DE", "p=1&om_language=fr"},
                      LanguageCase{"defaultWithoutLocale", true, noChoice, true, false, "de_DE", "p=1"},
                      LanguageCase{"defaultWithLocale", true, noChoice, true, true, "de_DE", "p=1&om_locale=de"},
                      LanguageCase{"notRequired", true, french, false, true, "de_DE", "p=1"},
                      LanguageCase{"noDelegate", false, french, true, true, "de_DE", "p=1&om_locale=de"},
                      LanguageCase{"localeTag", true, noChoice, true, true, "pt-BR", "p=1&om_locale=pt"},
                      LanguageCase{"localeWithoutLanguage", true, french, true, true, "", "p=1&om_language=fr"}),
    [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// Environment headers

struct EnvironmentCase {
  std::string label;
  std::optional<EnvironmentInfo> info;
  bool withDelegate;
  std::optional<Environment> delegateEnvironment;
  std::optional<std::string> delegateUser;
  std::vector<HTTPHeader> headers;  // after the service's own "X-Service"
  int userRequests;                 // how often the delegate was asked for its demo user
};

class RequestEnvironment : public RequestTest, public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(RequestEnvironment, FollowsTheInformationOrTheDelegate) {
  const auto& c = GetParam();
  delegate->setEnvironment(c.delegateEnvironment, c.delegateUser);
  Request request(Request::WithServerURL{.serverURL = "https://h.test",
                                         .path = "/p",
                                         .httpHeaders = {{"X-Service", "1"}},
                                         .authService = c.withDelegate ? delegate : nullptr,
                                         .environmentInfo = c.info});
  std::vector<HTTPHeader> expected{{"X-Service", "1"}};
  expected.insert(expected.end(), c.headers.begin(), c.headers.end());
  EXPECT_EQ(request.httpHeaders, expected);
  EXPECT_EQ(delegate->selectedUserIDRequests(), c.userRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestEnvironment,
    ::testing::Values(
        EnvironmentCase{"infoStageWithUser", EnvironmentInfo{Environment::stage, "u1"}, true, Environment::development, "d9",
                        {{"environment", "stage"}, {"demo_user_id", "u1"}}, 0},
        EnvironmentCase{"infoDevelopment", EnvironmentInfo{Environment::development, std::nullopt}, true, std::nullopt,
                        std::nullopt, {{"environment", "development"}}, 0},
        EnvironmentCase{"infoProductionWins", EnvironmentInfo{Environment::production, "u1"}, true, Environment::stage, "d9",
                        {}, 0},
        EnvironmentCase{"infoWithoutDelegate", EnvironmentInfo{Environment::stage, std::nullopt}, false, std::nullopt,
                        std::nullopt, {{"environment", "stage"}}, 0},
        EnvironmentCase{"delegateStageWithUser", std::nullopt, true, Environment::stage, "d7",
                        {{"environment", "stage"}, {"demo_user_id", "d7"}}, 1},
        EnvironmentCase{"delegateDevelopmentNoUser", std::nullopt, true, Environment::development, std::nullopt,
                        {{"environment", "development"}}, 1},
        EnvironmentCase{"delegateProductionIgnoresUser", std::nullopt, true, Environment::production, "d7", {}, 0},
        EnvironmentCase{"delegateNoEnvironment", std::nullopt, true, std::nullopt, "d7", {}, 0},
        EnvironmentCase{"neither", std::nullopt, false, Environment::stage, "d7", {}, 0}),
    [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// The other initialisers

TEST_F(RequestTest, TheConvenienceInitialisersReadTheConfiguredDelegate) {
  delegate->setConfiguration({"https://eu.platform.test:9443", std::nullopt, std::nullopt});
  delegate->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  delegate->setEnvironment(Environment::development, "d1");
  SDKManager::configure(delegate);

  Request plain(Request::WithPath{.path = "api/v2/apps", .parameters = parametersOf({{"ws", "acme"}}),
                                  .timeout = 12.5, .retryForNetworkConnectionLost = true});
  EXPECT_EQ(urlOf(plain), "https://eu.platform.test:9443/api/v2/apps?ws=acme&om_language=fr&om_locale=de");
  EXPECT_EQ(plain.httpHeaders, (std::vector<HTTPHeader>{{"environment", "development"}, {"demo_user_id", "d1"}}));
  EXPECT_EQ(plain.authService, delegate);
  EXPECT_EQ(plain.httpBody, HTTPBody::none());
  EXPECT_EQ(plain.httpMethod, HTTPMethod::get);
  EXPECT_TRUE(plain.isAuthenticationRequired);
  EXPECT_EQ(plain.timeout, 12.5);
  EXPECT_TRUE(plain.retryForNetworkConnectionLost);

  Request withBody(Request::WithPathAndBody{.path = "/api/v2/submit",
                                            .bodyParams = HTTPBody::parameters(parametersOf({{"a", "1"}})),
                                            .httpMethod = HTTPMethod::post,
                                            .isAuthenticationRequired = false,
                                            .isLanguageRequired = true,
                                            .allowDeviceLocale = false,
                                            .environmentInfo = EnvironmentInfo{Environment::production, std::nullopt}});
  EXPECT_EQ(urlOf(withBody), "https://eu.platform.test:9443/api/v2/submit?om_language=fr");
  EXPECT_TRUE(withBody.httpHeaders.empty());
  EXPECT_EQ(withBody.httpBody, HTTPBody::parameters(parametersOf({{"a", "1"}})));
  EXPECT_FALSE(withBody.isAuthenticationRequired);
  EXPECT_EQ(withBody.timeout, std::nullopt);
  EXPECT_FALSE(withBody.retryForNetworkConnectionLost);
}

TEST_F(RequestTest, AMinimalHostGetsOnlyTheDeviceLocaleAndNoEnvironment) {
  SDKManager::configure(std::make_shared<testing::MinimalFrameworkDelegate>());
  Request request(Request::WithPath{.path = "/api/v2/apps"});
  EXPECT_EQ(urlOf(request), "https://platform.test/api/v2/apps?om_locale=de");
  EXPECT_TRUE(request.httpHeaders.empty());
  EXPECT_EQ(sent(request).value("Authorization"), "Orvo-oauthtoken minimal-token");
}

TEST_F(RequestTest, TheReplyBodyLimitGoesIntoThePlatformRequest) {
  Request request(Request::WithServerURL{.serverURL = "https://platform.test", .path = "/file",
                                         .isAuthenticationRequired = false, .isLanguageRequired = false});
  EXPECT_EQ(request.urlRequestWithoutAuth().maximumBodyLength, std::nullopt) << "the transport's default for API replies";
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  EXPECT_EQ(request.urlRequestWithoutAuth().maximumBodyLength, URLSession::limits().fileDownloadBodyLength);
  EXPECT_EQ(sent(request).maximumBodyLength, URLSession::limits().fileDownloadBodyLength);
}

TEST_F(RequestTest, ComponentsAreTakenAsGivenAndTheirQueryReEncoded) {
  delegate->setEnvironment(Environment::stage, "d1");
  delegate->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  auto components = URLComponents::fromString("https://files.test:444/f/1?a=x%2By&flag&b=c=d");
  ASSERT_TRUE(components);

  Request without(Request::WithURLComponents{.urlComponents = *components,
                                             .httpHeaders = {{"X-Service", "1"}},
                                             .authService = delegate,
                                             .environmentInfo = EnvironmentInfo{Environment::development, "u1"}});
  EXPECT_EQ(urlOf(without), "https://files.test:444/f/1?a=x%2By&b=c=d");  // no language items, "flag" dropped
  EXPECT_EQ(without.httpHeaders, (std::vector<HTTPHeader>{{"X-Service", "1"}}));
  EXPECT_TRUE(without.isAuthenticationRequired);
  EXPECT_EQ(without.timeout, std::nullopt);

  Request with(Request::WithURLComponents{.urlComponents = *components,
                                          .authService = delegate,
                                          .environmentInfo = EnvironmentInfo{Environment::development, "u1"},
                                          .shouldpassEnvironmentInfo = true});
  EXPECT_EQ(with.httpHeaders, (std::vector<HTTPHeader>{{"environment", "development"}, {"demo_user_id", "u1"}}));

  Request fromDelegate(Request::WithURLComponents{.urlComponents = *components, .authService = delegate,
                                                  .shouldpassEnvironmentInfo = true});
  EXPECT_EQ(fromDelegate.httpHeaders, (std::vector<HTTPHeader>{{"environment", "stage"}, {"demo_user_id", "d1"}}));

  auto noQuery = URLComponents::fromString("https://files.test/f");
  Request plain(Request::WithURLComponents{.urlComponents = *noQuery, .authService = delegate});
  EXPECT_EQ(urlOf(plain), "https://files.test/f");
}

TEST_F(RequestTest, ComponentsThatFormNoURLFailAsInvalidURL) {
  URLComponents components;
  components.setHost("files.test");
  components.setPercentEncodedPath("relative");  // a path must start with "/" once there is a host
  Request request(Request::WithURLComponents{.urlComponents = components, .authService = delegate});
  try {
    request.urlRequestWithoutAuth();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e, RequestError::invalidURL);
  }
  EXPECT_EQ(failureOf(request), RequestError::invalidURL);
}

// ---------------------------------------------------------------------------------------------
// Before configuration, and a configuration that fails

TEST_F(RequestTest, ARequestBuiltBeforeConfigurationFailsWithInvalidAuthorization) {
  for (bool authenticated : {true, false}) {
    testing::DiagnosticsCapture diagnostics;
    Request request(Request::WithPath{.path = "/api/v2/apps", .isAuthenticationRequired = authenticated,
                                      .environmentInfo = EnvironmentInfo{Environment::stage, std::nullopt}});
    EXPECT_EQ(diagnostics.messages("start-up"), std::vector<std::string>{"the library is not configured"});
    EXPECT_EQ(request.authService, nullptr);
    ASSERT_TRUE(request.buildError().has_value());
    EXPECT_EQ(failureOf(request), CommonError::authError(AuthError::invalidAuthorization)) << authenticated;
    EXPECT_THROW(request.urlRequestWithoutAuth(), Error);
  }
  Request withBody(Request::WithPathAndBody{.path = "/x", .bodyParams = HTTPBody::data({1, 2})});
  EXPECT_EQ(failureOf(withBody), CommonError::authError(AuthError::invalidAuthorization));

  // Configuring afterwards does not repair a request that was built without a delegate.
  SDKManager::configure(delegate);
  Request early(Request::WithPath{.path = "/x"});
  SDKManager::setShared(nullptr);
  Request late(Request::WithPath{.path = "/x"});
  SDKManager::configure(delegate);
  EXPECT_FALSE(early.buildError().has_value());
  EXPECT_EQ(failureOf(late), CommonError::authError(AuthError::invalidAuthorization));
}

TEST_F(RequestTest, ARequestWithoutADelegateFailsAtTheTokenStep) {
  Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p"});
  EXPECT_FALSE(request.buildError().has_value());
  {
    // Made while the library is not configured: the diagnostics say so.
    testing::DiagnosticsCapture diagnostics;
    EXPECT_EQ(failureOf(request), CommonError::authError(AuthError::invalidAuthorization));
    EXPECT_TRUE(diagnostics.waitFor("start-up", "the library is not configured", 5s));
  }
  // Configured, the request's own missing delegate is the reason: nothing to say about the library.
  SDKManager::configure(delegate);
  testing::DiagnosticsCapture diagnostics;
  EXPECT_EQ(failureOf(request), CommonError::authError(AuthError::invalidAuthorization));
  EXPECT_TRUE(diagnostics.messages("start-up").empty());
}

/// A host that keeps the default configuration and has no "OMAppInfo.plist".
class DefaultConfiguredDelegate : public TestFrameworkDelegate {
 public:
  MintaraConfiguration configuration() override { return OMCoreFrameworkDelegate::defaultConfiguration(); }
};

TEST_F(RequestTest, AConfigurationErrorFailsTheRequestInsteadOfEscaping) {
  testing::TempDir emptyResources;
  Bundle::main().setResourceDirectory(emptyResources.path());
  detail::resetAppConstantsShared();
  SDKManager::configure(std::make_shared<DefaultConfiguredDelegate>());

  std::optional<Request> request;
  ASSERT_NO_THROW(request.emplace(Request::WithPath{.path = "/api/v2/apps"}));
  Error failure = failureOf(*request);
  ASSERT_TRUE(failure.is<ConfigurationError>()) << failure.description();
  EXPECT_EQ(failure.as<ConfigurationError>().message,
            "Its mandatory to implement func configuration() -> MintaraConfiguration if OMAppInfo.plist is not included");
  Bundle::main().setResourceDirectory(emptyResources.path() / "gone");
  detail::resetAppConstantsShared();
}

// ---------------------------------------------------------------------------------------------
// The configured server address: refused when the host configures it, and by every request

struct ConfiguredAddressCase {
  std::string label;
  std::string address;
  std::string named;  // how the error names the address
  std::string why;    // a part of the reason it gives
};

class RequestConfiguredAddress : public RequestTest, public ::testing::WithParamInterface<ConfiguredAddressCase> {};

TEST_P(RequestConfiguredAddress, IsRefusedWhenSetAndByEveryRequest) {
  testing::DiagnosticsCapture diagnostics;
  delegate->setConfiguration({GetParam().address, std::nullopt, std::nullopt});
  const std::optional<Error> answered = SDKManager::configure(delegate);
  ASSERT_TRUE(answered.has_value()) << "accepted";
  ASSERT_TRUE(answered->is<SettingError>()) << answered->description();
  const auto& error = answered->as<SettingError>();
  EXPECT_EQ(error.kind, SettingError::Case::unusableServerAddress);
  EXPECT_EQ(error.setting, "server address");
  EXPECT_EQ(error.path, GetParam().named);
  EXPECT_THAT(error.reason, ::testing::HasSubstr(GetParam().why));
  EXPECT_TRUE(diagnostics.waitFor("settings", answered->description(), 5s)) << answered->description();
  // The delegate is installed all the same; what it cannot do fails with the reason, unsent.
  ASSERT_NE(SDKManager::shared(), nullptr);
  EXPECT_EQ(SDKManager::shared()->sdkDelegate(), delegate);
  Request request(Request::WithPath{.path = "/api/v2/apps"});
  EXPECT_EQ(failureOf(request), *answered);
  EXPECT_EQ(delegate->tokenRequests(), 0);
  EXPECT_EQ(answered->description().find("secret"), std::string::npos) << answered->description();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestConfiguredAddress,
    ::testing::Values(
        ConfiguredAddressCase{"pathAfterTheHost", "https://h.test/base", "https://h.test/base", "a path after the host"},
        ConfiguredAddressCase{"query", "https://h.test?x=1", "https://h.test?x=1", "a query"},
        ConfiguredAddressCase{"fragment", "https://h.test/#top", "https://h.test/#top", "a fragment"},
        ConfiguredAddressCase{"nonNumericPort", "https://h.test:8a/", "https://h.test:8a/", "the port \"8a\""},
        ConfiguredAddressCase{"portAboveTheRange", "https://h.test:65536", "https://h.test:65536", "the port \"65536\""},
        ConfiguredAddressCase{"otherScheme", "ftp://h.test", "ftp://h.test", "\"http\" or \"https\""},
        ConfiguredAddressCase{"noScheme", "h.test:8080", "h.test:8080", "no scheme"},
        ConfiguredAddressCase{"userInfoIsNotRepeated", "https://u:secret@h.test", "https://***@h.test",
                              "a user name or password"},
        ConfiguredAddressCase{"noHost", "https://:8443", "https://:8443", "no host"},
        ConfiguredAddressCase{"notAURL", "https://bad host", "https://bad host", "a URL cannot hold"},
        ConfiguredAddressCase{"empty", "", "", "no address"}),
    [](const auto& info) { return info.param.label; });

TEST_F(RequestTest, AUsableConfiguredAddressIsAcceptedAndKeepsItsPort) {
  testing::DiagnosticsCapture diagnostics;
  for (const std::string address : {"https://127.0.0.1:56675/", "http://127.0.0.1:8080", "https://h.test"}) {
    SCOPED_TRACE(address);
    delegate->setConfiguration({address, std::nullopt, std::nullopt});
    EXPECT_EQ(SDKManager::configure(delegate), std::nullopt);
    EXPECT_EQ(MintaraConfiguration{address}.check(), std::nullopt);
  }
  Request request(Request::WithPath{.path = "/api/v2/apps"});
  EXPECT_EQ(urlOf(request), "https://h.test/api/v2/apps?om_locale=de");
  delegate->setConfiguration({"https://127.0.0.1:56675/", std::nullopt, std::nullopt});
  Request slash(Request::WithPath{.path = "/api/v2/apps"});
  EXPECT_EQ(urlOf(slash), "https://127.0.0.1:56675/api/v2/apps?om_locale=de");
  EXPECT_TRUE(diagnostics.messages("settings").empty());
  // A configuration the host cannot give stays the requests' failure; configuring says nothing of it.
  testing::TempDir emptyResources;
  Bundle::main().setResourceDirectory(emptyResources.path());
  detail::resetAppConstantsShared();
  EXPECT_EQ(SDKManager::configure(std::make_shared<DefaultConfiguredDelegate>()), std::nullopt);
  EXPECT_TRUE(failureOf(Request(Request::WithPath{.path = "/api/v2/apps"})).is<ConfigurationError>());
  Bundle::main().setResourceDirectory(emptyResources.path() / "gone");
  detail::resetAppConstantsShared();
}

/// A host whose language getter throws.
class ThrowingLanguageDelegate : public TestFrameworkDelegate {
 public:
  LanguageCode languageCode() override { throw std::runtime_error("language store unavailable"); }
};

TEST_F(RequestTest, AHostFunctionThatThrowsMakesTheRequestFailWithIt) {
  Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p",
                                         .authService = std::make_shared<ThrowingLanguageDelegate>()});
  EXPECT_EQ(failureOf(request), GenericError{"language store unavailable"});
}

// ---------------------------------------------------------------------------------------------
// Typed paths, and which error wins

struct TypedPathCase {
  std::string label;
  Request::Path path;
  std::string url;
};

class RequestTypedPath : public RequestTest, public ::testing::WithParamInterface<TypedPathCase> {};

// A path made by `URLPathConstants` is encoded once: its escapes reach the wire as they are,
// whichever initialiser takes it; text is still encoded by the request.
TEST_P(RequestTypedPath, IsTakenAsEncodedAndTextIsEncoded) {
  Request withServer(Request::WithServerURL{.serverURL = "https://h.test", .path = GetParam().path,
                                            .authService = delegate, .isLanguageRequired = false});
  EXPECT_FALSE(withServer.buildError().has_value()) << withServer.buildError()->description();
  EXPECT_EQ(urlOf(withServer), "https://h.test" + GetParam().url);
  EXPECT_EQ(sent(withServer).url, "https://h.test" + GetParam().url);

  SDKManager::configure(delegate);  // its server is "https://platform.test"
  Request configured(Request::WithPathAndBody{.path = GetParam().path, .isLanguageRequired = false});
  EXPECT_FALSE(configured.buildError().has_value()) << configured.buildError()->description();
  EXPECT_EQ(sent(configured).url, "https://platform.test" + GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestTypedPath,
    ::testing::Values(
        TypedPathCase{"caseWithEscapedNames", URLPathConstants::makeDefaultWorkSpace("a/b%c d"),
                      "/api/v2/a%2Fb%25c%20d/makedefault"},
        TypedPathCase{"caseWithoutLeadingSlash", URLPathConstants::userInfo(), "/api/v2/user"},
        TypedPathCase{"encodedValue", URLPathConstants::demoUsers("s?x", "50%").encodedPath(),
                      "/api/v2/s%3Fx/50%25/demousers"},
        TypedPathCase{"textIsEncoded", std::string("/a/b%c d"), "/a/b%25c%20d"},
        TypedPathCase{"literalText", "api/v2/x", "/api/v2/x"}),
    [](const auto& info) { return info.param.label; });

// A path that cannot be made is the request's build error, before a missing configuration, and
// the host is never asked for a token for a request that cannot be sent.
TEST_F(RequestTest, APathThatCannotBeMadeIsTheBuildErrorAndNoTokenIsAsked) {
  const Error refused = CommonError::requestError(RequestError::invalidRequest);
  struct Case {
    std::string label;
    bool configured;
    Request::Path path;
    Error expected;
  };
  const std::vector<Case> cases = {
      {"dotName", true, URLPathConstants::makeDefaultWorkSpace(".."), Error(RequestError::invalidURL)},
      {"dotNameUnconfigured", false, URLPathConstants::sections(".", "acme"), Error(RequestError::invalidURL)},
      {"failedValue", true, Result<EncodedPath>::failure(refused), refused},
      {"failedValueUnconfigured", false, Result<EncodedPath>::failure(refused), refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SDKManager::setShared(nullptr);
    if (c.configured) SDKManager::configure(delegate);
    Request request(Request::WithPathAndBody{.path = c.path});
    ASSERT_TRUE(request.buildError().has_value());
    EXPECT_EQ(*request.buildError(), c.expected) << request.buildError()->description();
    EXPECT_EQ(failureOf(request), c.expected);
    EXPECT_THROW(request.urlRequestWithoutAuth(), Error);
  }
  Request withServer(Request::WithServerURL{.serverURL = "https://h.test",
                                            .path = URLPathConstants::apnsWithAction("\xff"),
                                            .authService = delegate});
  EXPECT_EQ(failureOf(withServer), RequestError::invalidURL);
  EXPECT_EQ(delegate->tokenRequests(), 0);
}

TEST_F(RequestTest, ABuildErrorWinsOverTheHostsTokenError) {
  delegate->setTokenAnswer({std::nullopt, Error(HostTokenError{7})});
  Request badServer(Request::WithServerURL{.serverURL = "", .path = "/p", .authService = delegate});
  EXPECT_EQ(failureOf(badServer), RequestError::invalidURL);
  auto throwingHost = std::make_shared<ThrowingLanguageDelegate>();
  Request throwing(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p", .authService = throwingHost});
  EXPECT_EQ(failureOf(throwing), GenericError{"language store unavailable"});
  EXPECT_EQ(delegate->tokenRequests(), 0);
  EXPECT_EQ(throwingHost->tokenRequests(), 0);

  // A request that can be built still fails with the host's token error.
  Request usable(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p", .authService = delegate});
  EXPECT_EQ(failureOf(usable), HostTokenError{7});
  EXPECT_EQ(delegate->tokenRequests(), 1);
}

// ---------------------------------------------------------------------------------------------
// The platform request

TEST_F(RequestTest, FixedHeadersFollowTheServiceHeadersInOrder) {
  Request request(Request::WithServerURL{.serverURL = "https://h.test",
                                         .path = "/p",
                                         .httpMethod = HTTPMethod::delete_,
                                         .httpHeaders = {{"X-One", "1"}, {"X-Two", ""}},
                                         .isLanguageRequired = false});
  URLRequest built = request.urlRequestWithoutAuth();
  EXPECT_EQ(built.httpMethod, "DELETE");
  EXPECT_EQ(built.timeoutInterval, 60.0);
  EXPECT_EQ(built.httpBody, std::nullopt);
  EXPECT_EQ(built.headers, concat({{"X-One", "1"}, {"X-Two", ""}}, fixedHeaders()));
}

TEST_F(RequestTest, RepeatedHeaderNamesAreCombinedInTheFirstPlace) {
  Request request(Request::WithServerURL{
      .serverURL = "https://h.test",
      .path = "/p",
      .httpHeaders = {{"om_device_info", "extra"}, {"X-Dup", "a"}, {"x-dup", "b"}, {"User-Agent", "Host/2"}},
      .isLanguageRequired = false});
  URLRequest built = request.urlRequestWithoutAuth();
  HTTPHeaderFields expected{{"om_device_info", "extra," + deviceInfo},
                            {"X-Dup", "a,b"},
                            {"User-Agent", "Host/2,iOSAPISDK"},
                            {"isIndividualApp", "true"},
                            {"AGENT-TYPE", "iOS SDK"},
                            {"AGENT-VERSION", OMCORE_VERSION},
                            {"OMMobVersion", "1"}};
  EXPECT_EQ(built.headers, expected);
}

TEST_F(RequestTest, DeviceInformationNamesTheIdiom) {
  EXPECT_EQ(Request::Constants::deviceInfoHeader(true), (HTTPHeader{"om_device_info", deviceInfo}));
  EXPECT_EQ(Request::Constants::deviceInfoHeader(false), Request::Constants::deviceInfoHeader(true));
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::pad);
  EXPECT_EQ(Request::Constants::deviceInfoHeader(true).value,
            std::string("os=1:osversion=12.4:appversion=") + OMCORE_VERSION + ":devicename=:devicetype=3:codesignedapp=false");
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::unspecified);
  EXPECT_EQ(detail::deviceInfoText().back(), '3');
  EXPECT_EQ(Request::Constants::userAgentHeader, (HTTPHeader{"User-Agent", "iOSAPISDK"}));
  EXPECT_EQ(Request::Constants::deviceModel, "");
  EXPECT_STREQ(Request::DEVICE_INFO, "om_device_info");
  EXPECT_STREQ(Request::USER_AGENT, "User-Agent");
  EXPECT_STREQ(Request::AGENT_VERSION, "AGENT-VERSION");
}

struct BodyCase {
  std::string label;
  HTTPBody body;
  std::string text;                        // the body sent; "<no body>" for none
  std::optional<std::string> contentType;  // the first header, when the body brings one
};

JSON jsonObject() {
  JSON object = JSON::object();
  object["name"] = "Ann & Bob";
  object["n"] = JSON::array({1, 2.5});
  object["ok"] = true;
  object["none"] = nullptr;
  return object;
}

std::vector<BodyCase> bodyCases() {
  return {
      {"parameters", HTTPBody::parameters(parametersOf({{"q", "a+b&c=d"}, {"flag", std::nullopt}})), "q=a%2Bb%26c=d&flag=",
       std::nullopt},
      {"emptyParameters", HTTPBody::parameters(Parameters()), "", std::nullopt},
      {"dictionary", HTTPBody::dictionary(jsonObject()), R"({"name":"Ann & Bob","n":[1,2.5],"ok":true,"none":null})",
       "application/json"},
      {"data", HTTPBody::data(Data{0x00, 'b', 0xff}), std::string("\x00" "b" "\xff", 3), std::nullopt},
      {"none", HTTPBody::none(), "<no body>", std::nullopt},
  };
}

class RequestBody : public RequestTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(RequestBody, IsEncodedByKind) {
  Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p", .bodyParams = GetParam().body,
                                         .httpMethod = HTTPMethod::post, .httpHeaders = {{"X-Service", "1"}},
                                         .isLanguageRequired = false});
  URLRequest built = request.urlRequestWithoutAuth();
  EXPECT_EQ(textOf(built.httpBody), GetParam().text);
  HTTPHeaderFields expected{{"X-Service", "1"}};
  if (GetParam().contentType) expected.insert(expected.begin(), {"Content-Type", *GetParam().contentType});
  EXPECT_EQ(built.headers, concat(expected, fixedHeaders()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestBody, ::testing::ValuesIn(bodyCases()),
                         [](const auto& info) { return info.param.label; });

TEST_F(RequestTest, AServiceContentTypeJoinsTheJSONOne) {
  Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p",
                                         .bodyParams = HTTPBody::dictionary(JSON::object()),
                                         .httpHeaders = {{"Content-Type", "text/plain"}}, .isLanguageRequired = false});
  URLRequest built = request.urlRequestWithoutAuth();
  EXPECT_EQ(built.headers.front(), (std::pair<std::string, std::string>{"Content-Type", "application/json,text/plain"}));
  EXPECT_EQ(textOf(built.httpBody), "{}");
}

TEST_F(RequestTest, AJSONBodyThatCannotBeWrittenFailsTyped) {
  JSON nan = JSON::object();
  nan["x"] = JSON::array({std::nan("")});
  JSON badText = JSON::object();
  badText["x"] = std::string("\xC3\x28", 2);
  for (const JSON& body : {nan, badText, JSON::array({1}), JSON("text")}) {
    Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p",
                                           .bodyParams = HTTPBody::dictionary(body), .isAuthenticationRequired = false,
                                           .isLanguageRequired = false});
    Error failure = failureOf(request);
    EXPECT_TRUE(failure.is<JSONSerializationError>()) << failure.description();
  }
}

// ---------------------------------------------------------------------------------------------
// The token

struct TokenCase {
  std::string label;
  TestFrameworkDelegate::TokenAnswer answer;
  std::optional<std::string> authorization;  // nullopt: the request fails with `error`
  std::optional<Error> error;
};

class RequestToken : public RequestTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(RequestToken, IsAddedLastOrFailsTheRequest) {
  delegate->setTokenAnswer(GetParam().answer);
  Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p",
                                         .httpHeaders = {{"X-Service", "1"}}, .authService = delegate,
                                         .isLanguageRequired = false});
  if (GetParam().authorization) {
    URLRequest built = sent(request);
    EXPECT_EQ(built.headers, concat(concat({{"X-Service", "1"}}, fixedHeaders()),
                                    {{"Authorization", *GetParam().authorization}}));
  } else {
    EXPECT_EQ(failureOf(request), *GetParam().error);
  }
  EXPECT_EQ(delegate->tokenRequests(), 1);
  EXPECT_EQ(delegate->lastTokenQueue(), DispatchQueue::global(DispatchQueue::QoS::background));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestToken,
    ::testing::Values(
        TokenCase{"token", {"abc.def", std::nullopt}, "Orvo-oauthtoken abc.def", std::nullopt},
        TokenCase{"emptyToken", {"", std::nullopt}, "Orvo-oauthtoken ", std::nullopt},
        TokenCase{"tokenAndError", {"abc", Error(HostTokenError{7})}, std::nullopt, Error(HostTokenError{7})},
        TokenCase{"errorOnly", {std::nullopt, Error(CommonError::authError(AuthError::accessDenied))}, std::nullopt,
                  Error(CommonError::authError(AuthError::accessDenied))},
        TokenCase{"neither", {std::nullopt, std::nullopt}, std::nullopt,
                  Error(CommonError::authError(AuthError::invalidToken))}),
    [](const auto& info) { return info.param.label; });

TEST_F(RequestTest, EverySendFetchesAFreshTokenAndAnAnonymousOneNone) {
  Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p", .authService = delegate});
  delegate->setTokenAnswer({"one", std::nullopt});
  EXPECT_EQ(sent(request).value("Authorization"), "Orvo-oauthtoken one");
  delegate->setTokenAnswer({"two", std::nullopt});
  EXPECT_EQ(sent(request).value("Authorization"), "Orvo-oauthtoken two");
  EXPECT_EQ(delegate->tokenRequests(), 2);

  request.isAuthenticationRequired = false;
  EXPECT_EQ(sent(request).value("Authorization"), std::nullopt);
  EXPECT_EQ(delegate->tokenRequests(), 2);
}

/// A host that answers its token later, from a thread of its own.
class LateTokenDelegate : public TestFrameworkDelegate {
 public:
  void fetchAccessToken(AccessTokenCompletion completion) override {
    std::thread([completion] { completion("late", std::nullopt); }).detach();
  }
};

TEST_F(RequestTest, TheTokenMayArriveOnAnyThread) {
  Request request(Request::WithServerURL{.serverURL = "https://h.test", .path = "/p",
                                         .authService = std::make_shared<LateTokenDelegate>()});
  EXPECT_EQ(sent(request).value("Authorization"), "Orvo-oauthtoken late");
}

// ---------------------------------------------------------------------------------------------
// On the wire: what a server receives from a request sent over HTTP and HTTPS

struct WireCase {
  std::string label;
  FakePlatformServer::Scheme scheme;
  BodyCase body;
};

class RequestOnTheWire : public RequestTest, public ::testing::WithParamInterface<WireCase> {
 protected:
  void TearDown() override {
    URLSession::setAdditionalTrustedCAFile(std::nullopt);
    RequestTest::TearDown();
  }
};

TEST_P(RequestOnTheWire, ArrivesWithHeadersQueryAndBodyAsBuilt) {
  FakePlatformServer server({.scheme = GetParam().scheme});
  if (GetParam().scheme == FakePlatformServer::Scheme::https) {
    URLSession::setAdditionalTrustedCAFile(server.caCertificatePath());
  }
  server.onAnyRequest([](const testing::RecordedRequest&) { return testing::Reply::json(200, R"({"code":3000})"); });

  delegate->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  delegate->setTokenAnswer({"tok-123", std::nullopt});
  const bool withBody = GetParam().body.body.kind() != HTTPBody::Case::none;
  Request request(Request::WithServerURL{.serverURL = server.baseURL(),
                                         .path = "api/v2/acme/inventory/submit",
                                         .parameters = parametersOf({{"q", "a+b&c=d"}, {"flag", std::nullopt}}),
                                         .bodyParams = GetParam().body.body,
                                         .httpMethod = withBody ? HTTPMethod::post : HTTPMethod::get,
                                         .httpHeaders = {{"X-Service", "s1"}},
                                         .authService = delegate,
                                         .environmentInfo = EnvironmentInfo{Environment::stage, "demo-1"}});
  URLRequest built = sent(request);

  testing::Latch done;
  std::optional<HTTPURLResponse> response;
  std::optional<Error> failure;
  auto session = URLSession::make();
  session
      ->dataTask(built,
                 [&](std::optional<Data>, std::optional<HTTPURLResponse> r, std::optional<Error> e) {
                   response = std::move(r);
                   failure = std::move(e);
                   done.countDown();
                 })
      ->resume();
  ASSERT_TRUE(done.waitFor(10s));
  ASSERT_FALSE(failure) << failure->description();
  EXPECT_EQ(response->statusCode, 200);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& received = requests.front();
  EXPECT_EQ(received.method, withBody ? "POST" : "GET");
  EXPECT_EQ(received.path, "/api/v2/acme/inventory/submit");
  EXPECT_EQ(received.rawQuery, "q=a%2Bb%26c=d&om_language=fr&om_locale=de");

  // The transport adds Host and Content-Length of its own; everything else is the request's.
  testing::HeaderList headers;
  for (const auto& header : received.headers) {
    if (header.first != "Host" && header.first != "Content-Length") headers.push_back(header);
  }
  testing::HeaderList expected;
  if (GetParam().body.contentType) expected.push_back({"Content-Type", *GetParam().body.contentType});
  expected.push_back({"X-Service", "s1"});
  expected.push_back({"environment", "stage"});
  expected.push_back({"demo_user_id", "demo-1"});
  for (const auto& header : fixedHeaders()) expected.push_back(header);
  expected.push_back({"Authorization", "Orvo-oauthtoken tok-123"});
  EXPECT_EQ(headers, expected);

  const std::string expectedBody = withBody ? GetParam().body.text : "";
  EXPECT_EQ(received.bodyString(), expectedBody);
  if (withBody) {
    EXPECT_EQ(received.header("Content-Length"), std::to_string(expectedBody.size()));
  }
}

std::vector<WireCase> wireCases() {
  std::vector<WireCase> cases;
  for (auto scheme : {FakePlatformServer::Scheme::http, FakePlatformServer::Scheme::https}) {
    for (const auto& body : bodyCases()) {
      if (body.label == "emptyParameters") continue;
      cases.push_back({body.label + (scheme == FakePlatformServer::Scheme::http ? "OverHttp" : "OverHttps"), scheme, body});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestOnTheWire, ::testing::ValuesIn(wireCases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace omcore
