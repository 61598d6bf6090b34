#pragma once
// The production page's boards: one tile each, in port order, in rows that
// scroll when more boards are plugged in than fit.
#include <QScrollArea>

#include <map>
#include <string>

#include "production/ProductionEvents.h"

class CBoardTile;
class QGridLayout;

class CBoardTiles : public QScrollArea {
  Q_OBJECT

 public:
  explicit CBoardTiles(QWidget* parent = nullptr);

  // The board's tile, made (waiting) when it has none yet.
  CBoardTile* Add(const qx::BoardIdentity& board);
  CBoardTile* Tile(const std::string& path) const;
  void Remove(const std::string& path);
  void Clear();
  int Count() const { return static_cast<int>(m_tiles.size()); }
  // The tiles as they are laid out, left to right, top to bottom.
  std::vector<CBoardTile*> InOrder() const;

 private:
  void Relayout();

  QWidget* m_canvas;
  QGridLayout* m_grid;
  std::map<std::string, CBoardTile*> m_tiles;  // by board path
};

// Sorts boards by hub, then port ("Port_#0003.Hub_#0001"); boards of unknown
// location come last, by name.
bool PortOrderLess(const qx::BoardIdentity& a, const qx::BoardIdentity& b);
