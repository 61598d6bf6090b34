#include "cli/ProductionOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/TerminalWidth.h"
#include "production/FailureKind.h"
#include "usb/BoardLocation.h"

namespace qx::cli {
namespace {

constexpr std::size_t kShownLineLength = 60;
// A row: the slot, the name, the serial, the state and the percent, each
// followed by a space; the last line takes what is left.
constexpr int kNameColumns = 20;
constexpr int kRowColumnsBesideName = 19 + 17 + 8 + 7;

nlohmann::ordered_json BoardObject(const BoardIdentity& board) {
  return {{"path", board.path}, {"name", board.name}, {"serial", board.serial}, {"location", board.location}};
}

// How a line names a board: its slot, where the boards sit on the line; the
// display name only when the location is unknown.
std::string Prefix(const BoardIdentity& board) {
  return "[" + (board.location.empty() ? board.name : SlotName(board.location)) + "] ";
}

// What the operator does first, then the line that ended the run.
std::string FailureText(const BoardRecord& record) {
  const std::string action = ActionText(record.action);
  if (action.empty()) return record.reason;
  return record.reason.empty() ? action : action + " (" + record.reason + ")";
}

void PrintJsonLine(const nlohmann::ordered_json& object) {
  std::cout << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

std::string DatabaseStateLine(const ForwarderStatus& status) {
  switch (status.state) {
    case DbState::Connected: return "records database connected";
    case DbState::CaughtUp: return "records database back: every record is stored";
    case DbState::Unreachable:
      return "records database unreachable (" + status.message + "); records stay in the journal";
    case DbState::Refused:
      return "records database refused (" + status.message + "); records stay in the journal until it is put right";
    case DbState::Waiting:
      return "records database cannot store records now (" + status.message + "); they stay in the journal";
  }
  return {};
}

std::string DatabaseCounterText(const ForwarderStatus& status) {
  const bool away = DbStateHoldsRecords(status.state);
  return std::string("database ") + (away ? DbStateName(status.state) : "connected") + ", " +
         std::to_string(status.pending) + " waiting";
}

}  // namespace

ProductionOutput::Style ProductionOutput::StyleFor(bool json) {
  if (json) return Style::JsonEvents;
  return isatty(STDOUT_FILENO) == 1 ? Style::LiveRows : Style::PrefixedLines;
}

ProductionOutput::Row& ProductionOutput::RowOf(const BoardIdentity& board) {
  auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.board.path == board.path; });
  if (it != m_rows.end()) return *it;
  m_rows.push_back({board, "waiting", 0, {}, false});
  // Port order, as the boards sit on the line.
  std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
    if (a.board.location != b.board.location) return SlotOrderLess(a.board.location, b.board.location);
    return a.board.name < b.board.name;
  });
  return *std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.board.path == board.path; });
}

void ProductionOutput::Event(const char* name, const BoardIdentity& board, nlohmann::ordered_json fields) {
  nlohmann::ordered_json event = {{"event", name}, {"board", BoardObject(board)}};
  for (auto& [key, value] : fields.items()) event[key] = value;
  for (auto& [key, value] : m_job.items()) event[key] = value;
  PrintJsonLine(event);
}

void ProductionOutput::BoardArrived(const BoardIdentity& board) {
  std::lock_guard lock(m_mutex);
  if (m_style == Style::JsonEvents) return Event("arrived", board);
  std::erase_if(m_rows, [&](const Row& r) {
    return r.gone && (r.board.path == board.path || (!board.location.empty() && r.board.location == board.location));
  });
  RowOf(board).state = "waiting";
  if (m_style == Style::LiveRows) Redraw();
}

void ProductionOutput::BoardLeft(const BoardIdentity& board) {
  std::lock_guard lock(m_mutex);
  if (m_style == Style::JsonEvents) return Event("left", board);
  if (m_style == Style::PrefixedLines) {
    std::cout << Prefix(board) << "unplugged" << std::endl;
    return;
  }
  // A passed board takes its row with it. Any other keeps it, marked gone: a
  // board pulled mid-burn still ends in FAIL, and that row is the only place
  // the operator sees it; it goes when its port takes a new board.
  std::erase_if(m_rows, [&](const Row& r) { return r.board.path == board.path && r.state == "PASS"; });
  for (Row& row : m_rows)
    if (row.board.path == board.path) row.gone = true;
  Redraw();
}

void ProductionOutput::BoardStarted(const BoardIdentity& board) {
  std::lock_guard lock(m_mutex);
  if (m_style == Style::JsonEvents) return Event("started", board);
  if (m_style == Style::PrefixedLines) {
    std::cout << Prefix(board) << "burning " << board.name << ", serial " << (board.serial.empty() ? "-" : board.serial)
              << std::endl;
    return;
  }
  Row& row = RowOf(board);
  row.state = "burning";
  row.percent = 0;
  if (m_style == Style::LiveRows) Redraw();
}

void ProductionOutput::BoardProgress(const BoardIdentity& board, int percent) {
  std::lock_guard lock(m_mutex);
  if (m_style == Style::JsonEvents) return Event("progress", board, {{"percent", percent}});
  RowOf(board).percent = percent;
  if (m_style == Style::LiveRows) Redraw();
}

void ProductionOutput::BoardLog(const BoardIdentity& board, const std::string& line) {
  std::lock_guard lock(m_mutex);
  if (m_style == Style::JsonEvents) return Event("log", board, {{"line", line}});
  if (m_style == Style::PrefixedLines) {
    std::cout << Prefix(board) << line << std::endl;
    return;
  }
  RowOf(board).lastLine = line;
  Redraw();
}

void ProductionOutput::BoardHeld(const BoardIdentity& board, const std::string& why) {
  std::lock_guard lock(m_mutex);
  if (m_style == Style::JsonEvents) return Event("held", board, {{"reason", why}});
  if (m_style == Style::PrefixedLines) {
    std::cout << Prefix(board) << "HELD: " << why << std::endl;
    return;
  }
  Row& row = RowOf(board);
  row.state = "held";
  row.lastLine = why;
  Redraw();
}

void ProductionOutput::BoardFinished(const BoardIdentity& board, const BoardRecord& record) {
  std::lock_guard lock(m_mutex);
  ++(record.passed ? m_passed : m_failed);
  if (m_style == Style::JsonEvents) return Event("finished", board, {{"record", RecordObject(record)}});
  if (m_style == Style::PrefixedLines) {
    std::cout << Prefix(board) << (record.passed ? "PASS: " + PassText(record.verified) : "FAIL: " + FailureText(record))
              << std::endl;
    if (!record.passed && !record.detail.empty()) std::cout << Prefix(board) << "why: " << record.detail << std::endl;
    return;
  }
  Row& row = RowOf(board);
  row.state = record.passed ? "PASS" : "FAIL";
  row.lastLine = record.passed ? PassText(record.verified) : FailureText(record);
  Redraw();
}

// One row of the live view; the board's name gets `nameColumns`.
std::string ProductionOutput::RowText(const Row& row, int nameColumns) {
  const std::string shown = row.lastLine.substr(0, kShownLineLength);
  const std::string slot = row.board.location.empty() ? "-" : SlotName(row.board.location);
  const std::string name = FitToColumns(row.board.name, nameColumns);
  char text[512];
  // The slot's middle dot is two bytes and one column wide.
  std::snprintf(text, sizeof text, "%-*s %-*s %-16s %-7s %3d %%  ", slot == "-" ? 18 : 19, slot.c_str(), nameColumns,
                name.c_str(), row.board.serial.empty() ? "-" : row.board.serial.c_str(), row.state.c_str(),
                row.percent);
  return text + shown;
}

void ProductionOutput::Redraw() {
  // A row wider than the terminal would wrap onto a second line that the
  // next redraw does not go back over: the name narrows first, then each row
  // is cut short of the last column (the state and percent stay in view).
  const int columns = TerminalColumns();
  const int nameColumns = columns > 0 ? std::clamp(columns - 1 - kRowColumnsBesideName, 8, kNameColumns) : kNameColumns;
  const auto fit = [columns](const std::string& line) {
    return columns > 1 ? FitToColumns(line, columns - 1) : line;
  };
  // Back to the first row drawn last time, then everything below it anew.
  std::string screen;
  if (m_drawnLines) screen += "\033[" + std::to_string(m_drawnLines) + "F";
  screen += "\033[J";
  for (const Row& row : m_rows) screen += fit(RowText(row, nameColumns)) + "\n";
  screen += fit("passed " + std::to_string(m_passed) + ", failed " + std::to_string(m_failed) +
                (m_dbCounter.empty() ? "" : "; " + m_dbCounter)) +
            "\n";
  std::fputs(screen.c_str(), stdout);
  std::fflush(stdout);
  m_drawnLines = static_cast<int>(m_rows.size()) + 1;
}

void ProductionOutput::Summary(const StationTally& tally, std::optional<int> count) {
  std::lock_guard lock(m_mutex);
  const bool countReached = !count || tally.boards >= *count;
  if (m_style == Style::JsonEvents) {
    nlohmann::ordered_json event = {
        {"event", "summary"}, {"boards", tally.boards}, {"passed", tally.passed}, {"failed", tally.failed}};
    for (auto& [key, value] : m_job.items()) event[key] = value;
    if (count) event["count"] = *count, event["count_reached"] = countReached;
    PrintJsonLine(event);
    return;
  }
  std::cout << tally.boards << (tally.boards == 1 ? " board: " : " boards: ") << tally.passed << " passed, "
            << tally.failed << " failed";
  if (!countReached) std::cout << "; stopped before --count " << *count << " was reached";
  std::cout << std::endl;
}

void ProductionOutput::SetJob(const std::string& name, const std::string& sha256) {
  std::lock_guard lock(m_mutex);
  m_job = {{"job_name", name}, {"job_sha256", sha256}};
}

void ProductionOutput::Note(const std::string& text) {
  std::lock_guard lock(m_mutex);
  if (m_style == Style::JsonEvents) return PrintJsonLine({{"event", "note"}, {"text", text}});
  // Above the live rows, where their redraws leave it alone: drawn below
  // them, the next redraw would write over it.
  const bool rowsDrawn = m_style == Style::LiveRows && m_drawnLines > 0;
  if (rowsDrawn) {
    std::printf("\033[%dF\033[J", m_drawnLines);
    std::fflush(stdout);
    m_drawnLines = 0;
  }
  std::cerr << "qxprog: " << text << std::endl;
  if (rowsDrawn) Redraw();
}

void ProductionOutput::DatabaseChanged(const ForwarderStatus& status, bool stateChanged) {
  std::lock_guard lock(m_mutex);
  m_dbCounter = DatabaseCounterText(status);
  if (m_style == Style::LiveRows) return Redraw();
  if (!stateChanged) return;
  if (m_style == Style::JsonEvents) {
    nlohmann::ordered_json event = {
        {"event", "records_db"}, {"state", DbStateName(status.state)}, {"pending", status.pending}};
    if (!status.message.empty()) event["message"] = status.message;
    PrintJsonLine(event);
  } else {
    std::cout << DatabaseStateLine(status) << std::endl;
  }
}

}  // namespace qx::cli
