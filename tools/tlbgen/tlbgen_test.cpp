/*
 * Tests the description checker and the generator at two levels. The TlbgenCheck tests parse and
 * check text in memory through verdict, which boils the outcome down to one string. The TlbgenRun
 * tests start the built program through the shell and read the files it leaves in a temporary
 * folder, named by process id so that parallel runs do not collide. Expected messages contain line
 * numbers, so the layout of the shared texts is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/tlbgen/model.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a check that some text is absent needs
// another check that the file had content.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kHead = "library L {11111111-2222-3333-4444-555555555555} 1.0 lcid 0x0409 help \"L\"\n";

// Checks `body` (after the library line, which is line 1) and returns "line: message", or "" when it
// is accepted.
std::string verdict(const std::string& body, const std::vector<tlbgen::Library>& imports = {}) {
  // Parsing and checking report faults the same way, by throwing DataError, so the first fault
  // ends the work and is the only one returned. Another kind of exception is not caught and fails
  // the test.
  try {
    tlbgen::check(tlbgen::parse(kHead + body, "t"), imports);
    return "";
  } catch (const tlbgen::DataError& e) {
    return std::to_string(e.line) + ": " + e.what();
  }
}

// The numbers at the right are lines of the whole text, library line included. Three accepted
// forms matter here: a getter and a setter share DISPID 1, the default eTwo refers to an
// enumeration declared further down, and V is optional without a default because it is a VARIANT*.
const std::string kGood =
    "dual IA {A0000000-0000-0000-0000-000000000001} base IDispatch help \"IA\"\n"  // 2
    "  7 get 1 X -> double pVal\n"                                                 // 3
    "  8 put 1 X (double)\n"                                                       // 4
    "  9 method 2 Go (N: long = -1, Kind: E = eTwo, V: VARIANT* optional)\n"       // 5
    "end\n"                                                                        // 6
    "enum E {A0000000-0000-0000-0000-000000000002}\n"                              // 7
    "  eOne 1\n"                                                                   // 8
    "  eTwo 2\n"                                                                   // 9
    "end\n";                                                                       // 10

}  // namespace

TEST(TlbgenCheck, AcceptsAWellFormedLibrary) { EXPECT_EQ(verdict(kGood), ""); }

// Each case breaks the good text in one place, so the reported fault can only come from that
// change.
TEST(TlbgenCheck, EveryFaultNamesItsLine) {
  struct Case {
    const char* what;
    std::string from, to;  // replaced in kGood
    std::string expected;  // prefix of "line: message"
  };
  const Case cases[] = {
      {"duplicate GUID", "A0000000-0000-0000-0000-000000000002", "A0000000-0000-0000-0000-000000000001",
       "7: GUID {A0000000-0000-0000-0000-000000000001} of 'E' is already used (line 2)"},
      {"library id reused", "A0000000-0000-0000-0000-000000000002", "11111111-2222-3333-4444-555555555555",
       "7: GUID"},
      {"duplicate DISPID", "9 method 2 Go", "9 method 1 Go", "5: DISPID 1 of 'Go' is already used by 'X'"},
      {"two getters", "8 put 1 X (double)", "8 get 1 X -> double pVal", "4: DISPID 1"},
      {"slot gap", "9 method", "10 method", "5: 'Go' is in slot 10; the next free slot is 9"},
      {"slot not from 7", "  7 get", "  8 get", "3: 'X' is in slot 8"},
      {"unknown type", "-> double pVal", "-> float pVal", "3: unknown type 'float'"},
      {"unknown base", "base IDispatch", "base IMissing", "2: unknown base interface 'IMissing'"},
      {"text default for long", "N: long = -1", "N: long = \"x\"", "5: default \"x\" of 'N' does not fit long"},
      {"long default too large", "N: long = -1", "N: long = 4294967296", "5: default 4294967296 of 'N' does not fit"},
      {"unknown enum value", "Kind: E = eTwo", "Kind: E = eThree", "5: default eThree of 'Kind' is no value of E"},
      {"optional long without default", "N: long = -1", "N: long optional", "5: optional 'N' without a default"},
      {"value outside int32", "eTwo 2", "eTwo 0x80000000", "9: 'eTwo' is outside 32 bits"},
      {"negative outside int32", "eTwo 2", "eTwo -2147483649", "9: 'eTwo' is outside 32 bits"},
      {"not a number", "eTwo 2", "eTwo two", "9: 'two' is not a number"},
      {"get without result", "7 get 1 X -> double pVal", "7 get 1 X", "3: a get needs a result"},
      {"missing end", "  eTwo 2\nend\n", "  eTwo 2\n", "7: 'E' has no 'end'"},
      {"member line where a type should start", "end\nenum", "enum", "6: 'enum' is not a number (slot)"},
      {"bad GUID", "A0000000-0000-0000-0000-000000000002}", "A0000000-0000-0000-0000-00000000000}",
       "7: '{A0000000-0000-0000-0000-00000000000}' is not a GUID"},
      {"unterminated text", "help \"IA\"", "help \"IA", "2: unterminated text"},
  };
  for (const auto& c : cases) {
    std::string body = kGood;
    const size_t at = body.find(c.from);
    // Stops the test when an edit of kGood has left a case without its text, since replace would
    // throw on npos.
    ASSERT_NE(at, std::string::npos) << c.what;
    body.replace(at, c.from.size(), c.to);
    const std::string v = verdict(body);
    // Comparing only the prefix lets a case leave out the end of a long message. An accepted body
    // gives "" and so fails too.
    EXPECT_EQ(v.substr(0, c.expected.size()), c.expected) << c.what << ": got " << v;
  }
}

TEST(TlbgenCheck, PropertyAccessorsMayShareADispidInEitherOrderButOnlyOnce) {
  EXPECT_EQ(verdict("dual IA {A0000000-0000-0000-0000-000000000001} base IDispatch\n"
                    "  7 putref 0 Item (Key: VARIANT*, VARIANT*)\n"
                    "  8 put 0 Item (Key: VARIANT*, VARIANT*)\n"
                    "  9 get 0 Item (Key: VARIANT*) -> VARIANT pVal\n"
                    "end\n"),
            "");
  EXPECT_EQ(verdict("dual IA {A0000000-0000-0000-0000-000000000001} base IDispatch\n"
                    "  7 put 0 Item (VARIANT*)\n"
                    "  8 put 0 Item (VARIANT*)\n"
                    "end\n")
                .substr(0, 3),
            "4: ");
}

TEST(TlbgenCheck, DerivedInterfacesContinueTheBaseSlotsAndDispids) {
  const std::string base =
      "dual IA {A0000000-0000-0000-0000-000000000001} base IDispatch\n"
      "  7 get 1 X -> double pVal\n"
      "end\n";
  EXPECT_EQ(verdict(base + "dual IB {A0000000-0000-0000-0000-000000000003} base IA\n  8 method 200 Go\nend\n"), "");
  EXPECT_EQ(verdict(base + "dual IB {A0000000-0000-0000-0000-000000000003} base IA\n  7 method 200 Go\nend\n"),
            "6: 'Go' is in slot 7; the next free slot is 8");
  EXPECT_EQ(verdict(base + "dual IB {A0000000-0000-0000-0000-000000000003} base IA\n  8 method 1 Go\nend\n")
                .substr(0, 2),
            "6:");
}

TEST(TlbgenRun, AFaultyDescriptionWritesNothingAndNamesFileAndLine) {
  const fs::path dir = fs::temp_directory_path() / ("tlbgen_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path data = dir / "Broken";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program reads it.
  std::ofstream(data) << kHead << "dual IA {A0000000-0000-0000-0000-000000000001} base IDispatch\n"
                      << "  7 get 1 X -> float pVal\nend\n";
  const fs::path err = dir / "err.txt";
  const std::string cmd = std::string(TLBGEN_PATH) + " " + data.string() + " " + (dir / "out").string() +
                          " gen/broken.h 2> " + err.string();
  const int rc = std::system(cmd.c_str());
  EXPECT_NE(rc, 0);
  // The whole error output is compared, so a second message would fail the test as well.
  EXPECT_EQ(readFile(err), data.string() + ":3: unknown type 'float'\n");
  // The output folder was never created here, so its absence shows that the program stopped before
  // writing.
  EXPECT_FALSE(fs::exists(dir / "out"));
  fs::remove_all(dir);
}

TEST(TlbgenRun, AnImportingLibraryWithPutFirstAccessorsIsGenerated) {
  // QELVAR_SOURCE_DIR must be set to the source tree, where both descriptions are looked up.
  const std::string src = std::getenv("QELVAR_SOURCE_DIR");
  const fs::path dir = fs::temp_directory_path() / ("tlbgen_import_" + std::to_string(::getpid()));
  const std::string cmd = std::string(TLBGEN_PATH) + " " + src + "/tools/tlbgen/testdata/ImportingLibrary " +
                          dir.string() + " gen/importing.h --import " + src + "/engine/automation/LineforgeFoundation";
  // Everything below reads the generated files, so a failed run ends the test here.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string header = readFile(dir / "gen/importing.h");
  EXPECT_NE(header.find("#include \"engine/automation/lineforge_foundation.h\""), std::string::npos);
  const size_t put = header.find("virtual HRESULT put_Document(IDocument* value) = 0;  // slot 7, DISPID 1");
  const size_t get = header.find("virtual HRESULT get_Document(IDocument** pVal) = 0;  // slot 8, DISPID 1");
  EXPECT_NE(put, std::string::npos);
  EXPECT_NE(get, std::string::npos);
  // Virtual functions take their slots in order of declaration, so the order in the text matters
  // as well as the slot comments. Both positions are checked against npos first: as the largest
  // size_t, it would let a missing get pass this comparison.
  EXPECT_LT(put, get);
  // The enumerations have one definition, in a header of their own that needs nothing else.
  const std::string enums = readFile(dir / "gen/importing_enums.h");
  EXPECT_NE(enums.find("enum BorderKind : std::int32_t {\n  bkFlat = 0,  // Flat\n  bkRaised = 1,  // Raised\n};"),
            std::string::npos);
  // Meaningful only because the enumeration was found above, which proves that the file was read.
  EXPECT_EQ(enums.find("#include \"platform/"), std::string::npos);
  EXPECT_NE(header.find("#include \"gen/importing_enums.h\""), std::string::npos);
  EXPECT_EQ(header.find("enum BorderKind"), std::string::npos);
  const std::string source = readFile(dir / "gen/importing.cpp");
  // The interface comes from the imported library, so the source must refer to that library's
  // namespace and not define its own copy.
  EXPECT_NE(source.find("&LineforgeFoundation::kIDocument"), std::string::npos);
  EXPECT_NE(source.find("{DefaultKind::Integer, -1, 0.0, nullptr}"), std::string::npos);  // cpTail
  fs::remove_all(dir);
}
