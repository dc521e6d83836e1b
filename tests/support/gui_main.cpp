// Test main for real widgets: the offscreen platform, a private configuration directory, short
// effects, and death tests that start the binary afresh (a child process gets its own QApplication).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QString>
#include <QtGlobal>
#include <cstring>
#include <string>

#include "app/program.h"
#include "ui/runtime.h"

namespace {
QtMessageHandler qt_default = nullptr;

// The offscreen platform cannot shape windows; its notice on every effect step would bury what the
// tests print (death tests read a child's standard error).
void quiet_offscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("This plugin does not support")) ||
      message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
    return;
  qt_default(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
  qt_default = qInstallMessageHandler(quiet_offscreen);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A death-test child inherits the directory its test set up.
  if (!getenv("GMTOOL_TEST_CHILD")) {
    char tmpl[] = "/tmp/gmtool-gui-XXXXXX";
    if (char* dir = mkdtemp(tmpl)) setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("GMTOOL_TEST_CHILD", "1", 1);
  }
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ui::start();
  ui::set_effect_duration(20);
  register_layouts();
  return RUN_ALL_TESTS();
}
