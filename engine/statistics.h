#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevix {

// Savings categories: each counts the bytes one option or step saved.
inline constexpr int kCategoryCount = 30;

struct Savings {
  std::array<int32_t, kCategoryCount + 1> document{};  // index 0 unused
  std::array<int32_t, kCategoryCount + 1> job{};
  int32_t document_total = 0;
  int32_t job_total = 0;
};

Savings& Statistics();

// The category that CompressionSavings reads for index 1 to 28; 0 otherwise.
int CategoryOfIndex(int index);

// Adds `old_length` minus the text's length to the document counter of
// `category`; category 0 or above 30 changes nothing.
void RecordSaving(std::string_view text, int category, int32_t old_length);

void ResetDocumentStatistics();
void ResetJobStatistics();
// The end of a finished document: adds its counters to the job's and sums
// them; in batch mode adds its total to the job total. The total leaves out
// the script step categories 27 to 30, which category 21 already spans.
void FinishDocumentStatistics();

// A document that stopped with an error after it was read counts as
// unchanged: its size before becomes its size after and is added to the
// sum of sizes after, so the job's reduction leaves it out.
void CountStoppedDocumentAsUnchanged();

int32_t BaseStats(bool per_file, bool percent);
// The text that CompressionSavings hands out.
std::string SavingsText(int index, bool job, bool percent);

}  // namespace brevix
