/*
 * Feeds hand-made frames to the video items and checks the angle they choose, the pixels they
 * draw, the frames they refuse and how often they make their window render. The frames have one
 * red quarter, so a few sampled pixels tell which way a picture was turned. Pictures are read by
 * painting into an image or by grabbing a window. An item drops frames while it is still busy with
 * the last one, so tests wait for preferDropFrame to clear, which needs the event loop, before
 * they send the next.
 */
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <QElapsedTimer>
#include <memory>
#include <vector>

#include "RenderPacer.h"
#include "VideoRenderItem.h"
#include "VideoRenderItemEx.h"
#include "VideoRenderItemNew.h"

namespace {

// An ARGB frame: red top-left quarter, blue elsewhere.
std::shared_ptr<corvane::VideoFrame> argb(int width, int height) {
  // The pixels are written width by width, which relies on the new frame having no padding at the
  // end of its rows.
  auto frame = std::make_shared<corvane::VideoFrame>(width, height, corvane::ARGB);
  auto* pixels = reinterpret_cast<uint32_t*>(frame->data[0]);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The halves are whole numbers: a 16 x 16 frame is red in columns and rows 0 to 7, while a
      // frame one pixel wide has no red at all.
      pixels[y * width + x] = (x < width / 2 && y < height / 2) ? 0xffff0000u : 0xff0000ffu;
    }
  }
  return frame;
}

// Calls paint directly, with no window or scene graph. The canvas starts black, so parts the item
// leaves undrawn do not count as red.
QImage paintOf(ArgbVideoItem& item) {
  QImage canvas(item.size().toSize(), QImage::Format_ARGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  item.paint(&painter);
  return canvas;
}

// The limits leave room for smoothing at edges. Blue and black both fail on their red part, which
// is 0.
bool isRed(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }

}  // namespace

class VideoRenderItemTest : public QObject {
  Q_OBJECT

 private slots:
  void tileAngles_data() {
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<double>("angle");
    QTest::newRow("portrait upright") << 0.0 << QSize(9, 16) << 0.0;
    // -270 draws the same as 90, a quarter turn clockwise, but the comparison is on the number
    // itself, so the sign counts.
    QTest::newRow("landscape turned to fill a portrait tile") << 0.0 << QSize(16, 9) << -270.0;
    QTest::newRow("rotation 270, portrait") << 270.0 << QSize(9, 16) << 270.0;
    QTest::newRow("rotation 270, landscape upright") << 270.0 << QSize(16, 9) << 0.0;
  }
  void tileAngles() {
    QFETCH(double, rotation);
    QFETCH(QSize, frame);
    QFETCH(double, angle);
    VideoRenderItem item;
    item.setVideoRotation(rotation);
    QCOMPARE(item.drawingAngle(QSizeF(90, 160), frame), angle);
  }

  void phoneWindowAngles_data() {
    QTest::addColumn<double>("streamRotation");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<double>("angle");
    const QSizeF portrait(90, 160), landscape(160, 90);
    // A default QSize is -1 x -1, so rows with none pass -1 as the logical width and height, not
    // 0.
    const QSize tall(9, 16), flat(16, 9), none;
    QTest::newRow("90 landscape frame, portrait box") << 90.0 << false << none << portrait << flat << 270.0;
    QTest::newRow("90 landscape frame, landscape box") << 90.0 << false << none << landscape << flat << 0.0;
    QTest::newRow("270 landscape frame, portrait box") << 270.0 << false << none << portrait << flat << 90.0;
    QTest::newRow("0 wide portrait remote, portrait box") << 0.0 << true << none << portrait << tall << 90.0;
    QTest::newRow("0 plain, portrait box") << 0.0 << false << none << portrait << tall << 0.0;
    QTest::newRow("0 plain, landscape box") << 0.0 << false << none << landscape << tall << 270.0;
    // The same box as the row above, but a landscape frame with a narrow logical size: it stays
    // upright instead of turning by 270.
    QTest::newRow("0 narrow logical, landscape box") << 0.0 << false << QSize(720, 1280) << landscape << flat << 0.0;
    // A stream rotation of 180 adds half a turn to the matching row for 0: 270 + 180 = 450, which
    // is 90. In the next row 90 + 180 gives 270.
    QTest::newRow("180 plain, landscape box") << 180.0 << false << none << landscape << tall << 90.0;
    QTest::newRow("180 wide, portrait box") << 180.0 << true << none << portrait << tall << 270.0;
    QTest::newRow("90 portrait frame, portrait box") << 90.0 << false << none << portrait << tall << 180.0;
    QTest::newRow("270 portrait frame, landscape box") << 270.0 << false << none << landscape << tall << 90.0;
    // 45 is no quarter turn: the expected angle is 0, even with wide set and a portrait frame in a
    // landscape box.
    QTest::newRow("other rotation") << 45.0 << true << none << landscape << tall << 0.0;
  }
  void phoneWindowAngles() {
    QFETCH(double, streamRotation);
    QFETCH(bool, wide);
    QFETCH(QSize, logical);
    QFETCH(QSizeF, box);
    QFETCH(QSize, frame);
    QFETCH(double, angle);
    VideoRenderItemEx item;
    item.setStreamRotation(streamRotation);
    item.setWidePortraitRemote(wide);
    item.setRemoteLogicalWidth(logical.width());
    item.setRemoteLogicalHeight(logical.height());
    QCOMPARE(item.drawingAngle(box, frame), angle);
  }

  void paintedPixelsFollowTheAngle() {
    VideoRenderItemEx item;
    item.setSize(QSizeF(80, 40));  // landscape box, portrait frame, rotation 0 -> 270
    auto frame = argb(20, 40);
    item.onFrame(frame);
    QTRY_VERIFY(item.hasVideo());
    const QImage upright = paintOf(item);
    // Turned by 270: the frame's top-left lands at the drawn area's bottom-left.
    QVERIFY(isRed(upright.pixel(25, 33)));
    // These two points lie above the red quarter and to the right of it, so red spread over the
    // whole left side or the whole bottom does not pass.
    QVERIFY(!isRed(upright.pixel(25, 6)));
    QVERIFY(!isRed(upright.pixel(54, 33)));
    QCOMPARE(item.paintedFrameCount(), quint64(1));

    // The same frame in a box of its own shape needs no turn, so red stays at the top left.
    VideoRenderItem tile;
    tile.setSize(QSizeF(20, 40));
    tile.onFrame(frame);
    QTRY_VERIFY(tile.hasVideo());
    const QImage tileImage = paintOf(tile);
    QVERIFY(isRed(tileImage.pixel(4, 4)));
    QVERIFY(!isRed(tileImage.pixel(15, 35)));
  }

  // A tile's picture on screen is the scene graph's texture: the same pixels as the painter draws.
  void aTileShowsItsPictureAsATexture() {
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(60, 60);
    VideoRenderItem tile;
    tile.setParentItem(window.contentItem());
    tile.setSize(QSizeF(20, 40));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto frame = argb(20, 40);
    tile.onFrame(frame);
    QTRY_VERIFY(tile.hasVideo());
    QImage shown;
    // The comma expression takes a new grab at each try, so the wait ends with the first picture
    // that shows red, and shown keeps that picture.
    QTRY_VERIFY((shown = window.grabWindow(), !shown.isNull() && isRed(shown.pixel(4, 4))));
    QVERIFY(!isRed(shown.pixel(15, 35)));
    QCOMPARE(qGray(shown.pixel(40, 50)), 0);  // outside the tile
    // A new frame replaces the texture.
    auto blue = argb(20, 40);
    // Paints over the red quarter too, so red at (4, 4) can only come from the old texture.
    std::fill_n(reinterpret_cast<uint32_t*>(blue->data[0]), 20 * 40, 0xff0000ffu);
    // Without this wait the blue frame could be dropped as one too many, and the window would stay
    // red.
    QTRY_VERIFY(!tile.preferDropFrame());
    tile.onFrame(blue);
    QTRY_VERIFY((shown = window.grabWindow(), !isRed(shown.pixel(4, 4))));
    // The tile alone, as a snapshot of an item takes it.
    QSharedPointer<QQuickItemGrabResult> grab = tile.grabToImage();
    QVERIFY(grab);
    // The grab is finished by a later render, not by the call, so the result object has to be kept
    // until ready fires.
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(grab->image().size(), QSize(20, 40));
    QVERIFY(!isRed(grab->image().pixel(4, 4)));
  }

  // Tiles show a picture a second each, at scattered times: together they
  // render the window at most once a pacing interval, and each still shows
  // its newest picture. (Unpaced, each picture rendered the whole window.)
  void tilesWhosePicturesComeApartShareTheirWindowsRenders() {
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(200, 40);
    std::vector<std::unique_ptr<VideoRenderItem>> tiles;
    for (int i = 0; i < 20; ++i) {
      tiles.push_back(std::make_unique<VideoRenderItem>());
      tiles.back()->setParentItem(window.contentItem());
      tiles.back()->setPosition(QPointF(10 * i, 0));
      tiles.back()->setSize(QSizeF(10, 20));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A tile's first picture shows at once; the ones after it are paced.
    for (auto& tile : tiles) {
      auto blue = argb(10, 20);
      // The first pictures are all blue, so red in a tile later proves that its second picture was
      // shown.
      std::fill_n(reinterpret_cast<uint32_t*>(blue->data[0]), 10 * 20, 0xff0000ffu);
      tile->onFrame(blue);
    }
    // The first pictures have to be done with before the counting starts, as they are not paced.
    for (auto& tile : tiles) QTRY_VERIFY(tile->hasVideo() && !tile->preferDropFrame());
    int renders = 0;
    // Direct, so each swap is counted as it happens and not when this thread next handles its
    // events.
    connect(&window, &QQuickWindow::frameSwapped, this, [&renders] { ++renders; }, Qt::DirectConnection);
    QElapsedTimer span;
    span.start();
    for (auto& tile : tiles) {
      auto frame = argb(10, 20);
      tile->onFrame(frame);
      QTRY_VERIFY(!tile->preferDropFrame());
      QTest::qWait(15);  // the next tile's picture comes a little later
    }
    const qint64 spanMs = span.elapsed();
    QImage shown;
    // The last tile gets its picture last. Its red quarter covers x 190 to 194, and 10 * 19 + 2 =
    // 192 falls inside it.
    QTRY_VERIFY((shown = window.grabWindow(), !shown.isNull() && isRed(shown.pixel(10 * 19 + 2, 2))));
    // A span holds at most span / interval + 1 renders that keep the interval. The second extra
    // one leaves room for a render between the reading of the span and the check, as the count
    // goes on until then.
    const qint64 bound = spanMs / RenderPacer::kIntervalMs + 2;
    QVERIFY2(renders <= bound, qPrintable(QString("20 tiles' pictures over %1 ms rendered the window %2 times, "
                                                  "more than the %3 a %4 ms pace allows")
                                              .arg(spanMs).arg(renders).arg(bound).arg(RenderPacer::kIntervalMs)));
    for (int i = 0; i < 20; ++i) QVERIFY2(isRed(shown.pixel(10 * i + 2, 2)), qPrintable(QString("tile %1").arg(i)));
  }

  void unacceptableFramesLeaveThePictureAndClearBusy_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("I420") << 0;
    QTest::newRow("zero width") << 1;
    QTest::newRow("4097 high") << 2;
    QTest::newRow("stride below 4 x width") << 3;
    QTest::newRow("plane too short") << 4;
  }
  void unacceptableFramesLeaveThePictureAndClearBusy() {
    QFETCH(int, kind);
    VideoRenderItemEx item;
    std::shared_ptr<corvane::VideoFrame> frame;
    switch (kind) {
      // Each case spoils one thing in a frame that is otherwise good. Case 2 is one pixel wide, so
      // only its height is out of range; case 3 has a stride of 60 where 16 pixels need 64 bytes;
      // case 4 lacks a single byte.
      case 0: frame = std::make_shared<corvane::VideoFrame>(16, 16, corvane::I420); break;
      case 1: frame = argb(16, 16); frame->width = 0; break;
      case 2: frame = argb(1, 4097); break;
      case 3: frame = argb(16, 16); frame->stride[0] = 60; break;
      default: frame = argb(16, 16); frame->size[0] -= 1; break;
    }
    item.onFrame(frame);
    // Checked with no event loop in between: a refused frame must not leave the item busy, or the
    // good frame sent below would be dropped.
    QVERIFY(!item.preferDropFrame());
    QCOMPARE(item.frameCount(), quint64(0));
    // -1 means no frame has been taken yet, so a refused frame does not count as a sign of life.
    QCOMPARE(item.lastFrameAgeMs(), qint64(-1));
    auto good = argb(16, 16);
    item.onFrame(good);
    QCOMPARE(item.frameCount(), quint64(1));
    QVERIFY(item.lastFrameAgeMs() >= 0);
  }

  void framesWhileARepaintIsOutstandingAreDropped() {
    VideoRenderItem item;
    auto frame = argb(16, 16);
    // The event loop does not run inside this loop, so the first frame keeps the item busy and the
    // other four are dropped: the count is 1, not 5.
    for (int i = 0; i < 5; ++i) item.onFrame(frame);
    QVERIFY(item.preferDropFrame());
    QCOMPARE(item.frameCount(), quint64(1));
    QTRY_VERIFY(!item.preferDropFrame());
    item.onFrame(frame);
    QCOMPARE(item.frameCount(), quint64(2));
  }

  void aReplayOnTheItemsThreadShowsAtOnce() {
    VideoRenderItem item;
    QSignalSpy hasVideo(&item, &ArgbVideoItem::hasVideoChanged);
    auto frame = argb(16, 16);
    // Unlike a frame given to onFrame, a replayed one is shown within the call: the signal has
    // fired and the item is free again before any event is handled.
    item.onReplayFrame(frame);
    QCOMPARE(hasVideo.count(), 1);
    QVERIFY(!item.preferDropFrame());
  }

  void theYuvItemTakesOnlyI420() {
    VideoRenderItemNew item;
    QSignalSpy hasVideo(&item, &VideoRenderItemNew::hasVideoChanged);
    auto argbFrame = argb(16, 16);
    // Refused without a trace: the plane stays null, and the single hasVideoChanged counted below
    // comes from the I420 frame.
    item.onFrame(argbFrame);
    QVERIFY(item.plane(0).isNull());
    auto frame = std::make_shared<corvane::VideoFrame>(6, 4, corvane::I420);
    // Each plane gets its own value, so a plane taken from the wrong place would show a wrong
    // grey.
    std::fill_n(frame->data[0], frame->size[0], 200);
    std::fill_n(frame->data[1], frame->size[1], 90);
    std::fill_n(frame->data[2], frame->size[2], 30);
    item.onFrame(frame);
    QCOMPARE(hasVideo.count(), 1);
    QCOMPARE(item.plane(0).size(), QSize(6, 4));
    // Colour planes have half the width and height: 6 x 4 gives 3 x 2, and (2, 1) below is the
    // last pixel of such a plane.
    QCOMPARE(item.plane(1).size(), QSize(3, 2));
    QCOMPARE(qGray(item.plane(2).pixel(2, 1)), 30);
  }

  void firstPaintFiresOnceAfterTheSwap() {
    QQuickWindow window;
    VideoRenderItemEx item;
    item.setParentItem(window.contentItem());
    item.setSize(QSizeF(40, 40));
    // One marker is shared by all three frames, so it has to fire for the first one painted and
    // stay silent for the other two.
    auto marker = std::make_shared<corvane::FirstVideoPaint>();
    int fired = 0;
    marker->onPainted = [&fired] { ++fired; };
    for (int i = 0; i < 3; ++i) {
      auto frame = argb(16, 16);
      frame->firstPaint = marker;
      item.onFrame(frame);
      QTRY_VERIFY(!item.preferDropFrame());
      paintOf(item);
      QCOMPARE(fired, i == 0 ? 0 : 1);  // nothing before the swap
      // The window is never shown, so the swap is announced by hand. In the first round it is what
      // makes the marker fire; in the later rounds the count has to stay at 1.
      emit window.frameSwapped();
      QCOMPARE(fired, 1);
    }
  }
};

QTEST_MAIN(VideoRenderItemTest)
#include "VideoRenderItemTest.moc"
