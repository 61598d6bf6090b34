// qxprog service install, remove and status on a stand-in for the system's
// calls: what Wine cannot show (who may read and write the station's folders,
// the account, the failure actions) is what the service is given here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "cli/ServiceSystem.h"
#include "platform/FileAccess.h"
#include "platform/ServiceSid.h"
#include "platform/WideText.h"
#include "production/JobFile.h"
#include "support/TestSupport.h"

namespace qx::cli {
namespace {

namespace fs = std::filesystem;

// Services and event sources in memory; folders made for real, in the test's own ProgramData.
class FakeServiceSystem : public IServiceSystem {
 public:
  explicit FakeServiceSystem(std::string programData) : programData(std::move(programData)) {}

  bool IsAdministrator() override { return administrator; }
  std::string ProgramDataFolder() override { return programData; }
  std::string ProgramPath() override { return "C:\\Program Files\\QX USB Programmer\\qxprog.exe"; }
  bool MakeFolder(const std::string& path, const std::string& sddl, ServiceError&) override {
    std::error_code ec;
    fs::create_directories(NativePath(path), ec);
    access[path] = sddl;
    return true;
  }
  std::string FolderAccess(const std::string& path) override { return access[path]; }
  bool WriteService(const ServiceConfig& config, ServiceError&) override {
    services[config.name].config = config;
    return true;
  }
  bool StartServiceNow(const std::string& name, ServiceError&) override {
    services[name].listed.state = ServiceState::Running;
    return true;
  }
  bool StopService(const std::string& name, std::chrono::seconds, ServiceError& error) override {
    if (!services.count(name)) {
      error = kErrorServiceDoesNotExist;
      return false;
    }
    stopped.push_back(name);
    services[name].listed.state = ServiceState::Stopped;
    return true;
  }
  bool DeleteService(const std::string& name, ServiceError& error) override {
    if (services.erase(name)) return true;
    error = kErrorServiceDoesNotExist;
    return false;
  }
  std::vector<ListedService> ListServices(const std::string& prefix) override {
    std::vector<ListedService> listed;
    for (auto& [name, service] : services) {
      if (name.rfind(prefix, 0) != 0) continue;
      service.listed.name = name;
      listed.push_back(service.listed);
    }
    return listed;
  }
  bool AddEventSource(const std::string& source, const std::string& messageFile, ServiceError&) override {
    eventSources[source] = messageFile;
    return true;
  }
  bool RemoveEventSource(const std::string& source) override { return eventSources.erase(source) > 0; }
  std::string ErrorText(ServiceError error) override { return "error " + std::to_string(error); }

  struct Service {
    ServiceConfig config;
    ListedService listed;
  };
  std::string programData;
  bool administrator = true;
  std::map<std::string, std::string> access;  // the SDDL each folder was given
  std::map<std::string, Service> services;
  std::map<std::string, std::string> eventSources;
  std::vector<std::string> stopped;
};

std::string WindowsPath(const fs::path& path) { return Narrow(fs::absolute(path).wstring()); }

class StationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path jobFolder = dir.Path() / "line";
    fs::create_directories(jobFolder);
    std::ofstream(jobFolder / "firmware.bin", std::ios::binary) << std::string(64, '\x5a');
    JobFile job;
    job.name = "line";
    job.firmwareVersionMarker = false;
    job.options.crcIndex = 0;
    std::string error;
    job.firmware = *DescribeJobFile(WindowsPath(jobFolder / "firmware.bin"), WindowsPath(jobFolder), error);
    jobPath = WindowsPath(jobFolder / "line.qxjob");
    ASSERT_TRUE(SaveJobFile(job, jobPath, error)) << error;
    fs::create_directories(dir.Path() / "ProgramData");
  }

  int Install(const std::string& station, const std::vector<std::string>& emulate = {}) {
    GlobalOptions global;
    global.emulate = emulate;
    return InstallStationService({jobPath, station, true}, global, system);
  }
  std::string Sid(const std::string& station) { return ServiceAccountSid("qxprog-station-" + station); }
  std::string Data(const std::string& below) { return system.programData + "\\QX USB Programmer" + below; }

  test::TempDir dir;
  std::string jobPath;
  FakeServiceSystem system{WindowsPath(dir.Path() / "ProgramData")};
};

TEST_F(StationServiceTest, InstallsTheJobForTheStationsOwnAccountAndAServiceThatRestartsOnlyAfterCrashes) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(Install("line1", {"pid=2404,bcd=011f,serial=A B"}), kExitOk);
  testing::internal::GetCapturedStdout();

  EXPECT_TRUE(fs::exists(NativePath(Data("\\jobs\\line1\\job.qxjob"))));
  EXPECT_TRUE(fs::exists(NativePath(Data("\\jobs\\line1\\firmware.bin"))));
  // Administrators and the system alone may change anything; the account reads its job and writes its records.
  const std::string admins = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  EXPECT_EQ(system.access[Data("")], admins);
  EXPECT_EQ(system.access[Data("\\jobs")], admins);
  EXPECT_EQ(system.access[Data("\\jobs\\.line1.new")], admins + "(A;OICI;0x1200a9;;;" + Sid("line1") + ")");
  EXPECT_EQ(system.access[Data("\\records")], admins + "(A;OICI;0x1301bf;;;" + Sid("line1") + ")");

  const auto& service = system.services.at("qxprog-station-line1");
  EXPECT_EQ(service.config.account, "NT SERVICE\\qxprog-station-line1");
  EXPECT_EQ(service.config.commandLine,
            "\"C:\\Program Files\\QX USB Programmer\\qxprog.exe\" --emulate \"pid=2404,bcd=011f,serial=A B\" "
            "service run --station line1");
  EXPECT_EQ(service.config.restarts, 5);
  EXPECT_EQ(service.config.restartDelay, std::chrono::seconds(5));
  EXPECT_EQ(service.config.failureReset, std::chrono::minutes(10));
  EXPECT_EQ(service.config.preshutdownTimeout, std::chrono::minutes(3));
  EXPECT_EQ(service.listed.state, ServiceState::Running);
  EXPECT_EQ(system.eventSources.at("qxprog-station-line1"), system.ProgramPath());

  // Installed again: the running service is stopped (its burns finish) before its job is replaced.
  testing::internal::CaptureStdout();
  ASSERT_EQ(Install("line1"), kExitOk);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(system.stopped, std::vector<std::string>{"qxprog-station-line1"});
  EXPECT_EQ(system.services.at("qxprog-station-line1").listed.state, ServiceState::Running);
  EXPECT_FALSE(fs::exists(NativePath(Data("\\jobs\\.line1.new"))));
}

TEST_F(StationServiceTest, RefusesWhatItCannotInstallAndRegistersNothing) {
  system.administrator = false;
  EXPECT_EQ(Install("line1"), kExitFailed);
  system.administrator = true;
  EXPECT_EQ(Install("../line1"), kExitUsage);
  std::ofstream(dir.Path() / "line" / "firmware.bin", std::ios::app) << "changed";
  EXPECT_EQ(Install("line1"), kExitFailed);
  EXPECT_TRUE(system.services.empty());
  EXPECT_TRUE(system.eventSources.empty());
  EXPECT_FALSE(fs::exists(NativePath(Data("\\jobs\\line1"))));
}

TEST_F(StationServiceTest, RemoveStopsTheServiceFirstAndLeavesTheRecordsAndOtherStations) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(Install("line1"), kExitOk);
  ASSERT_EQ(Install("line2"), kExitOk);
  std::ofstream(NativePath(Data("\\records\\line1.jsonl"))) << "{}\n";
  ASSERT_EQ(RemoveStationService("line1", false, system), kExitOk);
  EXPECT_EQ(RemoveStationService("line1", false, system), kExitFailed);  // nothing left to remove
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(system.stopped, std::vector<std::string>{"qxprog-station-line1"});
  EXPECT_FALSE(system.services.count("qxprog-station-line1"));
  EXPECT_FALSE(system.eventSources.count("qxprog-station-line1"));
  EXPECT_FALSE(fs::exists(NativePath(Data("\\jobs\\line1"))));
  EXPECT_TRUE(fs::exists(NativePath(Data("\\records\\line1.jsonl"))));
  EXPECT_EQ(system.access[Data("\\records")].find(Sid("line1")), std::string::npos);
  EXPECT_NE(system.access[Data("\\records")].find(Sid("line2")), std::string::npos);
  EXPECT_TRUE(system.services.count("qxprog-station-line2"));
  EXPECT_NE(out.find("removed station line1: its service qxprog-station-line1, its event source, its job"),
            std::string::npos)
      << out;
}

TEST_F(StationServiceTest, StatusShowsEachStationsStateAndTheExitStatusItStoppedWith) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(Install("line1"), kExitOk);
  ASSERT_EQ(Install("line2"), kExitOk);
  testing::internal::GetCapturedStdout();
  auto& refused = system.services.at("qxprog-station-line2").listed;
  refused = {"qxprog-station-line2", ServiceState::Stopped, kErrorServiceSpecific, 1};

  testing::internal::CaptureStdout();
  ASSERT_EQ(ShowStationServices(true, system), kExitOk);
  const auto list = nlohmann::json::parse(testing::internal::GetCapturedStdout());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["station"], "line1");
  EXPECT_EQ(list[0]["state"], "running");
  EXPECT_TRUE(list[0]["exit_status"].is_null());
  EXPECT_EQ(list[0]["records"], Data("\\records\\line1.jsonl"));
  EXPECT_EQ(list[1]["state"], "stopped");
  EXPECT_EQ(list[1]["exit_status"], 1);
  EXPECT_EQ(list[1]["job"], Data("\\jobs\\line2\\job.qxjob"));
}

}  // namespace
}  // namespace qx::cli
