// Picture saving: every format written and read back, the encoder chosen by
// the name's extension, and the statuses of a write that fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImageReader>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "platform/picturebox.h"
#include "tests/output/output_support.h"
#include "tests/qt_app.h"

namespace {

using output_test::Rgb;

using output_test::fs::path;
using platform::cGdiPlus;
using platform::OleRgb;

// Image codecs need the application object; the one of the run serves, and it
// is a widget application since the print tests share the executable.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { kxtest::App(); }
};
::testing::Environment* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);


// Each test gets its own folder, a small box whose saved picture differs from its persistent
// image, and an encoder object whose error reports are collected. A test can therefore tell three
// outcomes apart: saved, refused silently, and refused with a status.
class PictureSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = output_test::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A graph-like picture: background, grid, a trace, text.
    box.BackColor = OleRgb(255, 255, 255);
    box.Cls();
    box.Line(0, 0, 79, 49, OleRgb(128, 128, 128), platform::LineForm::Box);
    for (int x = 0; x < 80; x += 10) box.Line(x, 0, x, 49, OleRgb(128, 128, 128));
    box.DrawWidth = 2;
    box.Line(0, 40, 79, 5, OleRgb(0, 0, 128));
    box.CurrentX = 5;
    box.CurrentY = 5;
    box.ForeColor = OleRgb(128, 0, 0);
    box.Print("S21");
    // Takes what has been drawn so far as the box's picture, so the order matters: anything drawn
    // before this call is expected in the file, anything after it is not.
    box.SetPictureFromImage();
    // Drawn after: in the persistent image only, so not what is saved.
    box.Line(0, 25, 79, 25, OleRgb(255, 0, 0));
    // The handler captures this and appends to errors, so a test can check how often it was called
    // as well as what it was given.
    gdip.Error = [this](int32_t status, const std::string& text) {
      errors.push_back({status, text});
    };
  }
  void TearDown() override {
    ::chmod(dir.c_str(), 0755);
    // Entries can be removed only from a writable folder, hence the mode is set first. A test that
    // locks a subfolder has to unlock it itself.
    output_test::fs::remove_all(dir);
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }

  path dir;
  platform::PictureBox box{80, 50};
  cGdiPlus gdip;
  std::vector<std::pair<int32_t, std::string>> errors;
};

// The extension in name selects the encoder, readerFormat is what Qt must recognise in the bytes,
// and exact asks for identical pixels instead of a bounded mean error.
struct FormatCase {
  const char* name;
  const char* readerFormat;
  bool exact;
};
class EveryFormat : public PictureSaving, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EveryFormat, WritesThePictureAndReadsBack) {
  const FormatCase& c = GetParam();
  ASSERT_TRUE(gdip.PictureBoxToFile(box, File(c.name), 85)) << c.name;
  EXPECT_TRUE(errors.empty());
  QImageReader reader(QString::fromStdString(File(c.name)));
  reader.setDecideFormatFromContent(true);  // Qt's own "dib" is a BMP without its file header
  EXPECT_EQ(reader.format().toStdString(), c.readerFormat);
  const QImage back = Rgb(reader.read());
  const QImage want = Rgb(box.Picture());
  ASSERT_EQ(back.size(), want.size());
  // Were the two equal, the comparison below could not show which one had been written; the red
  // line drawn last in SetUp makes them differ.
  EXPECT_NE(want, Rgb(box.Image()));  // the saved one is the picture
  if (c.exact) {
    EXPECT_EQ(back, want);
    return;
  }
  // JPEG at 85: mean error per channel well under a tenth of full scale; a
  // lost or shifted picture misses by far more.
  double sum = 0;
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x) {
      const QRgb a = back.pixel(x, y), b = want.pixel(x, y);
      sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
             std::abs(qBlue(a) - qBlue(b));
    }
  // Three channels of 80 x 50 pixels give 12000 samples, so the summed error must stay below
  // 144000.
  EXPECT_LT(sum / (3.0 * want.width() * want.height()), 12.0);
}

// Names differing only in case, such as g.PNG and g.png, check that the encoder is found either
// way. GIF can be exact only while the picture has no more than 256 colours.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(FormatCase{"g.bmp", "bmp", true},
                                           FormatCase{"g.PNG", "png", true},
                                           FormatCase{"g.png", "png", true},
                                           FormatCase{"g.tif", "tiff", true},
                                           FormatCase{"g.TIFF", "tiff", true},
                                           FormatCase{"g.gif", "gif", true},
                                           FormatCase{"g.dib", "bmp", true},
                                           FormatCase{"g.jpg", "jpeg", false},
                                           FormatCase{"g.jpeg", "jpeg", false},
                                           FormatCase{"g.JFIF", "jpeg", false}),
                         [](const auto& info) {
                           // Test names may not contain a dot, so g.PNG becomes g_PNG; it stays
                           // distinct from g_png by case.
                           std::string n = info.param.name;
                           for (char& ch : n) if (ch == '.') ch = '_';
                           return n;
                         });

TEST_F(PictureSaving, JpegQualityReachesTheEncoder) {
  ASSERT_TRUE(gdip.PictureBoxToFile(box, File("q10.jpe"), 10));
  ASSERT_TRUE(gdip.PictureBoxToFile(box, File("q95.jpg"), 95));
  // Same picture and same format, so a quality that was ignored would give two files of equal size
  // and fail the strict comparison.
  EXPECT_LT(output_test::fs::file_size(dir / "q10.jpe"), output_test::fs::file_size(dir / "q95.jpg"));
}

TEST_F(PictureSaving, GifOfManyColoursIsQuantisedToAPalette) {
  // Red and green each step by 4 from 0 to 252 while blue stays at 128, so all 4096 pixels have
  // different colours, sixteen times what a GIF palette holds.
  QImage many(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) many.setPixel(x, y, qRgb(x * 4, y * 4, 128));
  ASSERT_TRUE(gdip.PictureToFile(many, File("many.gif"), 85));
  const QImage back = Rgb(QImage(QString::fromStdString(File("many.gif"))));
  ASSERT_EQ(back.size(), many.size());
  std::set<QRgb> colours;
  double worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      colours.insert(back.pixel(x, y));
      // Red and green errors are added, so the limit of 64 below allows, for example, 32 levels in
      // each.
      worst = std::max<double>(worst, std::abs(qRed(back.pixel(x, y)) - x * 4) +
                                          std::abs(qGreen(back.pixel(x, y)) - y * 4));
    }
  EXPECT_LE(colours.size(), 256u);
  // 4096 colours on a 16 x 16 grid of cells: within two cell widths (32 levels).
  EXPECT_LE(worst, 64);
}

struct NameCase {
  const char* label;
  const char* name;
};
class NamesWithoutEncoder : public PictureSaving, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NamesWithoutEncoder, FailWithoutAnError) {
  // The folder must exist, otherwise the data.old/graph case could fail for want of a folder and
  // not of an encoder.
  output_test::fs::create_directories(dir / "data.old");
  EXPECT_FALSE(gdip.PictureBoxToFile(box, File(GetParam().name), 85));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(output_test::fs::is_empty(dir / "data.old"));
  // Covers the backslash case too: here that character is an ordinary part of a file name, so such
  // a file would appear in dir and not in data.old.
  EXPECT_FALSE(output_test::fs::exists(File(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Names, NamesWithoutEncoder,
                         ::testing::Values(NameCase{"DotInFolderOnly", "data.old/graph"},
                                           NameCase{"DotInFolderBackslash", "data.old\\graph"},
                                           NameCase{"EndsInDot", "graph."},
                                           NameCase{"Unknown", "graph.xyz"},
                                           NameCase{"None", "graph"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FileExtension, LastDotWhenNoSeparatorFollows) {
  EXPECT_EQ(cGdiPlus::GetFileExtension("a/b.c/d.png"), "png");
  EXPECT_EQ(cGdiPlus::GetFileExtension("a/b.c/d"), "");
  // A backslash counts as a separator as well, so the dot in b.c belongs to a folder and gives no
  // extension.
  EXPECT_EQ(cGdiPlus::GetFileExtension("a\\b.c\\d"), "");
  EXPECT_EQ(cGdiPlus::GetFileExtension("graph."), "");
}

TEST_F(PictureSaving, MissingFolderIsFileNotFound) {
  EXPECT_FALSE(gdip.PictureBoxToFile(box, File("no/such/folder/g.png"), 85));
  // Stops the test here if nothing was reported, since the next lines index errors[0].
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 10);
  EXPECT_EQ(errors[0].second, "File Not Found");
}

TEST_F(PictureSaving, ReadOnlyFolderIsAccessDenied) {
  const path locked = dir / "locked";
  output_test::fs::create_directories(locked);
  ::chmod(locked.c_str(), 0555);
  // Starts as true so that only a save that really returned false can satisfy the check below.
  bool saved = true;
  {
    output_test::WithoutRootOverride plainUser;
    // AT_EACCESS tests the effective user, the one file access is judged by, where the default
    // would test the real one. If writing is still possible the refusal cannot be provoked; the
    // skip leaves the function, so the folder is unlocked before it.
    if (::faccessat(AT_FDCWD, locked.c_str(), W_OK, AT_EACCESS) == 0) {
      ::chmod(locked.c_str(), 0755);
      GTEST_SKIP() << "this user may write into a read-only folder";
    }
    saved = gdip.PictureBoxToFile(box, (locked / "g.bmp").string(), 85);
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_FALSE(saved);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 12);
  EXPECT_EQ(errors[0].second, "Access Denied");
}

// A save that fails part way (here a file-size limit, as a full disk would)
// leaves the picture that was there and no part file beside it.
TEST_F(PictureSaving, AFailedSaveLeavesTheOldFileWhole) {
  for (const char* name : {"g.bmp", "g.png", "g.gif", "g.tif", "g.jpg"}) {
    {
      // The temporary stream closes at the end of the statement, so the old content is on file
      // before the limit drops.
      std::ofstream(File(name), std::ios::binary) << "old picture";
    }
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges. The 11
    // bytes of the old file fit in 64; the test relies on every encoded picture needing more.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = gdip.PictureBoxToFile(box, File(name), 85);
    // The limit holds for the whole process, so it is lifted before any check can write output.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved) << name;
    std::ifstream in(File(name), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "old picture") << name;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : output_test::fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u) << name;
    // Each format starts from an empty folder, otherwise the count of one entry would be wrong
    // from the second round on.
    output_test::fs::remove(File(name));
  }
  // Errors gather over the whole loop: one report for each of the five formats.
  ASSERT_EQ(errors.size(), 5u);
  for (const auto& e : errors) EXPECT_EQ(e.second, "Win32 Error");
}

TEST_F(PictureSaving, NoPictureIsInvalidParameter) {
  box.ClearPicture();
  EXPECT_FALSE(gdip.PictureBoxToFile(box, File("g.png"), 85));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 2);
  EXPECT_EQ(errors[0].second, "Invalid Parameter");
  EXPECT_FALSE(output_test::fs::exists(File("g.png")));
}

TEST(Encoders, KeysIgnoreCaseAndListWhatCanBeWritten) {
  cGdiPlus gdip;
  for (const char* pattern : {"*.BMP", "*.dib", "*.JPG", "*.jpeg", "*.Jpe", "*.JFIF", "*.GIF",
                              "*.tif", "*.TIFF", "*.png"})
    EXPECT_GE(gdip.GetEncoderIndex(pattern), 0) << pattern;
  EXPECT_EQ(gdip.GetEncoderIndex("*."), -1);
  EXPECT_EQ(gdip.GetEncoderIndex("*.webp"), -1);
  // Extensions of one format share an index, while different formats must not.
  EXPECT_EQ(gdip.GetEncoderIndex("*.jpg"), gdip.GetEncoderIndex("*.JFIF"));
  EXPECT_NE(gdip.GetEncoderIndex("*.png"), gdip.GetEncoderIndex("*.bmp"));
}

TEST(GdiErrorString, TableAndEverythingElse) {
  struct Row {
    int32_t status;
    const char* text;
  };
  // 0 and 21 lie just outside the tested range of 1 to 20, and the negative values must reach the
  // fallback text too. The lowest int is written as a subtraction because 2147483648 does not fit
  // an int.
  for (const Row& r : {Row{1, "Generic Error"}, Row{7, "Win32 Error"}, Row{10, "File Not Found"},
                       Row{12, "Access Denied"}, Row{13, "Unknown Image Format"},
                       Row{17, "Unsupported Gdiplus Version"}, Row{20, "Property Not Supported"},
                       Row{0, "Unknown GDI+ Error"}, Row{-1, "Unknown GDI+ Error"},
                       Row{-2147483647 - 1, "Unknown GDI+ Error"}, Row{21, "Unknown GDI+ Error"}})
    EXPECT_EQ(cGdiPlus::GdiErrorString(r.status), r.text) << r.status;
}

}  // namespace
