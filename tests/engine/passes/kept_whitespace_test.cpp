#include "passes/kept_whitespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_state.h"
#include "pipeline.h"
#include "run_state.h"

namespace brevix {
namespace {

struct MarkCase {
  const char* what;
  std::string text;
  bool preserved;
  bool zero_width;
};

// The reading looks at many bytes at a time: each mark is put at places on
// both sides of where a round of bytes ends, among bytes that look like a
// mark's without being one.
TEST(KeptWhitespaceMarksTest, EachMarkIsFoundWhereverItStands) {
  const std::string noise =
      " http://x.org/?a=1&amp;b=2 \xC3\x8B &#8204; &#x200c; &#18203; xml:lang &Zopf; ";
  const std::vector<MarkCase> cases = {
      {"none", "", false, false},
      {"xml:space", "<text xml:space=preserve>", true, false},
      {"in capitals", "XML:SPACE", true, false},
      {"UTF-8", "\xE2\x80\x8B", false, true},
      {"decimal", "&#8203;", false, true},
      {"hexadecimal", "&#x200B;", false, true},
      {"by name", "&ZeroWidthSpace;", false, true},
      {"both", "&#8203;xml:space", true, true},
  };
  for (const MarkCase& c : cases) {
    for (size_t at : {0, 1, 29, 31, 32, 33, 62, 63, 64, 65, 127, 200}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at));
      const std::string doc = std::string(at, 'a') + c.text + noise + std::string(70, 'b');
      const KeptWhitespaceMarks marks = ReadKeptWhitespaceMarks(doc);
      EXPECT_EQ(marks.preserved_space, c.preserved);
      EXPECT_EQ(marks.zero_width_space, c.zero_width);
    }
  }
}

using KeptWhitespacePipelineTest = EngineStateTest;

// The pipeline reads the marks of each document before its blocks.
TEST_F(KeptWhitespacePipelineTest, DocumentsWithAndWithoutMarks) {
  State().options.OptimizeLines = 1;
  State().options.WordWrap = 250;
  std::string doc = "<html><body><p>a&#8203;\nb\nc</p></body></html>";
  RunDocumentPipeline(doc, "doc.htm", "unused.htm", true);
  EXPECT_EQ(doc, "<html><body><p>a&#8203;b c</p></body></html>");
  doc = "<html><body><svg><text xml:space=preserve>a\nb</text></svg>\nc</body></html>";
  RunDocumentPipeline(doc, "doc.htm", "unused.htm", true);
  EXPECT_EQ(doc, "<html><body><svg><text xml:space=preserve>a\nb</text></svg> c</body></html>");
}

}  // namespace
}  // namespace brevix
