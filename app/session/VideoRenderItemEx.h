#pragma once

#include "ArgbVideoItem.h"

// The phone window's picture: the drawing angle follows the phone's screen
// rotation, its shape and the window's.
class VideoRenderItemEx : public ArgbVideoItem {
  Q_OBJECT
  Q_PROPERTY(double streamRotation READ streamRotation WRITE setStreamRotation NOTIFY streamRotationChanged)
  Q_PROPERTY(
      bool widePortraitRemote READ widePortraitRemote WRITE setWidePortraitRemote NOTIFY widePortraitRemoteChanged)
  Q_PROPERTY(
      int remoteLogicalWidth READ remoteLogicalWidth WRITE setRemoteLogicalWidth NOTIFY remoteLogicalWidthChanged)
  Q_PROPERTY(
      int remoteLogicalHeight READ remoteLogicalHeight WRITE setRemoteLogicalHeight NOTIFY remoteLogicalHeightChanged)

 public:
  explicit VideoRenderItemEx(QQuickItem* parent = nullptr) : ArgbVideoItem(parent) {}

  double streamRotation() const { return streamRotation_; }
  void setStreamRotation(double rotation);
  bool widePortraitRemote() const { return widePortraitRemote_; }
  void setWidePortraitRemote(bool wide);
  int remoteLogicalWidth() const { return remoteLogicalWidth_; }
  void setRemoteLogicalWidth(int width);
  int remoteLogicalHeight() const { return remoteLogicalHeight_; }
  void setRemoteLogicalHeight(int height);
  Q_INVOKABLE quint64 paintedFrameCount() const { return paintedFrameCount_.load(); }

  double drawingAngle(const QSizeF& box, const QSize& imageSize) const override;

 signals:
  void streamRotationChanged();
  void widePortraitRemoteChanged();
  void remoteLogicalWidthChanged();
  void remoteLogicalHeightChanged();

 protected:
  void afterPaint() override { paintedFrameCount_.store(frameCount()); }
  // The phone's whole screen, mostly drawn in a window much smaller; a tile's
  // preview comes near its size, and scaling it again loses its fine detail.
  bool takesScaledFrames() const override { return true; }

 private:
  double streamRotation_ = 0;
  bool widePortraitRemote_ = false;
  int remoteLogicalWidth_ = 0;
  int remoteLogicalHeight_ = 0;
  std::atomic<quint64> paintedFrameCount_{0};
};
