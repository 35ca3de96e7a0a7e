#pragma once

#include <glib-object.h>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace rtc {

class PeerConnection;

// Connects webrtcbin's signals of one connection. The handlers run on
// webrtcbin's threads: they copy values and post to the signalling thread
// (the pad handler also builds the receive path, which is GStreamer's work
// on thread-safe objects).
struct PeerConnectionSignals {
  static void connectAll(PeerConnection& pc);

 private:
  struct PadContext;
  struct ChannelContext;
  static void onNegotiationNeeded(GstElement*, gpointer data);
  static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data);
  static void onStateNotify(GObject*, GParamSpec*, gpointer data);
  static void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data);
  static void onPadAdded(GstElement*, GstPad* pad, gpointer data);
  static void connect(PeerConnection& pc, const char* signal, GCallback handler);
  static void connectPadAdded(PeerConnection& pc);
  static void connectDataChannel(PeerConnection& pc);
  static int onBusMessage(void* bus, void* message, gpointer data);
  static void watchBus(PeerConnection& pc);
};

}  // namespace rtc
