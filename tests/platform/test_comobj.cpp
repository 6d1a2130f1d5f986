// Automation values: coercion as the automation rules have it, references,
// member lookup, and the component registry file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/comobj.h"
#include "platform/rterror.h"

namespace {
using platform::com::Variant;

// One conversion to a 16-bit integer and its outcome. The error number counts only when i2 is
// empty; rows that succeed carry 0 there.
struct CoerceRow {
  const char* name;
  Variant value;
  std::optional<int16_t> i2;  // nothing: the error below
  int error;
};

class CoerceToInteger : public ::testing::TestWithParam<CoerceRow> {};

TEST_P(CoerceToInteger, RoundsHalvesToEvenAndRefusesWhatIsNoNumber) {
  const CoerceRow& row = GetParam();
  if (row.i2) {
    EXPECT_EQ(row.value.ToI2(), *row.i2);
    return;
  }
  // ADD_FAILURE is reached only if the conversion returns. An exception of another type passes
  // this handler and fails the test through the framework.
  try {
    (void)row.value.ToI2();
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), row.error);
  }
}

// Rounding comes before the range check: -32768.4 becomes -32768 and fits, while 40000 gives error
// 6 as a number and as text alike. Text must be a number as a whole, blanks around it aside, or
// the error is 13. True converts to -1, and an empty Variant to 0, unlike an empty text. The
// lambda turns each row's name into the test's name, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Automation, CoerceToInteger,
    ::testing::Values(CoerceRow{"halfDown", Variant::R8(2.5), 2, 0},
                      CoerceRow{"halfUp", Variant::R8(3.5), 4, 0},
                      CoerceRow{"negativeHalf", Variant::R4(-2.5f), -2, 0},
                      CoerceRow{"numericText", Variant::Text("3"), 3, 0},
                      CoerceRow{"textWithBlanks", Variant::Text(" 7 "), 7, 0},
                      CoerceRow{"textHalf", Variant::Text("2.5"), 2, 0},
                      CoerceRow{"empty", Variant(), 0, 0},
                      CoerceRow{"true", Variant::Bool(true), -1, 0},
                      CoerceRow{"letters", Variant::Text("abc"), std::nullopt, 13},
                      CoerceRow{"emptyText", Variant::Text(""), std::nullopt, 13},
                      CoerceRow{"numberThenLetters", Variant::Text("12abc"), std::nullopt, 13},
                      CoerceRow{"beyond16Bits", Variant::I4(40000), std::nullopt, 6},
                      CoerceRow{"beyond16BitsAsText", Variant::Text("40000"), std::nullopt, 6},
                      CoerceRow{"justBelow", Variant::R8(-32768.4), -32768, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No zero is written before the period, so -0.25 gives -.25. The single-precision 0.1 is slightly
// off once widened to double; limiting it to 7 digits keeps that error out of the text.
TEST(Automation, TextOfNumbersHasAPeriodAndNoBlank) {
  EXPECT_EQ(Variant::R8(-0.25).ToText(), "-.25");
  EXPECT_EQ(Variant::R8(1e-12).ToText(), "1E-12");
  EXPECT_EQ(Variant::I2(-5).ToText(), "-5");
  EXPECT_EQ(Variant::Bool(false).ToText(), "False");
  EXPECT_EQ(Variant::R4(0.1f).ToText(), ".1");  // single precision: 7 digits
  EXPECT_EQ(Variant::Text("4.5").ToR8(), 4.5);
}

// Assigning through a reference converts to the type the target already has: 2.5 goes into an I2
// as 2. The conversion comes before the store, so the refused "x" leaves the 2 in place.
TEST(Automation, AReferenceIsAssignedInItsOwnType) {
  Variant target = Variant::I2(1);
  Variant ref = Variant::Ref(target);
  EXPECT_EQ(ref.ToI2(), 1);
  ref.Assign(Variant::R8(2.5));
  EXPECT_EQ(target.Type(), platform::com::VarType::I2);
  EXPECT_EQ(target.i2(), 2);
  EXPECT_THROW(ref.Assign(Variant::Text("x")), rt::Error);
  EXPECT_EQ(target.i2(), 2);
  // An empty target has no type to keep and takes that of the value.
  Variant empty;
  Variant::Ref(empty).Assign(Variant::Text("t"));
  EXPECT_EQ(empty.text(), "t");
}

// An id is the base plus the position in the table, so GetInfo, third in line, gets base + 2. The
// whole name must match; a beginning such as GetInf finds nothing.
TEST(Automation, MembersByNameInAnyCase) {
  const platform::com::Member table[] = {{"DLLVer", 0}, {"FND", 0}, {"GetInfo", 1}};
  EXPECT_EQ(platform::com::FindMember(table, 0x60030000, "getinfo"), 0x60030002);
  EXPECT_EQ(platform::com::FindMember(table, 0x60030000, "DLLVER"), 0x60030000);
  EXPECT_EQ(platform::com::FindMember(table, 0x60030000, "GetInf"), std::nullopt);
}

// Gives each test a registry file of its own through the environment variable that names it.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kx52-registry-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name. The folders are not
    // created here, so registering has to make them.
    std::filesystem::remove_all(dir);
    file = dir / "sub" / "components";
    setenv("KX52_COMPONENTS", file.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KX52_COMPONENTS");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir, file;
};

// A lookup before the file exists finds nothing and raises no error. Registering a ProgID again
// replaces its entry: three calls leave two classes, and the newer library path wins. Lookups
// ignore letter case, and the threading model, not given here, reads back as Apartment.
TEST_F(Registry, RegisterReplaceLookUpUnregister) {
  using platform::com::ClassEntry;
  EXPECT_EQ(platform::com::LookupClass("TavrinLink.VNA_17R"), std::nullopt);
  platform::com::RegisterClass({"TavrinLink.VNA_17R", "{1}", "/old/libTavrinLink.so", "TavrinLink"});
  platform::com::RegisterClass({"Synthan.SigGen_01_vexa", "{2}", "/x/libSynthan.so", "Synthan"});
  platform::com::RegisterClass({"TavrinLink.VNA_17R", "{1}", "/new/libTavrinLink.so", "TavrinLink"});
  EXPECT_EQ(platform::com::ReadRegistry().size(), 2u);
  const auto e = platform::com::LookupClass("tavrinlink.vna_17r");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->library, "/new/libTavrinLink.so");
  EXPECT_EQ(e->prefix, "TavrinLink");
  EXPECT_EQ(e->threading, "Apartment");
  platform::com::UnregisterClass("TavrinLink.VNA_17R");
  EXPECT_EQ(platform::com::LookupClass("TavrinLink.VNA_17R"), std::nullopt);
  EXPECT_TRUE(platform::com::LookupClass("Synthan.SigGen_01_vexa"));
  // Nothing but the file itself is left in its folder.
  int files = 0;
  for ([[maybe_unused]] auto& f : std::filesystem::directory_iterator(file.parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Automation, CreatingAClassTheLibraryDoesNotServeIsError429) {
  try {
    (void)platform::com::CreateLocal("No.Such");
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), 429);
    EXPECT_EQ(e.Description(), "ActiveX component can't create object");
  }
}

// A factory registered under a ProgID serves CreateObject until it is
// removed; members are called by name, by-reference arguments written back.
TEST(Automation, CreateObjectAndCallByName) {
  namespace com = platform::com;
  // Its table has one member, so Invoke needs no look at the id. The sum goes out through the
  // third argument, which the caller must pass as a reference, while the return value is a
  // separate text.
  struct Adder : com::Dispatch {
    std::optional<int32_t> IdOfName(std::string_view name) const override {
      static const com::Member table[] = {{"Add", 3}};
      return com::FindMember(table, 1, name);
    }
    com::Variant Invoke(int32_t, std::span<com::Variant> args) override {
      args[2].Assign(com::Variant::R8(args[0].ToR8() + args[1].ToR8()));
      return com::Variant::Text("OK");
    }
  };
  // The factory is registered in one letter case and asked for in another; ProgIDs match either
  // way.
  com::AddFactory("Test.Adder", [] { return std::make_unique<Adder>(); });
  auto object = com::CreateObject("test.adder");
  com::Variant sum = com::Variant::I2(0);
  // The text "2" is converted by ToR8, giving 1.5 + 2 = 3.5. Assigning that through the reference
  // rounds it into the I2 behind it.
  com::Variant args[] = {com::Variant::R8(1.5), com::Variant::Text("2"), com::Variant::Ref(sum)};
  EXPECT_EQ(com::CallByName(*object, "ADD", args).ToText(), "OK");
  EXPECT_EQ(sum.Type(), com::VarType::I2);
  EXPECT_EQ(sum.i2(), 4);  // 3.5 to even
  // An unknown name must fail at the id lookup. Invoke would index three arguments, and this call
  // passes none.
  try {
    com::CallByName(*object, "Subtract");
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), com::kErrNoSuchMember);
  }
  // Removed so the factory doesn't outlast the test; creating the class then fails again.
  com::RemoveFactory("Test.Adder");
  EXPECT_THROW((void)com::CreateObject("Test.Adder"), rt::Error);
}

}  // namespace
