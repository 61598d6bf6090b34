// What qxprog draws on a terminal, read back from a pseudo-terminal of 80
// columns and played on a small model of its screen: the burn's progress bar,
// the live rows of a production run and the notes said among them.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/ProductionOutput.h"
#include "cli/TerminalFwView.h"

namespace qx::cli {
namespace {

constexpr int kColumns = 80;

// Standard output and standard error on a pseudo-terminal while it lives;
// Screen() plays what was written.
class Terminal {
 public:
  Terminal() {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    if (openpty(&m_master, &m_slave, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "no pseudo-terminal";
    std::fflush(stdout);
    m_out = dup(STDOUT_FILENO);
    m_err = dup(STDERR_FILENO);
    dup2(m_slave, STDOUT_FILENO);
    dup2(m_slave, STDERR_FILENO);
    m_reader = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(m_master, buffer, sizeof buffer)) > 0) m_written.append(buffer, static_cast<std::size_t>(n));
    });
  }
  ~Terminal() { Close(); }

  // The lines on the screen once everything written so far has been shown.
  std::vector<std::string> Screen() {
    Close();
    return Play(m_written);
  }

 private:
  void Close() {
    if (m_slave < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(m_out, STDOUT_FILENO);
    dup2(m_err, STDERR_FILENO);
    close(m_out);
    close(m_err);
    close(m_slave);
    m_slave = -1;
    m_reader.join();  // the read ends once no one holds the terminal's other side
    close(m_master);
  }

  // Text, line ends, and the control sequences qxprog sends: cursor to the
  // start of a line n lines up (ESC [ n F), erase below (ESC [ J) and to the
  // line's end (ESC [ K). A line longer than the terminal wraps.
  static std::vector<std::string> Play(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t row = 0, column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r') {
        column = 0;
      } else if (c == '\n') {
        if (++row == lines.size()) lines.emplace_back();
      } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
        const int count = end > i + 2 ? std::stoi(bytes.substr(i + 2, end - i - 2)) : 1;
        if (bytes[end] == 'F') row -= std::min<std::size_t>(row, static_cast<std::size_t>(count)), column = 0;
        if (bytes[end] == 'J') lines.resize(row + 1);
        if (bytes[end] == 'J' || bytes[end] == 'K') lines[row].resize(std::min(column, lines[row].size()));
        i = end;
      } else {
        if (column == kColumns) {
          column = 0;
          if (++row == lines.size()) lines.emplace_back();
        }
        if (lines[row].size() <= column) lines[row].resize(column + 1, ' ');
        lines[row][column++] = c;
      }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
  }

  int m_master = -1, m_slave = -1, m_out = -1, m_err = -1;
  std::thread m_reader;
  std::string m_written;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

TEST(TerminalTest, BurnProgressBarEndsItsLine) {
  Terminal terminal;
  {
    TerminalFwView view;
    view.ShowProgress(true);
    view.SetProgressPos(100);
  }
  std::fputs("$ ", stdout);
  const auto screen = terminal.Screen();
  ASSERT_EQ(screen.size(), 2u) << Joined(screen);
  EXPECT_EQ(screen[0].find('['), 0u) << Joined(screen);
  EXPECT_EQ(screen[1], "$ ") << "the prompt shares the bar's line";
}

BoardIdentity Board(int n, const std::string& name = "QX USB Programmer board with a long name ") {
  return {"/dev/bus/usb/001/00" + std::to_string(n), name + std::to_string(n), "SERIAL-000000000" + std::to_string(n),
          ""};
}

TEST(TerminalTest, LiveRowsStayOneLineEachOnAnEightyColumnTerminal) {
  Terminal terminal;
  {
    ProductionOutput output(ProductionOutput::Style::LiveRows);
    for (int n = 1; n <= 3; ++n) output.BoardStarted(Board(n));
    for (int percent = 10; percent <= 50; percent += 10)
      for (int n = 1; n <= 3; ++n) {
        output.BoardProgress(Board(n), percent);
        output.BoardLog(Board(n), "Write packet " + std::to_string(percent) + " of a long burn, on and on and on");
      }
  }
  const auto screen = terminal.Screen();
  ASSERT_EQ(screen.size(), 4u) << "three rows and the counter, no wrapped or stale lines:\n" << Joined(screen);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_LT(screen[static_cast<std::size_t>(n - 1)].size(), static_cast<std::size_t>(kColumns));
    EXPECT_NE(screen[static_cast<std::size_t>(n - 1)].find("50 %"), std::string::npos) << Joined(screen);
  }
  EXPECT_EQ(screen[3], "passed 0, failed 0");
}

TEST(TerminalTest, NoteStaysAboveTheLiveRows) {
  const std::string note = "stopping: no new boards; the running burns of 2 boards finish";
  Terminal terminal;
  {
    ProductionOutput output(ProductionOutput::Style::LiveRows);
    output.BoardStarted(Board(1, "board "));
    output.BoardStarted(Board(2, "board "));
    output.Note(note);
    output.BoardProgress(Board(1, "board "), 40);
    output.BoardProgress(Board(2, "board "), 60);
  }
  const auto screen = terminal.Screen();
  ASSERT_EQ(screen.size(), 4u) << Joined(screen);
  EXPECT_EQ(screen[0], "qxprog: " + note);
  EXPECT_NE(screen[1].find("40 %"), std::string::npos) << Joined(screen);
  EXPECT_NE(screen[2].find("60 %"), std::string::npos) << Joined(screen);
}

}  // namespace
}  // namespace qx::cli
