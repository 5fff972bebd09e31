// Auto-size, scroll limits and positions, lazy layout and the layout queue.

#include <gtest/gtest.h>

#include <string>

#include "base/gc/GcRoot.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "tests/display/textfield/TextFieldFixtures.h"

namespace {

using TextFieldTest::MakeField;

class QueueTestBox : public DisplayObjectContainer {
public:
    const char* TypeName() const override { return "QueueTestBox"; }
};

Stage* StageOfVersion(int32_t version)
{
    auto* stage = GcNew<Stage>();
    stage->objectVersionQuery = [version](DisplayObject&) { return version; };
    return stage;
}

TEST(TextFieldAutoSize, WidthFollowsTheTextFromTheKeptEdge)
{
    // 8 letters are 40 px: width rint((40 + 4) x 20) = 880 twips, height rint((10 + 4) x 20).
    struct Case {
        std::u16string_view mode;
        DisplayRect expected;
    } cases[] = {
        {u"left", {0, 880, 0, 280}},
        {u"CENTER", {560, 1440, 0, 280}},
        {u"right", {1120, 2000, 0, 280}},
    };
    for (const Case& c : cases) {
        TextFieldObject* field = MakeField({.widthTwips = 2000, .heightTwips = 2000, .text = u"abcdefgh"});
        field->SetAutoSize(c.mode);
        EXPECT_FLOAT_EQ(field->GetTextWidth(), 40) << std::string(c.mode.begin(), c.mode.end());
        EXPECT_TRUE(field->IsAutoSizePending()) << std::string(c.mode.begin(), c.mode.end());
        EXPECT_EQ(field->rect, (DisplayRect{0, 2000, 0, 2000})) << "bounds wait for the commit, " << std::string(c.mode.begin(), c.mode.end());
        field->CommitLayout();
        EXPECT_EQ(field->rect, c.expected) << std::string(c.mode.begin(), c.mode.end());
        EXPECT_FALSE(field->IsAutoSizePending()) << std::string(c.mode.begin(), c.mode.end());
    }
}

TEST(TextFieldAutoSize, InputFieldsAddAGutterThatDependsOnTheVersion)
{
    struct Case {
        bool input;
        int32_t version;
        int32_t width;
    } cases[] = {{false, 9, 880}, {true, 9, 930}, {true, 8, 940}};
    for (const Case& c : cases) {
        Stage* stage = StageOfVersion(c.version);
        TextFieldObject* field = MakeField({.text = u"abcdefgh", .input = c.input});
        stage->AddChild(field);
        field->SetAutoSize(u"left");
        field->CommitLayout();
        EXPECT_EQ(field->rect.xMax - field->rect.xMin, c.width) << "input " << c.input << " SWF " << c.version;
    }
}

TEST(TextFieldAutoSize, WrappedFieldsKeepTheirWidth)
{
    TextFieldObject* field = MakeField({.widthTwips = 580, .text = u"abc def ghi jkl", .wordWrap = true});
    field->SetAutoSize(u"left");
    field->CommitLayout();
    EXPECT_EQ(field->rect.xMin, 0);
    EXPECT_EQ(field->rect.xMax, 580);
    EXPECT_EQ(field->rect.yMax, 880) << "four lines of 10 px and the gutters";
    EXPECT_EQ(field->GetMaxScrollH(), 0);
}

TEST(TextFieldAutoSize, OtherNamesMeanNone)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetAutoSize(u"Right");
    EXPECT_EQ(field->GetAutoSize(), u"right");
    field->SetAutoSize(u"middle");
    EXPECT_EQ(field->GetAutoSize(), u"none");
    EXPECT_EQ(TextFieldObject::NormalizeAutoSize(u"CENTER"), u"center");
}

TEST(TextFieldScroll, ANewDeviceFieldHasOneLineAndNoScroll)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetBounds({0, 2000, 0, 2000});
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 0);
    EXPECT_FLOAT_EQ(field->GetTextHeight(), 0);
    EXPECT_EQ(field->GetLineCount(), 1);
    EXPECT_EQ(field->GetScrollV(), 1);
    EXPECT_EQ(field->GetMaxScrollV(), 1);
    EXPECT_EQ(field->GetBottomScrollV(), 1);
    EXPECT_EQ(field->GetMaxScrollH(), 0);
    field->input = 1;
    field->InvalidateLayout();
    EXPECT_FLOAT_EQ(field->GetTextHeight(), 12) << "an input field has one line of the font size";
}

TEST(TextFieldScroll, VerticalScrollIsClampedToTheLinesThatCanShow)
{
    // Three 10 px lines in a 24 px field (20 px inside the gutters) show two at a time.
    TextFieldObject* field = MakeField({.widthTwips = 2000, .heightTwips = 480, .text = u"a\rb\rc"});
    EXPECT_EQ(field->GetMaxScrollV(), 2);
    EXPECT_EQ(field->GetBottomScrollV(), 2);
    struct Step {
        int32_t set, scroll, bottom;
    } steps[] = {{1000, 2, 3}, {0, 1, 2}, {-5, 1, 2}, {2, 2, 3}};
    for (const Step& s : steps) {
        field->SetScrollV(s.set);
        EXPECT_EQ(field->GetScrollV(), s.scroll) << "set " << s.set;
        EXPECT_EQ(field->GetBottomScrollV(), s.bottom) << "set " << s.set;
    }
    EXPECT_FLOAT_EQ(field->GetScrollOffsetY(), 10);
    // A taller field needs no scrolling and pulls the position back.
    field->SetBounds({0, 2000, 0, 2000});
    EXPECT_EQ(field->GetMaxScrollV(), 1);
    EXPECT_EQ(field->GetScrollV(), 1);
}

TEST(TextFieldScroll, HorizontalScrollOfDynamicAndInputFields)
{
    // 40 px of text in a 30 px field: 26 px show inside the gutters.
    for (bool input : {false, true}) {
        TextFieldObject* field = MakeField({.widthTwips = 600, .text = u"abcdefgh", .input = input});
        EXPECT_EQ(field->GetMaxScrollH(), input ? 20 : 14);
        field->SetScrollH(100);
        EXPECT_EQ(field->GetScrollH(), input ? 20 : 14);
        field->SetScrollH(-3);
        EXPECT_EQ(field->GetScrollH(), 0);
    }
}

TEST(TextFieldScroll, ThousandsOfLinesScrollToTheEnd)
{
    constexpr int32_t kLines = 5000;
    std::u16string text;
    for (int32_t i = 0; i < kLines; ++i) {
        if (i > 0) text += u'\r';
        text += u"abcd efgh";
    }
    // 104 px high: ten 10 px lines show.
    TextFieldObject* field = MakeField({.widthTwips = 4000, .heightTwips = 2080, .text = text, .wordWrap = true});
    EXPECT_EQ(field->GetLineCount(), kLines);
    EXPECT_FLOAT_EQ(field->GetTextHeight(), kLines * 10.0f);
    EXPECT_EQ(field->GetMaxScrollV(), kLines - 9);
    field->SetScrollV(2500);
    EXPECT_EQ(field->GetBottomScrollV(), 2509);
    field->SetScrollV(kLines);
    EXPECT_EQ(field->GetScrollV(), kLines - 9);
    EXPECT_EQ(field->GetBottomScrollV(), kLines);
}

TEST(TextFieldLayoutState, ChangesMakeTheLayoutStaleAndQueriesLayOutAgain)
{
    TextFieldObject* field = MakeField({.text = u"abcd"});
    EXPECT_FALSE(field->IsLayoutValid());
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 20);
    EXPECT_TRUE(field->IsLayoutValid());

    const int64_t generation = field->GetTextGeneration();
    field->SetText(u"abcd");
    EXPECT_TRUE(field->IsLayoutValid()) << "the same text changes nothing";
    EXPECT_EQ(field->GetTextGeneration(), generation);

    field->SetText(u"ab");
    EXPECT_FALSE(field->IsLayoutValid());
    EXPECT_EQ(field->GetTextGeneration(), generation + 1);
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 10);
}

TEST(TextFieldLayoutState, KeepingTheLayoutOnAResizeKeepsTheLineBreaks)
{
    TextFieldObject* field = MakeField({.widthTwips = 580, .text = u"abc def", .wordWrap = true});
    EXPECT_EQ(field->GetLineCount(), 2);
    field->SetBoundsKeepingLayout({0, 4000, 0, 2000});
    EXPECT_TRUE(field->IsLayoutKept());
    EXPECT_EQ(field->GetLineCount(), 2);
    field->SetBounds({0, 4001, 0, 2000});
    EXPECT_FALSE(field->IsLayoutKept());
    EXPECT_EQ(field->GetLineCount(), 1);
}

TEST(TextFieldLayoutQueue, HiddenFieldsKeepTheirSizeUntilShown)
{
    GcRoot<Stage> stage{GcNew<Stage>()};
    auto* parent = GcNew<QueueTestBox>();
    stage->AddChild(parent);
    TextFieldObject* field = MakeField({.text = u""});
    parent->AddChild(field);
    field->SetAutoSize(u"left");
    TextFieldObject::FlushLayoutQueue();
    const DisplayRect start = field->rect;

    parent->SetVisible(false);
    field->SetText(u"abcdefgh");
    EXPECT_TRUE(field->IsQueued());
    TextFieldObject::FlushLayoutQueue();
    EXPECT_EQ(field->rect, start) << "an invisible parent holds the resize back";
    EXPECT_TRUE(field->IsQueued()) << "and keeps the field queued";

    parent->SetVisible(true);
    TextFieldObject::FlushLayoutQueue();
    EXPECT_EQ(field->rect, (DisplayRect{0, 880, 0, 280}));
    TextFieldObject::FlushLayoutQueue();
    EXPECT_FALSE(field->IsQueued()) << "a field with nothing left to do leaves the queue";
    EXPECT_EQ(field->rect, (DisplayRect{0, 880, 0, 280}));
}

TEST(TextFieldLayoutQueue, ACollectedFieldDropsOutOfTheQueue)
{
    GcRoot<Stage> stage{GcNew<Stage>()};
    GcWeak<TextFieldObject> weak{MakeField({.text = u"abc"})};
    weak->SetAutoSize(u"left");
    ASSERT_TRUE(weak->IsQueued());
    GcHeap::Instance().Collect(false);
    ASSERT_FALSE(weak) << "the queue holds fields weakly";
    TextFieldObject::FlushLayoutQueue();
}

}  // namespace
