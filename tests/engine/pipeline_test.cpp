#include "pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_state.h"
#include "options.h"
#include "platform/host.h"
#include "presets.h"
#include "run_state.h"
#include "statistics.h"
#include "test_env.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;

constexpr char kWork[] = "work.htm";

// A document with every kind of region, line ends of both kinds nowhere
// (the caller adds them), high bytes, and text that the passes would touch.
const std::string kRichBody =
    "<!DOCTYPE html>\n<HTML lang=en><head><title>T</title>\n"
    "<meta name=\"generator\" content=\"x\">"
    "<style type=\"text/css\">\n p { color : red }\n</style><style>q{}</style>"
    "<script>if (a < b && c > d) { w('<p>x</p><li>y</li></ul>'); }</script>"
    "<% Response.Write(\"<strong>\") %><%%>"
    "</head><body bgcolor=\"#FFFFFF\">\n<!-- comment <script>x()</script> -->"
    "<p>Text   with  blanks</p>\n<P class=x><strong>s</strong> <em>e</em></P>"
    "<pre>  <em>keep</em>\n   this</pre><pre class=\"c\"> <em>and</em> </pre>"
    "<textarea> <em>t</em>  </textarea><xmp><pre>in</pre></xmp><pre><xmp>in</xmp></pre>"
    "<script>var v = '<%= value %>';</script>"
    "<ul><li>a</li><li>b</li></ul>\xE9\xFE &amp; &nbsp;"
    "<font size=\"+1\">f</font><basefont size=5></body></html>\n trailing";

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class PumpCounter {
 public:
  PumpCounter() {
    platform::SetMessagePump([this] { ++count; });
  }
  ~PumpCounter() { platform::SetMessagePump({}); }
  int count = 0;
};

class PipelineTest : public EngineStateTest {
 protected:
  std::string Source() const { return sandbox_.File("source.htm"); }
  std::string Output() const { return sandbox_.File("output.htm"); }
  std::string Log() const { return testenv::ReadFile(sandbox_.File("~errors.tmp")); }
  bool Logged() const {
    return Log().find(std::string("Error processing ") + kWork) != std::string::npos;
  }

  // File mode from Source() to `output`; the result code.
  int32_t RunFile(const std::string& content, const std::string& output) {
    testenv::WriteFile(Source(), content);
    std::string doc = Source();
    RunDocumentPipeline(doc, kWork, output, false);
    EXPECT_EQ(doc, Source()) << "the file name stays as it was";
    return State().last_error;
  }
  int32_t RunFile(const std::string& content) { return RunFile(content, Output()); }

  static int32_t RunBuffer(std::string& doc) {
    RunDocumentPipeline(doc, kWork, "unused.htm", true);
    return State().last_error;
  }

  testenv::Sandbox sandbox_;
};

// The charset declaration is decided on the whole document: a PRE, which
// is cut out before the passes, or a later block may hold what settles it.
TEST_F(PipelineTest, CharsetDeclarationSeesTheWholeDocument) {
  State().options.UseISOTag = 1;
  State().options.StandardizeChars = 4;
  const std::string head = "<html><head><title>t</title></head><body><p>a &amp; b</p>";
  const std::string filler = "<p>" + std::string(40000, 'x') + "</p>\n";
  struct Case {
    const char* what;
    std::string doc;
    bool declared;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", head + "</body></html>", true},
      {"UTF-8 in a PRE", head + "<pre>Caf\xC3\xA9</pre></body></html>", false},
      {"UTF-8 in a script", head + "<script>s='\xC3\xA9'</script></body></html>", false},
      {"UTF-8 in a later block", head + filler + filler + "<p>Caf\xC3\xA9</p></body></html>",
       false},
      {"a META charset in a later block",
       head + filler + filler + "<p><meta charset=utf-8></body></html>", false},
      {"an XML declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + head + "</body></html>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string doc = c.doc;
    ASSERT_EQ(RunBuffer(doc), kOk);
    EXPECT_EQ(doc.find("charset=ISO-8859-1") != std::string::npos, c.declared);
  }
}

// A browser guesses the encoding of bytes above 127 that nothing declares.
// Where only what the passes remove holds them, the document keeps those
// that do: without them it would read, with its linked sheets, as another
// encoding. The other removals and passes go on as before.
TEST_F(PipelineTest, AGuessedEncodingKeepsItsBytes) {
  CompressionOptions& o = State().options;
  o.StripComments = o.StripAllMeta = o.STRONGtoB = o.OptimizeStyleSheets = 1;
  o.OptimizeScripts = o.ScriptComments = 1;
  ResetJobStatistics();
  const std::string head = "<html><head><title>t</title>";
  const std::string body = "</head><body><!-- plain --><strong>x</strong></body></html>";
  const std::string filler = "<p>" + std::string(40000, 'x') + "</p>\n";
  const std::string high = "M\xC3\xA4rz";
  struct Case {
    const char* what;
    std::string doc;
    std::string kept;  // empty: the part with the bytes goes
    std::string gone;
  };
  const std::vector<Case> cases = {
      {"in a comment", head + "<!-- " + high + " -->" + body, "<!-- " + high + " -->", ""},
      {"in a comment of a later block", head + body + filler + filler + "<!-- " + high + " -->",
       "<!-- " + high + " -->", ""},
      {"in a comment of a sheet", head + "<style>/* " + high + " */ p{}</style>" + body,
       "/* " + high + " */", ""},
      {"in a comment of a script",
       head + "<script type=text/javascript>var a = 1; // " + high + "\nvar b = 2; /* " + high +
           " */\n</script>" + body,
       "// " + high, ""},
      {"in a comment of a VBScript",
       head + "<script language=vbscript>a = 1 ' " + high + "\nb = 2\n</script>" + body,
       "' " + high, ""},
      {"in a META tag", head + "<meta name=x content=\"" + high + "\">" + body,
       "<meta name=x content=\"" + high + "\">", ""},
      {"in text as well", head + "<!-- " + high + " --><p>" + high + body, "",
       "<!-- " + high + " -->"},
      {"declared", head + "<meta charset=utf-8><!-- " + high + " -->" + body, "",
       "<!-- " + high + " -->"},
      {"declared by an XML declaration",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + head + "<!-- " + high + " -->" + body, "",
       "<!-- " + high + " -->"},
      {"after a byte-order mark", "\xEF\xBB\xBF" + head + "<!-- " + high + " -->" + body, "",
       "<!-- " + high + " -->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string doc = c.doc;
    ASSERT_EQ(RunBuffer(doc), kOk);
    EXPECT_EQ(doc.find("plain"), std::string::npos);
    EXPECT_NE(doc.find("<B>x</B>"), std::string::npos);
    if (!c.kept.empty()) {
      EXPECT_NE(doc.find(c.kept), std::string::npos) << doc;
    }
    if (!c.gone.empty()) {
      EXPECT_EQ(doc.find(c.gone), std::string::npos) << doc;
    }
    // The savings are counted once, as the document that was written has them.
    EXPECT_EQ(Statistics().document_total, State().doc_size_before - State().doc_size_after);
  }
}

TEST_F(PipelineTest, EveryOptionOffLeavesTheDocumentByteForByte) {
  for (const std::string& doc : {kRichBody, WithCrLf(kRichBody)}) {
    ASSERT_EQ(RunFile(doc), kOk);
    EXPECT_EQ(testenv::ReadFile(Output()), doc);

    std::string buffer = doc;
    ASSERT_EQ(RunBuffer(buffer), kOk);
    EXPECT_EQ(buffer, doc);
  }
  EXPECT_EQ(State().error_count, 0);
}

TEST_F(PipelineTest, PassesChangeTheTextButNeverTheRegions) {
  CompressionOptions& o = State().options;
  o.STRONGtoB = o.EMToI = o.StripClosingP = o.StripClosingLI = 1;
  std::string doc = kRichBody;
  ASSERT_EQ(RunBuffer(doc), kOk);

  std::string expected = kRichBody;
  const auto replace = [&expected](const std::string& from, const std::string& to) {
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  replace("blanks</p>\n<P class=x>", "blanks\n<P class=x>");
  replace("<strong>s</strong> <em>e</em>", "<B>s</B> <I>e</I>");
  replace("<li>a</li><li>b</li></ul>", "<li>a<li>b</ul>");
  EXPECT_EQ(doc, expected);
}

// Scripts that write markup: an escaped end tag inside a string does not end
// the script, and a STYLE element written by a script is no style sheet.
TEST_F(PipelineTest, ScriptsThatWriteMarkupStayWhole) {
  CompressionOptions& o = State().options;
  o.STRONGtoB = 1;
  // A sheet that a script writes may select anything: no name is renamed
  // then.
  const std::vector<std::pair<std::string, std::string>> scripts = {
      {"<script>document.write('<strong>x<\\/script>'); // <strong>\nvar a;</script>", "<B>s</B>"},
      {"<script>document.write('<style>p{}</style><strong>');</script>", "<strong>s</strong>"},
  };
  for (const auto& [script, renamed] : scripts) {
    SCOPED_TRACE(script);
    std::string doc = "<html><body>" + script + "<strong>s</strong><style>q { }</style></html>";
    ASSERT_EQ(RunBuffer(doc), kOk);
    EXPECT_EQ(doc, "<html><body>" + script + renamed + "<style>q { }</style></html>");
  }
}

// A region's tag that the page shows as text (in TITLE, TEXTAREA, XMP, a
// comment) starts no region: the optimisers never see the text after it.
TEST_F(PipelineTest, RegionTagsShownAsTextStartNoRegion) {
  CompressionOptions& o = State().options;
  o.OptimizeScripts = o.ScriptComments = o.ScriptLines = o.ScriptSpaces = 1;
  o.OptimizeStyleSheets = 1;
  const std::string body = "<p>http://example.org/js /* note */\n\n x</p>";
  const std::vector<std::string> starts = {
      "<title>About <script> tags</title>", "<textarea><script>\n// a\n\n</textarea>",
      "<xmp><style></xmp>", "<!-- <style -->", "<!-- <script> -->"};
  for (const std::string& start : starts) {
    SCOPED_TRACE(start);
    const std::string tail =
        "<script type=\"text/javascript\">\n// c\nvar a;</script><style>\np { }</style></html>";
    std::string doc = "<html>" + start + body + tail;
    ASSERT_EQ(RunBuffer(doc), kOk);
    EXPECT_EQ(doc.substr(0, 6 + start.size() + body.size()), "<html>" + start + body);
    EXPECT_EQ(doc.find("// c"), std::string::npos) << doc;
  }
}

// "<%...%>" inside a preformatted element or the title may be text the
// page shows as written: it stays as it is, while the ASP blocks elsewhere
// are compacted.
TEST_F(PipelineTest, AspBlocksInPreformattedTextStayAsWritten) {
  CompressionOptions& o = State().options;
  o.ASPBlocks = o.ScriptSpaces = o.ScriptLines = o.ScriptComments = 1;
  const std::string asp = "<%\n  ' greet\n  If a <> \"\" Then\n    b\n  End If\n%>";
  const std::string shown = "<title>a " + asp + " b</title><pre>" + asp + "</pre><textarea>" + asp +
                            "</textarea><xmp>" + asp + "</xmp><pre class=x><b>" + asp +
                            "</b></pre>";
  std::string doc = "<html>" + shown + "<p>" + asp + "</p></html>";
  ASSERT_EQ(RunBuffer(doc), kOk);
  EXPECT_EQ(doc.substr(0, 6 + shown.size()), "<html>" + shown);
  EXPECT_LT(doc.size(), 6 + shown.size() + 3 + asp.size() + 11) << doc;
}

// PRE elements with attributes are protected without counting toward the
// limit of 255 preformatted blocks: the page is compressed around them.
TEST_F(PipelineTest, ManyPreWithAttributesStillCompress) {
  State().options.STRONGtoB = 1;
  std::string pres;
  for (int i = 0; i < 300; ++i)
    pres += "<pre class=x>  <strong>" + std::to_string(i) + "</strong>\n  kept</pre>";
  std::string doc = "<html><body><strong>s</strong>" + pres + "</body></html>";
  ASSERT_EQ(RunBuffer(doc), kOk);
  EXPECT_EQ(doc, "<html><body><B>s</B>" + pres + "</body></html>");
}

// The line passes take a cut-out PRE for the block it is: the line end
// between two of them goes, while a TEXTAREA stays inline and keeps its
// neighbouring line end (as a blank). The regions come back as they were.
TEST_F(PipelineTest, LineEndsBetweenPreformattedBlocksGo) {
  State().options.OptimizeLines = 1;
  State().options.WordWrap = 250;
  const std::string pre1 = "<pre>  one\n   two </pre>";
  const std::string pre2 = "<pre class=\"x\">\nthree  \n</pre>";
  const std::string area = "<textarea> four\n five </textarea>";
  std::string doc = "<html><body>" + pre1 + "\n" + pre2 + "\n<p>x</p>" + area + "\n<b>y</b>\n" +
                    area + "</body></html>\n";
  ASSERT_EQ(RunBuffer(doc), kOk);
  EXPECT_EQ(doc, "<html><body>" + pre1 + pre2 + "<p>x</p>" + area + " <b>y</b> " + area +
                     "</body></html>\n");
}

// A cut-out PRE block takes the blanks next to it as its tags would: they
// go between two such blocks (the line end between them is the line
// passes' to take) and next to inline markup, while the blocks come back
// byte for byte. TEXTAREA is inline and keeps its blanks.
TEST_F(PipelineTest, BlanksNextToPreformattedBlocksGo) {
  State().options.StripSpaces = 1;
  const std::string pre1 = "<pre> x  y\n</pre>";
  const std::string pre2 = "<pre class=x>\n z </pre>";
  std::string doc = "<html><body><p>a</p>\n" + pre1 + " " + pre2 +
                    " \n <xmp> q </xmp> <b>w</b> <textarea> t </textarea> v</body></html>";
  ASSERT_EQ(RunBuffer(doc), kOk);
  EXPECT_EQ(doc, "<html><body><p>a</p>\n" + pre1 + pre2 +
                     "\n<xmp> q </xmp><b>w</b> <textarea> t </textarea> v</body></html>");
}

TEST_F(PipelineTest, ConversionsSkipNamesTheStyleSheetSelects) {
  CompressionOptions& o = State().options;
  o.STRONGtoB = o.CODEToTT = 1;
  std::string doc =
      "<html><head><style>code { color: red }</style></head><body><code>c</code> "
      "<strong>s</strong></body></html>";
  ASSERT_EQ(RunBuffer(doc), kOk);
  EXPECT_EQ(doc,
            "<html><head><style>code { color: red }</style></head><body><code>c</code> "
            "<B>s</B></body></html>");

  // Each document is looked at anew.
  doc = "<html><body><code>c</code></body></html>";
  ASSERT_EQ(RunBuffer(doc), kOk);
  EXPECT_EQ(doc, "<html><body><TT>c</TT></body></html>");
}

TEST_F(PipelineTest, LongDocumentIsSplitAtItsOnlyDiv) {
  State().options.STRONGtoB = 1;
  const std::string head = "<html><strong>a</strong>";
  const std::string first = head + std::string(39999 - head.size(), 'x');
  const std::string second = "<DIV><strong>b</strong>" + std::string(30001 - 30, 'y') + "</html>";
  ASSERT_EQ(first.size(), 39999u);
  ASSERT_EQ(first.size() + second.size(), 70000u);

  ASSERT_EQ(RunFile(first + second), kOk);
  std::string expected = first + second;
  for (int i = 0; i < 2; ++i) {
    expected.replace(expected.find("<strong>"), 8, "<B>");
    expected.replace(expected.find("</strong>"), 9, "</B>");
  }
  EXPECT_EQ(testenv::ReadFile(Output()), expected);
}

TEST_F(PipelineTest, HtmlEndAnywhereMakesADocument) {
  // Not only the HTML tags count: "html>" in any case anywhere does, as in
  // a page cut off before its end tag that mentions one.
  for (std::string doc : {"<p>a</p>  <!-- end of XHTML> -->", "<P>a</P> <HTML>", "</Html>  b"}) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(RunBuffer(doc), kOk);
  }
}

TEST_F(PipelineTest, TextThatLooksLikeAMarkerStaysText) {
  // The document's own "<@wb0_P0@>" must not be taken for the marker of the
  // PRE cut out of it, in any case.
  for (const std::string fake : {"<@wb0_P0@>", "<@WB0_P0@>"}) {
    SCOPED_TRACE(fake);
    std::string doc = "<html><p>" + fake + "</p><pre> a\n b</pre></html>";
    const std::string before = doc;
    State().options.StripSpaces = 1;
    ASSERT_EQ(RunBuffer(doc), kOk);
    EXPECT_EQ(doc, before);
  }
}

TEST_F(PipelineTest, FailuresThatStopTheDocument) {
  struct Case {
    const char* what;
    std::string doc;
    int32_t code;
    int32_t counted;
    bool logged_with_report;
  };
  const std::string pres = [] {
    std::string s = "<html>";
    for (int i = 0; i < 256; ++i) s += "<pre>" + std::to_string(i) + "</pre>";
    return s + "</html>";
  }();
  const std::vector<Case> cases = {
      {"start tag with attributes but no end tag", "<html lang=en><body>x</body>", kNotHtml, 0,
       false},
      {"empty document", "", kNotHtml, 0, false},
      {"ASP without end", "<html><%%><% x</html>", kUnclosedScript, 0, true},
      {"script without end", "<html><script>x</html>", kUnclosedScript, 1, true},
      {"pre without end", "<html><pre>x</html>", kUnclosedPreformatted, 1, true},
      {"256 preformatted blocks", pres, kTooManyPreformatted, 1, true},
      {"no split point", "<html>" + std::string(70000, 'x') + "</html>", kNoSplitPoint, 1, true},
  };
  for (bool report_on : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (report_on ? " with reports" : " without reports"));
      State() = RunState{};
      State().report_on = report_on;
      fs::remove(sandbox_.File("~errors.tmp"));
      fs::remove(Output());

      EXPECT_EQ(RunFile(c.doc), c.code);
      EXPECT_FALSE(fs::exists(Output()));
      EXPECT_EQ(State().error_count, c.counted);
      EXPECT_EQ(Logged(), report_on && c.logged_with_report);
      // A document that was read but stopped counts as unchanged.
      const int32_t size = static_cast<int32_t>(c.doc.size());
      EXPECT_EQ(State().doc_size_before, size);
      EXPECT_EQ(State().doc_size_after, size);
      EXPECT_EQ(State().size_sum_after, size);

      std::string buffer = c.doc;
      State().report_on = false;
      EXPECT_EQ(RunBuffer(buffer), c.code);
      EXPECT_EQ(buffer, c.doc);
    }
  }
}

TEST_F(PipelineTest, MissingDocumentIsCountedAndAlwaysLogged) {
  State().last_error = 5;
  State().doc_size_before = 77;
  std::string doc = sandbox_.File("missing.htm");
  RunDocumentPipeline(doc, kWork, Output(), false);
  EXPECT_EQ(State().last_error, kDocumentMissing);
  EXPECT_EQ(State().error_count, 1);
  EXPECT_TRUE(Logged());
  EXPECT_EQ(doc, sandbox_.File("missing.htm"));
  EXPECT_FALSE(fs::exists(Output()));
  // Nothing was read, so nothing was measured.
  EXPECT_EQ(State().doc_size_before, 77);
}

TEST_F(PipelineTest, UnreadableDocumentIsLoggedLikeAMissingOne) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  testenv::WriteFile(Source(), "<html></html>");
  ASSERT_EQ(::chmod(Source().c_str(), 0), 0);
  std::string doc = Source();
  RunDocumentPipeline(doc, kWork, Output(), false);
  EXPECT_EQ(State().last_error, kDocumentMissing);
  EXPECT_EQ(State().error_count, 1);
  EXPECT_TRUE(Logged());
  EXPECT_FALSE(fs::exists(Output()));
}

TEST_F(PipelineTest, UnwritableOutputGivesMinus9) {
  fs::create_directory(sandbox_.File("folder"));
  testenv::WriteFile(sandbox_.File("folder/old.htm"), "old");
  State().report_on = true;
  EXPECT_EQ(RunFile("<html>x</html>", sandbox_.File("missing/out.htm")), kWriteFailed);
  EXPECT_EQ(RunFile("<html>x</html>", sandbox_.File("folder")), kWriteFailed);
  EXPECT_TRUE(fs::is_directory(sandbox_.File("folder")));
  EXPECT_EQ(testenv::ReadFile(sandbox_.File("folder/old.htm")), "old");
  // Neither counted nor logged here.
  EXPECT_EQ(State().error_count, 0);
  EXPECT_FALSE(fs::exists(sandbox_.File("~errors.tmp")));
}

// The document is read at the start and replaced at the end: an edit saved
// meanwhile is what the user wants kept.
TEST_F(PipelineTest, ADocumentSavedAgainDuringItsCompressionIsLeftAsSaved) {
  const std::string original = "<html>\n<p>a   b</p>\n</html>";
  const std::string edited = "<html>\n<p>A   B</p>\n</html>";  // as long as the original
  struct Case {
    const char* what;
    bool in_place;
    std::function<void()> edit;  // runs just before the write
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"no edit", true, [] {}, kOk},
      {"saved in place with a new time", true,
       [&] {
         testenv::WriteFile(Source(), edited);
         struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
         ::utimensat(AT_FDCWD, Source().c_str(), times, 0);
       },
       kWriteFailed},
      {"saved anew under its name, as editors do", true,
       [&] {
         testenv::WriteFile(sandbox_.File("saved.htm"), edited);
         fs::rename(sandbox_.File("saved.htm"), Source());
       },
       kWriteFailed},
      // The output is another file: the edit is the source's, and the
      // compression of what was read goes to the output.
      {"output elsewhere", false,
       [&] {
         testenv::WriteFile(sandbox_.File("saved.htm"), edited);
         fs::rename(sandbox_.File("saved.htm"), Source());
       },
       kOk},
  };
  std::string compressed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::WriteFile(Source(), original);
    fs::remove(Output());
    bool edited_once = false;
    platform::SetMessagePump([&] {
      if (!edited_once) c.edit();
      edited_once = true;
    });
    std::string doc = Source();
    RunDocumentPipeline(doc, kWork, c.in_place ? Source() : Output(), false);
    platform::SetMessagePump({});
    EXPECT_EQ(State().last_error, c.result);
    const std::string written = c.in_place ? Source() : Output();
    if (c.result == kOk) {
      // What the original makes, whichever file it went to.
      if (compressed.empty()) compressed = testenv::ReadFile(written);
      EXPECT_EQ(testenv::ReadFile(written), compressed);
    } else {
      EXPECT_EQ(testenv::ReadFile(Source()), edited);
    }
  }
  EXPECT_FALSE(fs::exists(sandbox_.File("saved.htm")));
}

// `unit` repeated after `head` until the text is `size` bytes long.
std::string Repeated(std::string_view head, std::string_view unit, size_t size) {
  std::string text(head);
  while (text.size() < size) text += unit;
  return text;
}

// Inputs as deep as their length or repeating what once took time
// quadratic in it finish under both presets: a sheet nested 2 MB deep once
// overflowed the stack, and the engine runs inside the program. A sheet
// read whole still tells its rules: the inline P keeps the blank between.
// Each holds "html>", without which a document is not read further.
TEST_F(PipelineTest, DeepAndRepetitiveInputsFinishUnderBothPresets) {
  constexpr size_t kMb = 1000 * 1000;
  const std::string nested = Repeated("<html><head><style>", "@media x{", 2 * kMb);
  struct Shape {
    const char* name;
    std::string doc;
    bool keeps_blank;
  };
  const Shape shapes[] = {
      {"nested sheet",
       nested + "p{display:inline}</style></head><body><p>a</p> <p>b</p></body></html>", true},
      {"nested sheet without end", nested, false},
      {"nested rule", Repeated("<html><style>a{", "b{", 2 * kMb), false},
      {"escaped script", Repeated("<html><script><!--", "<script></script>", kMb), false},
      {"escaped scripts", Repeated("<html>", "<script><!--</script>", kMb), false},
      {"inner scripts", Repeated("<html><script>", "<!--<script>-->", kMb), false},
      {"xml declarations", Repeated("<html><head></head>", "<?xml encoding", kMb), false},
      {"pre then listing", Repeated(Repeated("<html><body>", "<pre>", kMb / 2), "</listing>", kMb),
       false},
  };
  for (uint8_t mode : {uint8_t{2}, uint8_t{3}}) {
    const std::string ini = sandbox_.File("preset.ini");
    ASSERT_TRUE(WriteSwitchTemplate(ini, mode));
    int32_t error = 0;
    ASSERT_TRUE(ReadCompressionParams(ini, error));
    for (const Shape& shape : shapes) {
      std::string doc = shape.doc;
      RunBuffer(doc);
      EXPECT_LE(doc.size(), shape.doc.size()) << shape.name << " preset " << int{mode};
      if (shape.keeps_blank) {
        EXPECT_NE(doc.find("<p>a</p> <p>b</p>"), std::string::npos) << "preset " << int{mode};
      }
    }
  }
}

TEST_F(PipelineTest, UnclosedStyleIsCountedButTheDocumentIsWritten) {
  const std::string doc = "<html><style>p { }\n<p>x</p></html>";
  EXPECT_EQ(RunFile(doc), kOk);
  EXPECT_EQ(State().error_count, 1);
  EXPECT_EQ(testenv::ReadFile(Output()), doc);
}

TEST_F(PipelineTest, DocumentStateIsMeasured) {
  struct Case {
    std::string doc;
    bool lf_mode;
  };
  for (const Case& c : std::vector<Case>{{"<html>\n\n</html>", true},
                                         {"<html>\n\r\n</html>", false},
                                         {"<html>\r</html>\n\r", true}}) {
    std::string buffer = c.doc;
    ASSERT_EQ(RunBuffer(buffer), kOk);
    EXPECT_EQ(State().lf_mode, c.lf_mode) << c.doc;
  }

  State() = RunState{};
  std::string a = "<html><basefont size=\"6\">" + std::string(10, 'a') + "</html>";
  std::string b = "<html>" + std::string(20, 'b') + "</html>";
  ASSERT_EQ(RunBuffer(a), kOk);
  EXPECT_EQ(State().doc_base_font, 6);
  ASSERT_EQ(RunBuffer(b), kOk);
  EXPECT_EQ(State().doc_base_font, 3);
  const auto sum = static_cast<int32_t>(a.size() + b.size());
  EXPECT_EQ(State().doc_size_before, static_cast<int32_t>(b.size()));
  EXPECT_EQ(State().doc_size_after, static_cast<int32_t>(b.size()));
  EXPECT_EQ(State().size_sum_before, sum);
  EXPECT_EQ(State().size_sum_after, sum);
}

TEST_F(PipelineTest, BaseFontSize) {
  const std::vector<std::pair<std::string, uint8_t>> cases = {
      {"<BASEFONT SIZE=\"5\">", 5}, {"<basefont size = 4>", 4},      {"<basefont size='5'>", 3},
      {"<basefont size=+1>", 3},    {"<basefont size=10>", 1},       {"<basefont size=0>", 0},
      {"<basefont size  =4>", 3},   {"<basefont>x<font size=2>", 3}, {"<basefont size=", 3},
      {"<basefont size=7", 3},      {"no tag at all, size=4>", 3},   {"", 3},
  };
  for (const auto& [text, size] : cases) EXPECT_EQ(BaseFontSize(text), size) << text;
}

TEST_F(PipelineTest, StatisticsOnlyWhileSwitchedOn) {
  State().options.STRONGtoB = 1;
  const std::string doc = "<html><strong>x</strong></html>";
  std::string buffer = doc;
  ASSERT_EQ(RunBuffer(buffer), kOk);
  EXPECT_EQ(buffer, "<html><B>x</B></html>");
  EXPECT_EQ(Statistics().document[20], 0);
  EXPECT_EQ(State().doc_size_before - State().doc_size_after, 10);

  ResetJobStatistics();
  State().batch = true;
  for (int i = 0; i < 2; ++i) {
    buffer = doc;
    ASSERT_EQ(RunBuffer(buffer), kOk);
    EXPECT_EQ(Statistics().document[20], 10);
    EXPECT_EQ(Statistics().document_total, 10);
  }
  EXPECT_EQ(Statistics().job[20], 20);
  EXPECT_EQ(Statistics().job_total, 20);

  // A stopped document resets its own counters and reaches no job counter.
  buffer = "<html><strong>x</strong><script></html>";
  EXPECT_EQ(RunBuffer(buffer), kUnclosedScript);
  EXPECT_EQ(Statistics().document[20], 0);
  EXPECT_EQ(Statistics().document_total, 0);
  EXPECT_EQ(Statistics().job_total, 20);
  EXPECT_EQ(State().size_sum_before - State().size_sum_after, 20);
}

TEST_F(PipelineTest, EachDocumentStartsWithEmptyRegions) {
  std::string failed = "<html><script>a</script><%x%><% y</html>";
  EXPECT_EQ(RunBuffer(failed), kUnclosedScript);
  const std::string doc = "<html><%1%><script>2</script><pre>3</pre></html>";
  std::string buffer = doc;
  EXPECT_EQ(RunBuffer(buffer), kOk);
  EXPECT_EQ(buffer, doc);
}

TEST_F(PipelineTest, PumpsOnlyWhereAllowed) {
  const std::string doc = "<html>x</html>";
  {
    PumpCounter pumps;
    ASSERT_EQ(RunFile(doc), kOk);
    EXPECT_EQ(pumps.count, 2) << "writing always pumps before and after";
  }
  {
    PumpCounter pumps;
    State().process_messages = true;
    ASSERT_EQ(RunFile(doc), kOk);
    // After reading, before the blocks, six per block, after the
    // statistics, writing's two and after writing.
    EXPECT_EQ(pumps.count, 1 + 1 + 6 + 1 + 2 + 1);
  }
  {
    PumpCounter pumps;
    std::string buffer = doc;
    ASSERT_EQ(RunBuffer(buffer), kOk);
    EXPECT_EQ(pumps.count, 1 + 6 + 1);
  }
}

}  // namespace
}  // namespace brevix
