#pragma once
// The records tests' server (started by the test run), a fresh database per
// test, and qxprog run as a child process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qx::test {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Runs pg_server.sh start|stop on the run's server.
inline void ServerControl(const std::string& action) {
  const std::string command = std::string("bash '") + QX_PG_SCRIPT + "' " + action + " '" + QX_PG_STATE + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::string AdminConnInfo() { return Trim(ReadAll(std::string(QX_PG_STATE) + "/conninfo")); }

// A database of its own for one test, dropped and made anew.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& name) : m_name(name) {
    PGconn* admin = PQconnectdb(AdminConnInfo().c_str());
    EXPECT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
    char* quoted = PQescapeIdentifier(admin, name.c_str(), name.size());
    for (const std::string& sql : {"DROP DATABASE IF EXISTS " + std::string(quoted) + " WITH (FORCE)",
                                  "CREATE DATABASE " + std::string(quoted)}) {
      PGresult* result = PQexec(admin, sql.c_str());
      EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(admin);
      PQclear(result);
    }
    PQfreemem(quoted);
    PQfinish(admin);
  }
  // The admin connection string with this database.
  std::string Url() const {
    std::string url = AdminConnInfo();
    url.replace(url.find("dbname=postgres"), std::string("dbname=postgres").size(), "dbname=" + m_name);
    return url;
  }
  // The first column of the first row of a query, as text ("" for none).
  std::string Query(const std::string& sql) const {
    PGconn* conn = PQconnectdb(Url().c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    std::string value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                            ? PQgetvalue(result, 0, 0)
                            : "";
    if (PQresultStatus(result) != PGRES_TUPLES_OK) ADD_FAILURE() << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    return value;
  }

 private:
  std::string m_name;
};

// A scratch folder of its own for one test.
inline std::string WorkFolder(const std::string& name) {
  const auto folder = std::filesystem::path(QX_RECORDS_WORK) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

inline void WriteFirmware(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < bytes; ++i) out.put(static_cast<char>(i * 7));
}

// qxprog as a child process, its output in files of the folder.
class Qxprog {
 public:
  Qxprog(const std::string& folder, std::vector<std::string> args, const std::string& tag = "qxprog")
      : m_out(folder + "/" + tag + ".out"), m_err(folder + "/" + tag + ".err") {
    args.insert(args.begin(), QXPROG);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&files, folder.c_str());
    EXPECT_EQ(posix_spawn(&m_pid, QXPROG, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
  }
  ~Qxprog() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  void Signal(int signal) { ::kill(m_pid, signal); }
  // The exit status, or -1 when it did not end within `limit` (it is then killed).
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Out() const { return ReadAll(m_out); }
  std::string Err() const { return ReadAll(m_err); }

 private:
  std::string m_out, m_err;
  pid_t m_pid = -1;
};

}  // namespace qx::test
