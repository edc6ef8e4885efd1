// Labels holding the PC's glyph codes (1 to 31, 127, the box drawing and
// shade characters) keep every byte through an edit on the terminal.
#include <gtest/gtest.h>

#include <string>

#include "support/bbs_fixture.h"
#include "support/label_records.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

TEST(LabelGlyphsTest, AnEditKeepsEveryGlyphOfTheLabel) {
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8 terminal" : "C locale");
    const std::string label = std::string("\x01\xB0\xDB\x7F\x1F") + "AB";
    BbsFixture bbs({}, RecordBytes("C:\\FILES\\A.ZIP", label));
    bbs.WriteFile("C:\\FILES\\A.ZIP", "A");
    PtyOptions options;
    options.utf8 = utf8;
    auto vt = bbs.Start({}, options);
    ASSERT_TRUE(vt->WaitForText("Vorrand v. 0.30"));
    // The keys queue: each acts once the one before has been acted on.
    vt->SendKeys({"Down", "Down", "Down", "F2", "End"});
    vt->SendText("!");
    vt->SendKeys({"Enter", "F10"});
    ASSERT_TRUE(vt->WaitForText("Data has been updated"));
    vt->SendKeys({"y"});
    EXPECT_EQ(vt->WaitForExit(), 0);
    EXPECT_EQ(bbs.ReadLabelFile().substr(80, label.size() + 2), label + "!" + '\0');
  }
}

}  // namespace
}  // namespace vorrand::test
