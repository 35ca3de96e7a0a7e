/*
 * Builds a small xlsx package in memory and writes it as a zip archive. save checks its input,
 * gets the one variable part from worksheet, adds the constant parts and writes all six entries to
 * a temporary file that it renames over the target. The parts find each other by fixed ids and
 * paths, from the root relationships to the workbook and on to sheet and styles, so a renamed part
 * must change in each place. Cells name their style by its position in cellXfs, which ties
 * writeRow to the order in styles.
 */
#include "DeviceIpWorkbook.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QVariantMap>
#include <QXmlStreamWriter>
#include <QtDebug>

#include <minizip/zip.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The row limit of an xlsx sheet. The header takes one row, so save accepts at most 1048575 data
// rows.
constexpr int kMaxRows = 1048576;
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A text starting with one of these could be taken for a formula by a program that
// re-reads the cell's value: such cells get the style that marks them as quoted text.
bool looksLikeFormula(const QString& text) {
  return !text.isEmpty() && QStringLiteral("=+-@").contains(text.at(0));
}

QByteArray fixed(const char* body) { return QByteArray(kDecl) + body; }

// Each part needs a content type: the relationship files get theirs by extension, the workbook,
// sheet and styles by name. Part names start with a slash here, while the entry names in save do
// not.
QByteArray contentTypes() {
  return fixed(
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "</Types>");
}

// A reader starts here and follows the officeDocument relationship to the workbook.
QByteArray rootRels() {
  return fixed(
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>");
}

// The sheet's rId1 is looked up in workbookRels; the rId1 in rootRels is a separate id, since ids
// are local to their relationship file.
QByteArray workbook() {
  return fixed(
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheets><sheet name=\"IP\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
}

// Targets are relative to the xl folder. No part mentions rId2: readers find the styles by the
// relationship's type.
QByteArray workbookRels() {
  return fixed(
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/></Relationships>");
}

// Formats: 0 text, 1 bold text (the header), 2 quoted text.
QByteArray styles() {
  // Number format 49 is the built-in text format, which keeps a value typed over a cell as text
  // too. Spreadsheet programs reserve the first two fills, so gray125 is listed although no cell
  // uses it. The count attributes must match the number of children.
  return fixed(
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border/></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"3\">"
      "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"49\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"/>"
      "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" quotePrefix=\"1\"/>"
      "</cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "</styleSheet>");
}

void writeRow(QXmlStreamWriter& xml, int number, const QStringList& cells, bool header) {
  xml.writeStartElement(QStringLiteral("row"));
  xml.writeAttribute(QStringLiteral("r"), QString::number(number));
  for (int i = 0; i < cells.size(); ++i) {
    // Cleaned before the formula test, so a dropped character cannot hide the sign: a control
    // character followed by "=1" is stored as "=1" and gets style 2.
    const QString text = DeviceIpWorkbook::cellText(cells.at(i));
    xml.writeStartElement(QStringLiteral("c"));
    // Column letter plus row number: i = 2 in row 5 gives C5. One letter reaches only to Z, which
    // is enough for the nine columns.
    xml.writeAttribute(QStringLiteral("r"), QChar('A' + i) + QString::number(number));
    // The text sits in the cell itself, so the package needs no shared strings part, and a value
    // such as 007 keeps its zeros.
    xml.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
    if (header)
      xml.writeAttribute(QStringLiteral("s"), QStringLiteral("1"));
    else if (looksLikeFormula(text))
      xml.writeAttribute(QStringLiteral("s"), QStringLiteral("2"));
    xml.writeStartElement(QStringLiteral("is"));
    xml.writeStartElement(QStringLiteral("t"));
    // Without this a reader may trim blanks at the start and end of the text.
    xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    xml.writeCharacters(text);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
  }
  xml.writeEndElement();
}

bool addEntry(zipFile zip, const char* name, const QByteArray& content) {
  zip_fileinfo info{};
  // Zip dates begin in 1980, and the month left at 0 means January. A fixed date keeps the archive
  // independent of the clock.
  info.tmz_date.tm_year = 1980;
  info.tmz_date.tm_mday = 1;
  // Stored entries, no compression: level 0 with method 0.
  if (zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) != ZIP_OK) return false;
  const bool written = zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())) == ZIP_OK;
  // The close stands first so that it also runs after a failed write; the other way round, &&
  // would skip it.
  return zipCloseFileInZip(zip) == ZIP_OK && written;
}

}  // namespace

// The order pairs each key with the header at the same position. Another key also needs another
// header from the caller and a change to the 9 in save and in the column loop.
const QStringList& DeviceIpWorkbook::keys() {
  static const QStringList k{QStringLiteral("padCode"),  QStringLiteral("padName"),    QStringLiteral("groupName"),
                             QStringLiteral("markRemark"), QStringLiteral("proxyIp"), QStringLiteral("publicIp"),
                             QStringLiteral("ipAddress"), QStringLiteral("account"),  QStringLiteral("password")};
  return k;
}

QString DeviceIpWorkbook::cellText(const QString& text) {
  QString kept;
  // XML 1.0 cannot hold control characters below 32 other than tab, line feed and carriage return,
  // not even as references, so they are dropped.
  kept.reserve(text.size());
  for (const QChar c : text)
    if (c.unicode() >= 32 || c == '\t' || c == '\n' || c == '\r') kept.append(c);
  static const QRegularExpression escapeLike(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
  // Spreadsheet readers decode _xHHHH_ as the character with that code, so a literal _x0041_ would
  // show as A. Stored as _x005F_x0041_ it reads back as written.
  kept.replace(escapeLike, QStringLiteral("_x005F_x\\1_"));
  // An XML parser would turn a raw carriage return into a line feed. This must follow the step
  // above, which would otherwise escape the new _x000D_ as well.
  kept.replace(QChar('\r'), QStringLiteral("_x000D_"));
  return kept;
}

QByteArray DeviceIpWorkbook::worksheet(const QVariantList& rows, const QStringList& headers) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeDefaultNamespace(QString::fromLatin1(kMainNs));
  xml.writeStartElement(QString::fromLatin1(kMainNs), QStringLiteral("worksheet"));
  // The schema fixes the order of these blocks: sheetViews, then cols, then sheetData.
  xml.writeStartElement(QStringLiteral("sheetViews"));
  xml.writeStartElement(QStringLiteral("sheetView"));
  xml.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
  xml.writeEmptyElement(QStringLiteral("pane"));
  // One frozen row keeps the header in view; the scrolling part therefore starts at A2.
  xml.writeAttribute(QStringLiteral("ySplit"), QStringLiteral("1"));
  xml.writeAttribute(QStringLiteral("topLeftCell"), QStringLiteral("A2"));
  xml.writeAttribute(QStringLiteral("activePane"), QStringLiteral("bottomLeft"));
  xml.writeAttribute(QStringLiteral("state"), QStringLiteral("frozen"));
  // The pane is an empty element and needs no end, so these two ends close sheetView and
  // sheetViews.
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("cols"));
  for (int i = 1; i <= 9; ++i) {
    xml.writeEmptyElement(QStringLiteral("col"));
    xml.writeAttribute(QStringLiteral("min"), QString::number(i));
    xml.writeAttribute(QStringLiteral("max"), QString::number(i));
    // Columns count from 1 here, so 4 is the key at index 3, markRemark.
    xml.writeAttribute(QStringLiteral("width"), i == 4 ? QStringLiteral("36") : QStringLiteral("26"));
    xml.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
  }
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("sheetData"));
  writeRow(xml, 1, headers, true);
  QSet<QString> seen;
  // Row 1 is the header, and the number moves only for rows that are written, so there are no
  // gaps: the codes A, A, B fill rows 2 and 3.
  int number = 1;
  for (const QVariant& value : rows) {
    const QVariantMap row = value.toMap();
    const QString code = row.value(QStringLiteral("padCode")).toString();
    // A row without a code is skipped, and of rows with the same code the first one wins.
    if (code.isEmpty() || seen.contains(code)) continue;
    seen.insert(code);
    QStringList cells;
    // A missing key gives an empty text, so its cell is still written and the later columns stay
    // in place.
    for (const QString& key : keys()) cells << row.value(key).toString();
    writeRow(xml, ++number, cells, false);
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  // A number still at 1 means that only the header was written; the empty result makes save give
  // up.
  if (xml.hasError() || number == 1) return {};
  return out;
}

bool DeviceIpWorkbook::save(const QString& path, const QVariantList& rows, const QStringList& headers) {
  if (path.isEmpty() || headers.size() != 9 || rows.isEmpty() || rows.size() >= kMaxRows) return false;
  // Built before any file is created, so unusable rows leave the disk untouched.
  const QByteArray sheet = worksheet(rows, headers);
  if (sheet.isEmpty()) return false;
  const std::vector<std::pair<const char*, QByteArray>> entries{
      {"[Content_Types].xml", contentTypes()}, {"_rels/.rels", rootRels()},
      {"xl/workbook.xml", workbook()},         {"xl/_rels/workbook.xml.rels", workbookRels()},
      {"xl/styles.xml", styles()},             {"xl/worksheets/sheet1.xml", sheet}};
  // Written beside the target and moved over it, so a failed write leaves the target untouched.
  QTemporaryFile temp(QFileInfo(path).absoluteDir().filePath(QStringLiteral(".device-ip-XXXXXX")));
  if (!temp.open()) return false;
  const QByteArray tempName = QFile::encodeName(temp.fileName());
  // Closed so that zipOpen can write to it by name. The file itself stays, and its automatic
  // removal cleans up on the early returns below.
  temp.close();
  zipFile zip = zipOpen(tempName.constData(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  // After the first failure the remaining entries are skipped.
  for (const auto& entry : entries) ok = ok && addEntry(zip, entry.first, entry.second);
  // Called even after a failure, because it releases the handle; on success it also writes the
  // archive's central directory.
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  if (!ok) return false;
  // On POSIX systems std::rename replaces an existing target in one step, whereas QFile::rename
  // refuses when the target exists.
  if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
    qWarning() << "device-ip workbook: cannot replace" << path;
    return false;
  }
  // The temporary name is gone after the rename, so the destructor has nothing left to remove.
  temp.setAutoRemove(false);
  return true;
}
