#pragma once
// The whole line in one window: a tile per station that keeps its row in the
// records database, kept up to date by a LineWatcher. Its readings reach the
// window's thread as queued signals; the window's thread never waits for the
// database, and closing the window never waits for a server that hangs.
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>

#include "records/LineWatcher.h"

class CLineTile;
class QGridLayout;
class QLabel;

struct LineWindowOptions {
  std::chrono::milliseconds tick{std::chrono::seconds(1)};  // the heartbeats' ages move on
  double silentAfter = 30;  // seconds without a heartbeat before a station shows as silent
};

class CLineWindow : public QWidget {
  Q_OBJECT

 public:
  // Starts watching at once; the URL is never shown, only its label.
  explicit CLineWindow(const QString& url, QWidget* parent = nullptr, LineWindowOptions options = {});
  ~CLineWindow() override;

  QString Url() const { return m_url; }
  // The station's tile, or null.
  CLineTile* Tile(const QString& host, const QString& station) const;
  int TileCount() const { return static_cast<int>(m_tiles.size()); }
  QString StatusText() const;
  // What is said when there is no database to watch.
  static QString NoDatabaseText();

 signals:
  // From the watcher's thread; delivered queued on the window's.
  void ReadingArrived(const qx::LineReading& reading);

 private:
  void ShowReading(const qx::LineReading& reading);
  void PlaceTiles();

  QString m_url;
  QString m_label;  // the database, never its password
  LineWindowOptions m_options;
  QLabel* m_status;
  QGridLayout* m_grid;
  std::map<std::pair<QString, QString>, CLineTile*> m_tiles;  // by host and station
  std::vector<CLineTile*> m_placed;                           // in the grid's order
  std::unique_ptr<qx::LineWatcher> m_watcher;                 // last: stopped before the rest goes
};

// Opens the Line window of `url` beside `parent` (the one already open is
// raised, or replaced when it watches another database), or says in a box
// that no records database is named.
void OpenLineWindow(QWidget* parent, const QString& url);

Q_DECLARE_METATYPE(qx::LineReading)
