// One Radicale for the tests of a program (each test of a ctest run is a
// program of its own), and for each test a client signed in as the first
// account with an address book and a calendar of the test's own.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "radicale_server.h"
#include "sync/dav_client.h"
#include "sync/http_client.h"
#include "sync/two_way_sync.h"

namespace qv::testing {

class DavFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static RadicaleServer& Server() { return *server_; }
  static sync::HttpSettings Account(const std::string& user = kRadicaleUser,
                                    const std::string& password = kRadicalePassword);
  // "/anna/<test name>-book/" and "-calendar/" on the server.
  std::string BookUrl() const { return Server().Url(bookPath_); }
  std::string CalendarUrl() const { return Server().Url(calendarPath_); }
  // A minimal vCard 4.0 (CRLF line ends) with that UID and name.
  static std::string Card(const std::string& uid, const std::string& name);
  static std::string Event(const std::string& uid, const std::string& summary);
  static std::string Todo(const std::string& uid, const std::string& summary);
  // One run that must complete (else the test fails, naming why).
  static sync::SyncSummary CompleteRun(sync::DavClient& dav, sync::LocalStore& store,
                                       const sync::DavCollection& collection);
  // The run's failures or notes, a line each, for a test's messages.
  static std::string Lines(const std::vector<std::string>& lines);
  // What the collection holds, by UID; a UID twice fails the test.
  std::map<std::string, sync::RemoteObject> ServerItems(const std::string& collectionUrl,
                                                        sync::CollectionKind kind);

  std::unique_ptr<sync::HttpClient> http_;
  std::unique_ptr<sync::DavClient> dav_;
  std::string bookPath_, calendarPath_;

 private:
  static RadicaleServer* server_;
  static std::string startProblem_;
};

}  // namespace qv::testing
