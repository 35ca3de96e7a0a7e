#pragma once

// The camera and microphone records the session interface names.
#include "core/media/local_audio_source.h"
#include "core/media/video_config.h"
