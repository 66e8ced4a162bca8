/*
 * Answers the framework with values a test has set and records some of its requests. Setters,
 * answers and counters share one mutex, so a test may change answers while queues are calling;
 * each call sees the latest values.
 */
#include "testing/TestFrameworkDelegate.h"

namespace omcore::testing {

void TestFrameworkDelegate::setLanguage(LanguageCode language) {
  std::lock_guard lock(mutex_);
  language_ = std::move(language);
}

// Replaces both values together: leaving out `userID` clears the one set before.
void TestFrameworkDelegate::setEnvironment(std::optional<Environment> environment, std::optional<std::string> userID) {
  std::lock_guard lock(mutex_);
  environment_ = environment;
  userID_ = std::move(userID);
}

void TestFrameworkDelegate::setTokenAnswer(TokenAnswer answer) {
  std::lock_guard lock(mutex_);
  tokenAnswer_ = std::move(answer);
}

void TestFrameworkDelegate::setConfiguration(MintaraConfiguration configuration) {
  std::lock_guard lock(mutex_);
  configuration_ = std::move(configuration);
}

LanguageCode TestFrameworkDelegate::languageCode() {
  std::lock_guard lock(mutex_);
  return language_;
}

void TestFrameworkDelegate::fetchAccessToken(AccessTokenCompletion completion) {
  TokenAnswer answer;
  {
    // The lock covers only the bookkeeping and the copy. The completion runs after its release, on
    // the calling thread, so it can call back into this delegate without deadlocking on the
    // non-recursive mutex.
    std::lock_guard lock(mutex_);
    ++tokenRequests_;
    lastTokenQueue_ = DispatchQueue::current();
    answer = tokenAnswer_;
  }
  completion(answer.token, answer.error);
}

std::optional<Environment> TestFrameworkDelegate::selectedEnvironment() {
  std::lock_guard lock(mutex_);
  return environment_;
}

std::optional<std::string> TestFrameworkDelegate::selectedUserID() {
  std::lock_guard lock(mutex_);
  // Counts the request even when no user ID is set.
  ++selectedUserIDRequests_;
  return userID_;
}

MintaraConfiguration TestFrameworkDelegate::configuration() {
  std::lock_guard lock(mutex_);
  return configuration_;
}

int TestFrameworkDelegate::tokenRequests() const {
  std::lock_guard lock(mutex_);
  return tokenRequests_;
}

int TestFrameworkDelegate::selectedUserIDRequests() const {
  std::lock_guard lock(mutex_);
  return selectedUserIDRequests_;
}

std::optional<DispatchQueue> TestFrameworkDelegate::lastTokenQueue() const {
  std::lock_guard lock(mutex_);
  return lastTokenQueue_;
}

}  // namespace omcore::testing
