#pragma once
// The firmware and OSD pages' views for a board in production: nothing is
// shown; log lines, message boxes and progress become the run's events, and
// what ended a failed run comes back from the burn itself.
#include <optional>
#include <string>

#include "programming/HeadlessFwView.h"
#include "osd/OsdPageView.h"
#include "production/BurnJob.h"
#include "production/ProductionEvents.h"

namespace qx {

class BoardLogSink {
 public:
  BoardLogSink(const BoardIdentity& board, IProductionEvents& events) : m_board(board), m_events(events) {}

  // Splits text into lines (CR LF or LF) and reports each.
  void Log(const std::string& text);
  static constexpr int kProgressStep = 5;
  // Reports the percentage rounded down to its 5 % step, once per step.
  void Progress(int percent);

 private:
  const BoardIdentity& m_board;
  IProductionEvents& m_events;
  int m_lastPercent = -1;
};

class BoardFwView : public HeadlessFwView {
 public:
  explicit BoardFwView(BoardLogSink& sink) : m_sink(sink) {}
  void AppendLog(const std::string& text) override { m_sink.Log(text); }
  void InsertLog(const std::string& text) override { m_sink.Log(text); }
  void MessageBox(const std::string& text) override { m_sink.Log(text); }
  void SetProgressPos(int pos) override { m_sink.Progress(pos); }
  void EnablePage(bool enable) override { m_checked = m_checked || !enable; }
  // The pre-burn check let the burn begin (it disables the page only then).
  bool PassedCheck() const { return m_checked; }

 private:
  BoardLogSink& m_sink;
  bool m_checked = false;
};

class BoardOsdView : public IOsdPageView {
 public:
  BoardOsdView(BoardLogSink& sink, const OsdFiles& files) : m_sink(sink), m_files(files) {}
  void AppendLog(const std::string& text) override { m_sink.Log(text); }
  void MessageBox(const std::string& text) override { m_sink.Log(text); }
  void ShowProgress(bool) override {}
  void SetProgressPos(int pos) override { m_sink.Progress(pos); }
  std::string AddressText(OsdRegion region) override { return m_files.addresses[static_cast<std::size_t>(region)]; }
  void SetPathText(OsdRegion, const std::string&) override {}

 private:
  BoardLogSink& m_sink;
  const OsdFiles& m_files;
};

}  // namespace qx
