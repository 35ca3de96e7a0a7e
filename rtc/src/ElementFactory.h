#pragma once

#include <gst/gst.h>

namespace rtc {

// Whether element was made by the factory of that name ("sctpdec", "clocksync" …):
// how elements webrtcbin makes on its own are told apart.
inline bool madeBy(GstElement* element, const char* factory) {
  GstElementFactory* made = gst_element_get_factory(element);
  return made && g_str_equal(GST_OBJECT_NAME(made), factory);
}

}  // namespace rtc
