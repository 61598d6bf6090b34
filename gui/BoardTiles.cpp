/*
 * Keeps a scrollable grid of tiles in m_tiles, keyed by slot, so a board that comes back to its
 * slot gets the tile already there. Add makes or reseats a tile, while Remove only empties one and
 * leaves the grid as it is. Relayout places the tiles when a new slot appears or a resize changes
 * the best column count. It stores that count in m_columns before FitTileHeights runs, because the
 * heights are derived from it.
 */
#include "BoardTiles.h"

#include <QGridLayout>
#include <QScrollBar>

#include <algorithm>
#include <tuple>

#include "BoardLogWindow.h"
#include "BoardTile.h"
#include "usb/BoardLocation.h"

namespace {

constexpr int kMinColumns = 4;
constexpr int kSpacing = 6;
constexpr int kTileMinWidth = 184;
constexpr int kTileMinHeight = 104;

}  // namespace

std::string SlotKey(const qx::BoardIdentity& board) {
  return board.location.empty() ? board.path : board.location;
}

bool PortOrderLess(const qx::BoardIdentity& a, const qx::BoardIdentity& b) {
  const auto la = qx::ParseLocation(a.location), lb = qx::ParseLocation(b.location);
  // When just one location parses, that board sorts first. Past this line both have a value or
  // neither has, so testing la alone also covers lb.
  if (la.has_value() != lb.has_value()) return la.has_value();
  if (la && *la != *lb) return *la < *lb;
  return std::tie(a.name, a.path) < std::tie(b.name, b.path);
}

CBoardTiles::CBoardTiles(QWidget* parent) : QScrollArea(parent), m_canvas(new QWidget), m_grid(new QGridLayout(m_canvas)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(kSpacing);
  m_grid->setAlignment(Qt::AlignTop);
  setWidget(m_canvas);
  setWidgetResizable(true);
  m_canvas->setObjectName(QStringLiteral("tileCanvas"));
}

CBoardTile* CBoardTiles::Add(const qx::BoardIdentity& board) {
  const auto it = m_tiles.find(SlotKey(board));
  if (it != m_tiles.end()) {
    // A board already seated at the same path is not seated again. A changed path or an emptied
    // tile is.
    if (it->second->Board().path != board.path || it->second->GetState() == CBoardTile::State::Empty)
      it->second->Seat(board);
    return it->second;
  }
  auto* tile = new CBoardTile(board, m_canvas);
  connect(tile, &CBoardTile::Clicked, this, &CBoardTiles::ShowRunLog);
  // The path is read when the signal arrives, not captured here, because the tile may hold another
  // board by then.
  connect(tile, &CBoardTile::ReburnAsked, this, [this](CBoardTile* asked) { emit ReburnAsked(asked->Board().path); });
  m_tiles[SlotKey(board)] = tile;
  Relayout();
  tile->show();
  return tile;
}

CBoardTile* CBoardTiles::Tile(const std::string& path) const {
  // The map is keyed by slot, so a path needs a linear search.
  for (const auto& [slot, tile] : m_tiles)
    if (tile->Board().path == path) return tile;
  return nullptr;
}

void CBoardTiles::Remove(const std::string& path) {
  if (CBoardTile* tile = Tile(path)) tile->SetEmpty();
}

void CBoardTiles::Clear() {
  // Destroying a widget also takes it out of its parent and layout, so m_grid needs no cleanup of
  // its own.
  for (auto& [slot, tile] : m_tiles) delete tile;
  m_tiles.clear();
}

std::vector<CBoardTile*> CBoardTiles::InOrder() const {
  std::vector<CBoardTile*> tiles;
  for (const auto& [slot, tile] : m_tiles) tiles.push_back(tile);
  std::sort(tiles.begin(), tiles.end(), [](CBoardTile* a, CBoardTile* b) { return PortOrderLess(a->Board(), b->Board()); });
  return tiles;
}

void CBoardTiles::ShowRunLog(CBoardTile* tile) {
  auto* window = findChild<CBoardLogWindow*>(QString(), Qt::FindDirectChildrenOnly);
  if (!window) window = new CBoardLogWindow(this);
  window->ShowTile(*tile);
}

int CBoardTiles::Columns() const {
  // The count of columns that gives the largest tiles (16:9, at least the
  // minimum size) for the slots in use: four on the page as designed, fewer
  // but larger or more in a row on a maximised window.
  const int width = viewport()->width(), height = viewport()->height();
  // At least one tile is assumed, which keeps rows above zero in the divisions below.
  const int used = std::max(1, Count());
  // n tiles have only n - 1 gaps, so one spacing is added to the width first: 1000 pixels give
  // 1006 / 190 = 5 columns.
  const int fitting = std::max(kMinColumns, (width + kSpacing) / (kTileMinWidth + kSpacing));
  int best = kMinColumns;
  int bestWidth = 0;
  for (int columns = kMinColumns; columns <= fitting; ++columns) {
    const int rows = (used + columns - 1) / columns;
    const int byWidth = (width - kSpacing * (columns - 1)) / columns;
    const int byHeight = (height - kSpacing * (rows - 1)) / rows * 16 / 9;
    // Eight tiles in 1900 by 200 pixels: four to seven columns need two rows of 97 pixels, which
    // allow a width of 172, raised to 184. Eight columns need one row and reach 232, so eight
    // wins.
    const int tileWidth = std::min(byWidth, std::max(byHeight, kTileMinWidth));
    // The strict comparison keeps the smaller column count on a tie.
    if (tileWidth > bestWidth) {
      best = columns;
      bestWidth = tileWidth;
    }
  }
  return best;
}

void CBoardTiles::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (Columns() != m_columns) Relayout();
  FitTileHeights();
}

void CBoardTiles::FitTileHeights() {
  // Tiles share the width; on a line monitor they grow in height with it, so the state stays readable from afar.
  const int width = (viewport()->width() - kSpacing * (m_columns - 1)) / std::max(1, m_columns);
  const int rows = (Count() + m_columns - 1) / std::max(1, m_columns);
  const int fits = (viewport()->height() - kSpacing * std::max(0, rows - 1)) / std::max(1, rows);
  // The 16:9 height is cut to what lets all rows fit, but not below the minimum; past that point
  // the page scrolls.
  const int height = std::max(kTileMinHeight, std::min(width * 9 / 16, fits));
  for (const auto& [slot, tile] : m_tiles) tile->setFixedHeight(height);
}

void CBoardTiles::Relayout() {
  // A new tile can shift the ones sorted after it, so all leave the grid before being placed
  // again. removeWidget does not delete them.
  for (const auto& [slot, tile] : m_tiles) m_grid->removeWidget(tile);
  m_columns = Columns();
  int index = 0;
  for (CBoardTile* tile : InOrder()) {
    m_grid->addWidget(tile, index / m_columns, index % m_columns);
    ++index;
  }
  // Every column shares the width, the empty ones too: one tile takes a column's width, not the row's.
  for (int column = 0; column < std::max(m_columns, m_grid->columnCount()); ++column) {
    // QGridLayout does not drop columns once used, so those past m_columns are reset to 0. Going
    // from six to four clears columns 4 and 5.
    m_grid->setColumnStretch(column, column < m_columns ? 1 : 0);
    m_grid->setColumnMinimumWidth(column, column < m_columns ? kTileMinWidth : 0);
  }
  FitTileHeights();
}
