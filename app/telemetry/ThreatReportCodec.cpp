/*
 * Converts a threat report between its three forms: the caller's fields, a JSON record, and the
 * protobuf message that is sent. capture() fixes everything known at the time of the event, and
 * encode() later checks that record again and adds what is known at sending. An empty object or
 * byte array means the input was refused. acceptedReply() judges the server's answer by reading
 * the protobuf wire format by hand, so that a malformed or partial body does not count as success.
 */
#include "ThreatReportCodec.h"

#include "OrvoAnalysisData.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <QDateTime>
#include <QJsonDocument>

#include <string>

namespace {

const QString kEventName = QStringLiteral("threat_guard");
// The exact key set of a report: a missing key and an extra one are both refused.
const QStringList kFieldKeys = {"errCode", "errMsg", "label", "str1", "str2", "str3", "str4", "str5"};
constexpr int kMaxReplyBytes = 4096;
constexpr int kDataVersion = 3;
constexpr int kReportType = 5;

// Reads numbers that the record keeps as decimal text. Missing, non-string or malformed values
// give 0, which encode() refuses as a time but accepts as a version code.
qint64 decimal(const QJsonValue& value) {
  bool ok = false;
  const qint64 number = value.toString().toLongLong(&ok, 10);
  return ok ? number : 0;
}

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

bool ThreatReportCodec::fieldContractHolds(const QVariantMap& fields) {
  // Equal size plus the presence of each key below rules out extra keys without a second loop.
  if (fields.size() != kFieldKeys.size()) return false;
  for (const QString& key : kFieldKeys) {
    const auto it = fields.constFind(key);
    // No conversion is made: an errCode given as the number 0 fails, the string "0" passes.
    if (it == fields.constEnd() || it->typeId() != QMetaType::QString) return false;
  }
  QJsonParseError error;
  const QJsonDocument details = QJsonDocument::fromJson(fields.value("str5").toString().toUtf8(), &error);
  // str5 has to be a JSON object because encode() adds members to it; "{}" passes, "[]" and empty
  // text do not.
  return error.error == QJsonParseError::NoError && details.isObject();
}

QJsonObject ThreatReportCodec::metadataOf(const Context& context) {
  return {{"app", context.appId},
          {"channel", context.channel},
          {"version", context.versionName},
          {"code", QString::number(context.versionCode)}};
}

QJsonObject ThreatReportCodec::capture(const QString& eventName, const QVariantMap& fields,
                                       const QMap<QString, QString>& globals, const QString& device,
                                       const Context& context) {
  if (eventName != kEventName || !fieldContractHolds(fields)) return {};

  QJsonObject globalObject;
  for (auto it = globals.constBegin(); it != globals.constEnd(); ++it) globalObject.insert(it.key(), it.value());
  // A missing or non-string value reads as empty text here, so it gets the same replacement as ""
  // and "0".
  const QString client = globalObject.value("client").toString();
  if (client.isEmpty() || client == QLatin1String("0")) globalObject.insert("client", QStringLiteral("mac"));

  QJsonObject fieldObject;
  for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
    fieldObject.insert(it.key(), it.value().toString());

  // The id and time are set once here, so encoding the same record again repeats them. Metadata
  // stays empty while the application id is unknown, and the run id lets encode() fill it in
  // later.
  return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
          {"time", QString::number(QDateTime::currentMSecsSinceEpoch())},
          {"event", eventName},
          {"fields", fieldObject},
          {"globals", globalObject},
          {"device", device},
          {"run", context.runId},
          {"metadata", context.appId.isEmpty() ? QJsonObject() : metadataOf(context)}};
}

QByteArray ThreatReportCodec::encode(const QJsonObject& event, const Context& context, qint64 droppedTotal) {
  // JSON strings come back as QString, so the record can be held to the same contract as the
  // caller's fields.
  QVariantMap fields = event.value("fields").toObject().toVariantMap();
  if (!fieldContractHolds(fields)) return {};
  const qint64 time = decimal(event.value("time"));
  // A time that is absent or unreadable has become 0 and is refused here along with negative ones.
  if (event.value("event").toString() != kEventName || eventId(event).isNull() || time < 1) return {};

  QJsonObject metadata = event.value("metadata").toObject();
  // Captured by this very run before init: the context now knows the identity.
  if (metadata.isEmpty() && event.value("run").toString() == context.runId) metadata = metadataOf(context);
  // Never send a record of another application id under this one.
  if (!metadata.isEmpty() && metadata.value("app").toString() != context.appId) return {};

  // The contract check has already shown that this text parses to an object, so the result needs
  // no further test.
  QJsonObject details = QJsonDocument::fromJson(fields.value("str5").toString().toUtf8()).object();
  details.insert("report_context_complete", !metadata.isEmpty());
  details.insert("outbox_dropped_total", QString::number(droppedTotal));
  // Goes back into the same key, which lets the copy loop below carry the extended text without a
  // special case.
  fields.insert("str5", QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact)));

  com::lumo::event::entity::Log log;
  auto& params = *log.mutable_params();
  const QJsonObject globals = event.value("globals").toObject();
  // Globals are copied first and fields second, so a field replaces a global of the same name.
  // Globals that are not strings are skipped.
  for (auto it = globals.constBegin(); it != globals.constEnd(); ++it) {
    if (it.value().isString()) params[utf8(it.key())] = utf8(it.value().toString());
  }
  for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
    params[utf8(it.key())] = utf8(it.value().toString());
  log.set_eventid(utf8(kEventName));
  log.set_eventuid(utf8(event.value("id").toString()));
  log.set_timestamp(time);
  log.set_devicekey(utf8(event.value("device").toString()));
  // With empty metadata the code becomes 0 and the version and channel are empty, while
  // report_context_complete in str5 says false.
  log.set_versioncode(decimal(metadata.value("code")));
  log.set_versionname(utf8(metadata.value("version").toString()));
  log.set_channel(utf8(metadata.value("channel").toString()));

  com::lumo::event::entity::Analysis analysis;
  *analysis.add_params() = std::move(log);
  // Where metadata is present, the check above has made sure that it names this same application
  // id.
  analysis.set_appid(utf8(context.appId));
  analysis.set_dataversion(kDataVersion);
  analysis.set_type(kReportType);

  // Map entries in key order, so equal inputs give equal bytes.
  std::string wire;
  {
    // The coded stream writes into buffer space ahead of its data and trims the rest when
    // destroyed. The inner block therefore has to end before wire is read.
    google::protobuf::io::StringOutputStream stream(&wire);
    google::protobuf::io::CodedOutputStream output(&stream);
    output.SetSerializationDeterministic(true);
    if (!analysis.SerializeToCodedStream(&output) || output.HadError()) return {};
  }
  return QByteArray(wire.data(), qsizetype(wire.size()));
}

QUuid ThreatReportCodec::eventId(const QJsonObject& event) {
  // QUuid alone also takes text with trailing characters.
  const QString text = event.value("id").toString().toLower();
  // Parsing is followed by a round trip: the text must equal the id printed with or without
  // braces. Lower-casing first lets upper-case ids through; trailing characters make the
  // comparison fail and give a null id.
  const QUuid id = QUuid::fromString(text);
  if (text == id.toString(QUuid::WithoutBraces) || text == id.toString(QUuid::WithBraces)) return id;
  return QUuid();
}

// Example: the bytes 12 07 followed by "success" are field 2 with length 7 and no code, and are
// accepted. With 08 01 in front the code is 1 and the reply is refused.
bool ThreatReportCodec::acceptedReply(const QByteArray& body) {
  using google::protobuf::internal::WireFormatLite;
  // The size limit also keeps the conversions to int below in range.
  if (body.isEmpty() || body.size() > kMaxReplyBytes) return false;

  google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(body.constData()), int(body.size()));
  bool haveCode = false;
  bool haveMessage = false;
  uint64_t code = 0;
  std::string message;
  while (input.CurrentPosition() < body.size()) {
    // A zero tag is also what a truncated tag reads as: either way the
    // body is not consumed exactly.
    const uint32_t tag = input.ReadTagNoLastTag();
    if (tag == 0 || WireFormatLite::GetTagFieldNumber(tag) == 0) return false;
    const int field = WireFormatLite::GetTagFieldNumber(tag);
    const auto wireType = WireFormatLite::GetTagWireType(tag);
    if (field == 1 && wireType == WireFormatLite::WIRETYPE_VARINT) {
      // A second code is refused instead of letting the last one win, as an ordinary protobuf
      // parser would.
      if (haveCode || !input.ReadVarint64(&code)) return false;
      haveCode = true;
    } else if (field == 2 && wireType == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      uint32_t length = 0;
      // The length is bounded before its conversion to int, and ReadString() fails if the body
      // ends before that many bytes.
      if (haveMessage || !input.ReadVarint32(&length) || length > uint32_t(kMaxReplyBytes) ||
          !input.ReadString(&message, int(length)))
        return false;
      haveMessage = true;
    } else if (!WireFormatLite::SkipField(&input, tag)) {
      // Unknown fields, and fields 1 and 2 with another wire type, are skipped; only one that
      // cannot be skipped cleanly spoils the reply.
      return false;
    }
  }
  // An absent code counts as 0, since protobuf may omit default values on the wire; the message
  // must be there and match exactly.
  return code == 0 && haveMessage && message == "success";
}
