// offline-host: keeps the sample platform's Site_Visit_Offline form offline, stores one entry with
// the network switched off, then synchronises it. Usage: offline-host SERVER_URL TOKEN CA_FILE
// TITLE TECHNICIAN (exit 0 sent, 4 when the platform refused the entry, 1 failed)
#include <cstdint>
#include <future>
#include <iostream>
#include <memory>
#include <string>

#include "examples/host-start/HostStart.h"
#include "omcore/OMCoreFramework.h"

using namespace omcore;

// Hears the download of the form's lookup data (on the main queue): `ended` is fulfilled when it is
// over, or fails with the reason it stopped.
class LookupDownload : public OfflineFormServiceProtocol {
 public:
  std::promise<void> ended;
  void offlineDownloadStarted(const ApplicationProtocol&, const std::string&, std::int64_t) override {}
  void offlineLookupFieldDownloaded(const ApplicationProtocol&, const std::string&) override {}
  void offlineDownloadCompleted(const ApplicationProtocol&, const std::string&) override { ended.set_value(); }
  void offlineDownloadTerminated(const ApplicationProtocol&, const std::string& form) override {
    ended.set_exception(std::make_exception_ptr(Error(GenericError{"the download of " + form + " was stopped"})));
  }
  void offlineDownloadFailed(const ApplicationProtocol&, const std::string&, const Error& error) override {
    ended.set_exception(std::make_exception_ptr(error));
  }
};

// [readme: offline-host]
int keepStoreAndSync(const std::string& title, const std::string& technician) {
  const FormInfo visit("Site_Visit_Offline", "Site visit", "field-service", "northwind", std::nullopt, std::nullopt);

  // 1. Keep the form offline. Reading the app's sections tells the library that the app works
  // offline; then the form's definition is stored and its lookup data downloaded.
  example::await<SectionList>([](auto done) {
    OMAPIService::fetchSectionList(Application("northwind", "field-service"), std::nullopt, done, false);
  });
  auto download = std::make_shared<LookupDownload>();
  std::future<void> downloaded = download->ended.get_future();
  example::await<std::shared_ptr<OfflineFormService>>(
      [&](auto done) { OMFormAPIService::fetch(visit, std::nullopt, download, done); });
  example::await(std::move(downloaded));
  std::cout << "Kept " << visit.linkName() << " offline\n";

  // 2. Without a network (switched off here as a device loses it), the form opens from its stored
  // definition and the entry is stored on the device.
  const std::optional<bool> network = Reachability::currentOverride();
  Reachability::setOverride(false);
  Form form = example::await<WorkFlowChangeSet>([&](auto done) { OfflineServices::fetch(visit, done, false); })
                  .alteredForm;
  form.setField(setValue(form.getField("Title").value(), title, false));
  form.setField(setValue(form.getField("Technician").value(), technician, false));
  example::await(OfflineServices::submitForm(form));
  std::cout << "Stored without network: " << example::await(OfflineServices::fetchOfflineEntriesCount())
            << " pending\n";

  // 3. With the network back, synchronise: every stored entry of every form kept offline is sent.
  // "OfflineEntriesSubmitted" (`offlineEntriesEnded`) says the run has ended.
  Reachability::setOverride(network);
  std::promise<void> ended;
  const int observer = 0;
  OfflineServices::register_(OfflineEntiresNotification::offlineEntriesEnded, &observer,
                             [&](const Notification&) { ended.set_value(); });
  OfflineServices::syncOfflineRecords();
  example::await(ended.get_future());
  OfflineServices::unRegister(OfflineEntiresNotification::offlineEntriesEnded, &observer);

  // A refused entry stays stored as failed, with the platform's answer, to be edited and sent again.
  const std::int64_t pending = example::await(OfflineServices::fetchOfflineEntriesCount());
  const std::int64_t failed = example::await(OfflineServices::fetchFailedEntriesCount());
  std::cout << "Synchronised: " << pending << " pending, " << failed << " failed\n";
  return pending == 0 && failed == 0 ? 0 : 4;
}
// [readme end]

int main(int argc, char** argv) {
  return example::runHost(argc, argv, "offline-host", 2, "TITLE TECHNICIAN",
                          [&] { return keepStoreAndSync(argv[4], argv[5]); });
}
