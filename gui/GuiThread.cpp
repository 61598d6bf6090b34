/*
 * Holds the calling thread for a set time while its events still run.
 */
#include "GuiThread.h"

#include <QEventLoop>
#include <QTimer>

void PumpEventsFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}
