// The firmware page's progress bar: which positions paint a fill and a
// percentage, how far the fill reaches, and the colours it is drawn in.
#include <QImage>
#include <QTest>

#include "GradientProgressCtrl.h"

namespace {

const QColor kBack(255, 255, 0), kStart(255, 0, 0), kEnd(0, 0, 255), kText(0, 255, 0);

void SetUpAsFirmwarePage(CGradientProgressCtrl& bar) {
  bar.resize(202, 18);  // a 200 x 16 client area inside the border
  bar.SetRange(0, 100);
  bar.SetFillBackColor(kBack);
  bar.SetFillStartColor(kStart);
  bar.SetFillEndColor(kEnd);
  bar.SetPercentTextColor(kText);
  bar.SetPercentVisible(true);
  QFont font = bar.font();  // solid glyphs, as the program draws them
  font.setStyleStrategy(QFont::NoAntialias);
  bar.setFont(font);
}

int CountPixels(const QImage& image, const QColor& color) {
  int n = 0;
  for (int y = 1; y < image.height() - 1; ++y)
    for (int x = 1; x < image.width() - 1; ++x) n += image.pixelColor(x, y) == color;
  return n;
}

}  // namespace

class ProgressBarTest : public QObject {
  Q_OBJECT

 private slots:
  void percentageAndExtent_data() {
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("extent");
    QTest::newRow("lower end is outside") << 0 << 100 << 0 << "" << 0;
    QTest::newRow("upper end is inside") << 0 << 100 << 100 << "100 %" << 200;
    QTest::newRow("above the range") << 0 << 100 << 101 << "" << 0;
    QTest::newRow("three-character field") << 0 << 100 << 5 << "  5 %" << 10;
    QTest::newRow("below the range") << 0 << 100 << -3 << "" << 0;
    // The extent divides by the upper end, not by the width of the range.
    QTest::newRow("offset range") << 10 << 20 << 15 << " 50 %" << 150;
  }
  void percentageAndExtent() {
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, pos);
    CGradientProgressCtrl bar;
    SetUpAsFirmwarePage(bar);
    bar.SetRange(lower, upper);
    bar.SetPos(pos);
    QTEST(bar.PercentText(), "text");
    QTEST(bar.FillExtent(), "extent");
  }

  void newRangeStartsAtItsLowerEnd() {
    CGradientProgressCtrl bar;
    SetUpAsFirmwarePage(bar);
    bar.SetPos(50);
    bar.SetRange(10, 20);
    QCOMPARE(bar.GetPos(), 10);
    QCOMPARE(bar.PercentText(), QString());
  }

  void outsideTheRangePaintsOnlyTheFaceColour() {
    CGradientProgressCtrl bar;
    SetUpAsFirmwarePage(bar);
    for (int pos : {0, 101}) {
      bar.SetPos(pos);
      const QImage image = bar.grab().toImage();
      const QColor face = bar.palette().color(QPalette::Button);
      QCOMPARE(CountPixels(image, face), (image.width() - 2) * (image.height() - 2));
    }
  }

  void insideTheRangeFillsAGradientOnTheBackground() {
    CGradientProgressCtrl bar;
    SetUpAsFirmwarePage(bar);
    bar.SetPercentVisible(false);
    bar.SetPos(50);
    const QImage image = bar.grab().toImage();
    const QColor first = image.pixelColor(1, 8), last = image.pixelColor(100, 8);
    QVERIFY2(first.red() > 200 && first.blue() < 60, "the fill starts red");
    QVERIFY2(last.blue() > 200 && last.red() < 60, "the fill ends blue at the extent");
    QCOMPARE(image.pixelColor(102, 8), kBack);
    QCOMPARE(image.pixelColor(200, 8), kBack);
    QCOMPARE(CountPixels(image, kText), 0);
  }

  void percentageIsDrawnInTheTextColour() {
    CGradientProgressCtrl bar;
    SetUpAsFirmwarePage(bar);
    bar.SetPos(100);
    QVERIFY(CountPixels(bar.grab().toImage(), kText) > 10);
  }

  void verticalBarMeasuresAlongItsHeight() {
    CGradientProgressCtrl bar;
    SetUpAsFirmwarePage(bar);
    bar.setOrientation(Qt::Vertical);
    bar.resize(18, 102);
    bar.SetPos(25);
    QCOMPARE(bar.FillExtent(), 25);
    const QImage image = bar.grab().toImage();
    QCOMPARE(image.pixelColor(8, 2), kBack);  // fills from the bottom up
    QVERIFY(image.pixelColor(8, 99) != kBack);
  }
};

QTEST_MAIN(ProgressBarTest)
#include "ProgressBarTest.moc"
