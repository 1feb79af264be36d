/*
 * Exercises EntityPass, which rewrites named character references as shorter numeric ones at the
 * level set in StandardizeChars and leaves raw-text content alone. It also covers
 * InsertCharsetMeta, which adds a Latin-1 META after HEAD or HTML when UseISOTag is on and the
 * document does not settle its charset. The fixture helpers set these options in State() on every
 * call and return the rewritten copy; Saved reads the saving that both steps book at one
 * statistics index. The last tests go through the exported buffer calls, where a result longer
 * than the input cannot be returned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "brevix.h"
#include "engine_state.h"
#include "passes/passes.h"
#include "run_state.h"
#include "statistics.h"
#include "test_env.h"

namespace brevix {
namespace {

// Index into Statistics().document where both the entity pass and the charset step book their
// savings.
constexpr int kEntityCategory = 13;
// The declaration the charset step inserts. A test below asserts its 72-character length, so an
// insertion alone books a saving of -72.
const std::string kMeta =
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">";

class EntitiesTest : public EngineStateTest {
 protected:
  // Sets both options on each call so that no earlier case's level or charset choice carries over.
  // The block is taken by value and returned rewritten.
  static std::string Entities(std::string block, uint8_t level, bool iso_tag = false) {
    State().options.StandardizeChars = level;
    State().options.UseISOTag = iso_tag ? 1 : 0;
    EntityPass(block);
    return block;
  }
  // The second argument makes the step book its own saving, as the test of its negative saving
  // shows.
  static std::string Charset(std::string block) {
    State().options.UseISOTag = 1;
    InsertCharsetMeta(block, true);
    return block;
  }
  static int32_t Saved() { return Statistics().document[kEntityCategory]; }
};

TEST_F(EntitiesTest, EachLevelConvertsWhatItAllows) {
  // One space, one quotation mark and one accented letter, so each level shows which of the three
  // kinds it converts.
  const std::string in = "a&nbsp;b &quot;c&quot; &eacute;";
  struct Case {
    uint8_t level;
    std::string out;
  };
  // Levels 1, 6 and 255 convert all three. Level 2 keeps &quot;, level 3 keeps &nbsp;, level 4
  // keeps both, and level 5 keeps only the letter's name.
  const std::vector<Case> cases = {
      {1, "a&#32;b &#34;c&#34; &#233;"},   {2, "a&#32;b &quot;c&quot; &#233;"},
      {3, "a&nbsp;b &#34;c&#34; &#233;"},  {4, "a&nbsp;b &quot;c&quot; &#233;"},
      {5, "a&#32;b &#34;c&#34; &eacute;"}, {6, "a&#32;b &#34;c&#34; &#233;"},
      {255, "a&#32;b &#34;c&#34; &#233;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    EXPECT_EQ(Entities(in, c.level), c.out);
  }
}

// In what a browser reads as raw text an entity shows as written: only the
// first STYLE is cut out before the passes, and every element of the kind
// reads its content so. Where entities count (TITLE, TEXTAREA, NOSCRIPT's
// markup, attribute values) and after each element they convert.
TEST_F(EntitiesTest, RawTextKeepsItsEntities) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A "</styles>" or a missing end tag leaves the rest of the block raw. In the SCRIPT case, HTML
  // parsing reads the "<!--<script" inside the string so that the first "</script>" stays part of
  // the script. Only the entity after the second end tag converts.
  const Case cases[] = {
      {"<style>a:after{content:\"&pound;\"}</style>&pound;",
       "<style>a:after{content:\"&pound;\"}</style>&#163;"},
      {"<p>&pound;<STYLE media=print>b{content:\"&pound;\"}</STYLE >&pound;",
       "<p>&#163;<STYLE media=print>b{content:\"&pound;\"}</STYLE >&#163;"},
      {"<style>&pound;</styles>&pound;", "<style>&pound;</styles>&pound;"},
      {"<style>&pound;", "<style>&pound;"},
      {"<iframe>&pound;</iframe>&pound;", "<iframe>&pound;</iframe>&#163;"},
      {"<noembed>&pound;</noembed><noframes>&pound;</noframes>",
       "<noembed>&pound;</noembed><noframes>&pound;</noframes>"},
      {"<xmp>&pound;</xmp><plaintext>&pound;", "<xmp>&pound;</xmp><plaintext>&pound;"},
      {"<script>'<!--<script></script>&pound;'</script>&pound;",
       "<script>'<!--<script></script>&pound;'</script>&#163;"},
      {"<!-- <style> -->&pound;", "<!-- <style> -->&#163;"},
      {"<p title='<style>'>&pound;", "<p title='<style>'>&#163;"},
      {"<title>&pound;</title><textarea>&pound;</textarea>",
       "<title>&#163;</title><textarea>&#163;</textarea>"},
      {"<noscript>&pound;</noscript>", "<noscript>&#163;</noscript>"},
      {"<img alt=\"&pound;\"><style>&pound;</style>", "<img alt=\"&#163;\"><style>&pound;</style>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Entities(c.in, 1), c.out);
  }
}

// The quotation mark stays a quotation mark: an apostrophe would show a
// different character and could end a value quoted with apostrophes.
TEST_F(EntitiesTest, QuotationMarkKeepsItsCharacter) {
  // At level 1 &quot; becomes its number inside an apostrophe-quoted value, and the value's
  // quoting is untouched.
  EXPECT_EQ(Entities("<img alt='say &quot;hi&quot;'>", 1), "<img alt='say &#34;hi&#34;'>");
}

TEST_F(EntitiesTest, NamedEntitiesFollowTheTable) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // The cases run at level 4, which keeps &nbsp; and &quot;. Named letters and symbols convert
  // only when spelled as the table has them, with a semicolon. &TRADE; is taken in capitals, while
  // &EACUTE; and &Szlig; are not.
  const std::vector<Case> cases = {
      {"capital A grave and acute are not in code order", "&Agrave;&Aacute;", "&#192;&#193;"},
      {"both ends of the table", "&trade;&thorn;", "&#153;&#254;"},
      {"symbols", "&pound;&frac12;&laquo;&raquo;&micro;&middot;",
       "&#163;&#189;&#171;&#187;&#181;&#183;"},
      {"the trade mark in capitals", "&TRADE;", "&#153;"},
      // Browsers know no "&Trade;": it shows as written, so it stays.
      {"the trade mark in mixed case", "&Trade;", "&Trade;"},
      {"other names match their case exactly", "&EACUTE;&Szlig;", "&EACUTE;&Szlig;"},
      {"names no shorter as numbers and the left-out ones", "&sect;&reg;&Acirc;&times;&divide;",
       "&sect;&reg;&Acirc;&times;&divide;"},
      {"a name without its semicolon", "&eacute &eacutex;", "&eacute &eacutex;"},
      {"an escaped ampersand", "&amp;eacute;&amp;nbsp;", "&amp;eacute;&amp;nbsp;"},
      {"stray ampersands around an entity", "&&eacute;;&", "&&#233;;&"},
      {"entities back to back", "&nbsp;&nbsp;&eacute;&eacute;", "&nbsp;&nbsp;&#233;&#233;"},
      {"inside attribute values", "<a title=\"&Eacute;t&eacute;\">", "<a title=\"&#201;t&#233;\">"},
      {"at the very end", "x&uuml;&ntilde;", "x&uuml;&#241;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Entities(c.in, 4), c.out);
  }
}

TEST_F(EntitiesTest, EntitySavingsIncludeTheCharsetDeclaration) {
  State().statistics_on = true;
  // &nbsp; (6) to &#32; (5) saves 1 and &eacute; (8) to &#233; (6) saves 2, for 3 in all.
  EXPECT_EQ(Entities("<p>&nbsp;&eacute;", 1), "<p>&#32;&#233;");
  EXPECT_EQ(Saved(), 3);

  Statistics() = Savings{};
  const std::string out = Entities("<html><head></head>&eacute;", 4, true);
  // Here the one &eacute; saves 2 and the inserted 72-character META costs 72, so the booked
  // saving is 2 - 72.
  EXPECT_EQ(out, "<html><head>" + kMeta + "</head>&#233;");
  EXPECT_EQ(Saved(), 2 - 72);
}

// The charset step rides on the entity pass: a block without "&" gets
// nothing, also when the declaration is asked for.
TEST_F(EntitiesTest, BlockWithoutAmpersandStaysWhole) {
  State().statistics_on = true;
  // A nonzero pass_len_before is left in place. With no "&" in the block, the booked saving still
  // stays 0 and no META goes in.
  State().pass_len_before = 99;
  EXPECT_EQ(Entities("<html><head><title>t</title></head>", 1, true),
            "<html><head><title>t</title></head>");
  EXPECT_EQ(Saved(), 0);
}

TEST_F(EntitiesTest, CharsetDeclarationGoesAfterHeadOrHtml) {
  // The expected savings of -72 rely on this length.
  ASSERT_EQ(kMeta.size(), 72u);
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // A META goes after HEAD, or after HTML when there is no HEAD tag. A "charset=" already present,
  // a byte-order mark or a byte above 127 stops it.
  const std::vector<Case> cases = {
      {"after the HEAD start tag", "<HTML><HEAD><TITLE>t</TITLE>",
       "<HTML><HEAD>" + kMeta + "<TITLE>t</TITLE>"},
      {"a HEAD with attributes", "<html><head profile=x>", "<html><head profile=x>" + kMeta},
      {"no HEAD: after the HTML start tag", "<html lang=en>\n<body>",
       "<html lang=en>" + kMeta + "\n<body>"},
      {"HEAD before HTML wins", "<head><html>", "<head>" + kMeta + "<html>"},
      {"a HEADER is no HEAD", "<html><body><header>x", "<html>" + kMeta + "<body><header>x"},
      {"a declared charset, in any case", "<html><head><meta CharSet=utf-8>",
       "<html><head><meta CharSet=utf-8>"},
      {"a declared charset with a blank", "<html><head><meta http-equiv=x content='a; charset =b'>",
       "<html><head><meta http-equiv=x content='a; charset =b'>"},
      {"\"charset=\" in text counts too", "<html><head>The charset=latin1 of this",
       "<html><head>The charset=latin1 of this"},
      {"neither HEAD nor HTML", "<body><p>x", "<body><p>x"},
      {"a HEAD start tag without its end", "<html><head", "<html><head"},
      {"a document that begins with a byte-order mark", "\xEF\xBB\xBF<html><head>",
       "\xEF\xBB\xBF<html><head>"},
      // Undeclared, these bytes are left to the browser's guess, which the
      // declaration would overrule: UTF-8 would show as Latin-1 letters.
      {"UTF-8 text", "<html><head></head>Caf\xC3\xA9", "<html><head></head>Caf\xC3\xA9"},
      {"a byte above 127", "<html><head></head>Caf\xE9", "<html><head></head>Caf\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Charset(c.in), c.out);
  }
}

TEST_F(EntitiesTest, CharsetStepAloneRecordsItsOwnNegativeSaving) {
  State().statistics_on = true;
  // Called with true, the step books the META's full 72 characters as a negative saving.
  EXPECT_EQ(Charset("<html>"), "<html>" + kMeta);
  EXPECT_EQ(Saved(), -72);

  // Called from the entity pass it leaves the recording to that pass.
  Statistics() = Savings{};
  std::string block = "<html>";
  // With false the step inserts the same META but books nothing, leaving the count to the entity
  // pass.
  InsertCharsetMeta(block, false);
  EXPECT_EQ(block, "<html>" + kMeta);
  EXPECT_EQ(Saved(), 0);
}

// The decision on the whole document: a declaration or a byte above 127
// anywhere, in a protected region or another block too, leaves no room for
// the declaration.
TEST_F(EntitiesTest, WholeDocumentSettlesTheCharset) {
  struct Case {
    const char* what;
    std::string document;
    bool settled;
  };
  // CharsetSettled looks at the whole document. A byte above 127, a byte-order mark, "charset"
  // followed by "=" with optional blanks, or an encoding in an XML declaration settles it. The
  // bare word, or "encoding=" in text, does not.
  const std::vector<Case> cases = {
      {"plain ASCII without a declaration", "<html><head></head><p>a &amp; b</p></html>", false},
      {"UTF-8 inside a PRE", "<html><head></head><pre>Caf\xC3\xA9</pre></html>", true},
      {"UTF-8 at the very end", "<html><head></head><p>x</p></html>\xC3\xA9", true},
      {"a byte-order mark", "\xEF\xBB\xBF<html><head>", true},
      {"a META charset", "<html><head><meta charset=\"utf-8\">", true},
      {"a META charset with blanks around the equals sign", "<html><meta charset\n =\tutf-8>",
       true},
      {"\"charset=\" inside a script counts too", "<html><script>m.charset = 'x'</script>", true},
      {"an XML declaration's encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html>", true},
      {"an XML declaration's encoding with blanks",
       "<?xml version='1.0' encoding = 'utf-8'?><html>", true},
      {"an XML declaration without an encoding", "<?xml version=\"1.0\"?><html><head>", false},
      {"\"encoding\" outside an XML declaration", "<html><p>encoding=utf-8</p>", false},
      {"the word charset without a value", "<html><p>Which charset?</p>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CharsetSettled(c.document), c.settled);
  }
}

TEST_F(EntitiesTest, SettledDocumentGetsNoDeclarationInAnyBlock) {
  // This flag for the whole document stops both the direct step and the one inside the entity
  // pass.
  State().doc_charset_settled = true;
  EXPECT_EQ(Charset("<html><head><title>t</title>"), "<html><head><title>t</title>");
  EXPECT_EQ(Entities("<html><head></head>a &amp; b", 4, true), "<html><head></head>a &amp; b");
}

TEST_F(EntitiesTest, CharsetStepNeedsItsOption) {
  std::string block = "<html><head>";
  // UseISOTag is not set here, so even with true the block comes back as it was.
  InsertCharsetMeta(block, true);
  EXPECT_EQ(block, "<html><head>");
}

// The exported buffer call has no capacity, so the document that the
// declaration makes longer cannot be handed back.
class CharsetBufferTest : public EngineStateTest {
 protected:
  // Writes a settings file into the sandbox, reads it back as the compression parameters, and asks
  // for the charset declaration through the exported InsertISOTag call.
  void SetUp() override {
    EngineStateTest::SetUp();
    const std::string settings = sandbox_.File("WebBrevix.ini");
    ASSERT_TRUE(::WriteSwitchTemplate(settings.c_str(), 1));
    int32_t error = 0;
    ASSERT_TRUE(::ReadCompressionParams(settings.c_str(), &error));
    ::InsertISOTag(1);
  }

  testenv::Sandbox sandbox_;
};

TEST_F(CharsetBufferTest, LongerResultLeavesTheBufferAndGivesMinusNine) {
  // The array is sized exactly to its literal and holds no entities, so the inserted META could
  // only make the document longer.
  char buffer[] = "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>x</BODY></HTML>";
  const std::string before = buffer;
  // The call returns -9 and leaves the buffer as it was.
  EXPECT_EQ(::CompressHTMLBuffer("buffer.htm", buffer), -9);
  EXPECT_EQ(std::string(buffer), before);
  int32_t last_error = 0;
  int32_t error_count = 0;
  ::GetOptErrors(&last_error, &error_count);
  EXPECT_EQ(last_error, -9);
}

TEST_F(CharsetBufferTest, ResultThatFitsComesBackWithTheDeclaration) {
  // Level 4 keeps &nbsp; and &quot; but converts &eacute;.
  uint8_t level = 4;
  ::CompressCharEntities(&level);
  std::string text = "<HTML><HEAD></HEAD><BODY>";
  // Forty &eacute; turned into &#233; save 2 each, 80 in all, which covers the 72-character META.
  // The result is 8 characters shorter and fits the buffer.
  for (int i = 0; i < 40; ++i) text += "&eacute;";
  text += "</BODY></HTML>";
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');

  EXPECT_EQ(::CompressHTMLBuffer("buffer.htm", buffer.data()), 0);
  std::string expected = "<HTML><HEAD>" + kMeta + "</HEAD><BODY>";
  for (int i = 0; i < 40; ++i) expected += "&#233;";
  expected += "</BODY></HTML>";
  EXPECT_EQ(std::string(buffer.data()), expected);
}

}  // namespace
}  // namespace brevix
