#pragma once

#include <QImage>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>

// A phone's still picture in the grid: downloaded from imageUrl (https, http on
// loopback only, or the program's resources), decoded within 64 MiB and 4096
// pixels a side, and drawn fitted, a quarter turn when its shape does not suit.
class ScreenshotRenderItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(double rotation READ pictureRotation WRITE setPictureRotation NOTIFY rotationChanged)
  Q_PROPERTY(QUrl imageUrl READ imageUrl WRITE setImageUrl NOTIFY imageUrlChanged)

 public:
  static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
  static constexpr int kMaxSide = 4096;
  static constexpr int kStallMs = 5000;

  explicit ScreenshotRenderItem(QQuickItem* parent = nullptr);
  ~ScreenshotRenderItem() override;

  void paint(QPainter* painter) override;

  double pictureRotation() const { return rotation_; }
  void setPictureRotation(double rotation);
  QUrl imageUrl() const { return imageUrl_; }
  void setImageUrl(const QUrl& url);
  Q_INVOKABLE void cancelImageDownload();

  QSize imageSize() const;
  bool isDownloading() const { return currentReply_ != nullptr; }
  double drawingAngle() const { return drawingAngle_; }
  // Where a download may come from.
  static bool isAllowedSource(const QUrl& url);

 signals:
  void rotationChanged();
  void imageUrlChanged();

 private slots:
  void onImageDownloaded(QNetworkReply* reply);

 private:
  void startDownload(const QUrl& url);
  void decode(const QByteArray& data);

  QImage image_;
  mutable QMutex mutex_;
  double drawingAngle_ = 0;
  double rotation_ = 0;
  QUrl imageUrl_;
  // Asked for while a download ran; fetched when it ends.
  QUrl queuedUrl_;
  QNetworkAccessManager* manager_;
  QPointer<QNetworkReply> currentReply_;
};
