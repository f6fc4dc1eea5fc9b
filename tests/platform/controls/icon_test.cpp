#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QSet>

#include "platform/design.h"

// The windows' icon comes in the sizes of title bars, menus and window switchers, each drawn for its size,
// and no larger: each window sends every size it has to the display when it is first shown.
TEST(AppIcon, HasTheSizesOfTitleBarsAndTheSmallestOnWholePixels) {
  const QIcon icon = platform::appIcon();
  EXPECT_EQ(icon.availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
  for (int size : {16, 32, 48, 64}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(QImage(QStringLiteral(":/icon/%1.png").arg(size)).size(), QSize(size, size));
  }
  // At 16 pixels every pixel is wholly drawn or wholly clear, in one of a few plain colours: no edge is
  // smeared across two pixels, as it is when the large drawing is scaled down.
  const QImage small = QImage(QStringLiteral(":/icon/16.png")).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(small.size(), QSize(16, 16));
  QSet<QRgb> colours;
  int drawn = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const QRgb p = small.pixel(x, y);
      EXPECT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255) << "pixel " << x << "," << y << " alpha " << qAlpha(p);
      if (qAlpha(p) == 255) {
        ++drawn;
        colours.insert(p);
      }
    }
  EXPECT_GT(drawn, 100);
  EXPECT_LE(colours.size(), 8);
}
