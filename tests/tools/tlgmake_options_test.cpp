// tlgmake's command line parsed in process: options in any order, each
// input's own settings, and every usage error with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tlgmake/options.h"

namespace {

TEST(TlgmakeOptions, TakesOptionsAnywhereAndAppliesTrailingOnesToTheInputsTheyCover) {
  // Three spellings of one command, which must parse alike. In the first, --code and --where come
  // after the only input and still reach it. In the third, the name ends at the first equals sign,
  // so --where=code=4001 keeps "code=4001" as its value.
  const std::vector<std::string> orders[] = {
      {"-o", "x.tlg", "coast.shp", "--code", "1001", "--where", "code=4001"},
      {"--code", "1001", "-o", "x.tlg", "--where", "code=4001", "coast.shp"},
      {"--where=code=4001", "coast.shp", "--output=x.tlg", "--code=1001"},
  };
  for (const auto& args : orders) {
    const TlgmakeOptions o = ParseOptions(args);
    EXPECT_EQ(o.mode, TlgmakeOptions::Mode::kMake);
    EXPECT_EQ(o.output, "x.tlg");
    ASSERT_EQ(o.inputs.size(), 1u);
    EXPECT_EQ(o.inputs[0].name, "coast.shp");
    EXPECT_EQ(o.inputs[0].code, 1001);
    EXPECT_EQ(o.inputs[0].where, "code=4001");
  }
  // Each input keeps what precedes it; a trailing option fills in the rest.
  const TlgmakeOptions o = ParseOptions({"-o", "x.tlg", "a", "--code", "7", "--layer", "l1",
                                         "--layer", "l2", "b", "--level", "3", "--layer", "m"});
  // Nothing precedes a, so it has the default code 1000: the 7 stands before b and belongs to b
  // alone. The trailing --level 3 reaches both inputs, as neither has a level. The trailing
  // --layer m goes to a only, because b already has l1 and l2, and a list that is set is not added
  // to.
  ASSERT_EQ(o.inputs.size(), 2u);
  EXPECT_EQ(o.inputs[0].code, 1000);
  EXPECT_EQ(o.inputs[0].layers, std::vector<std::string>{"m"});
  EXPECT_EQ(o.inputs[0].level, 3);
  EXPECT_EQ(o.inputs[1].code, 7);
  EXPECT_EQ(o.inputs[1].layers, (std::vector<std::string>{"l1", "l2"}));
  EXPECT_EQ(o.inputs[1].level, 3);

  // The box takes four separate arguments, and -10 and -5 must be read as numbers although they
  // begin with a dash.
  const TlgmakeOptions spat = ParseOptions({"-o", "x", "--spat", "-10", "-5", "10", "5.5", "a"});
  EXPECT_TRUE(spat.inputs[0].spat);
  EXPECT_EQ(spat.inputs[0].spat_box[3], 5.5);
}

TEST(TlgmakeOptions, WritingOutNamesTheFormatOrLeavesItToTheExtension) {
  TlgmakeOptions o = ParseOptions({"--to", "GPKG", "out.gpkg", "map.tlg", "--nln", "coast"});
  EXPECT_EQ(o.mode, TlgmakeOptions::Mode::kToOgr);
  EXPECT_EQ(o.to_format, "GPKG");
  EXPECT_EQ(o.to_out, "out.gpkg");
  EXPECT_EQ(o.map, "map.tlg");
  EXPECT_EQ(o.layer_name, "coast");
  o = ParseOptions({"map.tlg", "--to", "out.gpkg", "--lco", "FID=id"});
  // Here the word after --to is the output itself, so the format stays empty. The map file may
  // stand before --to, as in this call, or after the output, as in the next one.
  EXPECT_EQ(o.to_format, "");
  EXPECT_EQ(o.to_out, "out.gpkg");
  EXPECT_EQ(o.map, "map.tlg");
  EXPECT_EQ(o.layer_options, std::vector<std::string>{"FID=id"});
  o = ParseOptions({"--to", "out.gpkg", "map.tlg"});
  EXPECT_EQ(o.to_out, "out.gpkg");
  EXPECT_EQ(o.map, "map.tlg");
  // A --config option uses up two arguments, a key and a value, and is accepted when writing text
  // too.
  o = ParseOptions({"--config", "OGR_SQLITE_SYNCHRONOUS", "OFF", "--to-text", "m.tlg"});
  EXPECT_EQ(o.mode, TlgmakeOptions::Mode::kToText);
  ASSERT_EQ(o.config.size(), 1u);
  EXPECT_EQ(o.config[0].second, "OFF");
}

TEST(TlgmakeOptions, RefusesWrongUsageSayingWhy) {
  // Each entry pairs a command line with its full message. Some depend on details: "-" and
  // "/vsistdin/" count as the same input, a trailing --code is refused once the last input has its
  // own and no other lacks one, and "GPKG out.gpkg" is read as format and output, leaving the map
  // file missing. The escape character in the last entry is shown as a question mark, so control
  // characters do not reach the terminal.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"in.txt"}, "no output file (-o FILE)"},
      {{"-o", "out.tlg"}, "no input files"},
      {{"-o", "out.tlg", "--code", "5", "in.txt"}, "--code wants a whole number from 6 to 32767, not \"5\""},
      {{"-o", "out.tlg", "--level", "6", "in.txt"}, "--level wants a whole number from 1 to 5, not \"6\""},
      {{"-o", "out.tlg", "--level"}, "--level needs a value"},
      {{"-o", "out.tlg", "--levels", "given", "in.txt"}, "--levels takes only \"auto\""},
      {{"-o", "out.tlg", "-", "-"}, "standard input (\"-\") given twice"},
      {{"-o", "out.tlg", "-", "/vsistdin/"}, "standard input (\"-\") given twice"},
      {{"-o", "-", "in.txt"}, "-o wants a file name, not standard output"},
      {{"-o", "x", "--code", "7", "a", "--code", "8"},
       "--code after the last input applies to none: each has its own"},
      {{"-o", "x", "--spat", "1", "2", "3"}, "--spat needs four numbers: XMIN YMIN XMAX YMAX"},
      {{"-o", "x", "--spat", "3", "0", "1", "1", "a"},
       "--spat wants XMIN YMIN XMAX YMAX with XMIN <= XMAX and YMIN <= YMAX"},
      {{"-o", "x", "--oo", "LIST_ALL_TABLES", "a"}, "--oo wants NAME=VALUE, not \"LIST_ALL_TABLES\""},
      {{"-o", "x", "--config", "K"}, "--config needs a KEY and a VALUE"},
      {{"-o", "x", "--nln", "n", "a"}, "--nln, --lco and --dsco go with --to"},
      {{"--to-text", "a.tlg", "in.txt"}, "--to-text takes one map data file and no other inputs"},
      {{"--to-text", "a.tlg", "--levels", "auto"}, "--levels and --max-level apply when making a map data file"},
      {{"--to-text", "a.tlg", "--code", "7"}, "--code applies when making a map data file"},
      {{"--to", "GPKG", "out.gpkg"}, "--to takes one map data file"},
      {{"--to", "GPKG"}, "--to takes one map data file"},
      {{"--to", "GPKG", "out.gpkg", "a.tlg", "-o", "out.tlg"},
       "--to names its own output; -o does not go with it"},
      {{"--to", "GPKG", "out.gpkg", "a.tlg", "--where", "x"}, "--where applies when making a map data file"},
      {{"--frobnicate"}, "unknown argument '--frobnicate'"},
      {{"-\x1b"}, "unknown argument '-?'"},
  };
  for (const auto& [args, message] : cases) {
    try {
      ParseOptions(args);
      // Reached only if the parser accepts the arguments. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "taken: " << message;
    } catch (const UsageError& e) {
      // The whole message is compared, so any change of wording in the parser has to be made here
      // as well.
      EXPECT_EQ(e.message, message);
    }
  }
}

}  // namespace
