#include "passes/html_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/passes.h"
#include "passes/tag_passes.h"
#include "passes/tag_scan.h"
#include "run_state.h"

namespace brevix {
namespace {

class HtmlElementsTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    State().options.StripQuotes = 1;
  }
};

// Where the probe stands, `P` in a case's text.
constexpr std::string_view kProbe = "<em width=\"5\">";

std::string WithProbe(std::string_view text) {
  std::string out(text);
  out.replace(out.find('P'), 1, kProbe);
  return out;
}

// Whether NextTag reads a tag where the probe stands.
bool NextTagReadsProbe(const std::string& text) {
  const size_t probe = text.find(kProbe);
  size_t at = 0;
  HtmlTag tag;
  while (NextTag(text, &at, &tag)) {
    if (tag.start == probe) return true;
  }
  return false;
}

// Every reader of the passes finds a tag where a browser reads one, and
// none inside what every browser reads as text.
TEST_F(HtmlElementsTest, ReadersFindTagsOnlyWhereBrowsersReadThem) {
  struct Case {
    const char* text;  // `P` is the probe
    bool tag;
  };
  const Case cases[] = {
      {"P", true},
      {"<iframe>P</iframe>", false},
      {"<IFRAME src=x>a</IFRAME>P", true},
      {"<iframe>P", false},
      {"<iframe></iframes>P</iframe>", false},
      {"<iframe><!-- </iframe> -->P", true},
      {"<noembed>P</noembed>", false},
      {"<NoFrames>P</NoFrames>", false},
      {"<noframes>a</noframes>P", true},
      // Markup where scripts do not run, and shown there.
      {"<noscript>P</noscript>", true},
      {"<style>P</style>", false},
      {"<style>a</style><p><style>P</style>", false},
      {"<title>P</title>", false},
      {"<textarea>P</textarea>", false},
      {"<xmp>P</xmp>", false},
      {"<plaintext>P", false},
      {"<plaintext></plaintext>P", false},
      {"<script>P</script>", false},
      {"<script>'<!--'</script>P", true},
      // Escaped text: a "<script" after "<!--" hides the next "</script".
      {"<script>'<!--<script>'</script>P</script>", false},
      {"<script>'<!--<script>'</script>--></script>P", true},
      {"<script>'<!--<script>-->'</script>P", true},
      {"<script>'<!--<script></script>-->'</script>P", true},
      {"<script>'<!-- -->'<script></script>P", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = WithProbe(c.text);
    EXPECT_EQ(NextTagReadsProbe(text), c.tag);

    std::string unquoted = text;
    QuoteRemovalPass(unquoted);
    EXPECT_EQ(unquoted.find("<em width=5>") != std::string::npos, c.tag) << unquoted;

    std::string alone = text;
    EmToI(alone);
    EXPECT_EQ(alone.find("<I width=\"5\">") != std::string::npos, c.tag) << alone;

    std::string shared = text;
    RenameReading reading;
    EmToI(shared, reading);
    EXPECT_EQ(shared, alone);
  }
}

TEST(HtmlElementTableTest, NamesInAnyCaseFindTheirEntry) {
  using namespace element;
  struct Case {
    const char* name;
    uint16_t has;
  };
  const Case cases[] = {
      {"IMG", kVoid},
      {"Div", kBlock},
      {"noscript", kTextWhereScripting},
      {"STYLE", kRawText},
      {"title", kEscapableText},
      {"script", kScriptText},
      {"xmp", kRawText},
      {"plaintext", kEndlessText},
      {"template", kHidden},
      {"dialog", kHiddenWithoutOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ElementInfo* e = FindElement(c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->properties & c.has, 0);
  }
  for (const char* unknown : {"", "em", "blockquotes", "styl", "i\xC4mg"}) {
    EXPECT_EQ(FindElement(unknown), nullptr) << unknown;
  }
}

// The readers' quick question agrees with the table for every entry, in
// every case.
TEST(HtmlElementTableTest, TextElementsAreThoseOfTheTable) {
  for (const ElementInfo& e : element_table::kElements) {
    SCOPED_TRACE(e.name);
    std::string upper(e.name);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (const std::string& name : {std::string(e.name), upper}) {
      const ElementInfo* text = TextElementNamed(name, 0, name.size());
      const bool is_text =
          (e.properties & (element::kTextContent | element::kTextWhereScripting)) != 0;
      EXPECT_EQ(text != nullptr, is_text);
      if (text != nullptr) {
        EXPECT_EQ(text->name, e.name);
      }
    }
  }
}

// The contents are found wherever the element stands, in any case, among
// tags of the same first letters.
TEST(HtmlElementTableTest, TextContentsAreFoundAtEveryPlace) {
  using namespace element;
  for (size_t before = 0; before < 40; ++before) {
    for (const char* start : {"<style>", "<NOFRAMES>", "<iframe src=x>", "<noscript>"}) {
      SCOPED_TRACE(std::to_string(before) + start);
      const std::string lead = std::string(before, 'x') + "<s><t><p><i>";
      const std::string text = lead + start + "a</" + (start + 1);
      const std::vector<TextContent> found = TextContents(text, kRawText | kTextWhereScripting);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].begin, lead.size() + std::string_view(start).size());
      EXPECT_EQ(found[0].end, found[0].begin + 1);
      EXPECT_TRUE(TextContents(text, kEscapableText).empty());
    }
  }
}

}  // namespace
}  // namespace brevix
