/*
 * Shows real Qt dialogs while a FileDialogSizer watches the whole application, and measures what
 * size and place they end up with. The filter is installed once before the first test, so the
 * tests need only show a dialog, wait until it is exposed and read its geometry. Expected sizes
 * are computed from the present screen and its window frame, so they hold on differing desktops.
 */
#include <QApplication>
#include <QDialog>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "FileDialogSizer.h"

// Qt Widgets' file dialog, shown in an application with the sizer installed.
class FileDialogSizerTest : public QObject {
  Q_OBJECT

  FileDialogSizer sizer_;
  QTemporaryDir config_;  // where the dialogs keep their column widths, instead of the user's settings

  static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // Where a dialog's inside may reach: the screen less the frame a window gets here.
  static QRect room() {
    // The probe has to be shown, because a window has no frame before that. geometry() leaves the
    // frame out and frameGeometry() includes it: with a title bar 30 px high, inner.top() -
    // outer.top() is 30 and moves the top edge down by 30, while the right and bottom differences
    // are zero or negative and pull those edges in.
    QDialog probe;
    probe.show();
    const QRect inner = probe.geometry(), outer = probe.frameGeometry();
    return screen().adjusted(inner.left() - outer.left(), inner.top() - outer.top(), inner.right() - outer.right(),
                             inner.bottom() - outer.bottom());
  }

 private slots:
  void initTestCase() {
    // Set before any dialog is built, so that none reads or writes the user's own settings.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    qApp->installEventFilter(&sizer_);
  }

  void aFileDialogOpensLargeEnoughAndOnTheScreen_data() {
    QTest::addColumn<QSize>("before");
    QTest::addColumn<QSize>("after");
    // boundedTo takes the smaller value in each dimension, so a room narrower than kSize limits
    // the width and leaves the height as it is.
    const QSize fit = FileDialogSizer::kSize.boundedTo(room().size());
    QTest::newRow("at its size hint") << QSize() << fit;
    // Width and height are treated apart: 300 grows to the fitting width, while 2000 is cut to the
    // height of the room.
    QTest::newRow("narrow but tall") << QSize(300, 2000) << QSize(fit.width(), room().height());
    QTest::newRow("as large as the screen") << room().size() << room().size();
  }
  void aFileDialogOpensLargeEnoughAndOnTheScreen() {
    QFETCH(QSize, before);
    QFETCH(QSize, after);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // QSize() is -1 by -1 and so not valid; the first row skips the resize and opens at the
    // dialog's own hint.
    if (before.isValid()) dialog.resize(before);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(dialog.size() == after, qPrintable(QStringLiteral("The dialog opened at %1x%2, not at %3x%4")
                                                    .arg(dialog.width()).arg(dialog.height())
                                                    .arg(after.width()).arg(after.height())));
    // The frame is checked too, as the inside could fit while the title bar lies beyond the edge.
    const QRect at = dialog.frameGeometry();
    QVERIFY2(screen().contains(at), qPrintable(QStringLiteral("The dialog at %1,%2 %3x%4 reaches past the screen %5x%6")
                                                 .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                                 .arg(screen().width()).arg(screen().height())));
  }

  // The file list's last column, the modification time, shows a whole date.
  void theDateColumnFitsADate() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QHeaderView* header = dialog.findChild<QTreeView*>()->header();
    // Day, month and hour have two digits here, so the text is not one of the short ones; the 16
    // px below leave space for the cell's margins.
    const QString date = QLocale::system().toString(QDateTime(QDate(2026, 12, 27), QTime(11, 0, 26)), QLocale::ShortFormat);
    const int needed = header->fontMetrics().horizontalAdvance(date) + 16;
    const int last = header->sectionSize(header->count() - 1);
    QVERIFY2(last >= needed, qPrintable(QStringLiteral("The date column is %1 px wide, %2 short of \"%3\"")
                                            .arg(last).arg(needed - last).arg(date)));
  }

  void otherDialogsKeepTheirSize() {
    QDialog dialog;
    // A plain QDialog passes through the same application-wide filter, so keeping exactly 200x100
    // shows that the sizer picks out file dialogs.
    dialog.resize(200, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(200, 100));
  }
};

QTEST_MAIN(FileDialogSizerTest)
#include "FileDialogSizerTest.moc"
