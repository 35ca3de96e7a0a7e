// The video items as the scene graph draws them in a real window on the X
// display (the hardware-interface renderer and the threaded render loop the
// program uses), read back with grabWindow.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "VideoRenderItem.h"
#include "VideoRenderItemEx.h"
#include "VideoRenderItemNew.h"
#include "VideoRenderSinkProxy.h"
#include "WindowSight.h"

namespace {

constexpr QRgb kRed = 0xffff0000u;
constexpr QRgb kBlue = 0xff0000ffu;

// Red top-left quarter, the rest in fill; rows padded by padding green pixels.
std::shared_ptr<corvane::VideoFrame> argb(int width, int height, QRgb fill = kBlue, int padding = 0) {
  const int row = width + padding;
  auto frame = std::make_shared<corvane::VideoFrame>(row, height, corvane::ARGB);
  frame->width = width;
  auto* pixels = reinterpret_cast<uint32_t*>(frame->data[0]);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < row; ++x) {
      pixels[y * row + x] = x >= width ? 0xff00ff00u : (x < width / 2 && y < height / 2) ? kRed : fill;
    }
  }
  return frame;
}

// The same picture in full-range BT.601 planes.
std::shared_ptr<corvane::VideoFrame> i420(int width, int height) {
  auto frame = std::make_shared<corvane::VideoFrame>(width, height, corvane::I420);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool red = x < width / 2 && y < height / 2;
      frame->data[0][y * frame->stride[0] + x] = red ? 76 : 29;
      if (x % 2 == 0 && y % 2 == 0) {
        frame->data[1][(y / 2) * frame->stride[1] + x / 2] = red ? 85 : 255;
        frame->data[2][(y / 2) * frame->stride[2] + x / 2] = red ? 255 : 107;
      }
    }
  }
  return frame;
}

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
         std::abs(qBlue(a) - qBlue(b)) < 40;
}

QString describe(QRgb c) { return QString("#%1").arg(c & 0xffffffu, 6, 16, QLatin1Char('0')); }

// A black window with the item at (10, 10).
struct Stage {
  explicit Stage(QQuickItem* item, QSizeF box) : item(item) {
    window.setColor(Qt::black);
    window.setFlags(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 220, 340);
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(10, 10));
    item->setSize(box);
    window.show();
  }
  // Waits until the window shows colour at the item's point.
  bool shows(QPointF at, QRgb colour, QString* seen) {
    const QPoint p = (at + QPointF(10, 10)).toPoint();
    QImage shot;
    // Up to 20 s: a loaded machine renders late.
    for (int i = 0; i < 400; ++i) {
      shot = window.grabWindow();
      if (!shot.isNull() && near(shot.pixel(p), colour)) return true;
      QTest::qWait(50);
    }
    *seen = shot.isNull() ? QString("no picture") : describe(shot.pixel(p));
    return false;
  }
  QQuickWindow window;
  QQuickItem* item;
};

#define SHOWS(stage, at, colour)                                                                            \
  do {                                                                                                      \
    QString seen;                                                                                           \
    QVERIFY2((stage).shows(at, colour, &seen), qPrintable(QString("at (%1, %2) the window shows %3, not %4") \
                                                              .arg((at).x())                                \
                                                              .arg((at).y())                                \
                                                              .arg(seen, describe(colour))));               \
  } while (false)

}  // namespace

class VideoItemScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != "xcb") QSKIP("needs an X display (DISPLAY)");
  }

  // kind: 0 phone window (ARGB), 1 grid tile (ARGB), 2 YUV item (I420).
  void eachFormatShowsItsPicture_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPointF>("red");
    QTest::addColumn<QPointF>("blue");
    QTest::addColumn<int>("padding");
    const QSizeF portrait(90, 160), landscape(160, 90);
    const QSize tall(36, 64), flat(64, 36);
    QTest::newRow("phone window, landscape phone") << 0 << 90.0 << landscape << flat << QPointF(40, 22)
                                                   << QPointF(120, 67) << 0;
    QTest::newRow("phone window, portrait phone") << 0 << 0.0 << portrait << tall << QPointF(22, 40)
                                                  << QPointF(67, 120) << 0;
    QTest::newRow("phone window, portrait phone upside down")
        << 0 << 180.0 << portrait << tall << QPointF(67, 120) << QPointF(22, 40) << 0;
    // Rows longer than the picture (a bottom-left point, which a row misread would show red).
    QTest::newRow("phone window, padded rows") << 0 << 0.0 << portrait << tall << QPointF(22, 40)
                                               << QPointF(22, 120) << 36;
    QTest::newRow("grid tile, portrait") << 1 << 0.0 << portrait << tall << QPointF(22, 40) << QPointF(67, 120) << 0;
    // A quarter turn clockwise: the picture's top-left lands top-right.
    QTest::newRow("grid tile, landscape turned") << 1 << 0.0 << portrait << flat << QPointF(67, 40)
                                                 << QPointF(22, 120) << 0;
    QTest::newRow("YUV item, portrait") << 2 << 0.0 << portrait << tall << QPointF(22, 40) << QPointF(67, 120) << 0;
    QTest::newRow("YUV item, landscape turned") << 2 << 0.0 << portrait << flat << QPointF(67, 40)
                                                << QPointF(22, 120) << 0;
  }
  void eachFormatShowsItsPicture() {
    QFETCH(int, kind);
    QFETCH(double, rotation);
    QFETCH(QSizeF, box);
    QFETCH(QSize, frame);
    QFETCH(QPointF, red);
    QFETCH(QPointF, blue);
    QFETCH(int, padding);
    std::unique_ptr<QQuickItem> item;
    std::shared_ptr<corvane::VideoFrame> picture;
    if (kind == 0) {
      auto* phone = new VideoRenderItemEx;
      phone->setStreamRotation(rotation);
      item.reset(phone);
    } else if (kind == 1) {
      auto* tile = new VideoRenderItem;
      tile->setVideoRotation(rotation);
      item.reset(tile);
    } else {
      auto* yuv = new VideoRenderItemNew;
      yuv->setVideoRotation(rotation);
      item.reset(yuv);
    }
    picture = kind == 2 ? i420(frame.width(), frame.height()) : argb(frame.width(), frame.height(), kBlue, padding);
    Stage stage(item.get(), box);
    dynamic_cast<corvane::VideoRenderSink*>(item.get())->onFrame(picture);
    SHOWS(stage, red, kRed);
    SHOWS(stage, blue, kBlue);
    SHOWS(stage, QPointF(box.width() + 5, 5), 0xff000000u);  // nothing outside the item
  }

  // A frame as large as the pixels it takes is drawn as it is, each pixel its
  // own, even where the item sits between pixel rows or the frame's sides came
  // rounded up to even: every row of the frame shows once, unblended, none
  // dropped or doubled. The item tells its size.
  void aFrameOfTheDrawnSizeIsNotBlended_data() {
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("told");
    QTest::newRow("as large as the item") << QSizeF(90, 160) << QSize(90, 160) << QSize(90, 160);
    QTest::newRow("a row and a bit taller than the item") << QSizeF(90, 160.9) << QSize(90, 162) << QSize(90, 161);
  }
  void aFrameOfTheDrawnSizeIsNotBlended() {
    QFETCH(QSizeF, box);
    QFETCH(QSize, frame);
    QFETCH(QSize, told);
    VideoRenderItemEx phone;
    Stage stage(&phone, box);
    phone.setPosition(QPointF(10, 10.5));
    auto stripes = std::make_shared<corvane::VideoFrame>(frame.width(), frame.height(), corvane::ARGB);
    auto* pixels = reinterpret_cast<uint32_t*>(stripes->data[0]);
    for (int y = 0; y < frame.height(); ++y) std::fill_n(pixels + y * frame.width(), frame.width(), y % 2 ? kBlue : kRed);
    phone.onFrame(stripes);
    QTRY_VERIFY_WITH_TIMEOUT(phone.drawSize().width == told.width(), 20000);
    QCOMPARE(phone.drawSize().height, told.height());
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(!(shot = stage.window.grabWindow()).isNull() && shot.pixel(50, 60) != 0xff000000u, 20000);
    for (int y = 12; y < 168; ++y) {
      const QRgb seen = shot.pixel(50, y);
      QVERIFY2(near(seen, kRed) || near(seen, kBlue),
               qPrintable(QString("row %1 shows %2, a blend of the frame's rows").arg(y).arg(describe(seen))));
      QVERIFY2(near(seen, kRed) != near(shot.pixel(50, y + 1), kRed),
               qPrintable(QString("rows %1 and %2 both show %3: the frame was scaled, a row of it dropped or doubled")
                              .arg(y)
                              .arg(y + 1)
                              .arg(describe(seen))));
    }
    // A grid tile's preview comes near its size: it asks for no scaling.
    VideoRenderItem tile;
    Stage tileStage(&tile, QSizeF(45, 80));
    auto preview = argb(90, 160);
    tile.onFrame(preview);
    SHOWS(tileStage, QPointF(11, 20), kRed);
    QCOMPARE(tile.drawSize().width, 0);
  }

  // A tile's first frame of a size is drawn as it came; the later ones come fitted to the pixels and the turn
  // it was drawn at, and show the same picture.
  void aTileFitsItsLaterFrames_data() {
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("fitted");
    QTest::addColumn<QPointF>("red");
    QTest::addColumn<QPointF>("other");
    QTest::newRow("portrait, twice as large") << 0.0 << QSize(180, 320) << QSize(90, 160) << QPointF(22, 40)
                                              << QPointF(67, 120);
    QTest::newRow("landscape, turned a quarter clockwise") << 0.0 << QSize(320, 180) << QSize(90, 160)
                                                           << QPointF(67, 40) << QPointF(22, 120);
    QTest::newRow("rotation 270, portrait turned anticlockwise") << 270.0 << QSize(180, 320) << QSize(90, 51)
                                                                 << QPointF(22, 95) << QPointF(67, 65);
    QTest::newRow("as large as drawn, kept as it came") << 0.0 << QSize(90, 160) << QSize(90, 160)
                                                        << QPointF(22, 40) << QPointF(67, 120);
  }
  void aTileFitsItsLaterFrames() {
    QFETCH(double, rotation);
    QFETCH(QSize, frame);
    QFETCH(QSize, fitted);
    QFETCH(QPointF, red);
    QFETCH(QPointF, other);
    VideoRenderItem tile;
    tile.setVideoRotation(rotation);
    Stage stage(&tile, QSizeF(90, 160));
    auto first = argb(frame.width(), frame.height());
    tile.onFrame(first);
    SHOWS(stage, red, kRed);
    SHOWS(stage, other, kBlue);
    QCOMPARE(tile.pictureSize(), frame);
    QTRY_VERIFY(!tile.preferDropFrame());
    auto later = argb(frame.width(), frame.height(), 0xff00ff00u);
    tile.onFrame(later);
    QTRY_COMPARE(tile.pictureSize(), fitted);
    SHOWS(stage, other, 0xff00ff00u);
    SHOWS(stage, red, kRed);
  }

  // Through the sink proxy as in the program: the shape of the frames changes,
  // then the box; the stream stops and its last picture stays through later renders.
  void shapeAndBoxChangesAndAStreamThatStops() {
    VideoRenderItem tile;
    VideoRenderSinkProxy proxy;
    proxy.setTarget(&tile);
    Stage stage(&tile, QSizeF(90, 160));
    auto send = [&](std::shared_ptr<corvane::VideoFrame> frame) {
      QTRY_VERIFY(!proxy.preferDropFrame() && !tile.preferDropFrame());
      proxy.onFrame(frame);
    };
    send(argb(36, 64));
    SHOWS(stage, QPointF(22, 40), kRed);
    send(argb(64, 36));
    SHOWS(stage, QPointF(67, 40), kRed);
    SHOWS(stage, QPointF(22, 40), kBlue);
    tile.setSize(QSizeF(180, 320));
    SHOWS(stage, QPointF(135, 80), kRed);
    SHOWS(stage, QPointF(45, 240), kBlue);
    // The last frame, green where it was blue; the sender then writes its own
    // frame again: the picture is the item's to keep.
    auto last = argb(64, 36, 0xff00ff00u);
    send(last);
    SHOWS(stage, QPointF(45, 240), 0xff00ff00u);
    std::fill_n(reinterpret_cast<uint32_t*>(last->data[0]), 64 * 36, 0xffffffffu);
    last.reset();
    QSignalSpy swapped(&stage.window, &QQuickWindow::frameSwapped);
    stage.window.setColor(Qt::darkGray);
    QTRY_VERIFY_WITH_TIMEOUT(swapped.count() > 0, 20000);
    SHOWS(stage, QPointF(45, 240), 0xff00ff00u);
    SHOWS(stage, QPointF(135, 80), kRed);
  }

  // A window covered by another one asks for no rendering for its video; seen
  // again, it shows the newest frame at once.
  void aCoveredWindowDoesNotRenderItsVideo() {
    VideoRenderItem tile;
    Stage stage(&tile, QSizeF(90, 160));
    auto first = argb(36, 64);
    tile.onFrame(first);
    SHOWS(stage, QPointF(22, 40), kRed);
    WindowSight* sight = WindowSight::of(&stage.window);
    QTRY_VERIFY2_WITH_TIMEOUT(sight->seen(), "the shown window does not count as seen", 20000);

    QQuickWindow cover;
    cover.setFlags(Qt::FramelessWindowHint);
    cover.setColor(Qt::white);
    cover.setGeometry(stage.window.geometry().adjusted(-5, -5, 5, 5));
    cover.show();
    QTRY_VERIFY2_WITH_TIMEOUT(!sight->seen(), "the covered window still counts as seen", 20000);
    for (int i = 0; i < 20; ++i) {
      QTRY_VERIFY(!tile.preferDropFrame());
      auto frame = argb(36, 64, i == 19 ? 0xff00ff00u : kBlue);
      tile.onFrame(frame);
    }
    QTRY_VERIFY(!tile.preferDropFrame());
    QCOMPARE(tile.frameCount(), quint64(21));
    // A render now (the grab makes one) finds the tile unchanged: it asked for none.
    const QImage covered = stage.window.grabWindow();
    QVERIFY2(near(covered.pixel(77, 130), kBlue),
             qPrintable(QString("the covered window's tile asked to show a new frame (%1)")
                            .arg(describe(covered.pixel(77, 130)))));

    cover.hide();
    QTRY_VERIFY2_WITH_TIMEOUT(sight->seen(), "the window uncovered again does not count as seen", 20000);
    SHOWS(stage, QPointF(67, 120), 0xff00ff00u);
  }
};

int main(int argc, char** argv) {
  // The tests' environment asks for the offscreen platform; these need the display.
  if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  VideoItemScreenTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "VideoItemScreenTest.moc"
