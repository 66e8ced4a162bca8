// The report façade's operations on the AR values of records.

#include "omcore/facade/OMReportAPIService.h"

#include <utility>

#include "omcore/core/APIRunner.h"
#include "omcore/media/internal/ARDownloads.h"

namespace omcore {

namespace {

// A thumbnail downloaded and kept before it is answered.
struct ARThumbnailDownload {
  using ResultType = Data;
  // A copy, because the download goes on after the caller's reference may have ended.
  RecordARData arData;

  // Hands keepARThumbnail the pending download together with the key, so storing is a step of the
  // promise the runner waits for. Thumbnail mode gets no cacher delegate, unlike downloadARModel.
  Promise<Data> execute() const {
    return detail::keepARThumbnail(
        ARDownloadAPIService(arData, ARDownloadAPIService::Mode::thumbnail, nullptr).execute(), arData.thumbnailKey);
  }
};

}  // namespace

void OMReportAPIService::downloadARModel(const RecordARData& for_, std::shared_ptr<ARCacherDelegate> using_,
                                         ResultCompletion<Data> completionHandler) {
  loadAPI(ARDownloadAPIService(for_, ARDownloadAPIService::Mode::model, std::move(using_)),
          std::move(completionHandler));
}

void OMReportAPIService::downloadARThumbnail(const RecordARData& for_, ResultCompletion<Data> completionHandler) {
  // A hit runs the handler on the caller's thread, so callers must not hold a lock that the
  // handler needs.
  if (auto kept = detail::cachedARThumbnail(for_.thumbnailKey)) {
    // The return after this keeps loadAPI from answering the same handler again.
    detail::deliverResult(completionHandler, Result<Data>::success(std::move(*kept)));
    return;
  }
  loadAPI(ARThumbnailDownload{for_}, std::move(completionHandler));
}

void OMReportAPIService::fetchARDetails(const RecordARData& arData,
                                        ResultCompletion<ARModelAnnotations> completionHandler) {
  loadAPI(ARDetailsAPIService(arData), std::move(completionHandler));
}

}  // namespace omcore
