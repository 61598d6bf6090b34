// The records database's connection on Windows, with libpq.dll beside the
// tests: a URL that holds a password is told from one that does not (a job
// or setting must never carry one), a refused connect ends at once, and a
// connect that the server never answers is given up at once on Cancel.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <thread>

#include "records/PqApi.h"
#include "records/RecordsDb.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool HaveClient() {
  std::string error;
  return LoadPq(error);
}

// A listening socket on the loopback address that accepts nobody: the
// system completes the connection, and no server ever answers on it.
class SilentServer {
 public:
  SilentServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_socket, 4);
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~SilentServer() { ::closesocket(m_socket); }
  int Port() const { return m_port; }

 private:
  SOCKET m_socket = INVALID_SOCKET;
  int m_port = 0;
};

std::string UrlOn(int port) {
  return "host=127.0.0.1 port=" + std::to_string(port) + " dbname=none user=none sslmode=disable";
}

}  // namespace

TEST(RecordsDbWindows, PasswordIsFoundInEveryFormOfUrl) {
  const struct {
    const char* url;
    bool has;
  } cases[] = {
      {"postgresql://station:s3cret@db.line/production", true},
      {"postgres://station:@db.line/production", false},  // an empty password is none, as on Linux
      {"postgresql://station@db.line/production?password=s3cret", true},
      {"host=db.line user=station password=s3cret dbname=production", true},
      {"postgresql://station@db.line:5432/production", false},  // a port's ':' is not the user's
      {"postgresql://db.line/production", false},
      {"host=db.line user=station dbname=production passfile=C:/ProgramData/line/pgpass.conf", false},
      {"", false},
  };
  // Without the client library, what might hold a password is taken to.
  const bool client = HaveClient();
  for (const auto& c : cases) {
    if (client || c.has || std::string(c.url).find('@') == std::string::npos) {
      EXPECT_EQ(RecordsDbUrlHasPassword(c.url), c.has) << c.url;
    }
  }
}

TEST(RecordsDbWindows, ARefusedConnectEndsAtOnce) {
  if (!HaveClient()) GTEST_SKIP() << "no libpq.dll beside the tests";
  int port = 0;
  {
    SilentServer closed;  // a port that was free a moment ago, now closed again
    port = closed.Port();
  }
  DbError error;
  const auto started = Clock::now();
  EXPECT_EQ(RecordsDb::Connect(UrlOn(port), 20s, error), nullptr);
  EXPECT_EQ(error.kind, DbFailure::Unreachable) << error.message;
  EXPECT_LT(Clock::now() - started, 5s) << "a refused connect waited for its timeout";
}

TEST(RecordsDbWindows, CancelEndsAConnectThatIsNeverAnswered) {
  if (!HaveClient()) GTEST_SKIP() << "no libpq.dll beside the tests";
  SilentServer server;
  ConnectCancel cancel;
  DbError error;
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);  // the connect is waiting for the server's answer by then
    cancel.Cancel();
  });
  const auto started = Clock::now();
  EXPECT_EQ(RecordsDb::Connect(UrlOn(server.Port()), 20s, error, &cancel), nullptr);
  const auto took = Clock::now() - started;
  stopper.join();
  EXPECT_EQ(error.kind, DbFailure::Busy) << error.message;
  EXPECT_EQ(error.message, "the connect was cancelled");
  EXPECT_LT(took, 5s) << "the cancel did not wake the connect";
}

}  // namespace qx
