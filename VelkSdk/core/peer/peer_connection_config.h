#pragma once

#include <cstdint>

namespace velksdk {

// What a session asks of one peer-connection client.
struct PeerConnectionConfig {
  bool audio_enabled = true;
  // Lite-streams mode: many small receive-only streams on one connection.
  bool nack_delay_opt = false;
  int32_t shared_decoder_count = 0;
};

// What the client asks of its factory.
struct PeerConnectionFactoryConfig {
  bool lite_streams_optimization = false;
  bool audio_enabled = true;  // carried only
  int32_t shared_decoder_count = 0;
  // The client's stream-optimisation switch; it never turns encryption off.
  bool stream_optimization = false;
  // The client's hardware-decode switch (SdkContext).
  bool hardware_decode = false;
};

}  // namespace velksdk
