#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

namespace rtc::test {

// Every element made by that factory anywhere inside the bin (each a reference to unref).
inline std::vector<GstElement*> allByFactory(GstElement* bin, const std::string& factoryName) {
  std::vector<GstElement*> found;
  GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(bin));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && factoryName == GST_OBJECT_NAME(factory)) found.push_back(GST_ELEMENT(gst_object_ref(element)));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  return found;
}

// The first such element (a reference), or null.
inline GstElement* findByFactory(GstElement* bin, const std::string& factoryName) {
  auto found = allByFactory(bin, factoryName);
  for (size_t i = 1; i < found.size(); ++i) gst_object_unref(found[i]);
  return found.empty() ? nullptr : found[0];
}

}  // namespace rtc::test
