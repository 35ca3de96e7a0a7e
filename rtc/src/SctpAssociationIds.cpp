#include "SctpAssociationIds.h"

#include <memory>
#include <optional>

#include "ElementFactory.h"

namespace rtc {
namespace {

constexpr unsigned kIds = 65536;  // the decoder's range, 0 … 65535

// The plugin's table is one for the process, and this layer is linked into
// several of the program's libraries, each with its own statics: so the ids
// in use are kept on the decoder's factory, which the whole process shares.
// Plain data, the same in every copy of this code.
struct IdTable {
  GMutex mutex;
  unsigned next;
  guint8 used[kIds / 8];
};

GQuark tableQuark() {
  static const GQuark quark = g_quark_from_static_string("orvo-sctp-association-ids");
  return quark;
}

IdTable* table() {
  GstElementFactory* factory = gst_element_factory_find("sctpdec");
  if (!factory) return nullptr;
  auto* table = static_cast<IdTable*>(g_object_get_qdata(G_OBJECT(factory), tableQuark()));
  if (!table) {
    // Kept for the process's life, as the factory is.
    auto* made = g_new0(IdTable, 1);
    g_mutex_init(&made->mutex);
    made->next = 1;
    if (g_object_replace_qdata(G_OBJECT(factory), tableQuark(), nullptr, made, nullptr, nullptr)) {
      table = made;
    } else {
      g_mutex_clear(&made->mutex);
      g_free(made);
      table = static_cast<IdTable*>(g_object_get_qdata(G_OBJECT(factory), tableQuark()));
    }
  }
  gst_object_unref(factory);
  return table;
}

bool isUsed(const IdTable& table, unsigned id) { return table.used[id / 8] & (1u << (id % 8)); }

void mark(IdTable& table, unsigned id, bool used) {
  if (isUsed(table, id) != used) table.used[id / 8] ^= static_cast<guint8>(1u << (id % 8));
}

std::optional<unsigned> take(IdTable& table) {
  g_mutex_lock(&table.mutex);
  std::optional<unsigned> taken;
  for (unsigned tried = 0; tried < kIds && !taken; ++tried) {
    const unsigned id = table.next;
    table.next = (table.next + 1) % kIds;
    if (!isUsed(table, id)) {
      mark(table, id, true);
      taken = id;
    }
  }
  g_mutex_unlock(&table.mutex);
  return taken;
}

void give(IdTable& table, unsigned id) {
  g_mutex_lock(&table.mutex);
  mark(table, id, false);
  g_mutex_unlock(&table.mutex);
}

// One id, given back when the last of its holders (the bin and both elements) is gone.
struct Lease {
  Lease(IdTable& from, unsigned taken) : table(from), id(taken) {}
  ~Lease() { give(table, id); }
  IdTable& table;
  const unsigned id;
};
using LeaseShare = std::shared_ptr<Lease>;

GQuark leaseQuark() {
  static const GQuark quark = g_quark_from_static_string("orvo-sctp-association-lease");
  return quark;
}

void hold(GstElement* holder, const LeaseShare& lease) {
  g_object_set_qdata_full(G_OBJECT(holder), leaseQuark(), new LeaseShare(lease),
                          [](gpointer share) { delete static_cast<LeaseShare*>(share); });
}

bool isSctpElement(GstElement* element) { return madeBy(element, "sctpdec") || madeBy(element, "sctpenc"); }

}  // namespace

void SctpAssociationIds::assign(GstElement* element, GstElement* parent) {
  if (!isSctpElement(element) || !parent) return;
  LeaseShare lease;
  if (auto* share = static_cast<LeaseShare*>(g_object_get_qdata(G_OBJECT(parent), leaseQuark()))) {
    lease = *share;
  } else {
    IdTable* ids = table();
    const std::optional<unsigned> id = ids ? take(*ids) : std::nullopt;
    if (!id) return;
    lease = std::make_shared<Lease>(*ids, *id);
    hold(parent, lease);
  }
  g_object_set(element, "sctp-association-id", lease->id, nullptr);
  hold(element, lease);
}

int SctpAssociationIds::inUse() {
  IdTable* ids = table();
  if (!ids) return 0;
  int count = 0;
  g_mutex_lock(&ids->mutex);
  for (unsigned id = 0; id < kIds; ++id) count += isUsed(*ids, id);
  g_mutex_unlock(&ids->mutex);
  return count;
}

}  // namespace rtc
