/*
 * Exercises the savings statistics: per-category counters for the current document and for the
 * job, the index table that SavingsText reads through (index 0 gives the total), BaseStats and the
 * percentage text, and the document and job resets. Counters and sizes live in shared state
 * reached through Statistics() and State(). RunDocument replays the driver's order: reset, size
 * recording, RecordSaving calls, then FinishDocumentStatistics, where the totals are formed and
 * document figures pass to the job side. The fixture fixes the default locale formats so the
 * percentage text is predictable.
 */
#include "statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine_state.h"
#include "platform/clock.h"
#include "run_state.h"

namespace brevix {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

class StatisticsTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    // Every test starts from default LocaleFormats; the separator test changes them and then puts
    // them back.
    platform::SetFormats(platform::LocaleFormats{});
  }

  // One document as the driver would run it: reset, passes, sizes, finish.
  static void RunDocument(int32_t before, int32_t after,
                          const std::vector<std::pair<int, int32_t>>& savings) {
    ResetDocumentStatistics();
    RunState& run = State();
    run.doc_size_before = before;
    // Each document's size also goes into the job sums, so the sums grow across calls while
    // doc_size_before and doc_size_after describe only the latest document.
    run.size_sum_before += before;
    for (const auto& [category, saved] : savings) {
      std::string text(100, 'x');
      // RecordSaving counts its third argument minus the text's length, so a 100-character text
      // with 100 + saved records exactly saved.
      RecordSaving(text, category, 100 + saved);
    }
    run.doc_size_after = after;
    run.size_sum_after += after;
    FinishDocumentStatistics();
  }
};

TEST_F(StatisticsTest, IndexTableSelectsItsCategoryForDocumentAndJob) {
  struct Row {
    int index;
    int category;
  };
  const std::vector<Row> rows = {
      {1, 20},  {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},
      {8, 24},  {9, 7},   {10, 9},  {11, 18}, {12, 16}, {13, 13}, {14, 14},
      {15, 8},  {16, 22}, {17, 23}, {18, 17}, {19, 12}, {20, 25}, {21, 11},
      {22, 10}, {23, 19}, {24, 26}, {25, 21}, {26, 27}, {27, 30}, {28, 28},
  };
  Savings& s = Statistics();
  for (int c = 1; c <= kCategoryCount; ++c) {
    // Distinct values per category and side let each printed number show which counter was read:
    // index 1 printing 120 means category 20 on the document side.
    s.document[c] = 100 + c;
    s.job[c] = 1000 + c;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE("index " + std::to_string(row.index));
    EXPECT_EQ(CategoryOfIndex(row.index), row.category);
    EXPECT_EQ(SavingsText(row.index, false, false), std::to_string(100 + row.category));
    EXPECT_EQ(SavingsText(row.index, true, false), std::to_string(1000 + row.category));
  }
  // Categories 15 and 29 are counted but read by no index.
  std::set<int> read;
  // Getting 28 distinct categories from 28 indexes shows that no two indexes share a counter.
  for (int index = 1; index <= 28; ++index) read.insert(CategoryOfIndex(index));
  EXPECT_EQ(read.size(), 28u);
  EXPECT_EQ(read.count(15), 0u);
  EXPECT_EQ(read.count(29), 0u);
}

TEST_F(StatisticsTest, IndexesBeyondTheTableReadZero) {
  Savings& s = Statistics();
  // Every counter and total is set to 7, so a "0" can only mean that the index reads no counter.
  for (int c = 1; c <= kCategoryCount; ++c) s.document[c] = s.job[c] = 7;
  s.document_total = s.job_total = 7;
  for (int index : {29, 30, 200, 255}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(CategoryOfIndex(index), 0);
    EXPECT_EQ(SavingsText(index, false, false), "0");
    EXPECT_EQ(SavingsText(index, true, false), "0");
  }
  // CategoryOfIndex(0) is 0 even though SavingsText treats index 0 as the total.
  EXPECT_EQ(CategoryOfIndex(0), 0);
  EXPECT_EQ(CategoryOfIndex(-1), 0);
}

TEST_F(StatisticsTest, CountersPrintAsPlainDecimals) {
  Savings& s = Statistics();
  s.document[13] = -57;
  s.job[13] = 1234567;
  s.document_total = kMin;
  s.job_total = kMax;
  EXPECT_EQ(SavingsText(13, false, false), "-57");
  EXPECT_EQ(SavingsText(13, true, false), "1234567");
  // Counters print without thousands separators, even at the int32 limits, unlike the percentage
  // text.
  EXPECT_EQ(SavingsText(0, false, false), "-2147483648");
  EXPECT_EQ(SavingsText(0, true, false), "2147483647");
  EXPECT_EQ(SavingsText(1, false, false), "0");
}

TEST_F(StatisticsTest, RecordSavingAddsTheLengthDifference) {
  RecordSaving("abc", 11, 10);    // 7 saved
  RecordSaving("abcd", 11, 6);    // 2 more
  RecordSaving("abcdef", 13, 4);  // a declaration inserted: 2 lost
  RecordSaving("", 30, 5);
  const Savings& s = Statistics();
  EXPECT_EQ(s.document[11], 9);
  EXPECT_EQ(s.document[13], -2);
  EXPECT_EQ(s.document[30], 5);
  EXPECT_EQ(s.job[11], 0) << "recording touches only the document counters";
  EXPECT_EQ(s.document_total, 0) << "the total is worked out when the document ends";
}

TEST_F(StatisticsTest, RecordSavingIgnoresCategoriesOutsideTheTable) {
  // Copies the whole Savings, so the array comparisons show that no slot changed, including slot
  // 0. Category 30 is recorded elsewhere, while 31, 0 and negatives are dropped.
  const Savings before = Statistics();
  for (int category : {0, 31, 255, -1}) RecordSaving("", category, 100);
  EXPECT_EQ(Statistics().document, before.document);
  EXPECT_EQ(Statistics().job, before.job);
}

TEST_F(StatisticsTest, DocumentResetClearsOnlyTheDocumentCounters) {
  Savings& s = Statistics();
  s.document.fill(5);
  s.job.fill(6);
  s.document_total = 5;
  s.job_total = 6;
  State().size_sum_before = 9;
  State().document_count = 3;

  ResetDocumentStatistics();

  // The reset leaves statistics switched on.
  EXPECT_TRUE(State().statistics_on);
  for (int c = 1; c <= kCategoryCount; ++c) {
    EXPECT_EQ(s.document[c], 0);
    EXPECT_EQ(s.job[c], 6);
  }
  EXPECT_EQ(s.document_total, 0);
  EXPECT_EQ(s.job_total, 6);
  EXPECT_EQ(State().size_sum_before, 9);
  EXPECT_EQ(State().document_count, 3);
}

TEST_F(StatisticsTest, JobResetClearsJobCountersSumsAndCounts) {
  Savings& s = Statistics();
  RunState& run = State();
  s.document.fill(5);
  s.job.fill(6);
  s.document_total = 5;
  s.job_total = 6;
  run.size_sum_before = 900;
  run.size_sum_after = 800;
  run.doc_size_before = 90;
  run.doc_size_after = 80;
  run.document_count = 3;
  run.error_count = 4;
  run.last_error = -12;

  ResetJobStatistics();

  EXPECT_TRUE(run.statistics_on);
  for (int c = 1; c <= kCategoryCount; ++c) {
    EXPECT_EQ(s.job[c], 0);
    EXPECT_EQ(s.document[c], 5);
  }
  EXPECT_EQ(s.job_total, 0);
  EXPECT_EQ(s.document_total, 5);
  EXPECT_EQ(run.size_sum_before, 0);
  EXPECT_EQ(run.size_sum_after, 0);
  EXPECT_EQ(run.document_count, 0);
  EXPECT_EQ(run.error_count, 0);
  // last_error and the latest document sizes survive the job reset; only the sums, counts and job
  // counters are cleared.
  EXPECT_EQ(run.last_error, -12);
  EXPECT_EQ(run.doc_size_before, 90);
  EXPECT_EQ(run.doc_size_after, 80);
  // With every sum at 0 the job percentage is 0 rather than a division by zero.
  EXPECT_EQ(SavingsText(0, true, false), "0");
  EXPECT_EQ(BaseStats(false, true), 0);
}

TEST_F(StatisticsTest, BatchDocumentsAddToJobCountersAndJobTotal) {
  State().batch = true;
  ResetJobStatistics();
  // The first document saves 60 + 40 = 100 and the second 30. Category 11's job counter reaches 90
  // and the job total 130, and the size sums give the same 1500 - 1370 = 130.
  RunDocument(1000, 900, {{11, 60}, {18, 40}});
  RunDocument(500, 470, {{11, 30}});

  const Savings& s = Statistics();
  EXPECT_EQ(s.document[11], 30) << "the document counters describe the last document";
  EXPECT_EQ(s.document[18], 0);
  EXPECT_EQ(s.document_total, 30);
  EXPECT_EQ(s.job[11], 90);
  EXPECT_EQ(s.job[18], 40);
  EXPECT_EQ(s.job_total, 130);
  // Index 21 maps to category 11 in the table above.
  EXPECT_EQ(SavingsText(21, true, false), "90");
  EXPECT_EQ(SavingsText(0, true, false), "130");
  EXPECT_EQ(BaseStats(false, false), 130);
}

TEST_F(StatisticsTest, SingleDocumentModeGrowsJobCountersButNotJobTotal) {
  State().batch = false;
  // No ResetJobStatistics here, so the counters start from the fixture's state.
  RunDocument(1000, 900, {{11, 100}});
  RunDocument(800, 500, {{11, 300}});

  const Savings& s = Statistics();
  EXPECT_EQ(s.job[11], 400);
  EXPECT_EQ(s.job_total, 0);
  // document_total holds only the second document's 300. Its percentage below is (800 - 500) / 800
  // = 37.50.
  EXPECT_EQ(s.document_total, 300);
  // The percentage is the last document's, whatever came before it.
  EXPECT_EQ(SavingsText(0, false, true), "37.50");
}

TEST_F(StatisticsTest, ScriptStepCategoriesStayOutOfTheTotals) {
  State().batch = true;
  ResetJobStatistics();
  // A script block shrank by 100 bytes in all (category 21), 40 + 50 + 10 of
  // them in its single steps; another pass saved 20. The document lost 120.
  RunDocument(1000, 880, {{21, 100}, {27, 40}, {28, 50}, {29, 0}, {30, 10}, {11, 20}});

  // Categories 27 to 30 are not added to the totals, so only 100 + 20 = 120 counts, equal to 1000
  // - 880.
  const Savings& s = Statistics();
  EXPECT_EQ(s.document_total, 120);
  EXPECT_EQ(s.document_total, State().doc_size_before - State().doc_size_after);
  EXPECT_EQ(s.job_total, 120);
  EXPECT_EQ(SavingsText(0, false, false), "120");
  EXPECT_EQ(SavingsText(0, true, false), "120");
  // The steps are still readable one by one, also in the job counters.
  EXPECT_EQ(SavingsText(25, false, false), "100");
  // By the table, indexes 25 to 28 read categories 21, 27, 30 and 28. Category 29 has no index, so
  // its job counter is read directly.
  EXPECT_EQ(SavingsText(26, false, false), "40");
  EXPECT_EQ(SavingsText(27, false, false), "10");
  EXPECT_EQ(SavingsText(28, false, false), "50");
  EXPECT_EQ(SavingsText(26, true, false), "40");
  EXPECT_EQ(s.job[29], 0);
}

TEST_F(StatisticsTest, EveryOtherCategoryCountsInTheTotal) {
  State().batch = true;
  std::vector<std::pair<int, int32_t>> savings;
  int32_t expected = 0;
  for (int c = 1; c <= 26; ++c) {
    savings.push_back({c, c});
    // 1 + 2 + ... + 26 = 351, so the document shrinks from 1000 to 649. Category 15, which no
    // index reads, still counts.
    expected += c;
  }
  RunDocument(1000, 1000 - expected, savings);
  EXPECT_EQ(Statistics().document_total, expected);
  EXPECT_EQ(Statistics().job_total, expected);
}

TEST_F(StatisticsTest, NegativeSavingsGiveNegativeTotals) {
  // Only a charset declaration was inserted.
  RunDocument(400, 405, {{13, -5}});
  EXPECT_EQ(SavingsText(13, false, false), "-5");
  EXPECT_EQ(SavingsText(0, false, false), "-5");
  // -5 / 400 gives -1.25 percent, and the text keeps the sign.
  EXPECT_EQ(SavingsText(0, false, true), "-1.25");
}

TEST_F(StatisticsTest, BaseStatsTable) {
  struct Case {
    const char* what;
    int32_t before;
    int32_t after;
    int32_t bytes;
    int32_t percent;
  };
  // The first flag of BaseStats picks the document sizes (true) or the job sums (false); the
  // second asks for the percentage, truncated toward zero. For 2950 to 1950 it is 1000 * 100 /
  // 2950 = 33.9, giving 33. For kMax the bytes times 100 exceed int32, yet kMax - 1 saved still
  // gives 99. The grown case's -214748364600 comes back as kMin.
  const std::vector<Case> cases = {
      {"shrunk", 1000, 880, 120, 12},
      {"truncates 33.9 to 33", 2950, 1950, 1000, 33},
      {"unchanged", 500, 500, 0, 0},
      {"grew: -1.25 truncates to -1", 400, 405, -5, -1},
      {"grew: -0.33 truncates toward zero", 300, 301, -1, 0},
      {"empty base", 0, 0, 0, 0},
      {"zero base with an after size", 0, 10, -10, 0},
      {"largest base, all saved", kMax, 0, kMax, 100},
      {"largest base, one byte left", kMax, 1, kMax - 1, 99},
      {"largest base, one byte saved", kMax, kMax - 1, 1, 0},
      {"largest sizes, grown", 1, kMax, 1 - kMax, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunState& run = State();
    run.doc_size_before = c.before;
    run.doc_size_after = c.after;
    run.size_sum_before = 0;
    run.size_sum_after = 0;
    EXPECT_EQ(BaseStats(true, false), c.bytes);
    EXPECT_EQ(BaseStats(true, true), c.percent);
    EXPECT_EQ(BaseStats(false, false), 0);
    EXPECT_EQ(BaseStats(false, true), 0);
    // Swapping moves the pair into the job sums and zeroes the document sizes, showing that each
    // side reads only its own sizes.
    std::swap(run.doc_size_before, run.size_sum_before);
    std::swap(run.doc_size_after, run.size_sum_after);
    EXPECT_EQ(BaseStats(false, false), c.bytes);
    EXPECT_EQ(BaseStats(false, true), c.percent);
    EXPECT_EQ(BaseStats(true, false), 0);
  }
}

TEST_F(StatisticsTest, PercentTextTable) {
  struct Case {
    int32_t before;
    int32_t after;
    const char* text;
  };
  // The percentage text rounds to two places (3 to 1 gives 66.67), uses thousands separators on
  // large values, and gives 0.00 for a zero base.
  const std::vector<Case> cases = {
      {800, 500, "37.50"},      {400, 405, "-1.25"},
      {0, 0, "0.00"},           {0, 25, "0.00"},
      {700, 700, "0.00"},       {3, 2, "33.33"},
      {3, 1, "66.67"},          {kMax, 0, "100.00"},
      {kMax, kMax - 1, "0.00"}, {1, kMax, "-214,748,364,600.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
    RunState& run = State();
    run.doc_size_before = c.before;
    run.doc_size_after = c.after;
    run.size_sum_before = 0;
    run.size_sum_after = 0;
    EXPECT_EQ(SavingsText(0, false, true), c.text);
    EXPECT_EQ(SavingsText(0, true, true), "0.00");
    std::swap(run.doc_size_before, run.size_sum_before);
    std::swap(run.doc_size_after, run.size_sum_after);
    EXPECT_EQ(SavingsText(0, true, true), c.text);
    EXPECT_EQ(SavingsText(0, false, true), "0.00");
  }
}

TEST_F(StatisticsTest, PercentTextIgnoresTheIndex) {
  State().doc_size_before = 800;
  State().doc_size_after = 500;
  // A document counter set to 999 shows that the percentage reads the sizes, not any counter.
  Statistics().document[20] = 999;
  for (int index : {0, 1, 28, 29, 255}) EXPECT_EQ(SavingsText(index, false, true), "37.50");
}

TEST_F(StatisticsTest, PercentTextUsesTheLocaleSeparator) {
  platform::LocaleFormats formats;
  formats.decimal_separator = ',';
  formats.thousands_separator = '.';
  platform::SetFormats(formats);
  State().doc_size_before = 800;
  State().doc_size_after = 500;
  EXPECT_EQ(SavingsText(0, false, true), "37,50");
  // Restores the defaults so the comma separator does not carry over.
  platform::SetFormats(platform::LocaleFormats{});
}

TEST_F(StatisticsTest, StoppedDocumentCountsAsUnchanged) {
  State().batch = true;
  ResetJobStatistics();
  RunDocument(1000, 700, {{11, 300}});

  // The next document is read and measured, then stops with an error.
  ResetDocumentStatistics();
  RunState& run = State();
  run.doc_size_before = 400;
  run.size_sum_before += 400;
  // A 90-character text against 100 records 10 saved on category 11.
  RecordSaving(std::string(90, 'x'), 11, 100);
  // The stopped document counts as unchanged: its after size becomes its before size, 400, and the
  // job's after sum grows by the same 400, from 700 to 1100.
  CountStoppedDocumentAsUnchanged();

  EXPECT_EQ(run.doc_size_after, 400);
  EXPECT_EQ(run.size_sum_before, 1400);
  EXPECT_EQ(run.size_sum_after, 1100);
  EXPECT_EQ(BaseStats(true, false), 0);
  EXPECT_EQ(BaseStats(true, true), 0);
  EXPECT_EQ(SavingsText(0, false, true), "0.00");
  EXPECT_EQ(BaseStats(false, false), 300) << "the job's reduction leaves the stopped document out";
  // What its passes recorded stays readable, without a total or job share.
  EXPECT_EQ(SavingsText(21, false, false), "10");
  EXPECT_EQ(SavingsText(0, false, false), "0");
  EXPECT_EQ(SavingsText(21, true, false), "300");
  // The stopped document's 10 reached neither the job counter nor the job total, which keep the
  // first document's 300.
  EXPECT_EQ(SavingsText(0, true, false), "300");
}

}  // namespace
}  // namespace brevix
