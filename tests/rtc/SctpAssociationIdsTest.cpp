#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SctpAssociationIds.h"
#include "TestPeer.h"

namespace rtc::test {
namespace {

unsigned idOf(GstElement* element) {
  guint id = 0;
  g_object_get(element, "sctp-association-id", &id, nullptr);
  return id;
}

// A connection's transport as webrtcbin makes it: both elements with one
// id drawn at random, added to the connection's bin while still stopped.
struct Transport {
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* decoder = gst_element_factory_make("sctpdec", nullptr);
  GstElement* encoder = gst_element_factory_make("sctpenc", nullptr);

  explicit Transport(unsigned drawn) {
    for (GstElement* element : {decoder, encoder}) {
      g_object_set(element, "sctp-association-id", drawn, nullptr);
      gst_bin_add(GST_BIN(bin), element);
      SctpAssociationIds::assign(element, bin);
    }
  }
  ~Transport() { gst_object_unref(bin); }
};

TEST(SctpAssociationIds, ConnectionsThatDrewOneIdGetTwoAndGiveThemBack) {
  gst_init(nullptr, nullptr);
  const int before = SctpAssociationIds::inUse();
  std::vector<std::unique_ptr<Transport>> transports;
  for (int i = 0; i < 300; ++i) transports.push_back(std::make_unique<Transport>(4242));
  EXPECT_EQ(SctpAssociationIds::inUse(), before + 300);
  std::vector<bool> seen(65536);
  for (const auto& transport : transports) {
    const unsigned id = idOf(transport->decoder);
    EXPECT_EQ(idOf(transport->encoder), id) << "a pair must share its association";
    EXPECT_FALSE(seen[id]) << "id " << id << " given twice";
    seen[id] = true;
  }
  transports.clear();
  EXPECT_EQ(SctpAssociationIds::inUse(), before);
}

// Real connections take their ids from the table and leave none behind.
TEST(SctpAssociationIds, ConnectionsWithDataChannelsHoldOneIdEachWhileTheyLive) {
  auto factory = makeTestFactory("sctp-ids");
  ASSERT_TRUE(factory);
  const int before = SctpAssociationIds::inUse();
  {
    TestPeer offerer(*factory), answerer(*factory);
    ASSERT_TRUE(offerer.pc->createDataChannel("ids", {}));
    ASSERT_TRUE(TestPeer::negotiate(offerer, answerer));
    ASSERT_TRUE(offerer.waitConnected(20000));
    EXPECT_EQ(answerer.waitRemoteChannels(1, 20000).size(), 1u);
    EXPECT_EQ(SctpAssociationIds::inUse(), before + 2);
  }
  EXPECT_EQ(SctpAssociationIds::inUse(), before);
}

}  // namespace
}  // namespace rtc::test
