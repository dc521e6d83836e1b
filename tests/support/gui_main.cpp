// Test main for real widgets: the offscreen platform, a private configuration directory, short
// effects, and death tests that start the binary afresh (a child process gets its own QApplication).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "program/program.h"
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
  // Tests that make no directories of their own keep the user's out of reach too; a death-test
  // child inherits the directories its test set up.
  static std::string process_dir;
  if (!getenv("GMTOOL_TEST_CHILD")) {
    char tmpl[] = "/tmp/gmtool-gui-XXXXXX";
    if (char* dir = mkdtemp(tmpl)) {
      process_dir = dir;
      setenv("XDG_CONFIG_HOME", (process_dir + "/config").c_str(), 1);
      setenv("XDG_STATE_HOME", (process_dir + "/state").c_str(), 1);
      std::atexit([] { std::filesystem::remove_all(process_dir); });
    }
    setenv("GMTOOL_TEST_CHILD", "1", 1);
  }
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ui::start();
  ui::set_effect_duration(20);
  register_layouts();
  return RUN_ALL_TESTS();
}
