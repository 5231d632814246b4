#include "run/trend_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "common/exit_status.h"
#include "common/reason_text.h"
#include "report/trend_chart.h"
#include "report/trend_table.h"
#include "run/failures.h"
#include "run/list_finder.h"
#include "run/newest_list.h"
#include "run/run_core.h"
#include "scan/nodelist_header.h"

namespace hscompare {

namespace {

// A nodelist as its scan reads it, the bytes it hands out added to a count. The walk hands each
// list on to be read, never shown in windows. Only the figure of the progress line comes from it.
class CountedInput final : public InputFile {
 public:
  CountedInput(InputFile& file, std::atomic<std::uint64_t>& bytes) : file_(file), bytes_(bytes) {}

  std::size_t read(std::span<char> buffer) override {
    const std::size_t n = file_.read(buffer);
    bytes_.fetch_add(n, std::memory_order_relaxed);
    return n;
  }
  void close() override { file_.close(); }

 private:
  InputFile& file_;
  std::atomic<std::uint64_t>& bytes_;
};

// The first bytes a nodelist hands out, for its header: its first read, or its first window.
class HeadKeeper final : public InputFile {
 public:
  explicit HeadKeeper(InputFile& file) : file_(file) {}

  std::size_t read(std::span<char> buffer) override {
    const std::size_t n = file_.read(buffer);
    keep(buffer.first(n));
    return n;
  }
  void close() override { file_.close(); }
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    std::unique_ptr<FileWindows> shown = file_.windows(longestWindow);
    if (!shown) return nullptr;
    return std::make_unique<Windows>(std::move(shown), *this);
  }
  [[nodiscard]] const std::string& head() const { return head_; }

 private:
  class Windows final : public FileWindows {
   public:
    Windows(std::unique_ptr<FileWindows> windows, HeadKeeper& keeper)
        : windows_(std::move(windows)), keeper_(keeper) {}
    [[nodiscard]] std::uint64_t size() const override { return windows_->size(); }
    std::span<char> window(std::uint64_t offset, std::size_t length) override {
      const std::span<char> shown = windows_->window(offset, length);
      if (offset == keeper_.head_.size()) keeper_.keep(shown);
      return shown;
    }
    void check() override { windows_->check(); }

   private:
    std::unique_ptr<FileWindows> windows_;
    HeadKeeper& keeper_;
  };

  // Bytes that follow those kept, as far as the head goes.
  void keep(std::span<const char> bytes) {
    const std::size_t room = nodelistHeadLength - std::min(head_.size(), nodelistHeadLength);
    head_.append(bytes.data(), std::min(room, bytes.size()));
  }

  InputFile& file_;
  std::string head_;
};

// What the workers share: the work, where each file's result goes, and the progress figures.
struct TrendWork {
  FileSystem& files;
  const Clock& clock;
  const TrendRun& trend;
  const ScanKernel& kernel;
  const std::vector<ListFile>& found;

  // What walking one file gave: its rows and its failures, in the order met.
  struct FileResult {
    std::vector<NodelistRow> rows;
    std::vector<RunError> failures;
    std::exception_ptr fault;  // anything but a RunError (memory ran out)
    bool done = false;
  };
  std::vector<FileResult> results{found.size()};
  std::atomic<std::size_t> nextFile{0};
  std::atomic<std::size_t> listsMet{0};
  std::atomic<std::size_t> listsRead{0};
  std::atomic<std::uint64_t> bytesRead{0};
  std::mutex mutex{};  // over the results' done, with finished
  std::condition_variable finished{};
};

// Each list of one file: read through the run core into its row.
class RowCollector final : public ListVisitor {
 public:
  RowCollector(TrendWork& work, TrendWork::FileResult& result) : work_(work), result_(result) {}

  void list(const FoundList& found) override {
    work_.listsMet.fetch_add(1, std::memory_order_relaxed);
    CountedInput content(found.content, work_.bytesRead);
    RunRequest request;
    request.nodelist = {found.whereFound, false};
    request.zone = work_.trend.zone;
    request.report = ReportTarget::none();
    request.history = HistoryChoice::none();
    request.scanKernel = &work_.kernel;
    request.openedNodelist = &content;
    request.countedFlags = work_.trend.countedFlags;
    RunOutcome outcome = runNodelist(work_.files, work_.clock, request);
    work_.listsRead.fetch_add(1, std::memory_order_relaxed);
    if (outcome.failed()) throw *outcome.error;  // the walk reports it under the list's name
    result_.rows.push_back(NodelistRow{found.header, found.whereFound,
                                       std::string(work_.trend.zone.text()), outcome.tally,
                                       outcome.figures, std::move(outcome.flagCounts)});
  }
  void failure(const std::string& /*whereFound*/, const RunError& error) override {
    result_.failures.push_back(error);
  }

 private:
  TrendWork& work_;
  TrendWork::FileResult& result_;
};

void worker(TrendWork& work) {
  for (;;) {
    const std::size_t at = work.nextFile.fetch_add(1);
    if (at >= work.found.size()) return;
    TrendWork::FileResult& result = work.results[at];
    try {
      RowCollector collector(work, result);
      walkListFile(work.files, work.found[at], collector);
    } catch (...) {
      result.fault = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(work.mutex);
      result.done = true;
    }
    work.finished.notify_all();
  }
}

// The worker threads, joined before they go, also when what waits for them fails.
struct Workers {
  std::vector<std::thread> threads;

  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { join(); }
  void join() {
    for (std::thread& t : threads) {
      if (t.joinable()) t.join();
    }
  }
};

// "12 of 40 lists read, 231.5 MB/s": the lists found so far counting each file not yet opened
// as one.
std::string progressText(const TrendWork& work, std::chrono::steady_clock::duration elapsed) {
  const std::size_t started = std::min(work.nextFile.load(), work.found.size());
  const std::size_t found = work.listsMet.load() + (work.found.size() - started);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  // Bytes per microsecond are megabytes per second; in tenths.
  const std::uint64_t tenths =
      micros > 0 ? work.bytesRead.load() * 10 / static_cast<std::uint64_t>(micros) : 0;
  return "hscompare: " + std::to_string(work.listsRead.load()) + " of " + std::to_string(found) +
         " lists read, " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         " MB/s";
}

// The refusal of an output over a file the run reads: as a report that can't be created.
void refuseOverInputs(FileSystem& files, const std::string& what, const std::string& name,
                      const std::vector<ListFile>& found) {
  if (name.empty() || name == standardStreamName) return;
  for (const ListFile& file : found) {
    if (files.sameFile(name, file.whereFound)) {
      raiseRunError(err::pathFileAccess, Location::reportCreate,
                    what + " " + quotedName(name) + " would overwrite " +
                        quotedName(file.whereFound) + ", which the trend reads");
    }
  }
}

void refuseOutputs(FileSystem& files, const TrendRun& trend, const std::vector<ListFile>& found) {
  refuseOverInputs(files, "the table", trend.outputName, found);
  refuseOverInputs(files, "the chart", trend.chartName, found);
  if (!trend.chartName.empty() && trend.outputName != standardStreamName &&
      files.sameFile(trend.chartName, trend.outputName)) {
    raiseRunError(err::pathFileAccess, Location::reportCreate,
                  "the chart " + quotedName(trend.chartName) + " would overwrite the table " +
                      quotedName(trend.outputName));
  }
}

// Writes `text` to the file of that name, created as the report is, or to standard output ("-");
// neither may be the file `keep` (when not null).
void writeOutput(FileSystem& files, const std::string& name, const std::string& text,
                 const KeptInput* keep = nullptr) {
  onFile(FileRole::report, [&] {
    const std::unique_ptr<OutputFile> out =
        name == standardStreamName ? files.openStandardOutput(keep) : files.create(name, keep);
    out->write(text);
    out->close();
  });
}

}  // namespace

unsigned trendWorkers(unsigned jobs, std::size_t files) {
  unsigned workers = jobs != 0 ? jobs : std::thread::hardware_concurrency();
  workers = std::clamp(workers, firstJobsOption, lastJobsOption);
  return static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(files, 1)));
}

int runTrend(Platform& platform, const TrendRun& trend, const ScanKernel& kernel,
             const ProgressLine& progress) {
  const std::vector<ListFile> found = findListFiles(platform.files, trend.paths);
  try {
    refuseOutputs(platform.files, trend, found);
  } catch (const RunError& refusal) {
    reportReason(platform.console, refusal);
    return exitFailure;
  }

  TrendWork work{platform.files, platform.clock, trend, kernel, found};
  const auto start = std::chrono::steady_clock::now();
  Workers workers;
  const unsigned count = trendWorkers(trend.jobs, found.size());
  workers.threads.reserve(count);
  for (unsigned i = 0; i < count; ++i) workers.threads.emplace_back(worker, std::ref(work));

  // The files' results in their order, each as soon as it and those before it are done: the
  // reason lines go out meanwhile, the progress line is redrawn between them.
  std::vector<NodelistRow> rows;
  bool failed = false;
  std::exception_ptr fault;
  bool progressShown = false;
  if (progress && !found.empty()) {
    progress(progressText(work, std::chrono::steady_clock::now() - start));
    progressShown = true;
  }
  for (std::size_t next = 0; next < found.size();) {
    {
      std::unique_lock<std::mutex> lock(work.mutex);
      work.finished.wait_for(lock, std::chrono::milliseconds(200),
                             [&] { return work.results[next].done; });
    }
    for (;;) {
      {
        const std::lock_guard<std::mutex> lock(work.mutex);
        if (next == found.size() || !work.results[next].done) break;
      }
      TrendWork::FileResult& result = work.results[next++];
      if (result.fault && !fault) fault = result.fault;
      if (!result.failures.empty() && progressShown) {
        progress("");
        progressShown = false;
      }
      for (const RunError& error : result.failures) reportReason(platform.console, error);
      failed = failed || !result.failures.empty();
      std::move(result.rows.begin(), result.rows.end(), std::back_inserter(rows));
      result = {};
      result.done = true;
    }
    if (progress && next < found.size()) {
      progress(progressText(work, std::chrono::steady_clock::now() - start));
      progressShown = true;
    }
  }
  workers.join();
  if (progressShown) progress("");
  if (fault) std::rethrow_exception(fault);

  rows = orderedRows(std::move(rows));
  try {
    writeOutput(platform.files, trend.outputName,
                renderTrendTable(rows, trend.countedFlags, trend.format));
    if (!trend.chartName.empty()) {
      writeOutput(platform.files, trend.chartName, renderTrendChart(rows, trend.countedFlags));
    }
    if (rows.empty() && !failed) {
      raiseRunError(err::fileNotFound, Location::nodelistOpen, "no nodelist was found");
    }
  } catch (const RunError& error) {
    reportReason(platform.console, error);
    return exitFailure;
  }
  return failed || rows.empty() ? exitFailure : exitSuccess;
}

int runListRow(Platform& platform, const CommandLineRun& run, const ScanKernel& kernel) {
  OperatorAnswers answers = run.answers;
  const bool standardInput = answers.nodelistName == standardStreamName;
  try {
    FileSystem& files = platform.files;
    // A directory stands for the newest nodelist in it, as in the single run.
    if (!standardInput && files.kindOf(answers.nodelistName) == FileKind::directory) {
      answers.nodelistName = newestListIn(files, answers.nodelistName);
    }
    // The row is not written over the list, as the report is not.
    std::optional<KeptInput> kept;
    const std::unique_ptr<InputFile> content = onFile(FileRole::nodelist, [&] {
      std::unique_ptr<InputFile> file =
          standardInput ? files.openStandardInput() : files.openRead(answers.nodelistName);
      if (const std::optional<FileIdentity> identity = file->identity()) {
        kept = KeptInput{*identity, answers.nodelistName};
      }
      return openNodelistContent(std::move(file), answers.nodelistName);
    });
    HeadKeeper head(*content);
    RunRequest request;
    request.nodelist = {answers.nodelistName, standardInput};
    request.zone = answers.zone;
    request.report = ReportTarget::none();
    request.history = HistoryChoice::none();
    request.scanKernel = &kernel;
    request.openedNodelist = &head;
    request.countedFlags = run.countedFlags;
    RunOutcome outcome = runNodelist(files, platform.clock, request);
    if (outcome.failed()) throw *outcome.error;

    NodelistRow row{readNodelistHeader(head.head()).value_or(NodelistHeader{}),
                    answers.nodelistName,
                    std::string(answers.zone.text()),
                    outcome.tally,
                    outcome.figures,
                    std::move(outcome.flagCounts)};
    writeOutput(files, answers.reportName,
                renderTrendTable(std::span<const NodelistRow>(&row, 1), run.countedFlags,
                                 run.format.value_or(TableFormat::csv)),
                kept ? &*kept : nullptr);
  } catch (const RunError& error) {
    reportReason(platform.console, error);
    return exitFailure;
  }
  return exitSuccess;
}

}  // namespace hscompare
