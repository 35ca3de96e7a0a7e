/*
 * Declares the abstract interface for screenshots, downloads, uploads and batch tasks on an
 * instance. Address getters fill a buffer the caller owns, while uploads and batch tasks hand back
 * a result through an output pointer and its size. Such a result goes back through FreeResult.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velksdk {

// What can be done on a cloud phone besides streaming it. Blocking operations
// run on the caller's thread.
class AndroidInstance {
 public:
  using FileList = std::vector<std::pair<std::string, std::string>>;  // (local, on the phone)
  using Progress = std::function<void(double total, double sent)>;

  virtual void RequestStream(const char* instanceId, bool open, const char* level) const = 0;
  virtual void SendTransMessage(const char* packageName, const char* message) const = 0;
  // Fills the buffer with the zero-terminated address of a screenshot, not with picture data.
  virtual bool GetInstanceImage(char* buffer, int bufferSize, const char* instanceId, int width,
                                int height, int quality) = 0;
  virtual bool GetInstanceDownloadAddress(char* buffer, int bufferSize, const char* instanceId,
                                          const char* path) = 0;
  virtual bool GetInstanceDownloadLogcatAddress(char* buffer, int bufferSize,
                                                const char* instanceId, int recentDays) = 0;
  virtual bool UploadFiles(const char* instanceId, const FileList& files, char** output,
                           size_t* outputSize, Progress progress) = 0;
  virtual bool UploadMedia(const char* instanceId, const FileList& files, char** output,
                           size_t* outputSize, Progress progress) = 0;
  virtual int32_t RequestBatchTask(const char* inputJson, char** output, size_t* outputSize) = 0;
  // The implementation uses delete[], so releasing a result with free() instead would be undefined
  // behaviour.
  virtual void FreeResult(char* output) = 0;
  virtual ~AndroidInstance() = default;
};

}  // namespace velksdk
