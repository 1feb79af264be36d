/*
 * Tests the protection of regions that compression passes must not touch. RegionStore cuts ASP
 * blocks, scripts, the first style block and preformatted elements out of a document and leaves a
 * marker for each. RestoreRegions swaps the markers back after the passes, which these tests play
 * by editing the text between the two calls. RegionTags is a single scan reporting which region
 * names occur, and ReadRegions reads spans as an HTML tokenizer would, honouring comments,
 * attribute values and text elements. Errors are counted in the shared run record, which the
 * fixture resets around each test.
 */
#include "regions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run_state.h"

namespace brevix {
namespace {

// Shorthand for the shared run record, which holds error_count.
RunState& State() {
  return Run();
}

class RegionsTest : public ::testing::Test {
 protected:
  // Resetting on both sides keeps error counts from reaching the next test, whether or not it uses
  // this fixture.
  void SetUp() override { State() = RunState{}; }
  void TearDown() override { State() = RunState{}; }

  static int32_t CutAll(RegionStore& store, std::string& text) { return store.CutRegions(text); }

  // The markers in `text`, in order.
  static std::vector<std::string> Markers(const RegionStore& store, const std::string& text) {
    // Each occurrence of the prefix is taken through the next '>'. If no '>' follows, find yields
    // npos and the length wraps, so substr takes the rest of the text. The search resumes one byte
    // on, so overlapping starts are also found.
    std::vector<std::string> found;
    const std::string& prefix = store.marker_prefix();
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      found.push_back(text.substr(at, text.find('>', at) + 1 - at));
    }
    return found;
  }

  // Fails the test when the text is absent; the ASSERT returns only from this helper, so the
  // caller carries on.
  static void EraseFirst(std::string& text, const std::string& what) {
    const size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    text.erase(at, what.size());
  }
};

TEST_F(RegionsTest, EveryKindIsCutAndComesBackExactly) {
  // Each case cuts, counts the markers, restores and compares with the input byte for byte. A
  // region inside another shares the outer marker, so "ASP inside script" leaves 1. Only the first
  // style is cut, so two style blocks leave 1.
  struct Case {
    const char* what;
    std::string doc;
    size_t markers;  // left in the text after the cuts
  };
  const std::vector<Case> cases = {
      {"ASP blocks", "<html><%= a %> x <% b %></html>", 2},
      {"empty ASP block and the ones after it", "<html><%%>1<%x%>2<%%></html>", 3},
      {"script blocks", "<SCRIPT>a<b</script><script src=x></script>", 2},
      {"first style block only", "<style>p{}</style><style>q{}</style>", 1},
      {"style end tag with blanks", "<style>p{}</style >x", 1},
      {"pre with and without attributes", "<pre>  a </pre><PRE class=\"x\">\n b</Pre >", 2},
      {"two pre blocks separated by a line end", "<pre>a</pre>\r\n<pre>b</pre>", 2},
      {"textarea", "<textarea name=t>  keep\n  this</textarea>", 1},
      {"listing, xmp, plaintext", "<listing>b</listing><xmp>c</xmp><plaintext>a</plaintext>", 3},
      {"xmp inside pre", "<pre> <xmp> x </xmp> </pre>", 1},
      {"pre inside xmp", "<xmp> <pre> x </pre> </xmp>", 1},
      {"ASP inside script", "<script>var a='<%= v %>';</script>", 1},
      {"ASP inside pre", "<pre><% x %></pre>", 1},
      {"style inside script", "<script>w('<style>a{}</style>')</script>", 1},
      {"names that only begin alike stay", "<prefix>a</prefix><xmpx>b</xmpx><textareas>", 0},
      {"bytes next to the ASP delimiters", "<\xFE\xFE><%\xFE%>\xFE>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, because error_count is checked below.
    State() = RunState{};
    RegionStore store(c.doc);
    std::string text = c.doc;
    ASSERT_EQ(CutAll(store, text), kOk);
    const std::vector<std::string> markers = Markers(store, text);
    EXPECT_EQ(markers.size(), c.markers) << text;
    // Markers must look like tags, opening with '<' and closing with '>'.
    for (const std::string& marker : markers) {
      EXPECT_EQ(marker.front(), '<');
      EXPECT_EQ(marker.back(), '>');
    }
    EXPECT_EQ(store.RestoreRegions(text), kOk);
    EXPECT_EQ(text, c.doc);
    EXPECT_EQ(State().error_count, 0);
  }
}

TEST_F(RegionsTest, CutTextKeepsNothingOfTheRegions) {
  // After the cut, none of the region openers or closers remain, and text outside the regions,
  // such as the html tags, is left as it was.
  const std::string doc =
      "<html><%a%><style>s</style><script>j</script><pre class=p>p</pre>"
      "<textarea>t</textarea><xmp>x</xmp></html>";
  RegionStore store(doc);
  std::string text = doc;
  ASSERT_EQ(CutAll(store, text), kOk);
  for (const char* gone : {"<%", "%>", "<style", "<script", "<pre", "<textarea", "<xmp"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in " << text;
  }
  EXPECT_EQ(text.substr(0, 6), "<html>");
  EXPECT_EQ(text.substr(text.size() - 7), "</html>");
}

TEST_F(RegionsTest, MarkerFormIsOneTheDocumentLacks) {
  // The prefix must be absent from the lowercased document, so a look-alike in any letter case
  // forces a different form.
  for (const std::string doc : {"<html>", "<html><@wb0_S0@>", "<@WB0_<@wb1_<@wb01_<html>"}) {
    SCOPED_TRACE(doc);
    RegionStore store(doc);
    const std::string& prefix = store.marker_prefix();
    std::string lower_doc;
    // Casting to unsigned char keeps tolower defined for bytes with the high bit set.
    for (char c : doc) lower_doc += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower_doc.find(prefix), std::string::npos) << prefix;
    EXPECT_EQ(prefix.front(), '<');
  }
  // The document's own marker look-alikes reach the output as text.
  const std::string doc = "<@wb0_S0@><script>x</script><@wb0_P0@>";
  RegionStore store(doc);
  std::string text = doc;
  ASSERT_EQ(CutAll(store, text), kOk);
  EXPECT_EQ(store.RestoreRegions(text), kOk);
  EXPECT_EQ(text, doc);
}

TEST_F(RegionsTest, RegionsComeBackByIdentity) {
  // A pass takes the first script's marker away with the text around it.
  const std::string doc =
      "<html><i><script>old()</script></i><script>live()</script><pre>p</pre></html>";
  RegionStore store(doc);
  std::string text = doc;
  ASSERT_EQ(CutAll(store, text), kOk);
  const std::vector<std::string> markers = Markers(store, text);
  // Three markers: two scripts and the pre.
  ASSERT_EQ(markers.size(), 3u);
  EraseFirst(text, "<i>" + markers[0] + "</i>");
  EXPECT_EQ(store.RestoreRegions(text), kOk);
  EXPECT_EQ(text, "<html><script>live()</script><pre>p</pre></html>");
}

TEST_F(RegionsTest, RegionsMovedByThePassesFollowTheirMarkers) {
  const std::string doc = "<html><script>1</script>a<script>2</script>b<%3%></html>";
  RegionStore store(doc);
  std::string text = doc;
  ASSERT_EQ(CutAll(store, text), kOk);
  const std::vector<std::string> m = Markers(store, text);
  ASSERT_EQ(m.size(), 3u);
  // With the markers placed in reverse order, their regions come back in that new order.
  text = "<html>" + m[2] + m[1] + m[0] + "</html>";
  EXPECT_EQ(store.RestoreRegions(text), kOk);
  EXPECT_EQ(text, "<html><%3%><script>2</script><script>1</script></html>");
}

TEST_F(RegionsTest, LostStyleMarkerGivesMinus3AndDropsTheBlock) {
  // Losing a style marker makes restore return kStyleMarkerMissing, and the style block is not put
  // back anywhere.
  const std::string doc = "<html><style>a{}</style></html>";
  RegionStore store(doc);
  std::string text = doc;
  ASSERT_EQ(CutAll(store, text), kOk);
  const std::vector<std::string> m = Markers(store, text);
  ASSERT_EQ(m.size(), 1u);
  EraseFirst(text, m[0]);
  EXPECT_EQ(store.RestoreRegions(text), kStyleMarkerMissing);
  EXPECT_EQ(text, "<html></html>");
}

TEST_F(RegionsTest, ScriptStoreGrowsAsNeeded) {
  std::string doc = "<html>";
  // 300 scripts is above the 255 limit placed on preformatted blocks, and every script must still
  // be cut and restored.
  for (int i = 0; i < 300; ++i) doc += "<script>s" + std::to_string(i) + "()</script>\n";
  doc += "</html>";
  RegionStore store(doc);
  std::string text = doc;
  ASSERT_EQ(CutAll(store, text), kOk);
  EXPECT_EQ(Markers(store, text).size(), 300u);
  EXPECT_EQ(store.RestoreRegions(text), kOk);
  EXPECT_EQ(text, doc);
}

TEST_F(RegionsTest, AspStoreGrowsAsNeeded) {
  std::string doc = "<html>";
  // The same count for ASP blocks, which must also all round-trip.
  for (int i = 0; i < 300; ++i) doc += "<%= v" + std::to_string(i) + " %>";
  doc += "</html>";
  RegionStore store(doc);
  std::string text = doc;
  ASSERT_EQ(CutAll(store, text), kOk);
  EXPECT_EQ(store.RestoreRegions(text), kOk);
  EXPECT_EQ(text, doc);
}

TEST_F(RegionsTest, AtMost255PreformattedBlocksOfAllKinds) {
  // Builds n blocks of a tag, with the end tag using the name before the first blank. For example,
  // "pre class=x" gives <pre class=x>0</pre>.
  const auto blocks = [](const std::string& tag, int n) {
    std::string s;
    const std::string name = tag.substr(0, tag.find(' '));
    for (int i = 0; i < n; ++i) s += "<" + tag + ">" + std::to_string(i) + "</" + name + ">";
    return s;
  };
  struct Case {
    const char* what;
    std::string doc;
    int32_t result;
  };
  // Plain PRE, XMP and a PRE with only a trailing blank share one limit of 255. The 256th fails
  // with kTooManyPreformatted and counts one error. PRE with real attributes and TEXTAREA are
  // still cut but are not counted.
  const std::vector<Case> cases = {
      {"255 pre", blocks("pre", 255), kOk},
      {"256 pre", blocks("pre", 256), kTooManyPreformatted},
      {"200 xmp and 55 pre", blocks("xmp", 200) + blocks("pre", 55), kOk},
      {"255 xmp and one pre", blocks("xmp", 255) + blocks("pre", 1), kTooManyPreformatted},
      // PRE with attributes and TEXTAREA are protected but not limited.
      {"255 pre and one textarea", blocks("pre", 255) + blocks("textarea", 1), kOk},
      {"255 pre and 300 pre with attributes", blocks("pre", 255) + blocks("pre class=x", 300), kOk},
      {"255 pre and one pre with a blank", blocks("pre", 255) + blocks("pre ", 1),
       kTooManyPreformatted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State() = RunState{};
    RegionStore store(c.doc);
    std::string text = c.doc;
    EXPECT_EQ(CutAll(store, text), c.result);
    EXPECT_EQ(State().error_count, c.result == kOk ? 0 : 1);
    if (c.result == kOk) {
      // Every passing case has exactly 255 limited blocks, so the counter shows which blocks were
      // counted.
      EXPECT_EQ(store.limited_preformatted_count(), 255u);
      EXPECT_EQ(store.RestoreRegions(text), kOk);
      EXPECT_EQ(text, c.doc);
    }
  }
}

TEST_F(RegionsTest, UnclosedRegions) {
  struct Case {
    const char* what;
    std::string doc;
    int32_t result;
    int32_t counted;
  };
  // ASP failures return kUnclosedScript without counting an error, while unclosed scripts and
  // preformatted elements count one. A %> before any <% also fails.
  const std::vector<Case> cases = {
      {"ASP without end", "<html><%ok%><% x </html>", kUnclosedScript, 0},
      {"ASP end before its start", "<html>%><%</html>", kUnclosedScript, 0},
      {"script without end", "<script>a</scrip>", kUnclosedScript, 1},
      {"script end tag without >", "<script>a</script", kUnclosedScript, 1},
      {"script end inside its doubly escaped text", "<script><!--<script></script>",
       kUnclosedScript, 1},
      {"pre without end", "<pre>a</prex>", kUnclosedPreformatted, 1},
      {"pre end tag without >", "<pre>a</pre", kUnclosedPreformatted, 1},
      {"textarea without end", "<textarea>a", kUnclosedPreformatted, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State() = RunState{};
    RegionStore store(c.doc);
    std::string text = c.doc;
    EXPECT_EQ(CutAll(store, text), c.result);
    EXPECT_EQ(State().error_count, c.counted);
  }
}

TEST_F(RegionsTest, StyleProblemsLeaveTheTextToThePasses) {
  {
    SCOPED_TRACE("no end tag: counted, left as text");
    const std::string doc = "<html><style>p{}</html>";
    RegionStore store(doc);
    std::string text = doc;
    EXPECT_EQ(store.CutRegions(text), kOk);
    EXPECT_EQ(text, doc);
    EXPECT_EQ(State().error_count, 1);
    EXPECT_EQ(store.RestoreRegions(text), kOk);
  }
  {
    SCOPED_TRACE("end tag without >: nothing to cut");
    State() = RunState{};
    const std::string doc = "<html><style>p{}</style";
    RegionStore store(doc);
    std::string text = doc;
    EXPECT_EQ(store.CutRegions(text), kOk);
    EXPECT_EQ(text, doc);
    EXPECT_EQ(State().error_count, 0);
    EXPECT_EQ(store.RestoreRegions(text), kOk);
    EXPECT_EQ(text, doc);
  }
}

// Documents built from fragments that touch every cut; the passes are played by
// deleting random markers. The output never holds a marker, regions whose
// markers stay come back, and with no marker deleted the output is the input.
TEST_F(RegionsTest, RandomDocumentsNeverLeakMarkers) {
  // The fragments include marker look-alikes and stray brackets to test prefix choice and the
  // marker scan.
  const std::vector<std::string> fragments = {"<pre>a  b</pre>",
                                              "<PRE class=x>\n</PRE>",
                                              "<xmp><pre>x</pre></xmp>",
                                              "<pre><xmp>y</xmp></pre>",
                                              "<textarea> t </textarea>",
                                              "<listing>l</listing>",
                                              "<plaintext>p</plaintext>",
                                              "<script>s<%=1%></script>",
                                              "<SCRIPT>if(a<b)c()</SCRIPT>",
                                              "<style>s{}</style>",
                                              "<%%>",
                                              "<% x %>",
                                              "text ",
                                              "<p>",
                                              "<@wb0_",
                                              "<@wb0_P0@>",
                                              "@>",
                                              "<",
                                              ">",
                                              "\r\n"};
  // A fixed seed makes every failing document repeat.
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    State() = RunState{};
    std::string doc = "<html>";
    const size_t count = random() % 25;
    for (size_t i = 0; i < count; ++i) doc += fragments[random() % fragments.size()];
    doc += "</html>";
    SCOPED_TRACE(doc);

    RegionStore store(doc);
    std::string text = doc;
    ASSERT_EQ(CutAll(store, text), kOk);
    // Odd rounds delete about a third of the markers, as a pass might.
    const bool delete_some = round % 2 == 1;
    if (delete_some) {
      for (const std::string& marker : Markers(store, text)) {
        if (random() % 3 == 0) EraseFirst(text, marker);
      }
    }
    // The result is ignored, since a deleted style marker gives an error code while the leak check
    // still applies.
    store.RestoreRegions(text);
    EXPECT_EQ(text.find(store.marker_prefix()), std::string::npos);
    if (!delete_some) {
      EXPECT_EQ(text, doc);
    }
  }
}

}  // namespace
}  // namespace brevix

namespace brevix {
namespace {

// The bits that RegionTags answers, one name at a time, as its header words
// them.
TEST(RegionTagsTest, OneLookAtEachTagAnswersForEveryName) {
  // A name matches at the start of a tag, so "<PREVIEW" and "<LINKS" count. The html end must be
  // exactly "<html>" or "</html>" in either case. A blank after '<' or a truncated name counts
  // nothing.
  struct Case {
    std::string_view text;
    std::string_view holds;  // p=PRE, t=PLAINTEXT, l=LISTING, x=XMP, a=TEXTAREA,
                             // s=SCRIPT, y=STYLE, h=html end, @=marker, %=ASP, k=LINK
  };
  const Case cases[] = {
      {"", ""},
      {"<", ""},
      {"<pre>", "p"},
      {"<PREVIEW", "p"},
      {"<plaintext>", "t"},
      {"<PLAINTEXT", "t"},
      {"<plaintex", ""},
      {"xxxxxxxx<plaintext", "t"},
      {"<listing><xmp><textarea>", "lxa"},
      {"<textare", ""},
      {"<script><style>", "sy"},
      {"<STYLE", "y"},
      {"<scrip", ""},
      {"<html>", "h"},
      {"<HTML>", "h"},
      {"<html lang=en>", ""},
      {"</html>", "h"},
      {"</HTML>", "h"},
      {"</html", ""},
      {"</h1></head>", ""},
      {"xxxxxxxxx</html>", "h"},
      {"<@wb0_", "@"},
      {"<%= x %>", "%"},
      {"<link rel=stylesheet>", "k"},
      {"<LINKS", "k"},
      {"<lin", ""},
      {"<listing><link>", "lk"},
      {"< pre></pre></script>", ""},
      {"<\xD0pre>", ""},
  };
  // Each text also behind a long run of other bytes, for the wide loop.
  for (const Case& c : cases) {
    for (const std::string& text :
         {std::string(c.text), std::string(100, 'x') + std::string(c.text)}) {
      SCOPED_TRACE(::testing::Message() << "text: \"" << text << "\"");
      const RegionTags tags(text);
      auto holds = [&](char k) { return c.holds.find(k) != std::string_view::npos; };
      EXPECT_EQ(tags.Holds(Preformatted::kPre), holds('p'));
      EXPECT_EQ(tags.Holds(Preformatted::kPlaintext), holds('t'));
      EXPECT_EQ(tags.Holds(Preformatted::kListing), holds('l'));
      EXPECT_EQ(tags.Holds(Preformatted::kXmp), holds('x'));
      EXPECT_EQ(tags.Holds(Preformatted::kTextarea), holds('a'));
      EXPECT_EQ(tags.HoldsScript(), holds('s'));
      EXPECT_EQ(tags.HoldsStyle(), holds('y'));
      EXPECT_EQ(tags.HoldsHtmlEnd(), holds('h'));
      EXPECT_EQ(tags.HoldsMarkerStart(), holds('@'));
      EXPECT_EQ(tags.HoldsAspStart(), holds('%'));
      EXPECT_EQ(tags.HoldsLink(), holds('k'));
    }
  }
}

}  // namespace
}  // namespace brevix

namespace brevix {
namespace {

// The regions of `text` as "kind:region text", with "!" after the kind
// letter for a region without an end tag and "?" for one whose end tag has
// no ">". Kinds: s SCRIPT, y STYLE, t PLAINTEXT, l LISTING, x XMP, p PRE,
// a TEXTAREA.
std::vector<std::string> Read(std::string_view text) {
  // Letters index "sytlxpa" by the span kind's numeric value, in the kind order listed above.
  std::vector<std::string> found;
  for (const RegionSpan& span : ReadRegions(text)) {
    std::string entry(1, "sytlxpa"[static_cast<int>(span.kind)]);
    if (span.ending == RegionSpan::Ending::kNoEndTag) entry += '!';
    if (span.ending == RegionSpan::Ending::kEndTagUnclosed) entry += '?';
    entry += ':';
    entry += text.substr(span.begin, span.end - span.begin);
    found.push_back(entry);
  }
  return found;
}

// A named input with the Read strings it must yield.
struct ReadCase {
  const char* what;
  std::string_view text;
  std::vector<std::string> regions;
};

// Checks each case three ways: the expected strings; the same spans when reading stops after
// RegionTags::LastRegionStart; and spans shifted by exactly the padding when 100 bytes come before
// the text.
void ExpectReadings(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << ": " << c.text);
    EXPECT_EQ(Read(c.text), c.regions);
    // Stopping after the last name that may begin a region finds the same.
    const size_t last = RegionTags(c.text).LastRegionStart();
    const std::vector<RegionSpan> all = ReadRegions(c.text);
    const std::vector<RegionSpan> until = ReadRegions(c.text, last);
    ASSERT_EQ(until.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(until[i].begin, all[i].begin);
      EXPECT_EQ(until[i].end, all[i].end);
      EXPECT_EQ(until[i].ending, all[i].ending);
    }
    // Behind a long text, for the wide loops.
    const std::string pad(100, 'x');
    const std::vector<RegionSpan> behind = ReadRegions(pad + std::string(c.text));
    ASSERT_EQ(behind.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(behind[i].begin, all[i].begin + pad.size());
      EXPECT_EQ(behind[i].end, all[i].end + pad.size());
      EXPECT_EQ(behind[i].ending, all[i].ending);
    }
  }
}

// Text, tags and their attribute values, declarations and comments: a
// region's start tag counts only where a tag begins.
TEST(ReadRegionsTest, DataStateFindsOnlyRealTags) {
  // Quoted attribute values, unterminated tags and bogus comments hide region names. Doctypes,
  // processing instructions and "</>" do not.
  ExpectReadings({
      {"each kind",
       "<p><script>a</script><style>b</style><xmp>c</xmp><pre>d</pre>",
       {"s:<script>a</script>", "y:<style>b</style>", "x:<xmp>c</xmp>", "p:<pre>d</pre>"}},
      {"names in any case, end tags with blanks and attributes",
       "<SCRIPT type=x>a</Script ><TEXTAREA>b</textarea foo=1><Listing>c</LISTING/>",
       {"s:<SCRIPT type=x>a</Script >", "a:<TEXTAREA>b</textarea foo=1>",
        "l:<Listing>c</LISTING/>"}},
      {"self-closing form opens the element", "<script/>a</script>", {"s:<script/>a</script>"}},
      {"longer names are other elements", "<scripts>a</scripts><pre-x>b</pre-x><xmpl>", {}},
      {"double-quoted attribute value", "<a title=\"<script>x</script>\">t</a>", {}},
      {"single-quoted value holding \">\"",
       "<a title='a><style>'>t</a><pre>p</pre>",
       {"p:<pre>p</pre>"}},
      {"unquoted value", "<a href=<script>x</script>", {}},
      {"end tag with a quoted value", "</a title=\"<script>\"><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"text \"<\" and a blank", "a < script> b <%x <3 <pre>p</pre>", {"p:<pre>p</pre>"}},
      {"tag that never ends", "<a title=\"x><script>y</script>", {}},
      {"value after the quote of another", "<a x=\"1\"y='<pre>'>a</pre>", {}},
      {"blanks around \"=\"", "<a x = \"<pre>\">a</pre>", {}},
      {"quote in an unquoted value after blanks", "<a x= name=\"<pre>\">a</pre>", {}},
      {"quote in an unquoted value", "<a b=c=\"d>e\"><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"name that begins with \"=\"", "<a =\"x>\"><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"doctype", "<!DOCTYPE html><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"processing instruction", "<?xml version=\"1.0\"?><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"bogus comment after \"</\"", "</ <script>x</script>", {}},
      {"bogus comment after \"<!\"", "<!x <script>x</script>", {}},
      {"\"</>\" is nothing", "</><pre>p</pre>", {"p:<pre>p</pre>"}},
  });
}

TEST(ReadRegionsTest, CommentsHideTags) {
  // "<!-->", "<!--->" and "--!>" end a comment, but "-- >" does not. An unclosed comment hides
  // everything after it.
  ExpectReadings({
      {"region tags in a comment", "<!-- <script> <style> <pre> <%x%> -->", {}},
      {"unclosed comment", "<!-- <pre>p</pre>", {}},
      {"\"<!-->\" ends at once", "<!--><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"\"<!--->\" ends at once", "<!---><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"\"--!>\" ends a comment", "<!-- a --!><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"\"-- >\" does not", "<!-- a -- > <pre>p</pre> -->", {}},
      {"dashes before the end", "<!-- a ---><pre>p</pre>", {"p:<pre>p</pre>"}},
      {"a style in a comment before the page's",
       "<!--<style>a{}</style>--><style>b</style>",
       {"y:<style>b</style>"}},
      {"a style start in a comment",
       "<!-- <style --><p>text</p><style>b</style>",
       {"y:<style>b</style>"}},
      {"conditional comment",
       "<!--[if IE]><script src=x></script><![endif]--><script>y</script>",
       {"s:<script>y</script>"}},
  });
}

// The elements whose content is text: a region's tag inside one is text.
TEST(ReadRegionsTest, TextElementsHideTags) {
  // Title, iframe, noembed and noframes are never regions but still hide region names. A second
  // style hides its content yet is not reported. Plaintext takes the rest of the text, even past
  // its own end tag.
  ExpectReadings({
      {"script in a title", "<title>About <script> tags</title><p>http://example.org/js</p>", {}},
      {"title ends only at its own end tag",
       "<title>a</titles><pre>b</title><pre>c</pre>",
       {"p:<pre>c</pre>"}},
      {"script in a textarea",
       "<textarea><script>\n// embed\n\nx()</script><!-- c --></textarea>",
       {"a:<textarea><script>\n// embed\n\nx()</script><!-- c --></textarea>"}},
      {"style and pre in an xmp",
       "<xmp><style>a</style><pre></xmp>",
       {"x:<xmp><style>a</style><pre></xmp>"}},
      {"script in a style",
       "<style>p:after{content:\"<script>\"}</style><script>x</script>",
       {"y:<style>p:after{content:\"<script>\"}</style>", "s:<script>x</script>"}},
      {"iframe, noembed, noframes",
       "<iframe><script>a</script></iframe><NOEMBED><pre></noembed><noframes><xmp></noframes>",
       {}},
      {"a second style is text too",
       "<style>a</style><style><script>x</script></style>",
       {"y:<style>a</style>"}},
      {"style and pre in a script",
       "<script>w('<style>a{}</style><pre>')</script><style>b</style>",
       {"s:<script>w('<style>a{}</style><pre>')</script>", "y:<style>b</style>"}},
      {"comment start in a textarea",
       "<textarea><!--</textarea><pre>p</pre>-->",
       {"a:<textarea><!--</textarea>", "p:<pre>p</pre>"}},
      {"unclosed textarea", "<textarea>a<pre>b</pre>", {"a!:<textarea>a<pre>b</pre>"}},
      {"end tag without \">\"", "<xmp>a</xmp", {"x?:<xmp>a</xmp"}},
      {"plaintext runs to the end",
       "<plaintext><script>x</script></plaintext><p>y",
       {"t:<plaintext><script>x</script></plaintext><p>y"}},
      {"plaintext without an end tag", "<plaintext>a", {"t!:<plaintext>a"}},
  });
}

TEST(ReadRegionsTest, ScriptEndsWhereTheTokenizerEndsIt) {
  // Within "<!--" in a script, an end tag still closes the script, unless an inner "<script" has
  // begun double escaping. Only "-->" or an inner "</script" ends double escaping.
  ExpectReadings({
      {"escaped end tag in a string",
       "<script>w('<\\/script>')</script>",
       {"s:<script>w('<\\/script>')</script>"}},
      {"end tag in a string", "<script>w('</script>')</script>", {"s:<script>w('</script>"}},
      {"end tag name must end", "<script>a</scripts></script>", {"s:<script>a</scripts></script>"}},
      {"end tag in escaped text",
       "<script><!-- w('</script>') --></script>",
       {"s:<script><!-- w('</script>"}},
      {"doubly escaped text",
       "<script><!--\nw('<script>x</script>');\n--></script><pre>p</pre>",
       {"s:<script><!--\nw('<script>x</script>');\n--></script>", "p:<pre>p</pre>"}},
      {"doubly escaped text ends at \"-->\"",
       "<script><!--<script>--></script>",
       {"s:<script><!--<script>--></script>"}},
      {"\"<!-->\" escapes nothing",
       "<script><!--><script></script>x</script>",
       {"s:<script><!--><script></script>"}},
      {"escaped text ends at \"-->\"",
       "<script><!-- a --><script></script>",
       {"s:<script><!-- a --><script></script>"}},
      {"\"<script\" must end its name",
       "<script><!--<scripts></script>",
       {"s:<script><!--<scripts></script>"}},
      {"no end tag", "<script>a<pre>b</pre>", {"s!:<script>a<pre>b</pre>"}},
      // Many inner scripts ask for the same "-->", and a later "<!--" for
      // its own.
      {"inner scripts before one \"-->\"",
       "<script><!--<script></script><script></script>--></script><pre>p</pre>",
       {"s:<script><!--<script></script><script></script>--></script>", "p:<pre>p</pre>"}},
      {"a later escape ends at its own \"-->\"",
       "<script><!--a--><!--<script>--></script>b</script>",
       {"s:<script><!--a--><!--<script>--></script>"}},
      {"doubly escaped again after \"-->\"",
       "<script><!--<script>--><!--<script></script></script>--></script>",
       {"s:<script><!--<script>--><!--<script></script></script>"}},
      {"inner scripts and no \"-->\"",
       "<script><!--<script></script><script></script></script>x",
       {"s:<script><!--<script></script><script></script></script>"}},
  });
}

// The titles are read for the ASP blocks a title shows: only where the
// tokenizer begins one, to its own end tag or the text's end.
TEST(ReadRegionsTest, TitlesAreReadWhereTheyBegin) {
  // The third argument collects title spans where the tokenizer begins them, and npos reads the
  // whole text. Titles inside a textarea, a comment or a script string are not collected.
  // Collecting titles leaves the region spans as they were.
  const struct {
    std::string_view text;
    std::vector<std::string> titles;
  } cases[] = {
      {"<title>a <% b %> <pre></title><pre>c</pre>", {"<title>a <% b %> <pre></title>"}},
      {"<textarea><title>a</title></textarea><!-- <title> -->", {}},
      {"<script>x('<title>')</script><TITLE>a</Title ><title>b", {"<TITLE>a</Title >", "<title>b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<RegionSpan> titles;
    const std::vector<RegionSpan> spans = ReadRegions(c.text, std::string_view::npos, &titles);
    std::vector<std::string> found;
    for (const RegionSpan& title : titles) {
      found.emplace_back(c.text.substr(title.begin, title.end - title.begin));
    }
    EXPECT_EQ(found, c.titles);
    EXPECT_EQ(spans.size(), ReadRegions(c.text).size());
  }
}

// PRE and LISTING hold markup: regions lie inside them, and their end tag
// counts only where a tag begins.
TEST(ReadRegionsTest, PreformattedElementsHoldMarkup) {
  // An element of a kind that is already open is counted for nesting but not reported, so an inner
  // pre does not end the outer one. An element of a new kind is reported. An end tag for an open
  // kind closes everything opened inside it.
  ExpectReadings({
      {"end tag in a comment", "<pre>a<!-- </pre> -->b</pre>c", {"p:<pre>a<!-- </pre> -->b</pre>"}},
      {"end tag in an attribute value",
       "<pre title=\"</pre>\">a</pre>",
       {"p:<pre title=\"</pre>\">a</pre>"}},
      {"script inside",
       "<pre><script>x('</pre>')</script></pre>",
       {"p:<pre><script>x('</pre>')</script></pre>", "s:<script>x('</pre>')</script>"}},
      {"a nested pre ends at its own end tag",
       "<pre>a<pre>b</pre>c</pre>d",
       {"p:<pre>a<pre>b</pre>c</pre>"}},
      {"nested listings and pres",
       "<listing><pre><listing>a</listing>b</pre>c</listing>d<pre><pre>e</pre>",
       {"l:<listing><pre><listing>a</listing>b</pre>c</listing>",
        "p:<pre><listing>a</listing>b</pre>", "p!:<pre><pre>e</pre>"}},
      {"an end tag without its element open is nothing",
       "<listing>a</pre>b</listing>",
       {"l:<listing>a</pre>b</listing>"}},
      {"an end tag closes the elements opened inside",
       "<pre><listing>a</pre>b</listing>",
       {"p:<pre><listing>a</pre>", "l:<listing>a</pre>"}},
      {"end tags of a kind not open",
       "<pre><pre>a</listing></listing></pre>b</pre>c",
       {"p:<pre><pre>a</listing></listing></pre>b</pre>"}},
      {"an end tag closes every one of another kind inside",
       "<listing><pre><pre>a</listing>b</pre>c</listing>",
       {"l:<listing><pre><pre>a</listing>", "p:<pre><pre>a</listing>"}},
      {"no end tag", "<pre>a", {"p!:<pre>a"}},
      {"end tag without \">\"", "<pre>a</pre", {"p?:<pre>a</pre"}},
  });
}

}  // namespace
}  // namespace brevix
