#pragma once

#include <velk/velk_sdk.h>

namespace corvane {

// The calls the Velk batch makes into the cloud-rendering library, as a table
// so that a test can stand in for the library. real() is the library itself.
struct VelkBatchLibrary {
  VelkClientHandle (*clientGetInstance)();
  void (*clientPrepare)(VelkClientHandle, bool);
  VelkErrorCode (*clientInit)(VelkClientHandle, const VelkConfig*);
  VelkSessionHandle (*clientCreateSession)(VelkClientHandle, const VelkSessionConfig*);
  void (*clientDestroySession)(VelkClientHandle, VelkSessionHandle);
  void (*sessionAccessMultiStream)(VelkSessionHandle, const char**, int);
  void (*sessionSwitchStreamingInstances)(VelkSessionHandle, const char**, int);
  void (*sessionPauseStreaming)(VelkSessionHandle, const char*, const char**, int);
  void (*sessionResumeStreaming)(VelkSessionHandle, const char*, const char**, int);
  void (*sessionSetObserver)(VelkSessionHandle, const VelkSessionObserver*);
  void (*sessionSetVideoFrameObserver)(VelkSessionHandle, const VelkVideoFrameObserver*);
  bool (*sessionGetRequestId)(VelkSessionHandle, char*, int);
  const char* (*sessionEventToString)(int);
  void (*frameAddRef)(VelkVideoFrameHandle);
  void (*frameRelease)(VelkVideoFrameHandle);
  const VelkVideoFrameBuffer* (*frameGetBuffer)(VelkVideoFrameHandle);

  static const VelkBatchLibrary& real();
};

}  // namespace corvane
