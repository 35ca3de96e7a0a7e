#include <QtQuickTest>

QUICK_TEST_MAIN(orvo_qml)
