#include "ui/ui_state.h"

namespace morvane {
namespace {

std::unique_ptr<UiState>& Holder() {
  static std::unique_ptr<UiState> state;
  return state;
}

}  // namespace

std::string InitialParamsFile() {
  // Beside the first stack proposal: the home folder.
  const std::string stack = InitialSaveState().fileName1;
  const std::size_t slash = stack.rfind('/');
  return (slash == std::string::npos ? std::string() : stack.substr(0, slash + 1)) +
         "parameters.json";
}

UiState::UiState() {
  ics.reporter = &dialogs;
  ics.progress = &dialogs;
}

UiState& State() {
  return *Holder();
}

void ResetState() {
  Holder() = std::make_unique<UiState>();
}

void DropState() {
  Holder().reset();
}

bool HasState() {
  return Holder() != nullptr;
}

int RecordOfPage(int page) {
  if (!HasState()) return -1;
  const UiState& s = State();
  if (!s.pagesReady) return -1;
  // Pages are loaded one after another and get consecutive handles, so the
  // record is the handle minus the first page's; the table check keeps a
  // stray handle from reaching a record.
  const int row = page - s.PANEL_OFFSET;
  if (row < 0 || row >= kTransientCount) return -1;
  if (s.transPanels[static_cast<std::size_t>(row)] != page) return -1;
  return row;
}

}  // namespace morvane
