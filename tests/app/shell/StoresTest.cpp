/*
 * Tests the account list, the clipboard history and the clipboard watcher. AccountModel keeps its
 * list in account.json and the tokens in the credential store; ClipboardModel keeps one record
 * file per account and has to be told the account with setAccount(). init() gives each test a new
 * directory and a new store service name. Tests often close a model and then read its file, or
 * open a second model on the same path, to see what was really saved. ClipboardHelper is driven
 * through the system clipboard instead.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include "AccountModel.h"
#include "ClipboardHelper.h"
#include "ClipboardModel.h"
#include "CredentialStore.h"

// Account and clipboard stores. Runs inside with-keyring.
class StoresTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  // Must be the same for a model and for the CredentialStore that looks at its tokens.
  QString service_;

  QString accountPath() const { return dir_->filePath(QStringLiteral("account.json")); }
  static inline const QString kAccount = QStringLiteral("42");
  // Repeats the file name the model builds: account "42" is kept in record-42.json.
  QString recordPath(const QString& account = kAccount) const {
    return dir_->filePath(QStringLiteral("record-") + account + QStringLiteral(".json"));
  }
  // QVERIFY returns from this helper only: when the file can't be opened the test is marked as
  // failed, but its body goes on. The QFile destructor flushes the text, so it is on disk on
  // return.
  void writeFile(const QString& path, const QByteArray& text) const {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // Gives an empty array when the file can't be opened, the same as for an empty file.
  static QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Lists one role from the top row down, so comparing the result checks the order of the rows as
  // well as their values.
  static QStringList contents(const QAbstractItemModel& model, int role) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) out << model.index(i, 0).data(role).toString();
    return out;
  }

private slots:
  void init() {
    // Replacing the pointer deletes the previous test's directory with its files.
    dir_ = std::make_unique<QTemporaryDir>();
    service_ = QStringLiteral("orvo-test-") + QUuid::createUuid().toString(QUuid::Id128);
  }

  // The first text is valid JSON but an object where an array is expected; the others don't parse.
  void malformedFilesLoadEmpty_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("object") << QByteArray("{\"content\":\"x\"}");
    QTest::newRow("truncated") << QByteArray("[{\"account\":\"a\"");
    QTest::newRow("garbage") << QByteArray("\x01\x02 not json");
    QTest::newRow("empty") << QByteArray();
  }
  void malformedFilesLoadEmpty() {
    QFETCH(QByteArray, text);
    writeFile(accountPath(), text);
    writeFile(recordPath(), text);
    {
      AccountModel accounts(accountPath(), service_);
      ClipboardModel clipboard(dir_->path());
      // The history is loaded here, not in the constructor, so without this call the malformed
      // record file would not be tested.
      clipboard.setAccount(kAccount);
      QCOMPARE(accounts.rowCount(), 0);
      QCOMPARE(clipboard.rowCount(), 0);
    }
  }

  void elementsTakeMissingMembersAsDefaults() {
    // An empty object and a bare number are not skipped: each becomes a row with empty text and no
    // lock, so three elements give three rows.
    writeFile(recordPath(), "[{\"content\":\"a\",\"isLock\":true},{},7]");
    ClipboardModel clipboard(dir_->path());
    clipboard.setAccount(kAccount);
    QCOMPARE(contents(clipboard, ClipboardModel::ContentRole), (QStringList{"a", "", ""}));
    QCOMPARE(clipboard.index(0, 0).data(ClipboardModel::IsLockRole).toBool(), true);
    QCOMPARE(clipboard.index(1, 0).data(ClipboardModel::IsLockRole).toBool(), false);
  }

  void signInAgainMovesTheAccountToTheTop() {
    AccountModel accounts(accountPath(), service_);
    accounts.addItem(QStringLiteral("a@x"), QStringLiteral("token-a-1111"), QStringLiteral("A"), 1);
    accounts.addItem(QStringLiteral("b@x"), QStringLiteral("token-b-2222"), QStringLiteral("B"));
    // A known account is updated and not added twice. The list goes from a@x to b@x, a@x and then
    // to a@x, b@x, with the new token and user id in the top row.
    accounts.addItem(QStringLiteral("a@x"), QStringLiteral("token-a-3333"), QStringLiteral("A2"), 11);
    QCOMPARE(contents(accounts, AccountModel::AccountRole), (QStringList{"a@x", "b@x"}));
    QCOMPARE(accounts.index(0, 0).data(AccountModel::TokenRole).toString(), QStringLiteral("token-a-3333"));
    QCOMPARE(accounts.index(0, 0).data(AccountModel::UserIdRole).toInt(), 11);
    // b@x was added without a user id, which reads as 0.
    QCOMPARE(accounts.index(1, 0).data(AccountModel::UserIdRole).toInt(), 0);
    accounts.removeItem(QStringLiteral("b@x"));
    // Removing an unknown account changes nothing, so one row is left.
    accounts.removeItem(QStringLiteral("nobody"));
    QCOMPARE(accounts.rowCount(), 1);
  }

  void tokensLiveInTheCredentialStore() {
    {
      AccountModel accounts(accountPath(), service_);
      accounts.addItem(QStringLiteral("a@x"), QStringLiteral("secret-token-9876"), QStringLiteral("A"), 5);
    }
    const QByteArray text = readFile(accountPath());
    // The space after the colon comes from Qt's indented JSON; a compact file would fail this
    // check.
    QVERIFY(text.contains("\"account\": \"a@x\""));
    QVERIFY(!text.contains("secret-token"));
    // Not even an empty token member may be left in the file.
    QVERIFY(!text.contains("\"token\""));
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    QCOMPARE(array.at(0).toObject().value(QStringLiteral("userId")).toInt(), 5);
    AccountModel reopened(accountPath(), service_);
    // The file has no token, so the reopened model must have fetched it from the store.
    QCOMPARE(reopened.index(0, 0).data(AccountModel::TokenRole).toString(), QStringLiteral("secret-token-9876"));
  }

  void aForgottenTokenLeavesTheAccountListed() {
    {
      AccountModel accounts(accountPath(), service_);
      accounts.addItem(QStringLiteral("a@x"), QStringLiteral("token-a-4444"), QStringLiteral("A"), 1);
      accounts.addItem(QStringLiteral("b@x"), QStringLiteral("token-b-5555"), QStringLiteral("B"), 2);
      QSignalSpy changed(&accounts, &QAbstractItemModel::dataChanged);
      accounts.forgetToken(QStringLiteral("a@x"));
      // Forgetting reports one changed row, so a view needs no reset.
      QCOMPARE(changed.count(), 1);
      // b@x was added last and stands on top; a@x keeps its row and just has an empty token.
      QCOMPARE(contents(accounts, AccountModel::TokenRole), (QStringList{"token-b-5555", ""}));
    }
    QString stored;
    // The model stores a token under "account/" followed by the account name.
    QCOMPARE(CredentialStore(service_).read(QStringLiteral("account/a@x"), &stored), CredentialStore::Status::NotFound);
    AccountModel reopened(accountPath(), service_);
    QCOMPARE(contents(reopened, AccountModel::AccountRole), (QStringList{"b@x", "a@x"}));
    QCOMPARE(contents(reopened, AccountModel::TokenRole), (QStringList{"token-b-5555", ""}));
  }

  // Sign-out forgets the token from the middle of the window's script: nothing else may run meanwhile.
  void forgettingATokenRunsNothingElse() {
    AccountModel accounts(accountPath(), service_);
    // Added before the timer is armed, so only the forgetting and the removal are judged.
    accounts.addItem(QStringLiteral("a@x"), QStringLiteral("token-a-4444"), QStringLiteral("A"), 1);
    QObject guard;
    bool ran = false;
    QTimer::singleShot(0, &guard, [&ran] { ran = true; });
    accounts.forgetToken(QStringLiteral("a@x"));
    // The token is already gone here; removing an account without one must not run events either.
    accounts.removeItem(QStringLiteral("a@x"));
    QVERIFY2(!ran, "a timer that was due ran inside the removal");
  }

  void plainTokenOfAnEarlierVersionMoves() {
    writeFile(accountPath(), "[{\"account\":\"old@x\",\"name\":\"Old\",\"token\":\"plain-legacy-token\",\"userId\":3}]");
    {
      AccountModel accounts(accountPath(), service_);
      QCOMPARE(accounts.index(0, 0).data(AccountModel::TokenRole).toString(), QStringLiteral("plain-legacy-token"));
      // Checked while the model is still alive: the plain token has to leave the file during
      // loading or reading, not on closing.
      QVERIFY(!readFile(accountPath()).contains("plain-legacy-token"));
    }
    QString stored;
    QCOMPARE(CredentialStore(service_).read(QStringLiteral("account/old@x"), &stored), CredentialStore::Status::Ok);
    QCOMPARE(stored, QStringLiteral("plain-legacy-token"));
    AccountModel reopened(accountPath(), service_);
    QCOMPARE(reopened.index(0, 0).data(AccountModel::TokenRole).toString(), QStringLiteral("plain-legacy-token"));
    // The move takes only the token; the other members of the entry stay.
    QCOMPARE(reopened.index(0, 0).data(AccountModel::NameRole).toString(), QStringLiteral("Old"));
  }

  void setDataTakesOnlyKnownRoles() {
    AccountModel accounts(accountPath(), service_);
    accounts.addItem(QStringLiteral("a@x"), QStringLiteral("t"), QStringLiteral("A"), 1);
    // The text "42" must be stored as an int. A QVariant holding the string would not equal
    // QVariant(42) below.
    QVERIFY(accounts.setData(accounts.index(0, 0), QStringLiteral("42"), AccountModel::UserIdRole));
    QCOMPARE(accounts.index(0, 0).data(AccountModel::UserIdRole), QVariant(42));
    QVERIFY(!accounts.setData(accounts.index(0, 0), 1, Qt::UserRole + 9));
    // Row 5 doesn't exist, so index() gives an invalid index, which must be refused.
    QVERIFY(!accounts.setData(accounts.index(5, 0), 1, AccountModel::NameRole));
  }

  // The history holds ten rows, and only unpinned ones make room. Three pinned and eight copied
  // make eleven, so one copy goes; with ten pinned the new copy itself finds no place.
  void clipboardEviction_data() {
    QTest::addColumn<int>("pinned");
    QTest::addColumn<int>("unpinned");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("newestKept");
    QTest::newRow("eleven unpinned") << 0 << 11 << 10 << true;
    QTest::newRow("three pinned of ten") << 3 << 8 << 10 << true;
    QTest::newRow("ten pinned") << 10 << 1 << 10 << false;
  }
  void clipboardEviction() {
    QFETCH(int, pinned);
    QFETCH(int, unpinned);
    QFETCH(int, rows);
    QFETCH(bool, newestKept);
    ClipboardModel clipboard(dir_->path());
    clipboard.setAccount(kAccount);
    // The pinned rows go in first and are the oldest, so eviction by age alone would drop them and
    // fail the test.
    for (int i = 0; i < pinned; ++i) clipboard.addItem(QStringLiteral("pin%1").arg(i), true);
    for (int i = 0; i < unpinned; ++i) clipboard.addItem(QStringLiteral("copy%1").arg(i), false);
    QCOMPARE(clipboard.rowCount(), rows);
    const QStringList texts = contents(clipboard, ClipboardModel::ContentRole);
    const QString newest = QStringLiteral("copy%1").arg(unpinned - 1);
    QCOMPARE(texts.contains(newest), newestKept);
    for (int i = 0; i < pinned; ++i) QVERIFY(texts.contains(QStringLiteral("pin%1").arg(i)));
    // Without pins the oldest copy is the one that goes: after copy0 to copy10, copy0 is missing.
    if (pinned == 0) QVERIFY(!texts.contains(QStringLiteral("copy0")));
  }

  void pinningIsSaved() {
    {
      ClipboardModel clipboard(dir_->path());
      clipboard.setAccount(kAccount);
      clipboard.addItem(QStringLiteral("first"), false);
      clipboard.addItem(QStringLiteral("second"), false);
      // New items go on top, so row 1 is "first".
      QVERIFY(clipboard.setData(clipboard.index(1, 0), true, ClipboardModel::IsLockRole));
      QVERIFY(!clipboard.setData(clipboard.index(1, 0), true, Qt::DisplayRole));
      // There is no row 7, and both items must still be there afterwards.
      clipboard.removeItem(7);
    }
    // The file keeps the order of the rows: "second" at 0, the pinned "first" at 1.
    const QJsonArray array = QJsonDocument::fromJson(readFile(recordPath())).array();
    QCOMPARE(array.size(), 2);
    QCOMPARE(array.at(1).toObject().value(QStringLiteral("content")).toString(), QStringLiteral("first"));
    QCOMPARE(array.at(1).toObject().value(QStringLiteral("isLock")).toBool(), true);
    QCOMPARE(array.at(0).toObject().value(QStringLiteral("isLock")).toBool(), false);
  }

  // Copies are the user's own: one history per account, readable by the user alone.
  void eachAccountKeepsItsOwnHistory() {
    writeFile(dir_->filePath(QStringLiteral("record.json")), "[{\"content\":\"shared by all\",\"isLock\":true}]");
    {
      ClipboardModel clipboard(dir_->path());
      // The constructor alone removes the shared file, before an account is set.
      QVERIFY2(!QFile::exists(dir_->filePath(QStringLiteral("record.json"))),
               "the history all accounts shared is still on disk");
      clipboard.setAccount(QStringLiteral("42"));
      // The shared history is not handed to the first account that signs in, although its entry
      // was pinned.
      QCOMPARE(clipboard.rowCount(), 0);
      clipboard.addItem(QStringLiteral("copied by 42"), false);
      clipboard.setAccount(QStringLiteral("43"));
      QCOMPARE(clipboard.rowCount(), 0);
      clipboard.addItem(QStringLiteral("copied by 43"), false);
      // Switching back must load the saved history of 42 and leave out the copy made under 43.
      clipboard.setAccount(QStringLiteral("42"));
      QCOMPARE(contents(clipboard, ClipboardModel::ContentRole), QStringList{"copied by 42"});
      // A window of an earlier sign-in that closes late leaves the current account alone.
      clipboard.closeAccount(QStringLiteral("43"));
      QCOMPARE(clipboard.rowCount(), 1);
      clipboard.closeAccount(QStringLiteral("42"));
      QCOMPARE(clipboard.rowCount(), 0);
      // No account is current now, so this copy must not reach either file.
      clipboard.addItem(QStringLiteral("copied signed out"), false);
    }
    for (const QString& account : {QStringLiteral("42"), QStringLiteral("43")}) {
      const QByteArray text = readFile(recordPath(account));
      QVERIFY2(text.contains("copied by " + account.toUtf8()), qPrintable(account + " lost its history: " + text));
      // Looks for the other account's copy: "by 43" in the file of 42, and "by 42" in the file of
      // 43.
      QVERIFY2(!text.contains("copied signed out") && !text.contains(account == "42" ? "by 43" : "by 42"),
               qPrintable(account + "'s history holds another's copies: " + text));
      // Read from the file system, so the check covers the mode the file really ended up with.
      const QFile::Permissions mode = QFile(recordPath(account)).permissions();
      QVERIFY2(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)),
               qPrintable(QStringLiteral("the history of %1 is open to others: %2").arg(account).arg(int(mode), 0, 16)));
    }
  }

  // An id that is no plain name never becomes a path; nothing is written for it.
  void accountIdsThatAreNoPlainNameKeepNoFile_data() {
    QTest::addColumn<QString>("account");
    QTest::newRow("empty") << QString();
    QTest::newRow("parent step") << QStringLiteral("../42");
    QTest::newRow("separator") << QStringLiteral("a/b");
    QTest::newRow("dots") << QStringLiteral("..");
  }
  void accountIdsThatAreNoPlainNameKeepNoFile() {
    {
      ClipboardModel clipboard(dir_->path());
      // A valid account comes first, so a model that kept the old path after the refused id would
      // write the next copy into record-42.json.
      clipboard.setAccount(QStringLiteral("42"));
      clipboard.addItem(QStringLiteral("copied by 42"), false);
      QFETCH(QString, account);
      clipboard.setAccount(account);
      QCOMPARE(clipboard.rowCount(), 0);
      clipboard.addItem(QStringLiteral("copied"), false);
    }
    // Hidden files are listed too, so a leftover with a leading dot would also fail the test.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"record-42.json"});
    // The quotes matter: "copied by 42" is rightly in the file, and only the exact text "copied"
    // must be missing.
    QVERIFY(!readFile(recordPath()).contains("\"copied\""));
  }

  void clipboardBurstGivesOneNotice() {
    ClipboardHelper helper;
    QSignalSpy spy(&helper, &ClipboardHelper::textChanged);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("one"));
    // No event loop runs between the two calls, so the helper can merge both changes into one
    // notice carrying the last text.
    clipboard->setText(QStringLiteral("two"));
    QTRY_COMPARE(spy.count(), 1);
    // QTRY_COMPARE returns at the first notice; the wait gives a second one time to arrive and
    // fail the check.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(helper.text(), QStringLiteral("two"));
  }

  // Only the hint value "secret" holds the text back; another value, or no hint, leaves it
  // recorded.
  void secretsOfAPasswordManagerAreNotRecorded_data() {
    QTest::addColumn<QByteArray>("hint");
    QTest::addColumn<QString>("recorded");
    QTest::newRow("marked secret") << QByteArray("secret") << QString();
    QTest::newRow("other mark") << QByteArray("public") << QStringLiteral("hunter2");
    QTest::newRow("no mark") << QByteArray() << QStringLiteral("hunter2");
  }
  void secretsOfAPasswordManagerAreNotRecorded() {
    QFETCH(QByteArray, hint);
    QFETCH(QString, recorded);
    ClipboardHelper helper;
    QSignalSpy spy(&helper, &ClipboardHelper::textChanged);
    // The clipboard takes ownership in setMimeData(), so the test must not delete it.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("hunter2"));
    // In the "no mark" row the format is left out altogether, not set to an empty value.
    if (!hint.isEmpty()) data->setData(QStringLiteral("x-kde-passwordManagerHint"), hint);
    QGuiApplication::clipboard()->setMimeData(data);
    // The notice comes for a secret as well, with an empty text. Waiting for it shows that the
    // helper has handled the change before its text is read.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(helper.text(), recorded);
  }
};

// The clipboard needs a GUI application object, which the guiless main would not create.
QTEST_MAIN(StoresTest)
#include "StoresTest.moc"
