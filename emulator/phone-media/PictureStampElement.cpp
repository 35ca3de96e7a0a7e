// A GStreamer element, "orvostamp", that draws CaptureStamp's marks into every
// I420 picture passing it, so that the emulator's phones written in Python
// stamp their pictures as phone-media does. Property "pad-code": the phone
// whose identity goes into the pictures.
#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <string>

#include "CaptureStamp.h"

G_BEGIN_DECLS
#define ORVO_TYPE_STAMP (orvo_stamp_get_type())
G_DECLARE_FINAL_TYPE(OrvoStamp, orvo_stamp, ORVO, STAMP, GstVideoFilter)
G_END_DECLS

struct _OrvoStamp {
    // Must stay the first field: GObject treats a pointer to the instance as a pointer to its
    // parent.
    GstVideoFilter parent;
    guint16 identity;
    guint32 pictures;
};

G_DEFINE_TYPE(OrvoStamp, orvo_stamp, GST_TYPE_VIDEO_FILTER)

namespace {

// Starts at 1 because GObject reserves property id 0.
enum { kPropPadCode = 1 };

// A null string is treated as an empty pad code, since identityOf is not given a null pointer.
void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    auto* self = ORVO_STAMP(object);
    if (id == kPropPadCode) {
        const gchar* code = g_value_get_string(value);
        self->identity = CaptureStamp::identityOf(code != nullptr ? code : "");
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

// "pad-code" is write-only, so there is no id that can be read.
void getProperty(GObject* object, guint id, GValue*, GParamSpec* spec)
{
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

// Draws straight into the buffer. Plane 0 of I420 is the brightness plane, and its stride is
// passed separately because rows may be padded beyond the width. The counter is raised before use,
// so the first picture carries 1.
GstFlowReturn stampFrame(GstVideoFilter* filter, GstVideoFrame* frame)
{
    auto* self = ORVO_STAMP(filter);
    CaptureStamp::stampPicture(static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
                               GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), GST_VIDEO_FRAME_WIDTH(frame),
                               GST_VIDEO_FRAME_HEIGHT(frame), ++self->pictures, self->identity);
    return GST_FLOW_OK;
}

} // namespace

static void orvo_stamp_class_init(OrvoStampClass* klass)
{
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    g_object_class_install_property(
        objectClass, kPropPadCode,
        g_param_spec_string("pad-code", "Pad code", "The phone whose identity the pictures carry", "",
                            static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    // Both pads accept just I420, the layout stampFrame counts on. Each template keeps its own
    // reference to the caps, hence the unref afterwards.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=I420");
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(elementClass, "Picture stamp", "Filter/Video",
                                          "Draws a checkable capture stamp into pictures", "Orvocloud");
    // Setting the in-place function tells the base class to hand over one writable frame instead
    // of an input and an output.
    GST_VIDEO_FILTER_CLASS(klass)->transform_frame_ip = stampFrame;
}

// Until "pad-code" is set, pictures carry identity 0.
static void orvo_stamp_init(OrvoStamp* self)
{
    self->identity = 0;
    self->pictures = 0;
}

static gboolean pluginInit(GstPlugin* plugin)
{
    // Rank NONE keeps automatic plugging from choosing the element; a pipeline has to name it.
    return gst_element_register(plugin, "orvostamp", GST_RANK_NONE, ORVO_TYPE_STAMP);
}

// GST_PLUGIN_DEFINE uses PACKAGE in its expansion, so it must be defined before that line.
#define PACKAGE "orvocloud-emulator"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvostamp, "The emulator's picture stamp", pluginInit, "1.0",
                  "LGPL", "orvocloud-emulator", "https://127.0.0.1/")
