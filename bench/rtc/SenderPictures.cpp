/*
 * Walks the pipeline that holds the connection's webrtcbin, nested bins included, and passes the
 * source pad of each valve whose caps name video to the given callback.
 */
#include "SenderPictures.h"

#include <cstring>

namespace rtc::bench {

bool onSenderPictures(PeerConnection& pc, void (*install)(GstPad* pad)) {
  // Returns a new reference, released at the end, or null when the webrtcbin has no parent.
  GstObject* pipeline = gst_element_get_parent(pc.webrtcbin());
  if (!pipeline) return false;
  bool found = false;
  GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(element);
    GstPad* pad = factory && std::strcmp(GST_OBJECT_NAME(factory), "valve") == 0
                      ? gst_element_get_static_pad(element, "src")
                      : nullptr;
    GstCaps* caps = pad ? gst_pad_query_caps(pad, nullptr) : nullptr;
    // Audio senders have valves too.
    if (caps && !gst_caps_is_any(caps) && !gst_caps_is_empty(caps) &&
        g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/")) {
      install(pad);
      found = true;
    }
    if (caps) gst_caps_unref(caps);
    if (pad) gst_object_unref(pad);
    // Drops the value's reference to the element and empties it for the next step.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  gst_object_unref(pipeline);
  return found;
}

}  // namespace rtc::bench
