#pragma once
// What a production run shows: one live row per board and a counter line on
// a terminal, log lines prefixed by the board's name otherwise, or JSON events
// (one object a line) for a line controller.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "production/ProductionRun.h"

namespace qx::cli {

class ProductionOutput : public IProductionRunEvents {
 public:
  enum class Style { LiveRows, PrefixedLines, JsonEvents };
  static Style StyleFor(bool json);  // live rows only when standard output is a terminal
  bool OnTerminal() const { return m_style == Style::LiveRows; }

  explicit ProductionOutput(Style style) : m_style(style) {}

  void BoardArrived(const BoardIdentity& board) override;
  void BoardLeft(const BoardIdentity& board) override;
  void BoardStarted(const BoardIdentity& board) override;
  void BoardProgress(const BoardIdentity& board, int percent) override;
  void BoardLog(const BoardIdentity& board, const std::string& line) override;
  void BoardHeld(const BoardIdentity& board, const std::string& why) override;
  void BoardFinished(const BoardIdentity& board, const BoardRecord& record) override;
  // "8 boards: 7 passed, 1 failed", or the summary event; with the station's
  // --count, whether that many boards were burnt.
  void Summary(const StationTally& tally, std::optional<int> count = std::nullopt);
  // A message of the run itself (no board), e.g. why it could not start; on a
  // terminal it stays above the live rows.
  void Note(const std::string& text);
  // The job file the run burns: every JSON event names it.
  void SetJob(const std::string& name, const std::string& sha256);
  // A message of the run itself (no board), e.g. why it could not start.
  void RunNote(const std::string& text) override { Note(text); }
  // The records database: its `records_db` event or the line said when its
  // state changes, and what the counter line shows of it.
  void DatabaseChanged(const ForwarderStatus& status, bool stateChanged) override;

 private:
  struct Row {
    BoardIdentity board;
    std::string state;  // "waiting", "burning", "held", "PASS", "FAIL"
    int percent = 0;
    std::string lastLine;
    bool gone = false;  // unplugged; the row stays until its port takes a new board
  };
  Row& RowOf(const BoardIdentity& board);
  static std::string RowText(const Row& row, int nameColumns);
  void Redraw();
  void Event(const char* name, const BoardIdentity& board, nlohmann::ordered_json fields = nlohmann::ordered_json::object());

  Style m_style;
  std::mutex m_mutex;
  std::vector<Row> m_rows;
  int m_drawnLines = 0;
  int m_passed = 0, m_failed = 0;
  nlohmann::ordered_json m_job = nlohmann::ordered_json::object();  // job_name, job_sha256 when a job runs
  std::string m_dbCounter;  // empty without a records database
};

}  // namespace qx::cli
