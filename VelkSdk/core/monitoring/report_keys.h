/*
 * Gives the JSON field names and a few fixed values one definition, so that the code building
 * records shares the same spelling. The snapshot's record builders use the names under key as
 * object members; changing a constant's text changes the emitted record, while renaming the
 * constant doesn't. Names that can meet in one record must differ, since a second assignment to
 * the same JSON member replaces the first.
 */
#pragma once

// Names of the report fields and their fixed values.
namespace velksdk::report {

namespace key {
// Of the names from here to IMEI, the snapshot's builders set only HOST_NAME; the rest have to be
// added to a record elsewhere.
inline constexpr const char* APP_ID = "app_id";
inline constexpr const char* PRODUCT_ID = "product_id";
inline constexpr const char* SESSION_ID = "session_id";
inline constexpr const char* PLATFORM = "platform";
inline constexpr const char* BUILD_NUM = "build_num";
inline constexpr const char* COMMIT_HASH = "commit_hash";
inline constexpr const char* BUILD_TIME = "build_time";
inline constexpr const char* VERSION = "version";
inline constexpr const char* SDK_VERSION = "sdk_version";
inline constexpr const char* DEVICE_ID = "device_id";
inline constexpr const char* OS_VERSION = "os_version";
inline constexpr const char* PROCESS_ID = "process_id";
inline constexpr const char* THREAD_ID = "thread_id";
// The emitted name is "hardware_os", longer than the constant suggests; search for the text when
// matching a record to the code.
inline constexpr const char* HARDWARE = "hardware_os";
inline constexpr const char* HARDWARE_RAM = "hardware_ram";
inline constexpr const char* SERVER_VERSION = "server_version";
inline constexpr const char* SERVER_IP = "server_ip";
inline constexpr const char* OC_IP = "oc_ip";
inline constexpr const char* USER_ID = "user_id";
inline constexpr const char* GAME_ID = "game_id";
inline constexpr const char* REGION = "region";
inline constexpr const char* REQUEST_ID = "request_id";
inline constexpr const char* INSTANCE_TYPE = "instance_type";
inline constexpr const char* HOST_USER_ID = "host_user_id";
inline constexpr const char* USER_DISTANCE = "user_distance";
inline constexpr const char* USER_IP = "user_ip";
inline constexpr const char* EDGE = "edge";
inline constexpr const char* UPLOADER = "uploader";
// Set per stream from the instance mapped to its ssrc, and empty when there is no mapping.
inline constexpr const char* HOST_NAME = "host_name";
inline constexpr const char* STREAM_TYPE = "stream_type";
inline constexpr const char* BRAND = "brand";
inline constexpr const char* MODEL = "model";
// The one upper-case name here. JSON member names are case-sensitive, so "imei" would be a
// different field.
inline constexpr const char* IMEI = "IMEI";

// From here to VIDEO_PACK_SENT come the session-wide names, which GetSharedFields writes into
// every snapshot record, whether it describes one stream, a summary or no stream.
inline constexpr const char* STUN_PING_REQ = "stun_ping_req";
inline constexpr const char* STUN_PING_RESP = "stun_ping_resp";
inline constexpr const char* CPU = "cpu";
inline constexpr const char* GPU = "gpu";
// Filled from the snapshot's ice_connect_cost_, the ICE connection cost.
inline constexpr const char* LOAD_COST = "load_cost_time";
inline constexpr const char* FIRST_VIDEO_PACKET_RECEIVED = "1st_video_pkt_received";
inline constexpr const char* FIRST_AUDIO_PACKET_RECEIVED = "1st_audio_pkt_received";
inline constexpr const char* FIRST_FRAME = "first_frame";
inline constexpr const char* SERVER_SESSION = "server_session_time";
inline constexpr const char* INPUT_DELAY = "input_delay";
inline constexpr const char* RTT = "rtt";
inline constexpr const char* RAW_RTT = "raw_rtt";
inline constexpr const char* EDGE_RTT = "edge_rtt";
inline constexpr const char* AUDIO_CODEC_NAME = "audio_codec_name";
inline constexpr const char* AUDIO_PACKET_LOST = "audio_packet_lost";
inline constexpr const char* AUDIO_PACKET_RECV = "audio_packet_received";
inline constexpr const char* AUDIO_PACKET_SENT = "audio_packet_sent";
inline constexpr const char* FRAME_SENT_RESOLUTION = "frame_sent_resolution";
// The constant is plural but the text is singular; the same goes for the other FRAMES_ names
// except KEY_FRAMES_DECODED, whose text is "keyframes_decoded".
inline constexpr const char* FRAMES_SENT = "frame_sent";
inline constexpr const char* FRAMES_ENCODED = "frame_encoded";
inline constexpr const char* FPS_SENT = "fps_sent";
inline constexpr const char* VIDEO_BYTES_SENT = "video_bytes_sent";
inline constexpr const char* VIDEO_PACK_SENT = "video_packet_sent";

// The names down to VIDEO_CODEC_NAME describe one video stream. A summary record carries just
// three of them: FRAME_RESOLUTION, BITRATE and CODEC_IMPL.
inline constexpr const char* VIDEO_TRACK_INDEX = "video_track_index";
inline constexpr const char* FRAME_RESOLUTION = "frame_resolution";
inline constexpr const char* FRAMES_DECODED = "frame_decoded";
inline constexpr const char* KEY_FRAMES_DECODED = "keyframes_decoded";
inline constexpr const char* FRAMES_DROPPED = "frame_dropped";
inline constexpr const char* FRAMES_RECEIVED = "frame_received";
// "packet_received" and "packet_lost" without a prefix mean video; the audio counterparts start
// with "audio_".
inline constexpr const char* VIDEO_PACK_RECV = "packet_received";
inline constexpr const char* VIDEO_PACK_LOST = "packet_lost";
inline constexpr const char* NACK = "nack";
inline constexpr const char* FIR = "fir";
inline constexpr const char* PLI = "pli";
inline constexpr const char* BYTES_RECV = "bytes_received";
// Its meaning depends on the record: the stream's own bitrate in a per-stream record, the
// snapshot's videoBitrate_ in a summary.
inline constexpr const char* BITRATE = "bit_rate";
// Carries the same number as BITRATE in a per-stream record and is absent from a summary, so its
// presence tells the two apart.
inline constexpr const char* VIDEO_STREAM_BITRATE_RECV = "video_bitrate_recv";
inline constexpr const char* FREEZE_COUNT = "freeze_count";
inline constexpr const char* TOTAL_FREEZES_DURATION = "total_freezes_duration";
inline constexpr const char* FREEZE_COUNT_DELTA = "freeze_count_delta";
inline constexpr const char* FREEZE_DURATION_DELTA = "freeze_duration_delta";
inline constexpr const char* FREEZE_RATIO = "freeze_ratio";
inline constexpr const char* FRAMES_DROPPED_DELTA = "frame_dropped_delta";
inline constexpr const char* PAUSE_COUNT = "pause_count";
inline constexpr const char* TOTAL_PAUSES_DURATION = "total_pauses_duration";
// Two different figures with similar names: this one is taken from jitter_buffer_ms, while
// "jitter" is the stream's jitter multiplied by 1000.
inline constexpr const char* JITTER_BUFFER_DELAY = "jitter_buffer";
inline constexpr const char* JITTER = "jitter";
inline constexpr const char* AVG_DECODE_TIME = "decode_ms";
inline constexpr const char* NATIVE_FPS = "native_fps";
inline constexpr const char* CODEC_IMPL = "codec_impl";
inline constexpr const char* RECEIVE_FRAME_RATE = "receive_frame_rate";
inline constexpr const char* DECODED_FRAME_RATE = "decoded_frame_rate";
// The texts of this name and the next drop the "per second" that the constants carry.
inline constexpr const char* PACKET_LOSS_RATE_PER_SECOND = "packet_loss_rate";
inline constexpr const char* NACK_RATE_PER_SECOND = "nack_rate";
inline constexpr const char* VIDEO_CODEC_NAME = "video_codec_name";

// The names from here on appear only in the summary record, which replaces the per-stream records
// when there are more streams than the caller's threshold.
inline constexpr const char* TOTAL_VIDEO_TRACKS = "total_video_tracks";
inline constexpr const char* BOUND_TRACKS = "bound_tracks";
inline constexpr const char* UNBOUND_TRACKS = "unbound_tracks";
inline constexpr const char* TOTAL_INSTANCE_COUNT = "total_instance_count";
inline constexpr const char* TOTAL_PKT_RECV_DELTA = "total_pkt_recv_delta";
inline constexpr const char* TOTAL_PKT_LOST_DELTA = "total_pkt_lost_delta";
inline constexpr const char* TOTAL_FRM_RX_DELTA = "total_frm_rx_delta";
// Frames received in the delta divided by the number of bound tracks, not by all video tracks.
inline constexpr const char* FRM_PER_TRACK = "frm_per_track";
inline constexpr const char* MIN_VIDEO_STREAM_BITRATE = "min_video_bitrate";
inline constexpr const char* MAX_VIDEO_STREAM_BITRATE = "max_video_bitrate";
inline constexpr const char* AVG_VIDEO_STREAM_BITRATE = "avg_video_bitrate";
// The names "s2" to "s5" hold comma-separated lists of at most five entries each. They have to be
// read together: the second entry of "s3", "s4" and "s5" belongs to the second id in "s2".
inline constexpr const char* WORST_TRACK_IDS = "s2";
inline constexpr const char* WORST_TRACK_FRM_DELTA = "s3";
inline constexpr const char* WORST_TRACK_BITRATE = "s4";
inline constexpr const char* WORST_TRACK_PKT_LOST_DELTA = "s5";
}  // namespace key

namespace value {
// Kept as text, so a record assigned this constant holds the JSON string "4" and not the number 4.
inline constexpr const char* PLATFORM_LINUX = "4";
inline constexpr const char* STREAM_TYPE_STREAMS = "streams";
inline constexpr const char* STREAM_TYPE_GROUP = "group";
inline constexpr const char* STREAM_TYPE_SINGLE = "single";
}  // namespace value

}  // namespace velksdk::report
