// host-start: the start the example hosts share (form-host, report-host, offline-host). It is
// minimal-host's start, made once: the delegate, the settings, configuring the library, and a
// wait for one answer. A host of your own does the same once, when it starts. The wait comes first,
// as the README shows it: it needs nothing but the installed headers.
#pragma once

// [readme: await]
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "omcore/OMCoreFramework.h"

namespace example {

inline constexpr std::chrono::seconds answerTime{60};

// The library's own error for an answer that did not come in time.
inline omcore::Error noAnswer() { return omcore::CommonError::networkError(omcore::NetworkError::timeout); }

// Calls `call` with a completion handler and waits for its one answer: the value, or the `Error`
// thrown. Completions run on the library's default queue, never on this thread.
template <class T>
T await(const std::function<void(omcore::ResultCompletion<T>)>& call) {
  auto answer = std::make_shared<std::promise<omcore::Result<T>>>();
  std::future<omcore::Result<T>> future = answer->get_future();
  call([answer](omcore::Result<T> result) { answer->set_value(std::move(result)); });
  if (future.wait_for(answerTime) != std::future_status::ready) throw noAnswer();
  return future.get().value();
}

// Waits for a promise (the offline façade answers with them): the value, or the `Error` thrown.
template <class T>
T await(const omcore::Promise<T>& promise) {
  auto value = promise.wait(answerTime);
  if (!value) throw noAnswer();
  return std::move(*value);
}

// Waits for what the host's own code promised: the value, or the exception set.
template <class T>
T await(std::future<T> future) {
  if (future.wait_for(answerTime) != std::future_status::ready) throw noAnswer();
  return future.get();
}

}  // namespace example
// [readme end]

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

namespace example {

// The library asks its host for the server, the token and the language whenever it builds a request.
class HostDelegate : public omcore::OMCoreFrameworkDelegate {
 public:
  HostDelegate(std::string server, std::string token) : server_(std::move(server)), token_(std::move(token)) {}
  void fetchAccessToken(omcore::AccessTokenCompletion completion) override { completion(token_, std::nullopt); }
  omcore::MintaraConfiguration configuration() override { return {server_, std::nullopt, std::nullopt}; }

 private:
  const std::string server_, token_;
};

// A new folder of this run under the temporary folder ("NAME.XXXXXX"), removed when the run ends:
// another run, or another user, neither sees what this one kept nor is blocked by it.
class RunFolder {
 public:
  explicit RunFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs an example host: "NAME SERVER_URL TOKEN CA_FILE" and `extra` more arguments, the library
// started with its files in a folder of this run (`RunFolder`), then `body`. Exit status: the
// body's, 1 when it throws (the error's type and case on stderr), 2 for a wrong command line, 3
// when a setting cannot work (said once, by the library's diagnostics) or the library cannot start.
inline int runHost(int argc, char** argv, const std::string& name, int extra, const std::string& extraUsage,
                   const std::function<int()>& body) {
  if (argc != 4 + extra) {
    std::cerr << "usage: " << name << " SERVER_URL TOKEN CA_FILE " << extraUsage << '\n';
    return 2;
  }
  const std::string server = argv[1];
  const RunFolder folder(name);
  if (folder.path().empty()) {
    std::cerr << "cannot make a folder in " << std::filesystem::temp_directory_path() << '\n';
    return 3;
  }
  // Settings are checked when they are set: one that cannot work answers why, and the library's
  // diagnostics (on stderr unless the host sets its own sink) have said so already.
  if (omcore::FileLocations::setRoot(folder.path())) return 3;
  if (omcore::URLSession::setAdditionalTrustedCAFile(argv[3])) return 3;
  // The network check looks at routes off this machine; a server on it is reachable without one.
  if (server.find("://127.0.0.1") != std::string::npos) omcore::Reachability::setOverride(true);

  // So is the server address, when the library is configured.
  if (omcore::Mintara::configure(std::make_shared<HostDelegate>(server, argv[2]))) return 3;
  try {
    omcore::Mintara::startedUp().wait();  // the local database is open and its tables made
  } catch (const omcore::Error& error) {
    std::cerr << "start-up failed: " << error.description() << '\n';
    return 3;
  }
  try {
    return body();
  } catch (const omcore::Error& error) {
    std::cerr << error.typeName() << ": " << error.description() << '\n';
    // A server that speaks HTTPS closes a connection that speaks plain HTTP to it without a reply.
    const omcore::URLError* url = error.getIf<omcore::URLError>();
    if (url != nullptr && url->code == omcore::URLError::networkConnectionLost && server.rfind("http://", 0) == 0) {
      std::cerr << "the server may speak HTTPS: try https://" << server.substr(7) << '\n';
    }
    return 1;
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
}

}  // namespace example
