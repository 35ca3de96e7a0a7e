/*
 * Reports which video formats can be encoded here and which GStreamer element encodes each. The
 * format list and the element lookup ask the same presence check, so a format is offered only
 * while its element is found; nothing is cached between calls. H.264 is the one codec with two
 * candidate elements, and both methods settle it through the same helper.
 */
#include "core/media/video_encoder_factory.h"

#include <strings.h>

#include <gst/gst.h>

namespace velksdk {

BuiltinVideoEncoderFactory::BuiltinVideoEncoderFactory(ElementCheck elementExists)
    : exists_(elementExists ? elementExists : &GstElementExists) {}

bool BuiltinVideoEncoderFactory::GstElementExists(const char* element) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  // The find returns a reference the caller owns, hence the unref once presence is known.
  GstElementFactory* factory = gst_element_factory_find(element);
  if (!factory) return false;
  gst_object_unref(factory);
  return true;
}

std::string BuiltinVideoEncoderFactory::H264Encoder() const {
  if (exists_("x264enc")) return "x264enc";
  return exists_("openh264enc") ? "openh264enc" : "";
}

std::vector<SdpVideoFormat> BuiltinVideoEncoderFactory::GetSupportedFormats() const {
  std::vector<SdpVideoFormat> formats;
  if (exists_("vp8enc")) formats.push_back(SdpVideoFormat("VP8"));
  if (exists_("vp9enc")) formats.push_back(SdpVideoFormat("VP9", {{"profile-id", "0"}}));
  if (!H264Encoder().empty()) {
    // Two profiles times two packetization modes give four entries; with x264enc the 4d001f entry
    // makes five.
    for (const char* profile : {"42001f", "42e01f"}) {
      for (const char* mode : {"1", "0"}) {
        formats.push_back(SdpVideoFormat("H264", {{"level-asymmetry-allowed", "1"},
                                                  {"packetization-mode", mode},
                                                  {"profile-level-id", profile}}));
      }
    }
    if (H264Encoder() == "x264enc") {
      formats.push_back(SdpVideoFormat("H264", {{"level-asymmetry-allowed", "1"},
                                                {"packetization-mode", "1"},
                                                {"profile-level-id", "4d001f"}}));
    }
  }
  if (exists_("x265enc")) formats.push_back(SdpVideoFormat("H265", {{"packetization-mode", "1"}}));
  return formats;
}

std::string BuiltinVideoEncoderFactory::CreateVideoEncoder(const SdpVideoFormat& format) const {
  const char* name = format.name.c_str();
  // Codec names match without regard to case, and the format's parameters are ignored.
  if (strcasecmp(name, "H264") == 0) return H264Encoder();
  const char* element = strcasecmp(name, "VP8") == 0    ? "vp8enc"
                        : strcasecmp(name, "VP9") == 0  ? "vp9enc"
                        : strcasecmp(name, "H265") == 0 ? "x265enc"
                                                        : nullptr;
  return element && exists_(element) ? element : "";
}

}  // namespace velksdk
