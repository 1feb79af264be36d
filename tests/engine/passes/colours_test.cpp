/*
 * Checks ColourPass, which rewrites colour names in the values of HTML colour attributes inside
 * start tags to #RRGGBB numbers, and ColourNameToHex, which does the lookup for a single value.
 * Each test runs on the engine state of EngineStateTest, whose State() holds the stylesheet's
 * selected attributes and the statistics switch the pass reads. ExpectPass runs the pass in place
 * on a copy of each input and compares the whole block, so any byte changed outside a value shows.
 */
#include "colours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_state.h"
#include "passes/passes.h"
#include "run_state.h"
#include "statistics.h"
#include "styled_names.h"

namespace brevix {
namespace {

class ColoursTest : public EngineStateTest {};

// The what text labels the case in the failure trace.
struct Case {
  const char* what;
  std::string in;
  std::string out;
};

void ExpectPass(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.in;
    ColourPass(block);
    EXPECT_EQ(block, c.out);
  }
}

// Per these cases an unquoted value ends at a blank or at the tag's ">", blanks may stand between
// "=" and an opening double quote, and a ">" inside another quoted value does not end the tag.
TEST_F(ColoursTest, NamesInColourAttributesBecomeNumbers) {
  ExpectPass({
      {"unquoted, any case, ending at the next attribute's blank",
       "<body BGCOLOR=Red text=#000000>", "<body BGCOLOR=#FF0000 text=#000000>"},
      {"unquoted at the tag's end", "<td bgcolor=RED>x y</td>", "<td bgcolor=#FF0000>x y</td>"},
      {"quoted keeps its quotes", "<font color=\"navy\">a b</font>",
       "<font color=\"#000080\">a b</font>"},
      {"blanks before the opening quote", "<font color=  \"navy\">a b",
       "<font color=  \"#000080\">a b"},
      {"each colour attribute of HTML", "<hr color=lime> <table BorderColor=\"Teal\">",
       "<hr color=#00FF00> <table BorderColor=\"#008080\">"},
      {"several in one block, each once",
       "<body bgcolor=white><table bgcolor=\"black\"><tr><td bgcolor=silver>x</td> ",
       "<body bgcolor=#FFFFFF><table bgcolor=\"#000000\"><tr><td bgcolor=#C0C0C0>x</td> "},
      {"a quoted value with \">\" before the attribute", "<font title=\"a>b\" color=red> x",
       "<font title=\"a>b\" color=#FF0000> x"},
      {"markers stay", "<@wb1_X12@><font color=red> <@wb2_X12@>",
       "<@wb1_X12@><font color=#FF0000> <@wb2_X12@>"},
  });
}

// Only double quotes count; a value with a blank inside its quotes, blanks around "=", an unquoted
// value with no blank anywhere after it, or a longer attribute name such as data-color or
// stop-color stays as written.
TEST_F(ColoursTest, OtherValuesAndOtherSpellingsStay) {
  ExpectPass({
      {"numeric, quoted", "<font color=\"#ff0000\"> x", "<font color=\"#ff0000\"> x"},
      {"numeric, unquoted", "<font color=#FF0000> x", "<font color=#FF0000> x"},
      {"not a colour name", "<font color=reddish> <td bgcolor=\"darkgrey\"> x",
       "<font color=reddish> <td bgcolor=\"darkgrey\"> x"},
      {"a blank inside the quotes", "<font color=\" navy\"> x", "<font color=\" navy\"> x"},
      {"blanks around the equals sign", "<font color = red> <font color =red> x",
       "<font color = red> <font color =red> x"},
      {"single quotes", "<font color='red'> x", "<font color='red'> x"},
      {"a quote inside an unquoted value", "<font color=ab\"red\"> x", "<font color=ab\"red\"> x"},
      {"an unquoted value runs on to a blank, not a line end", "<td bgcolor=red\nalign=left> x",
       "<td bgcolor=red\nalign=left> x"},
      {"an unquoted value without a blank anywhere after it", "<td bgcolor=red>",
       "<td bgcolor=red>"},
      {"attributes whose name only contains color", "<a colorx=red colors=red> x",
       "<a colorx=red colors=red> x"},
      // Sheets match these and scripts read them as written.
      {"other names ending in color", "<div data-color=green aria-color=\"red\"> x",
       "<div data-color=green aria-color=\"red\"> x"},
      {"SVG colour attributes", "<stop stop-color=red> <feFlood flood-color=\"blue\"> x",
       "<stop stop-color=red> <feFlood flood-color=\"blue\"> x"},
      {"empty block", "", ""},
  });
}

// Colour names stand in plenty of places that are not attribute values, and
// rewriting them there changes what the page shows or where a link goes.
TEST_F(ColoursTest, OnlyAttributeValuesInsideTagsChange) {
  // Only start tags that close are touched, so comments, title content, end tags, and tags or
  // quotes that never end keep text that merely looks like a colour attribute.
  ExpectPass({
      {"text", "<p>Set color=red or bgcolor=\"blue\" here</p>",
       "<p>Set color=red or bgcolor=\"blue\" here</p>"},
      {"another attribute's value", "<a href=\"find.cgi?color=red&x=1\">a b</a>",
       "<a href=\"find.cgi?color=red&x=1\">a b</a>"},
      {"a comment", "<!-- <font color=red> --> x", "<!-- <font color=red> --> x"},
      {"text after a comment that holds a \"<\"", "<!-- a <b --> color=red x>",
       "<!-- a <b --> color=red x>"},
      {"a title", "<title>color=red <b color=red></title> x",
       "<title>color=red <b color=red></title> x"},
      {"end tags", "</font color=red> x", "</font color=red> x"},
      {"a tag that never ends", "<font color=red x", "<font color=red x"},
      {"a quote that never ends", "<font color=\"red> <b color=red> x",
       "<font color=\"red> <b color=red> x"},
  });
}

// A selector on the attribute ("[bgcolor=red]") stops matching the number.
TEST_F(ColoursTest, AttributesThatASelectorNamesStay) {
  // SelectedAttributeBit marks an attribute named by a selector; each assignment replaces the
  // whole mask, so the second pass keeps color and bordercolor and changes bgcolor.
  State().doc_style.attributes = SelectedAttributeBit("bgcolor");
  ExpectPass({{"the selected attribute stays, the others change",
               "<td bgcolor=red><font color=red> <table bordercolor=red> x",
               "<td bgcolor=red><font color=#FF0000> <table bordercolor=#FF0000> x"}});
  State().doc_style.attributes =
      SelectedAttributeBit("color") | SelectedAttributeBit("bordercolor");
  ExpectPass(
      {{"color and bordercolor", "<td bgcolor=red><font color=red> <table bordercolor=red> x",
        "<td bgcolor=#FF0000><font color=red> <table bordercolor=red> x"}});
}

TEST_F(ColoursTest, NameToHexMatchesTheWholeValueInAnyCase) {
  // Names match in any case but only as the whole value; blanks around a name, the empty value and
  // names missing from the table come back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"aqua", "#00FFFF"},
      {"black", "#000000"},
      {"blue", "#0000FF"},
      {"fuchsia", "#FF00FF"},
      {"gray", "#808080"},
      {"green", "#008000"},
      {"lime", "#00FF00"},
      {"maroon", "#800000"},
      {"navy", "#000080"},
      {"olive", "#808000"},
      {"purple", "#800080"},
      {"red", "#FF0000"},
      {"silver", "#C0C0C0"},
      {"teal", "#008080"},
      {"white", "#FFFFFF"},
      {"yellow", "#FFFF00"},
      {"AliceBlue", "#F0F8FF"},
      {"OLIVEDRAB", "#6B8E23"},
      {"ghostwhite", "#F8F8FF"},
      {"gainsboro", "#DCDCDC"},
      {"yellowgreen", "#9ACD32"},
      {"lightgrey", "#D3D3D3"},
      {"darkslategray", "#2F4F4F"},
      // The other spelling of each grey shade is not in the table.
      {"grey", "grey"},
      {"lightgray", "lightgray"},
      {"dimgrey", "dimgrey"},
      {" red", " red"},
      {"red ", "red "},
      {"", ""},
      {"rebeccapurple", "rebeccapurple"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    std::string value = in;
    ColourNameToHex(value);
    EXPECT_EQ(value, out);
  }
}

TEST_F(ColoursTest, SavingIsRecordedOnlyWhileStatisticsAreOn) {
  std::string block = "<font color=red>a b</font>";
  // With statistics off the pass records nothing, even though red was replaced.
  ColourPass(block);
  EXPECT_EQ(Statistics().document[22], 0);

  // With statistics on, the next pass adds its net saving to the document counter: 13 saved minus
  // 4 added gives 9.
  State().statistics_on = true;
  block = "<font color=red>a b</font><font color=lightgoldenrodyellow> ";
  ColourPass(block);
  // "red" grows by 4, "lightgoldenrodyellow" shrinks by 13.
  EXPECT_EQ(Statistics().document[22], 9);
  // pass_len_before holds the block's length before the pass: 16 for the first tag, 10 for "a
  // b</font>", 33 for the second tag and 1 for the trailing blank, 60 in all.
  EXPECT_EQ(State().pass_len_before, 60);
}

}  // namespace
}  // namespace brevix
