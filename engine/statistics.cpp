#include "statistics.h"

#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "run_state.h"

namespace brevix {

namespace {

// The category that CompressionSavings index 1 to 28 reads, in index order.
constexpr int kIndexCategories[] = {20, 1,  2,  3,  4,  5,  6,  24, 7,  9,  18, 16, 13, 14,
                                    8,  22, 23, 17, 12, 25, 11, 10, 19, 26, 21, 27, 30, 28};
constexpr int kIndexCount = static_cast<int>(std::size(kIndexCategories));

// Categories 27 to 30 are the single steps of a script block's optimisation,
// whose whole saving category 21 already holds. They stay readable one by
// one but are left out of the totals, so that a document's total equals the
// bytes it actually lost.
bool CountsInTotal(int category) {
  return category < 27;
}

// Counters are signed 32-bit and wrap like the host's integers do; summing
// in 64 bits keeps the intermediate free of undefined overflow.
int32_t Wrap(int64_t value) {
  return static_cast<int32_t>(value);
}

int32_t Clamp(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

void AddDocumentToJob() {
  Savings& s = Statistics();
  for (int c = 1; c <= kCategoryCount; ++c) s.job[c] = Wrap(int64_t{s.job[c]} + s.document[c]);
}

void SumDocumentSavings() {
  Savings& s = Statistics();
  int64_t sum = 0;
  for (int c = 1; c <= kCategoryCount; ++c) {
    if (CountsInTotal(c)) sum += s.document[c];
  }
  s.document_total = Wrap(sum);
}

void AddDocumentTotalToJob() {
  Savings& s = Statistics();
  s.job_total = Wrap(int64_t{s.job_total} + s.document_total);
}

}  // namespace

Savings& Statistics() {
  static Savings savings;
  return savings;
}

int CategoryOfIndex(int index) {
  if (index < 1 || index > kIndexCount) return 0;
  return kIndexCategories[index - 1];
}

void RecordSaving(std::string_view text, int category, int32_t old_length) {
  if (category < 1 || category > kCategoryCount) return;
  int32_t& counter = Statistics().document[category];
  counter = Wrap(int64_t{counter} + old_length - static_cast<int64_t>(text.size()));
}

void ResetDocumentStatistics() {
  Savings& s = Statistics();
  Run().statistics_on = true;
  s.document_total = 0;
  s.document.fill(0);
}

void ResetJobStatistics() {
  RunState& run = Run();
  Savings& s = Statistics();
  run.document_count = 0;
  run.error_count = 0;
  run.statistics_on = true;
  s.job_total = 0;
  s.job.fill(0);
  run.size_sum_before = 0;
  run.size_sum_after = 0;
}

void FinishDocumentStatistics() {
  AddDocumentToJob();
  SumDocumentSavings();
  if (Run().batch) AddDocumentTotalToJob();
}

void CountStoppedDocumentAsUnchanged() {
  RunState& run = Run();
  run.doc_size_after = run.doc_size_before;
  run.size_sum_after = Wrap(int64_t{run.size_sum_after} + run.doc_size_after);
}

int32_t BaseStats(bool per_file, bool percent) {
  const RunState& run = Run();
  const int64_t before = per_file ? run.doc_size_before : run.size_sum_before;
  const int64_t after = per_file ? run.doc_size_after : run.size_sum_after;
  const int64_t saved = before - after;
  if (!percent) return Wrap(saved);
  if (before == 0) return 0;
  // C++ integer division truncates toward zero, as the result must.
  return Clamp(saved * 100 / before);
}

std::string SavingsText(int index, bool job, bool percent) {
  if (percent) {
    const RunState& run = Run();
    const int64_t before = job ? run.size_sum_before : run.doc_size_before;
    const int64_t after = job ? run.size_sum_after : run.doc_size_after;
    double value = 0.0;
    if (before != 0 && before != after) {
      value = 100.0 * static_cast<double>(before - after) / static_cast<double>(before);
    }
    return platform::FormatNumber2(value);
  }
  const Savings& s = Statistics();
  if (index == 0) return std::to_string(job ? s.job_total : s.document_total);
  const int category = CategoryOfIndex(index);
  if (category == 0) return "0";
  return std::to_string(job ? s.job[category] : s.document[category]);
}

}  // namespace brevix
