// The resource-file loader on arbitrary bytes, through the Qt backend as the program uses it
// (offscreen). A file that is no form, or lacks the panel, is refused with an error code; a
// panel that loads can be discarded, and every value read from one of its controls is taken
// back unchanged.
#include <QByteArray>
#include <QTemporaryDir>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The offscreen application and a folder for the input, once per process.
const std::string& InputPath() {
  static const std::string path = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    morvane::qt::InstallQtBackend();
    static char name[] = "fuzz_resource_file";
    static char* argv[] = {name, nullptr};
    FUZZ_CHECK(morvane::InitCVIRTE(0, argv, 0) == 1);
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    return dir.filePath(QStringLiteral("input.uir")).toStdString();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string& path = InputPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(std::fclose(f) == 0);
  for (int resource = 1; resource <= 4; ++resource) {
    const int panel = LoadPanel(0, path.c_str(), resource);
    if (panel < 0) {
      FUZZ_CHECK(panel == UI_ERR_FILE || panel == UI_ERR_RESOURCE);
      continue;
    }
    for (int control = 1; control <= 64; ++control) {
      double value = 0.0;
      if (GetCtrlVal(panel, control, &value) != UI_OK) continue;
      if (SetCtrlVal(panel, control, value) != UI_OK) continue;
      double back = 0.0;
      FUZZ_CHECK(GetCtrlVal(panel, control, &back) == UI_OK);
      FUZZ_CHECK(back == value || (std::isnan(back) && std::isnan(value)));
    }
    FUZZ_CHECK(DiscardPanel(panel) == UI_OK);
  }
  return 0;
}
