#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "FileDialogPopups.h"

// Qt Widgets' file dialog, shown in an application with the closer installed: a name typed into its
// field and taken with Return, as a user picks a file by its name.
class FileDialogPopupsTest : public QObject {
  Q_OBJECT

  FileDialogPopups closer_;
  QTemporaryDir config_;  // where the dialogs keep their state, instead of the user's settings
  QTemporaryDir folder_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    qApp->installEventFilter(&closer_);
    QFile file(folder_.filePath(QStringLiteral("Walk.apk")));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }

  void theNameFieldsCompletionListClosesWithTheDialog() {
    QFileDialog dialog(nullptr, QString(), folder_.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // the folder's names come in from the file system model's thread
    auto* files = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QVERIFY(files);
    QTRY_VERIFY_WITH_TIMEOUT(files->model()->rowCount(files->rootIndex()) == 1, 30000);
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    QAbstractItemView* list = field->completer() ? field->completer()->popup() : nullptr;
    QVERIFY(list);
    QTest::keyClicks(field, QStringLiteral("Walk.ap"));
    QTRY_VERIFY2_WITH_TIMEOUT(list->isVisible(), "typing a file's name showed no completion list", 30000);
    QTest::keyClicks(field, QStringLiteral("k"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY2_WITH_TIMEOUT(!dialog.isVisible(), "Return did not take the typed name", 30000);
    QCOMPARE(dialog.selectedFiles(), QStringList{folder_.filePath(QStringLiteral("Walk.apk"))});
    QVERIFY2(!list->isVisible(), "the completion list stayed open after its dialog closed, holding the pointer");
    QVERIFY2(!QApplication::activePopupWidget(), "a popup is still active after the dialog closed");
  }
};

QTEST_MAIN(FileDialogPopupsTest)
#include "FileDialogPopupsTest.moc"
