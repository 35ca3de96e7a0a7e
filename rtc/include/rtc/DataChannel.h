#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rtc/RtcTypes.h"

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace rtc {

class DataChannelWire;
class TaskThread;

struct DataChannelInit {
  bool ordered = true;
  std::optional<int> maxRetransmits;
  std::optional<int> maxPacketLifeTimeMs;
  std::string protocol;
  bool negotiated = false;
  int id = -1;  // required when negotiated
};

struct DataBuffer {
  std::string data;
  bool binary = false;
};

class DataChannelObserver {
 public:
  virtual ~DataChannelObserver() = default;
  virtual void onStateChange() = 0;
  virtual void onMessage(const DataBuffer& buffer) = 0;
  // The bytes sent since the last call: sends close together share one call.
  virtual void onBufferedAmountChange(uint64_t /*sentDataSize*/) {}
};

// One SCTP data channel. Observer callbacks run on the connection's
// signalling thread; after unregisterObserver returns none runs again.
// Messages that arrive while no observer is registered are held for the next one.
class DataChannel : public std::enable_shared_from_this<DataChannel> {
 public:
  // Takes a reference of the channel.
  static std::shared_ptr<DataChannel> wrap(GstWebRTCDataChannel* channel,
                                           std::shared_ptr<TaskThread> signaling,
                                           std::shared_ptr<DataChannelWire> wire);
  ~DataChannel();

  // Both block until the signalling thread has run them: not from the
  // user-interface thread. The rest read GStreamer's channel or queue on it.
  void registerObserver(DataChannelObserver* observer);
  void unregisterObserver();

  std::string label() const;
  std::string protocol() const;
  bool ordered() const;
  std::optional<int> maxRetransmits() const;
  std::optional<int> maxPacketLifeTime() const;
  bool negotiated() const;
  int id() const;
  DataChannelState state() const;
  uint64_t bufferedAmount() const;

  // Text and binary go by their length; empty messages of both kinds travel.
  // False when the channel is not open, the message is larger than the peer
  // takes, or it could not be queued.
  bool send(const DataBuffer& buffer);
  void close();

 private:
  friend struct DataChannelSignals;
  DataChannel(GstWebRTCDataChannel* channel, std::shared_ptr<TaskThread> signaling,
              std::shared_ptr<DataChannelWire> wire);
  void connectSignals();
  // On the signalling thread.
  void stateChanged();
  void messageArrived(const DataBuffer& buffer);
  void reportSent();

  GstWebRTCDataChannel* channel_;
  std::shared_ptr<TaskThread> signaling_;
  std::shared_ptr<DataChannelWire> wire_;
  DataChannelObserver* observer_ = nullptr;
  // Bytes sent since the last buffered-amount notice; one notice at a time
  // is queued, so a sender faster than the signalling thread cannot flood it.
  std::mutex sentMutex_;
  uint64_t unreportedSent_ = 0;
  bool sentNoticeQueued_ = false;
  std::vector<DataBuffer> held_;  // arrived before an observer registered
  std::vector<void*> links_;  // handler data, freed when disconnected
  DataChannelState lastState_ = DataChannelState::kConnecting;
};

}  // namespace rtc
