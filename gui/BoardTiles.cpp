#include "BoardTiles.h"

#include <QGridLayout>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <tuple>

#include "BoardTile.h"

namespace {

constexpr int kColumns = 4;

// (hub, port); unknown locations sort after every known one.
std::pair<int, int> HubAndPort(const std::string& location) {
  static const QRegularExpression pattern(QStringLiteral("^Port_#(\\d+)\\.Hub_#(\\d+)$"));
  const auto match = pattern.match(QString::fromStdString(location));
  if (!match.hasMatch()) return {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
  return {match.captured(2).toInt(), match.captured(1).toInt()};
}

}  // namespace

bool PortOrderLess(const qx::BoardIdentity& a, const qx::BoardIdentity& b) {
  return std::tuple(HubAndPort(a.location), a.name, a.path) < std::tuple(HubAndPort(b.location), b.name, b.path);
}

CBoardTiles::CBoardTiles(QWidget* parent) : QScrollArea(parent), m_canvas(new QWidget), m_grid(new QGridLayout(m_canvas)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(6);
  m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWidget(m_canvas);
  setWidgetResizable(true);
  m_canvas->setObjectName(QStringLiteral("tileCanvas"));
}

CBoardTile* CBoardTiles::Add(const qx::BoardIdentity& board) {
  if (CBoardTile* tile = Tile(board.path)) return tile;
  auto* tile = new CBoardTile(board, m_canvas);
  m_tiles[board.path] = tile;
  Relayout();
  return tile;
}

CBoardTile* CBoardTiles::Tile(const std::string& path) const {
  const auto it = m_tiles.find(path);
  return it == m_tiles.end() ? nullptr : it->second;
}

void CBoardTiles::Remove(const std::string& path) {
  const auto it = m_tiles.find(path);
  if (it == m_tiles.end()) return;
  delete it->second;
  m_tiles.erase(it);
  Relayout();
}

void CBoardTiles::Clear() {
  for (auto& [path, tile] : m_tiles) delete tile;
  m_tiles.clear();
}

std::vector<CBoardTile*> CBoardTiles::InOrder() const {
  std::vector<CBoardTile*> tiles;
  for (const auto& [path, tile] : m_tiles) tiles.push_back(tile);
  std::sort(tiles.begin(), tiles.end(), [](CBoardTile* a, CBoardTile* b) { return PortOrderLess(a->Board(), b->Board()); });
  return tiles;
}

void CBoardTiles::Relayout() {
  for (const auto& [path, tile] : m_tiles) m_grid->removeWidget(tile);
  int index = 0;
  for (CBoardTile* tile : InOrder()) {
    m_grid->addWidget(tile, index / kColumns, index % kColumns);
    ++index;
  }
}
