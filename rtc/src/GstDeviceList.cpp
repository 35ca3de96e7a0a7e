/*
 * Lists GStreamer devices to a visitor, either through a device monitor or through one named
 * provider, and reads single properties from a device. Both listings gather the devices first,
 * stop the monitor or provider, and then have visitAll() call the visitor and release the list.
 */
#include "rtc/GstDeviceList.h"

#include <gst/gst.h>

namespace rtc {
namespace {

// Takes over the list and its references. The visitor only borrows the device, so it must take its
// own reference to keep one after the call.
void visitAll(GList* devices, const GstDeviceList::Visitor& visitor) {
  for (GList* item = devices; item; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    gchar* display = gst_device_get_display_name(device);
    visitor(device, display ? display : "");
    g_free(display);
  }
  g_list_free_full(devices, gst_object_unref);
}

}  // namespace

bool GstDeviceList::visit(const char* deviceClass, const Visitor& visitor) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
  // A started monitor lists what its providers know; the rest are probed.
  const bool started = gst_device_monitor_start(monitor);
  GList* devices = gst_device_monitor_get_devices(monitor);
  if (started) gst_device_monitor_stop(monitor);
  visitAll(devices, visitor);
  gst_object_unref(monitor);
  return true;
}

// False when the provider does not exist or does not start; true with no visitor call when it
// merely has no matching device.
bool GstDeviceList::visitProvider(const char* providerName, const char* deviceClass, const Visitor& visitor) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  GstDeviceProvider* provider = gst_device_provider_factory_get_by_name(providerName);
  if (!provider) return false;
  const bool started = gst_device_provider_start(provider);
  if (started) {
    GList* matching = nullptr;
    // Each list node is freed while stepping on; its device reference either moves to the matching
    // list or is dropped.
    for (GList* item = gst_device_provider_get_devices(provider); item; item = g_list_delete_link(item, item)) {
      GstDevice* device = GST_DEVICE(item->data);
      if (gst_device_has_classes(device, deviceClass)) matching = g_list_append(matching, device);
      else gst_object_unref(device);
    }
    gst_device_provider_stop(provider);
    visitAll(matching, visitor);
  }
  gst_object_unref(provider);
  return started;
}

std::string GstDeviceList::stringProperty(GstDevice* device, const char* property) {
  // Asking GObject for a property the class lacks logs a warning, so device types without it give
  // an empty string here.
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), property)) return {};
  gchar* value = nullptr;
  g_object_get(device, property, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

std::string GstDeviceList::devicePath(GstDevice* device) {
  std::string path;
  if (GstStructure* props = gst_device_get_properties(device)) {
    const gchar* value = gst_structure_get_string(props, "device.path");
    // Second choice, read when the first key is absent.
    if (!value) value = gst_structure_get_string(props, "api.v4l2.path");
    if (value) path = value;
    gst_structure_free(props);
  }
  return path;
}

}  // namespace rtc
