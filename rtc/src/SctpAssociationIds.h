#pragma once

#include <gst/gst.h>

namespace rtc {

// The SCTP elements find their association by its id in one table for the
// whole process, and webrtcbin draws that id at random from 65,535 values:
// with a few hundred connections in one process two of them would share an
// association and lose their data channels. So each connection's encoder and
// decoder get an id no other live connection in the process holds; it is
// free again once both elements and their bin are gone.
class SctpAssociationIds {
 public:
  // When element is an SCTP encoder or decoder just added to parent (still
  // stopped), gives it the id its sibling in parent has, else a free one
  // (with every id taken, it keeps webrtcbin's).
  static void assign(GstElement* element, GstElement* parent);
  // How many ids live connections hold now.
  static int inUse();
};

}  // namespace rtc
