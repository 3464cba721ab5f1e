// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer state window on Qt's offscreen platform: its description
// (captions, places, start values, tab order), that creating it runs no
// handler, and the main-window settings its handlers write. The render
// states on a real device are covered by the main window's test.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <vector>

#include "audio/SpectrumState.h"
#include "controls/RadioGroup.h"
#include "platform/display/DXDraw.h"
#include "scene/Stav3D_f.h"

namespace zorvane {
namespace {

// Each test gets a new window wired to a SpectrumState and to three callbacks that append their
// arguments to vectors. Moving a control runs the window's handler, which either writes into the
// spectrum or calls one of the callbacks, so the tests read results from those two places. The
// callbacks are set after the constructor returns, and the window stays hidden throughout.
class RendererWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<TStav3DF>(display, spectrum);
    window->SetBackgroundColor = [this](uint32_t c) { colours.push_back(c); };
    window->SetShowFPS = [this](bool shown) { fps.push_back(shown); };
    window->FormKeyDown = [this](int key, Qt::KeyboardModifiers shift) {
      keys.emplace_back(key, shift);
    };
  }
  TDXDraw display;  // never initialised here: no device
  // Declared before the window, which writes into it through a reference, so it is destroyed after
  // the window.
  SpectrumState spectrum;
  std::unique_ptr<TStav3DF> window;
  std::vector<uint32_t> colours;
  std::vector<bool> fps;
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
};

TEST_F(RendererWindowTest, StartsWithItsCaptionsPlacesAndStartValues) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Stav 3D vykreslovače"));
  EXPECT_EQ(window->size(), QSize(165, 237));
  EXPECT_TRUE(window->windowFlags() & Qt::Tool);
  // Above its own main window only, not above every program.
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window->isVisible());

  struct Box {
    QCheckBox* box;
    const char* caption;
    QRect place;
    bool checked;
  };
  // Listed from top to bottom, because the loop also builds the expected tab order from it.
  const std::vector<Box> boxes = {
      {window->ChWireframe, "&Fill mode - wireframe", {4, 4, 125, 17}, false},
      {window->ChLighting, "&Lighting", {4, 20, 77, 17}, true},
      {window->ChFlat, "Flat shading", {4, 40, 77, 17}, false},
      {window->ChWhite, "&White background", {4, 60, 121, 17}, false},
      {window->ChColors, "&Colors", {4, 80, 65, 17}, true},
      {window->ChAlpha, "&Alphablend transparency on", {4, 100, 157, 17}, false},
      {window->ChFPS, "Show FPS (&n)", {4, 120, 93, 17}, false},
  };
  std::vector<QWidget*> order;
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.caption);
    EXPECT_EQ(b.box->text(), QString::fromUtf8(b.caption));
    EXPECT_EQ(b.box->pos(), b.place.topLeft());
    // The width depends on the font that draws the caption, so the table gives a minimum while the
    // position is exact.
    EXPECT_GE(b.box->width(), b.place.width()) << "captions may only grow";
    EXPECT_EQ(b.box->isChecked(), b.checked);
    order.push_back(b.box);
  }
  EXPECT_EQ(window->RGObject->title(), QStringLiteral("3D primitive type (up/down)"));
  EXPECT_EQ(window->RGObject->geometry(), QRect(0, 140, 165, 73));
  EXPECT_EQ(window->RGObject->Items(), (QStringList{QStringLiteral("point"), QStringLiteral("line"),
                                                    QStringLiteral("triangle")}));
  // Counted from 0, so 2 is "triangle".
  EXPECT_EQ(window->RGObject->ItemIndex(), 2);
  EXPECT_EQ(window->TlFullSc->text(), QStringLiteral("Alt+Enter - Full screen"));
  // Ends at 216 + 21 = 237, the window's full height.
  EXPECT_EQ(window->TlFullSc->geometry(), QRect(0, 216, 165, 21));
  // Tab order: the check boxes from the top, the radio group, the button.
  const auto nextTabStop = [](QWidget* w) {
    do
      w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
  };
  // Seven boxes give six pairs; i + 1 on the left avoids the wrap that size() - 1 would have on an
  // empty list.
  for (size_t i = 0; i + 1 < order.size(); ++i)
    EXPECT_EQ(nextTabStop(order[i]), order[i + 1]) << "tab stop " << i;
  // The stop is a radio button inside the group, so its parent is compared; which item takes the
  // focus is left open.
  EXPECT_EQ(nextTabStop(order.back())->parentWidget(), window->RGObject);
  // Starts from the last item, so that the next stop lies outside the group.
  EXPECT_EQ(nextTabStop(window->RGObject->Button(2)), window->TlFullSc);
  EXPECT_EQ(nextTabStop(window->TlFullSc), window->ChWireframe);

  EXPECT_TRUE(colours.empty() && fps.empty() && keys.empty()) << "creating ran a handler";
}

TEST_F(RendererWindowTest, HandlersWriteTheMainWindowSettingsAndApplyStatesSendsThemAll) {
  window->ApplyStates();
  // Comparing whole vectors also proves that ApplyStates made exactly one call. The values follow
  // from the start states: white background off gives 0, FPS off gives false, item 2 gives
  // triangle strips.
  EXPECT_EQ(colours, std::vector<uint32_t>{0u});
  EXPECT_EQ(fps, std::vector<bool>{false});
  EXPECT_TRUE(spectrum.UseColors);
  EXPECT_EQ(spectrum.RowPrimitiveTypes[0], D3DPT_TRIANGLESTRIP);

  // setChecked and click both have to reach the handlers, so a change made by code counts like one
  // made by the user.
  window->ChWhite->setChecked(true);
  window->ChFPS->click();
  window->ChColors->setChecked(false);
  EXPECT_EQ(colours.back(), 0xFFFFFFu);
  EXPECT_TRUE(fps.back());
  EXPECT_FALSE(spectrum.UseColors);

  // Gives all rows a known value, so the checks below can tell the row that changed from one that
  // did not.
  spectrum.RowPrimitiveTypes.fill(D3DPT_TRIANGLESTRIP);
  // From 2 to 1, "line": row 0 becomes a line strip while row 63 keeps its triangles.
  window->RGObject->setItemIndex(1);
  EXPECT_EQ(spectrum.RowPrimitiveTypes[0], D3DPT_LINESTRIP);
  EXPECT_EQ(spectrum.RowPrimitiveTypes[63], D3DPT_TRIANGLESTRIP)
      << "not frozen: the newest row only";

  window->TlFullSc->click();
  // Stops here if the click sent nothing, before keys[0] is read.
  ASSERT_EQ(keys.size(), 1u);
  // Enter arrives as 13, not as Qt::Key_Return, so the button passes for the Alt+Enter of its
  // caption.
  EXPECT_EQ(keys[0].first, 13);
  EXPECT_EQ(keys[0].second, Qt::AltModifier);
}

}  // namespace
}  // namespace zorvane
