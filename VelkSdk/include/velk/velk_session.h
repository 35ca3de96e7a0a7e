/*
 * Declares the C calls that drive one session and the callback tables through which it reports
 * back. Commands take the session handle: they start it, choose instances, send text, keyboard,
 * mouse and touch input, and control the local camera and microphone. Events, video frames and
 * data-channel messages travel the other way, through observers. Since callbacks run on the
 * library's threads, state they share with the application's own threads needs synchronisation. A
 * data channel has a handle of its own once created.
 */
#ifndef VELK_VELK_SESSION_H
#define VELK_VELK_SESSION_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "velk/velk_export.h"
#include "velk/velk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The numbers are part of the C interface, so existing ones must keep their values. They are not
   contiguous: 18 is followed by 20, and the unknown value is -1, so an event must not index an
   array unchecked. */
typedef enum VelkSessionEvent {
  VELK_EVENT_UNKNOWN = -1,
  VELK_EVENT_STATE_INITED = 0,
  VELK_EVENT_STATE_CONNECTED = 1,
  VELK_EVENT_STATE_CLOSED = 2,
  VELK_EVENT_CLIENT_STATS = 3,
  VELK_EVENT_SCREEN_CONFIG_CHANGE = 4,
  VELK_EVENT_REQUEST_STREAMING_STATUS = 5,
  VELK_EVENT_HIT_INPUT = 6,
  VELK_EVENT_CAMERA_STATUS = 7,
  VELK_EVENT_TRANSMISSION_MESSAGE = 8,
  VELK_EVENT_SYSTEM_USAGE = 9,
  VELK_EVENT_CLIPBOARD_EVENT = 10,
  VELK_EVENT_NOTIFICATION_EVENT = 11,
  VELK_EVENT_TOKEN_EXPIRED = 12,
  VELK_EVENT_IME_STATUS_CHANGE = 13,
  VELK_EVENT_REMOTE_DESKTOP_INFO = 14,
  VELK_EVENT_RECONNECTING = 15,
  VELK_EVENT_STREAMING_DISCONNECT = 16,
  VELK_EVENT_STREAMING_SWITCH_COMPLETED = 17,
  VELK_EVENT_SERVER_STREAMING_STARTED = 18,
  VELK_EVENT_SERVER_MESSAGE = 20
} VelkSessionEvent;

/* Callbacks come on the session's worker thread; data is valid during the call. */
typedef struct VelkSessionObserver {
  /* Handed back as the first argument of the callbacks; whatever it points to must live as long as
     callbacks can arrive. */
  void* user_data;
  void (*on_event)(void* user_data, VelkSessionEvent event, const char* data);
  /* Unlike on_event, this one names the instance that the event concerns. */
  void (*on_instance_event)(void* user_data, const char* instance_id, VelkSessionEvent event,
                            const char* data);
} VelkSessionObserver;

/* Called on a decoding thread; add a reference to keep the frame beyond the call. */
typedef struct VelkVideoFrameObserver {
  void* user_data;
  /* To hand the frame to another thread, call velk_video_frame_add_ref before returning and
     release it there when done. */
  void (*on_frame)(void* user_data, VelkVideoFrameHandle frame_handle);
} VelkVideoFrameObserver;

typedef struct VelkDataChannelObserver {
  void* user_data;
  void (*on_connected)(void* user_data, int port);
  /* The code arrives by pointer here, unlike the by-value results elsewhere in the interface; copy
     the value to keep it. */
  void (*on_error)(void* user_data, int port, const VelkErrorCode* code, const char* message);
  /* The payload's length is in size: it can contain zero bytes and need not end in one, so don't
     treat it as a C string. */
  void (*on_message)(void* user_data, int port, const uint8_t* data, size_t size);
} VelkDataChannelObserver;

typedef struct VelkVideoConfig {
  int32_t width;
  int32_t height;
  int32_t max_fps;
  /* Bits per second, whereas max_bitrate in VelkSessionConfig is in Kbps: 2000 there corresponds
     to 2000000 here. */
  int32_t max_bitrate_bps;
  /* Only a pointer: if it refers to the id array of a VelkCameraDeviceInfo, that struct must still
     exist when this config is passed on. */
  const char* device_id;
} VelkVideoConfig;

typedef struct VelkVideoCapability {
  int32_t width;
  int32_t height;
} VelkVideoCapability;

typedef struct VelkCameraDeviceInfo {
  /* Fixed arrays make the struct self-contained: it can be copied by assignment and has nothing to
     free. 256 bytes leave room for 255 characters and the terminator. */
  char name[256];
  char id[256];
  /* Room for at most 16 sizes; capability_count tells how many entries from the front are filled. */
  VelkVideoCapability capabilities[16];
  int32_t capability_count;
} VelkCameraDeviceInfo;

typedef struct VelkMicrophoneDeviceInfo {
  char name[128];
  char id[128];
} VelkMicrophoneDeviceInfo;

typedef struct VelkMicrophoneConfig {
  /* Same length as the id in VelkMicrophoneDeviceInfo, so an enumerated id fits whole. The text is
     embedded here, unlike the pointer in VelkVideoConfig. */
  char device_id[128];
} VelkMicrophoneConfig;

VELK_API void velk_session_init(VelkSessionHandle session);
VELK_API void velk_session_start(VelkSessionHandle session, const char* serverSession);
VELK_API bool velk_session_get_request_id(VelkSessionHandle session, char* buffer, int buffer_size);
/* length counts the entries of instanceIds; the array has no end marker of its own. */
VELK_API void velk_session_access(VelkSessionHandle session, const char** instanceIds, int length,
                                  bool group_control);
VELK_API void velk_session_access_multi_stream(VelkSessionHandle session, const char** instanceIds,
                                               int length);
/* Two arrays with separate counts: length belongs to instanceIds and count to
   defaultStreamingInstanceIds. Five instances with two default ones means length 5 and count 2. */
VELK_API void velk_session_access_multi_stream_ex(VelkSessionHandle session,
                                                  const char** instanceIds, int length,
                                                  const char** defaultStreamingInstanceIds,
                                                  int count);
VELK_API void velk_session_switch_streaming_instances(VelkSessionHandle session,
                                                      const char** streamingInstanceIds,
                                                      int streamingLength);
VELK_API void velk_session_pause_streaming(VelkSessionHandle session, const char* media_type,
                                           const char** instanceIds, int length);
VELK_API void velk_session_resume_streaming(VelkSessionHandle session, const char* media_type,
                                            const char** instanceIds, int length);
/* Mind the order: minBitrate precedes maxBitrate here, the reverse of VelkSessionConfig, and both
   are plain ints, so the compiler won't notice a swap. */
VELK_API void velk_session_set_remote_video_profile(VelkSessionHandle session, int fps,
                                                    int minBitrate, int maxBitrate,
                                                    int video_width, int video_height,
                                                    const char** instanceIds, int length);
VELK_API void velk_session_paste_text(VelkSessionHandle session, const char* msg);
VELK_API void velk_session_join_group(VelkSessionHandle session, const char** instanceIds,
                                      int length);
VELK_API void velk_session_set_master(VelkSessionHandle session, const char* instanceId,
                                      bool master);
VELK_API void velk_session_set_sync_list(VelkSessionHandle session, const char** instanceIds,
                                         int length);
VELK_API void velk_session_switch_ime(VelkSessionHandle session, const char* ime);
VELK_API void velk_session_switch_camera(VelkSessionHandle session, const char* status);
VELK_API void velk_session_switch_mic(VelkSessionHandle session, const char* status);
VELK_API void velk_session_input_text(VelkSessionHandle session, const char* content,
                                      const char* mode);

VELK_API void velk_session_send_keyboard_event(VelkSessionHandle session, int key, bool down);
VELK_API void velk_session_send_mouse_key(VelkSessionHandle session, int key, bool down);
VELK_API void velk_session_send_mouse_scroll(VelkSessionHandle session, float delta);
VELK_API void velk_session_send_mouse_scroll_ex(VelkSessionHandle session, float delta, int x,
                                                int y, int width, int height);
VELK_API void velk_session_send_mouse_horizontal_scroll(VelkSessionHandle session, float delta);
VELK_API void velk_session_send_mouse_horizontal_scroll_ex(VelkSessionHandle session, float delta,
                                                           int x, int y, int width, int height);
VELK_API void velk_session_send_mouse_move_to(VelkSessionHandle session, int x, int y);
/* The signature matches velk_session_send_mouse_move_to, but x and y are offsets: 5, 0 moves by
   five instead of going to column five. */
VELK_API void velk_session_send_mouse_delta_move(VelkSessionHandle session, int x, int y);
VELK_API void velk_session_set_mouse_cursor_style(VelkSessionHandle session, int style);
VELK_API void velk_session_touchscreen_touch(VelkSessionHandle session, float x, float y,
                                             int event_type, int width, int height,
                                             int64_t timestamp);
/* finger_id separates simultaneous contacts, which the plain touch call has no argument for. The
   seven values after timestamp are all floats, so check their order at the call site: the tool
   axes come before the touch axes. */
VELK_API void velk_session_touchscreen_touch_ex(VelkSessionHandle session, float x, float y,
                                                int event_type, int finger_id, int width,
                                                int height, int64_t timestamp, float orientation,
                                                float pressure, float size, float tool_major,
                                                float tool_minor, float touch_major,
                                                float touch_minor);

VELK_API bool velk_session_enable_local_camera(VelkSessionHandle session, bool enable);
VELK_API bool velk_session_enable_local_camera_with_config(VelkSessionHandle session,
                                                           const VelkVideoConfig* config);
VELK_API void velk_session_disable_local_camera(VelkSessionHandle session);
VELK_API bool velk_session_is_local_camera_enabled(VelkSessionHandle session);
/* Bitrate first, then frame rate; VelkVideoConfig lists these two the other way round. */
VELK_API bool velk_session_local_camera_config(VelkSessionHandle session, int max_bitrate_bps,
                                               int max_fps);
VELK_API int velk_session_get_camera_device_count(VelkSessionHandle session);
/* Fills one caller-owned struct per call, with velk_session_get_camera_device_count giving the
   number of devices to walk. A device can be unplugged between the two calls, so check the return
   value. */
VELK_API bool velk_session_get_camera_device(VelkSessionHandle session, int index,
                                             VelkCameraDeviceInfo* info);
VELK_API bool velk_session_enable_local_microphone(VelkSessionHandle session, bool enable);
VELK_API bool velk_session_enable_microphone_with_config(VelkSessionHandle session,
                                                         const VelkMicrophoneConfig* config);
VELK_API bool velk_session_is_local_microphone_enabled(VelkSessionHandle session);
VELK_API bool velk_session_set_remote_audio_playback_enabled(VelkSessionHandle session,
                                                             bool enabled);
VELK_API bool velk_session_is_remote_audio_playback_enabled(VelkSessionHandle session);
VELK_API int velk_session_get_microphone_device_count(VelkSessionHandle session);
VELK_API bool velk_session_get_microphone_device(VelkSessionHandle session, int index,
                                                 VelkMicrophoneDeviceInfo* info);

VELK_API void velk_session_set_observer(VelkSessionHandle session,
                                        const VelkSessionObserver* observer);
VELK_API void velk_session_set_video_frame_observer(VelkSessionHandle session,
                                                    const VelkVideoFrameObserver* observer);
/* A static name; "UNKNOWN_EVENT" for values without one. */
VELK_API const char* velk_session_event_to_string(int event);

/* The observer's callbacks identify the channel only by port, so an observer shared between
   channels has to tell them apart by that number or by user_data. */
VELK_API VelkDataChannelHandle velk_session_create_data_channel(
    VelkSessionHandle session, int port, const VelkDataChannelObserver* observer, const char* type);
/* Created by label instead of port and type, though the observer's callbacks still report a port. */
VELK_API VelkDataChannelHandle velk_session_create_data_channel_with_label(
    VelkSessionHandle session, const char* label, const VelkDataChannelObserver* observer);
VELK_API VelkErrorCode velk_data_channel_send(VelkDataChannelHandle channel, const uint8_t* data,
                                              size_t size);
VELK_API void velk_data_channel_close(VelkDataChannelHandle channel);

#ifdef __cplusplus
}
#endif

#endif
