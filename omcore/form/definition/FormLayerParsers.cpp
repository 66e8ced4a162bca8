#include "omcore/form/definition/FormLayerParsers.h"

#include <mutex>
#include <utility>

namespace omcore {
namespace {

struct InstalledFormLayerParsers {
  std::mutex mutex;
  FormLayerParsers parsers;
};

InstalledFormLayerParsers& installedFormLayerParsersRecord() {
  static InstalledFormLayerParsers record;
  return record;
}

}  // namespace

void installFormLayerParsers(FormLayerParsers parsers) {
  auto& record = installedFormLayerParsersRecord();
  std::lock_guard lock(record.mutex);
  record.parsers = std::move(parsers);
}

FormLayerParsers installedFormLayerParsers() {
  auto& record = installedFormLayerParsersRecord();
  std::lock_guard lock(record.mutex);
  return record.parsers;
}

}  // namespace omcore
