#pragma once
// The production page's slots: one tile per physical slot, made when the slot
// first holds a board and kept in its place (slot order) through unplug and
// re-plug, in as many columns as the page's width holds; rows scroll when
// more slots are in use than fit. Clicking a tile shows its board's last run.
#include <QScrollArea>

#include <map>
#include <string>
#include <vector>

#include "production/ProductionEvents.h"

class CBoardTile;
class QGridLayout;

class CBoardTiles : public QScrollArea {
  Q_OBJECT

 public:
  explicit CBoardTiles(QWidget* parent = nullptr);

  // Seats the board in its slot's tile (waiting), made when the slot has none yet.
  CBoardTile* Add(const qx::BoardIdentity& board);
  // The tile holding the board at `path`, or that held it last.
  CBoardTile* Tile(const std::string& path) const;
  // The board at `path` was unplugged: its tile stays, empty, with its last result.
  void Remove(const std::string& path);
  void Clear();
  int Count() const { return static_cast<int>(m_tiles.size()); }
  // The tiles as they are laid out, left to right, top to bottom.
  std::vector<CBoardTile*> InOrder() const;
  // Opens (or raises) the window with the tile's last run.
  void ShowRunLog(CBoardTile* tile);

 signals:
  // The operator allows the board held at `path` to be burnt again.
  void ReburnAsked(const std::string& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();
  int Columns() const;
  void FitTileHeights();

  QWidget* m_canvas;
  QGridLayout* m_grid;
  std::map<std::string, CBoardTile*> m_tiles;  // by slot: the location, or the path when it is unknown
  int m_columns = 0;
};

// The key a board's tile goes by: its location, or its path when the location is unknown.
std::string SlotKey(const qx::BoardIdentity& board);
// Slots by hub, then port; boards of unknown location come last, by name.
bool PortOrderLess(const qx::BoardIdentity& a, const qx::BoardIdentity& b);
