/*
 * Exercises a pool that hands out shared task threads by pool name, in turn, and also makes
 * separate threads on request. Each test gets its own pool object and a capturing logger, through
 * which refusals and shutdowns are checked. TearDown shuts the pool down after each test, so a
 * repeated Shutdown has to be harmless.
 */
#include <gtest/gtest.h>

#include <future>

#include "support/capturing_logger.h"
#include "utils/media_task_queue_pool.h"

namespace velksdk {
namespace {

class MediaTaskQueuePoolTest : public ::testing::Test {
 protected:
  void SetUp() override { log_ = test::CapturingLogger::Install(); }
  void TearDown() override { pool_.Shutdown(); }

  std::shared_ptr<test::CapturingLogger> log_;
  MediaTaskQueuePool pool_;
};

TEST_F(MediaTaskQueuePoolTest, DecodingQueuesRoundRobin) {
  std::vector<rtc::TaskThread*> got;
  for (int i = 0; i < 6; ++i) got.push_back(pool_.GetSharedDecodingQueue());
  for (auto* q : got) ASSERT_NE(q, nullptr);
  std::vector<std::string> names;
  for (auto* q : got) names.push_back(q->name());
  // The first two calls both give queue 0, then the index moves on. The run 0, 0, 1, 2, 3, 0 shows
  // four queues, with the wrap at the sixth call.
  EXPECT_EQ(names, (std::vector<std::string>{"DecodingQueue_shared_0", "DecodingQueue_shared_0",
                                             "DecodingQueue_shared_1", "DecodingQueue_shared_2",
                                             "DecodingQueue_shared_3", "DecodingQueue_shared_0"}));
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0], got[5]);
  // The queues run tasks.
  EXPECT_EQ(got[2]->blockingCall([q = got[2]] { return q->isCurrent(); }), true);
}

TEST_F(MediaTaskQueuePoolTest, EncoderAndIncomingPools) {
  auto* encoder = pool_.GetSharedEncoderQueue();
  ASSERT_NE(encoder, nullptr);
  // Taking turns in a pool of one queue gives the same pointer each time.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool_.GetSharedEncoderQueue(), encoder);
  EXPECT_EQ(encoder->name(), "EncoderQueue_shared_0");
  EXPECT_EQ(pool_.GetSharedIncomingVideoStreamQueue()->name(), "SharedIncomingVideoStreamQueue_0");
  // Count and priority of later calls are ignored.
  EXPECT_EQ(pool_.GetOrCreateSharedTaskQueuePool("EncoderQueue_shared", 9, TaskQueuePriority::kLow), encoder);
}

TEST_F(MediaTaskQueuePoolTest, EmptyPoolIsRefused) {
  // A count of zero gives null and exactly one log line naming the pool.
  EXPECT_EQ(pool_.GetOrCreateSharedTaskQueuePool("nothing", 0, TaskQueuePriority::kNormal), nullptr);
  auto lines = log_->Matching("Failed to create any task queues for pool: nothing");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, "MediaTaskQueuePool");
}

TEST_F(MediaTaskQueuePoolTest, OwnDecodingQueue) {
  auto queue = pool_.CreateDecodingQueue("mine");
  ASSERT_NE(queue, nullptr);
  // The name is used as given, without the number that shared queues get.
  EXPECT_EQ(queue->name(), "mine");
  EXPECT_TRUE(queue->isRunning());
}

TEST_F(MediaTaskQueuePoolTest, ShutdownOnceAndReuse) {
  auto* before = pool_.GetSharedDecodingQueue();
  ASSERT_NE(before, nullptr);
  pool_.Shutdown();
  // The second call finds nothing left to stop and logs nothing, hence one line for two calls.
  pool_.Shutdown();
  EXPECT_EQ(log_->Matching("Shutdown completed").size(), 1u);
  auto* after = pool_.GetSharedDecodingQueue();
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->isRunning());
  // Numbering starts again at 0 after a shutdown. The old pointer is not compared, as a new thread
  // could get the same address.
  EXPECT_EQ(after->name(), "DecodingQueue_shared_0");
}

TEST_F(MediaTaskQueuePoolTest, InstanceIsOneObject) {
  EXPECT_EQ(&MediaTaskQueuePool::GetInstance(), &MediaTaskQueuePool::GetInstance());
}

}  // namespace
}  // namespace velksdk
