// A script reply that sets eight fields with formulas starts eight formula follow-ups; each is
// answered by the loopback server after 200 ms. The follow-ups run side by side, no thread waiting
// for a reply, so the run takes about as long as a reply that starts one follow-up: the line after
// the table gives the ratio (eight follow-ups / one follow-up).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/RecordingReporter.h"
#include "omcore/core/SDKManager.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/Reachability.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"
#include "testing/FakePlatformServer.h"
#include "testing/TempDir.h"
#include "testing/TestFrameworkDelegate.h"

namespace {

// Times the controller's handling of ready-made set-value tasks, from the call until the follow-up
// replies are in; no script call is part of the measurement. `main` prepares the slow server
// replies and a host pointing at that server, and the runner's set-up callback makes them the
// process-wide state that the controller works with. The link names F0 to F7, and the owner, app
// and form names, must agree between the form, the tasks and the server's paths.
constexpr int kFollowUps = 8;

// Fields F0 ... F7, each with a formula.
omcore::Form formulaBenchForm() {
  std::vector<omcore::Field> fields;
  for (int k = 0; k < kFollowUps; ++k) {
    omcore::SingleLineField field(
        omcore::FieldBase{.fieldType = omcore::FieldType::singleLine, .linkName = "F" + std::to_string(k)});
    field.fieldBase.formulaExists = true;
    fields.emplace_back(std::move(field));
  }
  return omcore::Form("bench", "app", "Form", std::move(fields));
}

std::vector<omcore::JSON> formulaBenchTasks(int count) {
  std::vector<omcore::JSON> tasks;
  for (int k = 0; k < count; ++k) {
    tasks.push_back(omcore::JSON{{"task", "set_variable"}, {"field_name", "F" + std::to_string(k)},
                                 {"field_value", "v" + std::to_string(k)}});
  }
  return tasks;
}

// `count` changes only the number of tasks. The form keeps eight fields in both cases, so its size
// does not affect the ratio. `count` must not exceed `kFollowUps`, as the tasks name F0 up to
// F(count - 1).
void runFollowUps(benchmark::State& state, int count) {
  const omcore::Form form = formulaBenchForm();
  const omcore::FormWorkFlowController controller(form, std::make_shared<omcore::FormComponent>(form));
  const std::vector<omcore::JSON> tasks = formulaBenchTasks(count);
  for (auto _ : state) {
    const auto result =
        controller.parseSorlaWorkFlowActions(tasks, std::nullopt, omcore::WorkFlowType::onUserInput).wait(
            std::chrono::seconds(30));
    // A failed follow-up could end sooner than the 200 ms reply and flatter the ratio, so an error
    // stops the benchmark just as a missing result does.
    if (!result || !result->followUpErrors.empty()) {
      state.SkipWithError("a follow-up did not answer");
      break;
    }
  }
}

void BM_OneFormulaFollowUp(benchmark::State& state) { runFollowUps(state, 1); }
void BM_EightFormulaFollowUps(benchmark::State& state) { runFollowUps(state, kFollowUps); }

// Real time is needed because the run mostly waits, and CPU time would leave out the 200 ms.
BENCHMARK(BM_OneFormulaFollowUp)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EightFormulaFollowUps)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  omcore::testing::TempDir folder("omcore-bench");
  omcore::testing::FakePlatformServer server;
  for (int k = 0; k < kFollowUps; ++k) {
    server.on("POST", "/api/v2/bench/app/form/Form/field/F" + std::to_string(k) + "/calculateformula",
              omcore::testing::Reply::slow({"{\"code\":", "3000}"}, std::chrono::milliseconds(200)));
  }
  const auto host = std::make_shared<omcore::testing::TestFrameworkDelegate>();
  host->setConfiguration(omcore::MintaraConfiguration{server.baseURL(), std::nullopt, std::nullopt});
  // Eight replies taken one after another would need about 1600 ms against 200 ms, a ratio near 8;
  // side by side it stays near 1, so a target of 2 tells the two apart.
  return omcore::bench::runRatioBenchmarks(
      argc, argv,
      {{"BM_EightFormulaFollowUps", "BM_OneFormulaFollowUp",
        "a reply starting 8 formula follow-ups (200 ms each) / one follow-up", "target < 2.00x"}},
      [&] {
        omcore::FileLocations::setRoot(folder.path());
        omcore::Reachability::setOverride(true);
        omcore::SDKManager::setShared(std::make_shared<omcore::SDKManager>(host));
        omcore::installScriptsIntoWorkFlow();
      },
      [] {
        // Undoes the set-up in reverse order, while `folder` and `server` still exist.
        omcore::installWorkFlowFollowUps(nullptr);
        omcore::SDKManager::setShared(nullptr);
        omcore::Reachability::setOverride(std::nullopt);
        omcore::FileLocations::resetToDefaults();
      });
}
