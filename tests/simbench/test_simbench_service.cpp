// The self-test in sim mode from the Tools menu: the operator joins the
// cables for "Connect Port1 to Port2 with Low Loss Cable", takes them apart
// for "Remove Connection from Port1 to Port2", and when the window closes
// the device under test is back. The simulated instrument is healthy: every
// stage passes.
#include <QAction>
#include <QLineEdit>

#include "service/ServiceWindows.h"
#include "simbench_fixture.h"

namespace simbench {
namespace {

TEST_F(SimBenchTest, SelfTestPassesAllFourStages) {
  std::vector<std::string> verdicts;
  Program().atModal = [&](QDialog& d) {
    auto* w = dynamic_cast<DiagnosticsTests*>(&d);
    ASSERT_NE(w, nullptr) << d.objectName().toStdString();
    w->Command1->click();
    verdicts = {w->Text1->text().toStdString(), w->Text3->text().toStdString(),
                w->Text4->text().toStdString(), w->Text5->text().toStdString()};
    w->Command2->click();
  };
  auto* action = Form().findChild<QAction*>("Diagnostics");
  ASSERT_NE(action, nullptr);
  action->trigger();
  EXPECT_EQ(verdicts, (std::vector<std::string>{"OK", " OK", " OK", " OK"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Connect Port1 to Port2 with Low Loss Cable",
                                                  "Remove Connection from Port1 to Port2"}));
  ExpectEveryPromptKnown();
  EXPECT_EQ(Bench().CurrentConnection(), simulator::Connection::kDut);
}

}  // namespace
}  // namespace simbench
