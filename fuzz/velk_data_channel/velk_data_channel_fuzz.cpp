// A text from the cloud side on each default data channel, through the reader
// that decides drop, push or answer, and the log form of what it read.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/datachannel/default_data_channel_observer.h"
#include "core/datachannel/inbound_message_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* label : velksdk::DefaultDataChannelObserver::kDefaultLabels) {
    const velksdk::InboundMessage read = velksdk::InboundMessageReader::Read(label, text, "fuzz");
    if (read.action == velksdk::InboundMessage::Action::Drop) continue;
    velksdk::InboundMessageReader::IsEmptyData(read.message);
    velksdk::InboundMessageReader::Loggable(read.message, text);
  }
  return 0;
}
