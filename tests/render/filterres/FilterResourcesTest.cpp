#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Texture.h"
#include "render/renderer/FilterResources.h"
#include "tests/display/geometry/GeometryTestObjects.h"

namespace {

using namespace Rendering;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::shared_ptr<SwfFilter> Filter(uint8_t kind)
{
    auto filter = std::make_shared<SwfFilter>();
    filter->filterId = kind;
    return filter;
}

std::shared_ptr<SwfFilter> Blur(float x, float y, int32_t quality)
{
    auto filter = Filter(SwfFilter::Blur);
    filter->blurX = x;
    filter->blurY = y;
    filter->passes = quality;
    return filter;
}

std::shared_ptr<SwfFilter> ColorMatrix(std::vector<float> values)
{
    auto filter = Filter(SwfFilter::ColorMatrix);
    filter->matrix = std::move(values);
    return filter;
}

std::vector<float> IdentityMatrix()
{
    std::vector<float> m(20, 0.0f);
    m[0] = m[6] = m[12] = m[18] = 1.0f;
    return m;
}

TEST(FilterEffect, OnlyBlursThatSpreadAndMatricesThatDifferFromTheIdentityCount)
{
    auto nearIdentity = IdentityMatrix();
    nearIdentity[4] = 0.0000005f;
    auto offset = IdentityMatrix();
    offset[9] = 0.5f;  // green offset
    auto nanDiagonal = IdentityMatrix();
    nanDiagonal[6] = kNaN;  // reads as 0, not 1
    auto infOffEdge = IdentityMatrix();
    infOffEdge[1] = kInf;  // reads as 0: still the identity

    struct Case {
        const char* name;
        std::shared_ptr<SwfFilter> filter;
        bool effect;
    } cases[] = {
        {"blur of 1 by 1", Blur(1, 1, 1), false},
        {"blur of 2 by 1", Blur(2, 1, 1), true},
        {"blur of 1 by 1.5", Blur(1, 1.5f, 3), true},
        {"blur with quality 0", Blur(20, 20, 0), false},
        {"blur of infinity", Blur(kInf, kNaN, 1), false},
        {"identity matrix", ColorMatrix(IdentityMatrix()), false},
        {"matrix within a millionth", ColorMatrix(nearIdentity), false},
        {"matrix with an offset", ColorMatrix(offset), true},
        {"matrix with NaN on the diagonal", ColorMatrix(nanDiagonal), true},
        {"matrix with infinity off the diagonal", ColorMatrix(infOffEdge), false},
        {"short matrix", ColorMatrix({1, 0, 0}), true},
        {"glow", Filter(SwfFilter::Glow), true},
        {"displacement map", Filter(kFilterDisplacementMap), true},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterHasEffect(c.filter.get()), c.effect) << c.name;
    EXPECT_FALSE(FilterHasEffect(nullptr));
    EXPECT_FALSE(FilterListHasEffect({Blur(1, 1, 1), ColorMatrix(IdentityMatrix()), nullptr}));
    EXPECT_TRUE(FilterListHasEffect({Blur(1, 1, 1), Blur(4, 4, 1)}));
}

TEST(FilterGeometry, BlurExtentGrowsFromOneAndReadsBadNumbersAsZero)
{
    EXPECT_FLOAT_EQ(BlurExtent(1, 0), 1);
    EXPECT_FLOAT_EQ(BlurExtent(1, 3), 1);
    EXPECT_FLOAT_EQ(BlurExtent(0, 2), 0);
    EXPECT_FLOAT_EQ(BlurExtent(5, 2), 9);
    EXPECT_FLOAT_EQ(BlurExtent(5, -1), 1);
    EXPECT_FLOAT_EQ(BlurExtent(kNaN, 1), 0);
    EXPECT_FLOAT_EQ(BlurExtent(5, kInf), 1);
}

TEST(FilterGeometry, OutsetsGrowEachEdgeByKind)
{
    auto shadow = Filter(SwfFilter::DropShadow);
    shadow->distance = 4;
    shadow->passes = 1;  // blur 0: no spread

    auto bevel = Filter(SwfFilter::Bevel);
    bevel->blurX = bevel->blurY = 3;
    bevel->passes = 2;  // q = 2.1
    bevel->distance = 2;
    bevel->angle = static_cast<float>(M_PI / 2);

    auto convolution = Filter(SwfFilter::Convolution);
    convolution->matrixX = 3;
    convolution->matrixY = 5;
    convolution->blurX = convolution->blurY = 50;  // not used by convolutions

    auto glow = Filter(SwfFilter::Glow);
    glow->blurX = 2;
    glow->blurY = 4;
    glow->passes = 40;  // counts as 15: q = 7

    auto upShadow = Filter(SwfFilter::GradientGlow);
    upShadow->distance = 3;
    upShadow->angle = static_cast<float>(-M_PI / 2);
    upShadow->passes = 1;

    struct Case {
        const char* name;
        std::shared_ptr<SwfFilter> filter;
        float scaleX, scaleY;
        float left, top, right, bottom;
    } cases[] = {
        {"drop shadow to the right", shadow, 1, 1, 0, 0, 4, 0},
        {"drop shadow scaled by y", shadow, 1, 2, 0, 0, 8, 0},
        {"gradient glow upward", upShadow, 1, 1, 0, 3, 0, 0},
        {"bevel straight down", bevel, 1, 1, 6.3f, 8.3f, 6.3f, 8.3f},
        {"3 x 5 convolution", convolution, 1, 1, 1, 2, 1, 2},
        {"glow at quality above 15", glow, 2, 1, 21, 28, 21, 28},
        {"colour matrix", ColorMatrix({1, 2, 3}), 1, 1, 0, 0, 0, 0},
        {"displacement map", Filter(kFilterDisplacementMap), 1, 1, 0, 0, 0, 0},
        {"blur without effect", Blur(1, 1, 3), 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FilterRect rect{10, 20, 100, 50};
        AddFilterOutsets(rect, {c.filter}, c.scaleX, c.scaleY);
        EXPECT_NEAR(rect.x, 10 - c.left, 1e-4) << c.name;
        EXPECT_NEAR(rect.y, 20 - c.top, 1e-4) << c.name;
        EXPECT_NEAR(rect.x + rect.width, 110 + c.right, 1e-4) << c.name;
        EXPECT_NEAR(rect.y + rect.height, 70 + c.bottom, 1e-4) << c.name;
    }

    FilterRect both{0, 0, 10, 10};
    AddFilterOutsets(both, {shadow, convolution}, 1, 1);
    EXPECT_NEAR(both.x, -1, 1e-4);
    EXPECT_NEAR(both.width, 10 + 4 + 2, 1e-4) << "outsets of a list add up";
}

TEST(FilterNames, KindsHaveTheirMessageNamesAndOthersTheirNumber)
{
    const char* names[] = {"DropShadow",  "Blur",          "Glow",           "Bevel", "GradientGlow",
                           "Convolution", "ColorMatrix",   "GradientBevel",  "DisplacementMap", "Shader"};
    for (int32_t kind = 0; kind < 10; ++kind) EXPECT_EQ(FilterKindName(kind), names[kind]);
    EXPECT_EQ(FilterKindName(10), "10");
    EXPECT_EQ(FilterKindName(-3), "-3");
}

TEST(GradientRamp, StopsInterpolateWithTruncationAndSkipOutOfOrderStops)
{
    const auto pack = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return SwfPackRgba(r, g, b, a); };
    Color32 texels[256];

    FilterResources::BakeGradientRamp({{0, pack(0, 0, 0, 0)}, {255, pack(255, 100, 10, 255)}}, texels);
    EXPECT_EQ(texels[0], (Color32{0, 0, 0, 0}));
    EXPECT_EQ(texels[255], (Color32{255, 100, 10, 255}));
    // t = 100 / 255: 39.2 -> 39, 15.7 -> 15, 3.9 -> 3
    EXPECT_EQ(texels[100], (Color32{100, 39, 3, 100}));

    FilterResources::BakeGradientRamp({{128, pack(9, 8, 7, 6)}}, texels);
    for (const Color32& texel : texels) ASSERT_EQ(texel, (Color32{9, 8, 7, 6}));

    // 0, 128, 100, 255: up to 128 between the first two stops; past it the stop at
    // 100 is skipped as a bound but is the start of the last segment.
    FilterResources::BakeGradientRamp(
        {{0, pack(0, 0, 0, 255)}, {128, pack(128, 0, 0, 255)}, {100, pack(0, 200, 0, 255)}, {255, pack(0, 0, 155, 255)}},
        texels);
    EXPECT_EQ(texels[64], (Color32{64, 0, 0, 255}));
    EXPECT_EQ(texels[128], (Color32{128, 0, 0, 255}));
    // i = 200: t = (200 - 100) / 155 from (0, 200, 0) to (0, 0, 155)
    EXPECT_EQ(texels[200], (Color32{0, static_cast<uint8_t>(200 - 200 * (100.0f / 155)), 100, 255}));

    // Texels before the first stop take its colour.
    FilterResources::BakeGradientRamp({{50, pack(1, 2, 3, 4)}, {60, pack(5, 6, 7, 8)}}, texels);
    EXPECT_EQ(texels[0], (Color32{1, 2, 3, 4}));
    EXPECT_EQ(texels[50], (Color32{1, 2, 3, 4}));
    EXPECT_EQ(texels[61], (Color32{5, 6, 7, 8}));
}

TEST(GradientRamp, TexturesAreSharedByStopsAndTheCacheEmptiesAtItsLimit)
{
    std::vector<std::string> warnings;
    FilterResources resources([&](std::string_view key, const std::string& message) {
        warnings.push_back(std::string(key) + ": " + message);
    });
    auto glow = Filter(SwfFilter::GradientGlow);
    glow->gradientStops = {{0, 0xff0000ffu}, {255, 0xffffffffu}};
    auto bevel = Filter(SwfFilter::GradientBevel);
    bevel->gradientStops = glow->gradientStops;

    const auto ramp = resources.GetGradientRamp(*glow);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->GetWidth(), 256);
    EXPECT_EQ(ramp->GetHeight(), 1);
    EXPECT_EQ(ramp->GetFormat(), Gfx::TextureFormat::RGBA8);
    EXPECT_EQ(ramp->GetName(), "Vorbelin Filter Gradient");
    EXPECT_EQ(ramp->GetFilterMode(), Gfx::FilterMode::Bilinear);
    EXPECT_FALSE(ramp->HasMipChain());
    EXPECT_TRUE(ramp->IsLinear());
    EXPECT_EQ(resources.GetGradientRamp(*bevel), ramp);

    for (int i = 1; i < 256; ++i) {
        auto other = Filter(SwfFilter::GradientGlow);
        other->gradientStops = {{static_cast<uint8_t>(i), 0u}};
        ASSERT_NE(resources.GetGradientRamp(*other), nullptr);
    }
    EXPECT_EQ(resources.RampCount(), 256u);
    auto extra = Filter(SwfFilter::GradientGlow);
    extra->gradientStops = {{0, 1u}};
    resources.GetGradientRamp(*extra);
    EXPECT_EQ(resources.RampCount(), 1u) << "the 257th ramp empties the cache first";
    EXPECT_NE(resources.GetGradientRamp(*glow), ramp) << "an emptied ramp is made again";

    EXPECT_EQ(resources.GetGradientRamp(*Filter(SwfFilter::GradientGlow)), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "gradient-payload: GradientGlow has no gradient stops and was left unchanged.");
}

TEST(ConvolutionKernel, KernelsAreFloatTexturesCachedByValuesWithAFallbackFormat)
{
    std::vector<std::string> warnings;
    FilterResources resources([&](std::string_view key, const std::string&) { warnings.emplace_back(key); });
    auto kernel = Filter(SwfFilter::Convolution);
    kernel->matrixX = 3;
    kernel->matrixY = 2;
    kernel->matrix = {1, 2, 3, 4, kNaN, 6};

    const auto texture = resources.GetConvolutionKernelTexture(*kernel, 6);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 3);
    EXPECT_EQ(texture->GetHeight(), 2);
    EXPECT_EQ(texture->GetFormat(), Gfx::TextureFormat::RGBA32F);
    EXPECT_EQ(texture->GetName(), "Vorbelin Convolution Kernel");
    EXPECT_EQ(texture->GetFilterMode(), Gfx::FilterMode::Point);

    auto same = Filter(SwfFilter::Convolution);
    *same = *kernel;
    same->matrix[4] = 0;  // NaN is keyed as 0
    EXPECT_EQ(resources.GetConvolutionKernelTexture(*same, 6), texture);
    auto transposed = Filter(SwfFilter::Convolution);
    *transposed = *same;
    transposed->matrixX = 2;
    transposed->matrixY = 3;
    EXPECT_NE(resources.GetConvolutionKernelTexture(*transposed, 6), texture) << "the size is part of the key";
    EXPECT_EQ(resources.GetConvolutionKernelTexture(*kernel, 7), nullptr) << "count must match the matrix";

    resources.Release();
    resources.SetFormatSupport([](Gfx::TextureFormat format) { return format == Gfx::TextureFormat::RGBA16F; });
    const auto half = resources.GetConvolutionKernelTexture(*kernel, 6);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetFormat(), Gfx::TextureFormat::RGBA16F);

    resources.Release();
    resources.SetFormatSupport([](Gfx::TextureFormat) { return false; });
    EXPECT_EQ(resources.GetConvolutionKernelTexture(*kernel, 6), nullptr);
    EXPECT_EQ(warnings, std::vector<std::string>{"convolution-format"});
}

TEST(FilterScale, DrawMatrixColumnsAreDividedByTheContentScaleUnlessDrawingIntoATarget)
{
    auto* leaf = GcNew<RectLeaf>();
    leaf->SetMatrix(Scale(2, 4));
    const Matrix2D content = leaf->GetContentMatrix();
    const float contentX = std::hypot(content.a, content.b);
    const float contentY = std::hypot(content.c, content.d);
    ASSERT_GT(contentY, contentX) << "the content matrix carries the object's own scale";

    const Matrix2D draw = Rotate(30);  // unit columns
    Matrix4x4 scaledDraw;
    scaledDraw[0] = draw.a * 6;
    scaledDraw[1] = draw.b * 6;
    scaledDraw[4] = draw.c * 8;
    scaledDraw[5] = draw.d * 8;
    auto [sx, sy] = GetFilterScale(leaf, scaledDraw, false);
    EXPECT_NEAR(sx, 6 / contentX, 1e-4);
    EXPECT_NEAR(sy, 8 / contentY, 1e-4);
    std::tie(sx, sy) = GetFilterScale(leaf, scaledDraw, true);
    EXPECT_NEAR(sx, 6, 1e-4);
    EXPECT_NEAR(sy, 8, 1e-4);
    std::tie(sx, sy) = GetFilterScale(nullptr, scaledDraw, false);
    EXPECT_NEAR(sx, 6, 1e-4);
}

TEST(FilterSubtree, DrawablesCountThroughVisibleChildrenAndButtonStatesUpToTheLimit)
{
    auto* box = GcNew<Box>();
    for (int i = 0; i < 5; ++i) box->AddChild(GcNew<RectLeaf>());
    box->GetChildAt(1)->SetVisible(false);
    auto* inner = GcNew<Box>();
    inner->AddChild(GcNew<RectLeaf>());
    inner->AddChild(GcNew<RectLeaf>());
    box->AddChild(inner);
    EXPECT_EQ(CountDrawables(box, 100), 6);
    EXPECT_EQ(CountDrawables(box, 2), 2) << "children are visited only while below the limit";
    EXPECT_EQ(CountDrawables(GcNew<RectLeaf>(), 10), 1);
    EXPECT_EQ(CountDrawables(GcNew<Box>(), 10), 0);

    auto* button = GcNew<StateButton>();
    button->AddChild(GcNew<RectLeaf>());  // not its current state: does not count
    EXPECT_EQ(CountDrawables(button, 10), 0);
    button->state = inner;
    EXPECT_EQ(CountDrawables(button, 10), 2);
}

TEST(FilterSubtree, BlendLayersAreNeededBelowNormalChildrenButNotThroughLayerOnes)
{
    auto makeTree = [](uint8_t middleMode, bool leafVisible) {
        auto* root = GcNew<Box>();
        auto* middle = GcNew<Box>();
        middle->blendMode = middleMode;
        auto* leaf = GcNew<RectLeaf>();
        leaf->blendMode = 3;  // multiply
        leaf->SetVisible(leafVisible);
        middle->AddChild(leaf);
        root->AddChild(middle);
        return root;
    };
    EXPECT_TRUE(SubtreeNeedsBlendLayer(makeTree(0, true)));
    EXPECT_TRUE(SubtreeNeedsBlendLayer(makeTree(1, true)));
    EXPECT_FALSE(SubtreeNeedsBlendLayer(makeTree(2, true))) << "a Layer child isolates its subtree";
    EXPECT_TRUE(SubtreeNeedsBlendLayer(makeTree(5, true))) << "the child's own blend mode needs one";
    EXPECT_FALSE(SubtreeNeedsBlendLayer(makeTree(0, false)));
    EXPECT_FALSE(SubtreeNeedsBlendLayer(makeTree(0, true), 65)) << "beyond depth 64";

    auto* deep = GcNew<Box>();
    auto* grandchild = GcNew<RectLeaf>();
    EXPECT_FALSE(SubtreeHas3DTransform(deep));
    auto* child = GcNew<Box>();
    child->AddChild(grandchild);
    deep->AddChild(child);
    EXPECT_FALSE(SubtreeHas3DTransform(deep));
    grandchild->SetTransform3D(Make3D({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(SubtreeHas3DTransform(deep));
}

TEST(FilterColour, LerpClampsTAndTruncatesEachChannel)
{
    const Color32 a{0, 100, 255, 10};
    const Color32 b{255, 0, 0, 11};
    EXPECT_EQ(LerpColor32(a, b, 0.5f), (Color32{127, 50, 127, 10}));
    EXPECT_EQ(LerpColor32(a, b, -1), a);
    EXPECT_EQ(LerpColor32(a, b, 7), b);
    EXPECT_EQ(FiniteOrZero(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(FiniteOrZero(std::nan("")), 0.0);
    EXPECT_EQ(FiniteOrZero(-2.5), -2.5);
}

}  // namespace
