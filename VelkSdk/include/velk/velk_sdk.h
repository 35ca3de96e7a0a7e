#ifndef VELK_VELK_SDK_H
#define VELK_VELK_SDK_H

/* The whole C interface of the cloud-rendering library. */
#include "velk/velk_client.h"
#include "velk/velk_frame.h"
#include "velk/velk_log.h"
#include "velk/velk_session.h"
#include "velk/velk_types.h"

#endif
