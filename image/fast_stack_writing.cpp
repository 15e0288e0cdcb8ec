/*
 * Allocates the stack, then fills it on a second thread while the calling thread writes it, the
 * two meeting through a RowsReady that the filler reports finished rows to and the writer waits
 * on. A shared atomic flag lets a failed write stop the filler. A failed fill marks RowsReady
 * failed, so the writer stops waiting. Both results are settled only after the join.
 */
#include "image/fast_stack_writing.h"

#include <atomic>
#include <thread>

#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/rows_ready.h"

namespace morvane {

MadeAndWritten MakeAndWriteFastStack(const Generator& g, MdData& stack, const ImageSettings& image,
                                     int form, const int regionIndex[6],
                                     const NoiseEngineSettings& engine, const IcsWriter& writer,
                                     const StackDescription& d, const OutputOptions& out,
                                     const PulseFigures& f, const StackTotals& totals,
                                     const std::string& stackPath, const std::string& truthPath,
                                     const TruthSource& truth, double* offending) {
  MadeAndWritten result;
  result.built = AllocateImageStack(g, stack, image, form, regionIndex);
  // Only a shortage gets a message here, with the stack's figures; other allocation failures
  // return without one.
  if (result.built == Status::kNoMemory) {
    ReportStackShortage(writer.reporter, g, image, regionIndex);
  }
  if (result.built != Status::kOk) return result;

  RowsReady ready(image.imageSize);
  std::atomic<bool> stop{false};
  // The thread captures result, stop and ready by reference; the join below keeps them alive, and
  // result.built is read only after it.
  std::thread maker([&] {
    const RowDone afterRow = [&](int) {
      const bool cancel = writer.progress != nullptr && writer.progress->CancelRequested();
      return stop.load() || cancel ? Status::kCancelled : Status::kOk;
    };
    result.built = FillStackFast(g, image, form, regionIndex, engine,
                                 static_cast<double***>(stack.array), afterRow, &ready);
    // The writer waits for rows that will not come now.
    if (result.built != Status::kOk) ready.Fail();
  });
  result.written = WriteStackWithTruth(writer, g, d, out, f, totals, stack, stackPath, truthPath,
                                       truth, offending, &ready);
  // Setting the flag before the join makes the filler stop within a row instead of filling rows
  // nobody will write.
  if (result.written != Status::kOk) stop.store(true);
  maker.join();
  // A written stack file holds every row: a stop asked for after the last one changes nothing.
  if (result.written == Status::kOk) result.built = Status::kOk;
  if (result.built != Status::kOk) {
    // The stack is released only after a failed build, so a successful build is kept even when the
    // write failed.
    ReleaseMdData(stack);
    if (result.built == Status::kNoMemory) ReportWorkSpaceShortage(writer.reporter);
  }
  return result;
}

}  // namespace morvane
