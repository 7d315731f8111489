// The demo form on screens of other densities: its description, designed at 96, is read scaled.
#include <gtest/gtest.h>
#include <memory>
#include "Unit1.h"

namespace demo {
namespace {

using namespace vcl;

TEST(DemoDensity, TheFormAndItsSettingsGrowWithTheScreen) {
  for (int ppi : {96, 120, 144, 192}) {
    SCOPED_TRACE(ppi);
    const auto px = [ppi](int v) { return gdi::MulDiv(v, ppi, 96); };
    gdi::ManualClock clock;
    gdi::Desktop desktop(clock, gdi::CreateHeadlessBackend({2560, 1600}, ppi));
    StartUp(desktop);
    RegisterUnit1();
    Application->Initialize();
    Application->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Form1->BoundsRect(), Bounds(215, 144, px(585), px(275)));
    EXPECT_EQ(Form1->PixelsPerInch(), ppi);
    EXPECT_EQ(Form1->Button5->BoundsRect(), Bounds(px(8), px(16), px(75), px(25)));
    EXPECT_EQ(Form1->rgShapeKind->BoundsRect(), Bounds(px(96), px(24), px(113), px(169)));
    EXPECT_EQ(Form1->Font().Height(), px(-11));
    // The hints' font, stored as a height, grows with the form.
    EXPECT_EQ(Form1->NimbH->Font()->Height(), px(-11));
    ShutDown();
    Form1 = nullptr;
  }
}

}  // namespace
}  // namespace demo
