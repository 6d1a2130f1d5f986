// Tavrin's own Save Cal and Load Cal windows with names in any language:
// the file lands under exactly the name the dialog answered and loads back.
#include <filesystem>
#include <set>
#include <string>

#include "fill_state.h"

namespace {

class DialogFileNames : public StateFileTest {};

TEST_F(DialogFileNames, CalibrationsUnderCyrillicAndAccentedNamesAreSavedAndLoadedBackApart) {
  const fs::path folder = dataDir / "Mëss ünï";
  fs::create_directories(folder);
  struct Saved {
    std::string leaf, label, bytes;
  };
  std::vector<Saved> saved = {{"Тест.cal", "first", ""}, {"Цикл.cal", "second", ""}, {"Mëss.cal", "third", ""}};
  FillState({});
  for (Saved& s : saved) {
    Graphs().UserLabels[2] = s.label;
    s.bytes = Written();
    ui.backend.AnswerSaveFile((folder / s.leaf).string());
    sf::SaveCalClick();
  }
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  std::set<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(folder)) onDisk.insert(e.path().filename().string());
  EXPECT_EQ(onDisk, (std::set<std::string>{"Тест.cal", "Цикл.cal", "Mëss.cal"}));
  for (const Saved& s : saved) EXPECT_EQ(ReadBytes(folder / s.leaf), s.bytes) << s.leaf;

  for (const Saved& s : saved) {
    Graphs().UserLabels[2] = "none";
    ui.backend.AnswerOpenFile((folder / s.leaf).string());
    sf::LoadCalClick();
    EXPECT_EQ(Graphs().UserLabels[2], s.label) << s.leaf;
  }
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
}

// A name with a control character is refused with the name, and nothing is written.
TEST_F(DialogFileNames, ANameWithAControlCharacterIsRefusedNamedAndNothingIsWritten) {
  FillState({});
  ui.backend.AnswerSaveFile((dataDir / "a\tb.cal").string()).AnswerMsgBox(platform::ui::vbOK);
  sf::SaveCalClick();
  ASSERT_EQ(ui.backend.ShownMessages().size(), 1u);
  EXPECT_NE(ui.backend.ShownMessages()[0].find("a\\x09b.cal"), std::string::npos)
      << ui.backend.ShownMessages()[0];
  EXPECT_TRUE(fs::is_empty(dataDir));
}

}  // namespace
