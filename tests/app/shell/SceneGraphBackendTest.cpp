/*
 * Checks which scene-graph backend SceneGraphBackend::choose picks from three texts: the
 * QT_QUICK_BACKEND value, the saved setting and the name of the OpenGL renderer. All three are
 * passed in, so the table can cover machines with and without a GPU wherever it runs. An empty
 * text means that this source has nothing to say.
 */
#include <QTest>

#include "SceneGraphBackend.h"

// The scene-graph choice: what the user names wins, otherwise the machine's OpenGL decides.
class SceneGraphBackendTest : public QObject {
  Q_OBJECT

 private slots:
  void theChoiceFollowsTheUserThenTheRenderer_data() {
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<QString>("expected");
    // The names stand inside longer texts with version and chip, so a comparison with the bare
    // name would not be enough.
    const QString llvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    const QString gpu = QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    QTest::newRow("llvmpipe alone") << "" << "" << llvmpipe << "software";
    QTest::newRow("softpipe alone") << "" << "" << "softpipe" << "software";
    QTest::newRow("SwiftShader alone") << "" << "" << "Google SwiftShader" << "software";
    QTest::newRow("a GPU alone") << "" << "" << gpu << "opengl";
    // No renderer name means no OpenGL to draw with, so the answer is software and not the GPU
    // case.
    QTest::newRow("no OpenGL context at all") << "" << "" << "" << "software";
    QTest::newRow("the setting asks OpenGL on llvmpipe") << "" << "opengl" << llvmpipe << "opengl";
    // The capital letter is on purpose: the setting must be understood regardless of it.
    QTest::newRow("the setting asks software on a GPU") << "" << "Software" << gpu << "software";
    // vulkan is not among the choices, so it is passed over and the GPU decides.
    QTest::newRow("an unknown setting leaves it to the renderer") << "" << "vulkan" << gpu << "opengl";
    QTest::newRow("QT_QUICK_BACKEND software beats the setting") << "software" << "opengl" << gpu << "software";
    // The environment value is not returned as it stands: rhi has to come out as opengl, even on a
    // software renderer.
    QTest::newRow("QT_QUICK_BACKEND rhi beats llvmpipe") << "rhi" << "" << llvmpipe << "opengl";
  }

  void theChoiceFollowsTheUserThenTheRenderer() {
    QFETCH(QString, environment);
    QFETCH(QString, setting);
    QFETCH(QString, renderer);
    QFETCH(QString, expected);
    const QString chosen = SceneGraphBackend::choose(environment, setting, renderer);
    QVERIFY2(chosen == expected, qPrintable(QStringLiteral("QT_QUICK_BACKEND '%1', setting '%2', renderer '%3' chose "
                                                           "%4 instead of %5")
                                                .arg(environment, setting, renderer, chosen, expected)));
  }
};

QTEST_GUILESS_MAIN(SceneGraphBackendTest)
#include "SceneGraphBackendTest.moc"
