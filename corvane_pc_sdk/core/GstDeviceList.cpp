/*
 * Lists the devices of one class through a GStreamer device monitor and calls the visitor for each
 * in turn, on the caller's thread.
 */
#include "core/GstDeviceList.h"

#include <gst/gst.h>

namespace corvane {

bool GstDeviceList::visit(const char* deviceClass, const Visitor& visitor) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
  // A started monitor knows more than a probe (the sound server's default source).
  const bool started = gst_device_monitor_start(monitor);
  GList* devices = gst_device_monitor_get_devices(monitor);
  if (started) gst_device_monitor_stop(monitor);
  for (GList* item = devices; item; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    gchar* display = gst_device_get_display_name(device);
    // The device is only lent: the list's reference goes after the loop, so a visitor that keeps
    // it must take its own.
    visitor(device, display ? display : "");
    g_free(display);
  }
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return true;
}

}  // namespace corvane
