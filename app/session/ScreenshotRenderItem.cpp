/*
 * Fetches one picture at a time, decodes it to RGBA and paints it into the item's box. setImageUrl
 * starts a download or parks the address in queuedUrl_; startDownload sets the reply's time and
 * size limits; onImageDownloaded passes the bytes to decode, which swaps the result into image_
 * for paint. currentReply_ marks the one reply whose result counts. mutex_ guards image_, since
 * paint may run on the render thread. A refused, failed or undecodable download leaves the
 * previous picture in place.
 */
#include "ScreenshotRenderItem.h"

#include <stb/stb_image.h>

#include "FittedPicture.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace {

// The application object owns the manager, so it outlives single items; the QPointer turns null
// once it is deleted.
QNetworkAccessManager* sharedManager() {
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return manager;
}

// With both sides at most 4096, an RGBA picture takes at most 4096 * 4096 * 4 bytes, which is 64
// MiB.
bool sideOk(int side) { return side >= 1 && side <= ScreenshotRenderItem::kMaxSide; }

}  // namespace

ScreenshotRenderItem::ScreenshotRenderItem(QQuickItem* parent) : QQuickPaintedItem(parent), manager_(sharedManager()) {
  setRenderTarget(QQuickPaintedItem::FramebufferObject);
  setAntialiasing(false);
}

ScreenshotRenderItem::~ScreenshotRenderItem() { cancelImageDownload(); }

bool ScreenshotRenderItem::isAllowedSource(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https") || scheme == QLatin1String("qrc")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

QSize ScreenshotRenderItem::imageSize() const {
  QMutexLocker lock(&mutex_);
  return image_.size();
}

void ScreenshotRenderItem::setPictureRotation(double rotation) {
  // The tolerance scales with the smaller value, so against 0 only an exact 0 counts as unchanged.
  if (qFuzzyCompare(rotation_, rotation)) return;
  rotation_ = rotation;
  emit rotationChanged();
  update();
}

void ScreenshotRenderItem::cancelImageDownload() {
  QNetworkReply* reply = currentReply_.data();
  currentReply_.clear();
  if (!reply) return;
  // abort() emits finished, which would otherwise call onImageDownloaded from inside the cancel.
  disconnect(reply, nullptr, this, nullptr);
  if (reply->isRunning()) reply->abort();
  reply->deleteLater();
}

// While A downloads, setting B and then C keeps only C, which is fetched once A ends; until then
// imageUrl stays A. An empty or invalid address does not wait: it cancels the download.
void ScreenshotRenderItem::setImageUrl(const QUrl& url) {
  if (url == imageUrl_) return;
  const bool fetchable = url.isValid() && !url.isEmpty();
  if (currentReply_ && currentReply_->isRunning() && fetchable) {
    // The running download goes on; the newest address follows it.
    queuedUrl_ = url;
    return;
  }
  queuedUrl_.clear();
  cancelImageDownload();
  imageUrl_ = url;
  if (fetchable) startDownload(url);
  emit imageUrlChanged();
}

void ScreenshotRenderItem::startDownload(const QUrl& url) {
  if (!isAllowedSource(url)) {
    qWarning() << "ScreenshotRenderItem: refused image address scheme" << url.scheme();
    return;
  }
  QNetworkRequest request(url);
  // Manual keeps cookies from being sent or stored and cached credentials from being reused.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  QNetworkReply* reply = manager_->get(request);
  currentReply_ = reply;

  // As a child of the reply, the timer goes away with it.
  auto* stall = new QTimer(reply);
  stall->setSingleShot(true);
  stall->setTimerType(Qt::PreciseTimer);
  stall->setInterval(kStallMs);
  // Each sign of progress restarts the 5000 ms, so a slow download may take longer in total as
  // long as it keeps moving.
  auto progress = [reply, stall] {
    if (reply->isRunning()) stall->start();
  };
  connect(reply, &QNetworkReply::socketStartedConnecting, stall, progress);
  connect(reply, &QNetworkReply::requestSent, stall, progress);
  connect(reply, &QNetworkReply::encrypted, stall, progress);
  connect(reply, &QNetworkReply::metaDataChanged, stall, progress);
  connect(reply, &QNetworkReply::readyRead, stall, progress);
  connect(reply, &QNetworkReply::redirected, stall, &QTimer::stop);
  connect(reply, &QNetworkReply::finished, stall, &QTimer::stop);
  // The abort ends in finished with an error, so onImageDownloaded still runs and takes up a
  // queued address.
  connect(stall, &QTimer::timeout, reply, [reply] {
    if (reply->isRunning()) reply->abort();
  });

  // The extra byte lets bytesAvailable() pass kMaxBytes; with a buffer of exactly that size,
  // reading could stop at the limit without tripping the guard.
  reply->setReadBufferSize(kMaxBytes + 1);
  auto sizeGuard = [reply] {
    // A missing length header reads as 0 and passes; the bytes received are then the only check.
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (reply->bytesAvailable() > kMaxBytes || declared > kMaxBytes) reply->abort();
  };
  connect(reply, &QNetworkReply::metaDataChanged, reply, sizeGuard);
  connect(reply, &QNetworkReply::readyRead, reply, sizeGuard);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onImageDownloaded(reply); });
}

void ScreenshotRenderItem::onImageDownloaded(QNetworkReply* reply) {
  if (reply != currentReply_.data()) {
    reply->deleteLater();
    return;
  }
  // Cleared first, so that setImageUrl below finds no current reply to cancel.
  currentReply_.clear();
  try {
    const QString requestId = QString::fromUtf8(reply->request().rawHeader("X-Request-ID"));
    if (reply->error() != QNetworkReply::NoError) {
      qWarning() << "ScreenshotRenderItem: Image download error for Request ID:" << requestId
                 << "Error:" << reply->errorString();
    } else if (reply->bytesAvailable() > kMaxBytes) {
      qWarning() << "ScreenshotRenderItem: image too large" << reply->bytesAvailable()
                 << "bytes, dropped for Request ID:" << requestId;
    } else {
      const QByteArray data = reply->readAll();
      if (data.isEmpty()) {
        qWarning() << "ScreenshotRenderItem: Empty image data received for Request ID:" << requestId;
      } else {
        decode(data);
      }
    }
  } catch (const std::exception& e) {
    qWarning() << "ScreenshotRenderItem: onImageDownloaded exception:" << e.what();
  } catch (...) {
    qWarning() << "ScreenshotRenderItem: onImageDownloaded unknown exception";
  }
  reply->deleteLater();
  if (queuedUrl_.isValid()) {
    // setImageUrl takes a reference and clears queuedUrl_, so passing the member itself would
    // empty the address during the call.
    const QUrl next = queuedUrl_;
    queuedUrl_.clear();
    setImageUrl(next);
  }
}

void ScreenshotRenderItem::decode(const QByteArray& data) {
  const auto* bytes = reinterpret_cast<const stbi_uc*>(data.constData());
  int width = 0;
  int height = 0;
  int channels = 0;
  // Reads only the header, so an oversized picture is turned away before its pixels are allocated.
  if (!stbi_info_from_memory(bytes, data.size(), &width, &height, &channels)) return;
  if (!sideOk(width) || !sideOk(height)) return;
  stbi_uc* pixels = stbi_load_from_memory(bytes, data.size(), &width, &height, &channels, 4);
  if (!pixels) return;
  if (!sideOk(width) || !sideOk(height)) {
    stbi_image_free(pixels);
    return;
  }
  // The image takes over the pixels without copying and frees them with its last copy. Rows are
  // packed, hence 4 * width bytes each.
  QImage image(
      pixels, width, height, 4 * width, QImage::Format_RGBA8888, [](void* p) { std::free(p); }, pixels);
  // A null image has not taken the buffer, so it is freed here.
  if (image.isNull()) {
    std::free(pixels);
    return;
  }
  {
    QMutexLocker lock(&mutex_);
    // The old picture moves into the local image and is freed after the lock is released.
    image_.swap(image);
  }
  update();
}

void ScreenshotRenderItem::paint(QPainter* painter) {
  QMutexLocker lock(&mutex_);
  if (image_.isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const double w = image_.width();
  const double h = image_.height();
  const bool portrait = h > w;
  // At rotation 0 a 720x1280 picture stays at 0 and a 1280x720 one turns by 90; at any other
  // rotation they get -90 and 0. A square counts as landscape.
  const double angle = rotation_ == 0 ? (portrait ? 0 : 90) : (portrait ? -90 : 0);
  drawingAngle_ = angle;
  drawFitted(painter, boundingRect(), image_, angle);
}
