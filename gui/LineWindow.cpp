/*
 * Keeps a grid of station tiles in step with the readings of a background watcher. The watcher's
 * callback only emits a signal; ShowReading then runs on the window's thread, matches rows to
 * existing tiles by host and station, and lets PlaceTiles rearrange the grid if the set has
 * changed. OpenLineWindow is the entry point and reuses a parent's existing window when the URL is
 * the same.
 */
#include "LineWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "LineTile.h"
#include "Prompts.h"

namespace {

constexpr int kColumns = 3;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

CLineWindow::CLineWindow(const QString& url, QWidget* parent, LineWindowOptions options)
    : QWidget(parent, Qt::Window),
      m_url(url),
      m_label(FromUtf8(qx::RecordsDbLabel(url.toStdString()))),
      m_options(options),
      m_status(new QLabel(this)),
      m_grid(nullptr) {
  // A queued connection stores a copy of its argument, which needs the type to be known to Qt's
  // meta-object system.
  qRegisterMetaType<qx::LineReading>();
  setObjectName(QStringLiteral("lineWindow"));
  setWindowTitle(tr("Line: %1").arg(m_label));
  resize(860, 480);
  auto* layout = new QVBoxLayout(this);
  m_status->setObjectName(QStringLiteral("lineStatus"));
  m_status->setTextFormat(Qt::PlainText);
  m_status->setWordWrap(true);
  m_status->setText(tr("Connecting to %1 ...").arg(m_label));
  layout->addWidget(m_status);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* canvas = new QWidget(scroll);
  canvas->setObjectName(QStringLiteral("tileCanvas"));
  m_grid = new QGridLayout(canvas);
  m_grid->setAlignment(Qt::AlignTop);
  scroll->setWidget(canvas);
  layout->addWidget(scroll, 1);

  // Connected before the watcher is created, because its first reading may arrive at once from the
  // other thread and would be lost without a receiver.
  connect(this, &CLineWindow::ReadingArrived, this, &CLineWindow::ShowReading, Qt::QueuedConnection);
  qx::LineWatcherOptions watch;
  watch.url = url.toStdString();
  watch.tick = options.tick;
  m_watcher = std::make_unique<qx::LineWatcher>(watch, [this](const qx::LineReading& reading) {
    emit ReadingArrived(reading);
  });
}

CLineWindow::~CLineWindow() {
  // No reading is sent once this returns; those already queued die with the window.
  m_watcher.reset();
}

CLineTile* CLineWindow::Tile(const QString& host, const QString& station) const {
  const auto it = m_tiles.find({host, station});
  return it == m_tiles.end() ? nullptr : it->second;
}

QString CLineWindow::NoDatabaseText() {
  return tr("No records database is named: give its URL in the Database field, in the job, or after --line.");
}

QString CLineWindow::StatusText() const { return m_status->text(); }

void CLineWindow::ShowReading(const qx::LineReading& reading) {
  if (!reading.connected) {
    // The tiles stay as they were last seen; the line says they are not live.
    m_status->setText(tr("%1: %2 (trying again)").arg(m_label, FromUtf8(reading.error.message)));
    return;
  }
  // Tiles that are found again move from m_tiles into this map, so what remains in m_tiles has no
  // row any more. With A and B on screen and a reading of B and C, B is reused, C is created and A
  // is left over to be deleted.
  std::map<std::pair<QString, QString>, CLineTile*> tiles;
  for (const auto& row : reading.stations) {
    const std::pair key{FromUtf8(row.state.host), FromUtf8(row.state.station)};
    auto it = m_tiles.find(key);
    CLineTile* tile = it != m_tiles.end() ? it->second : new CLineTile(this);
    if (it != m_tiles.end()) m_tiles.erase(it);
    tile->Show(row, m_options.silentAfter);
    tiles[key] = tile;
  }
  for (auto& [key, gone] : m_tiles) delete gone;  // a row removed from the database
  m_tiles = std::move(tiles);
  PlaceTiles();
  m_status->setText(m_tiles.empty() ? tr("No station has reported to %1 yet.").arg(m_label)
                                    : tr("%1: %2 stations").arg(m_label).arg(m_tiles.size()));
}

void CLineWindow::PlaceTiles() {
  std::vector<CLineTile*> order;
  // The map is sorted by host and then station, so a new station can shift the tiles after it.
  for (const auto& [key, tile] : m_tiles) order.push_back(tile);
  // m_placed may still hold tiles that ShowReading has just deleted, so its pointers are only
  // compared, never followed. New tiles are created before old ones are deleted, so a new tile
  // cannot have the address of one deleted in the same pass.
  if (order == m_placed) return;
  for (CLineTile* tile : order) m_grid->removeWidget(tile);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Fills row by row: index 4 goes to row 1, column 1. Adding a new tile also makes it a child
    // of the canvas instead of the window.
    m_grid->addWidget(order[i], static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
    order[i]->show();
  }
  m_placed = std::move(order);
}

void OpenLineWindow(QWidget* parent, const QString& url) {
  if (url.trimmed().isEmpty()) {
    ShowMessageBox(parent, CLineWindow::NoDatabaseText());
    return;
  }
  // Only direct children are searched. Without a parent there is nothing to search, so each call
  // opens another window.
  CLineWindow* window = parent ? parent->findChild<CLineWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  // The window was given the trimmed URL, so surrounding spaces alone do not cause a replacement.
  // Deleting the old window also stops its watcher before the new one starts.
  if (window && window->Url() != url.trimmed()) {
    delete window;
    window = nullptr;
  }
  if (!window) {
    window = new CLineWindow(url.trimmed(), parent);
    // Closing destroys the window and its watcher, so a later call creates a new one instead of
    // finding a hidden one.
    window->setAttribute(Qt::WA_DeleteOnClose);
  }
  window->show();
  window->raise();
  window->activateWindow();
}
