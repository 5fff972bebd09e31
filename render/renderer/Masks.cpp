// Timeline and script masks through the stencil. A mask drawn at depth d lifts the
// stencil from d to d + 1 where it covers; masked content is drawn at d + 1; the same
// mask drawn again in MaskClear mode lowers it back to d. The 8-bit stencil bounds the
// nesting at kMaxStencilDepth.
#include <vector>

#include "display/button/ButtonObject.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "render/renderer/SwfRendererBase.h"

namespace Rendering {
namespace {

constexpr char kTimelineNestingMessage[] =
    "Mask nesting exceeded the stencil buffer's depth; the innermost mask was ignored.";
constexpr char kScriptNestingMessage[] =
    "ActionScript mask nesting exceeded the stencil buffer's depth; the innermost mask was ignored.";

constexpr size_t kTimelineListCapacity = 4;

// The matrix under which the content of `reference` is placed on the stage (twips),
// i.e. the space its children, or its own content, are drawn in; identity off-stage.
Matrix2D StagePlacement(DisplayObject* reference, bool ownContent)
{
    if (reference == nullptr) return Matrix2D{};
    return ownContent ? reference->GetConcatenatedMatrix() : reference->GetContentMatrix();
}

// `matrix` maps the space placed by `reference` to the target; the answer maps the
// mask's parent space to the target, so that the mask keeps its own place on the stage.
Matrix4x4 PlaceMask(const Matrix2D& reference, DisplayObject* mask, const Matrix4x4& matrix)
{
    Matrix2D fromStage;
    if (!DisplayObject::Invert(reference, fromStage)) fromStage = Matrix2D{};
    const Matrix2D maskParent = StagePlacement(mask->GetParent(), false);
    Matrix2D maskToReference;
    DisplayObject::Compose(maskParent, fromStage, maskToReference);
    return Matrix4x4::Multiply(matrix, DisplayMatrixToMatrix4x4(maskToReference));
}

// Hands a timeline mask list back to the pool on every way out of a children walk.
class TimelineListLease {
public:
    explicit TimelineListLease(SwfRendererBase& renderer)
        : renderer_(renderer), list_(renderer.AcquireTimelineMaskList())
    {
    }
    ~TimelineListLease()
    {
        try {
            renderer_.ReleaseTimelineMaskList(std::move(list_));
        } catch (...) {
            // Out of memory growing the pool: the list is simply not reused.
        }
    }
    TimelineListLease(const TimelineListLease&) = delete;
    TimelineListLease& operator=(const TimelineListLease&) = delete;
    TimelineMaskList& List() noexcept { return *list_; }

private:
    SwfRendererBase& renderer_;
    std::shared_ptr<TimelineMaskList> list_;
};

}  // namespace

void SwfRendererBase::ResetScriptMasks(DisplayObject* root)
{
    scriptMasks_.Clear();
    scriptMaskVisited_.Clear();
    CollectScriptMasks(root);
}

void SwfRendererBase::CollectScriptMasks(DisplayObject* object)
{
    // An explicit stack: display trees and mask chains can be deeper than the call
    // stack allows. The set is unordered, so the visiting order does not matter.
    std::vector<DisplayObject*> pending;
    if (object != nullptr) pending.push_back(object);
    while (!pending.empty()) {
        DisplayObject* current = pending.back();
        pending.pop_back();
        // A button continues with its hit-test state as the next object in the same pass.
        while (current != nullptr) {
            if (!scriptMaskVisited_.Add(current)) break;
            if (current->IsUsedAsMask()) scriptMasks_.Add(current);
            DisplayObject* mask = current->GetMask();
            if (mask != nullptr && mask != current) {
                scriptMasks_.Add(mask);
                pending.push_back(mask);
            }
            if (ButtonObject* button = current->AsButton()) {
                DisplayObject* state = button->GetButtonStateContainer();
                if (state != nullptr) pending.push_back(state);
                current = button->GetStateContainer(ButtonObject::StateHit);
                continue;
            }
            if (DisplayObjectContainer* container = current->AsContainer()) {
                const std::vector<DisplayObject*>& children = container->Children();
                // Reversed so that children come off the stack in drawing order.
                for (size_t i = children.size(); i-- > 0;) {
                    if (children[i] != nullptr) pending.push_back(children[i]);
                }
            }
            break;
        }
    }
}

Matrix4x4 SwfRendererBase::ScriptMaskMatrix(DisplayObject* object, DisplayObject* mask, const Matrix4x4& parentMatrix)
{
    if (object == nullptr || mask == nullptr) return parentMatrix;
    return PlaceMask(StagePlacement(object->GetParent(), false), mask, parentMatrix);
}

bool SwfRendererBase::DrawThroughScriptMask(const DrawContext& context)
{
    DisplayObject* object = context.object;
    if (object == nullptr) return false;
    DisplayObject* mask = object->GetMask();
    if (mask == nullptr || mask == object) return false;
    if (context.depth >= kMaxStencilDepth) {
        if (diagnostics_ != nullptr)
            diagnostics_->ReportWarning(SwfDiagnostics::Category::Rendering, kScriptNestingMessage);
        return false;
    }

    DrawContext maskContext = context;
    maskContext.object = mask;
    // Without its own transform the matrix maps the object's space rather than its
    // parent's (a bitmap draw of the object); the mask is placed relative to that space.
    maskContext.matrix = context.ownTransform
                             ? ScriptMaskMatrix(object, mask, context.matrix)
                             : PlaceMask(StagePlacement(object, true), mask, context.matrix);
    maskContext.colorTransform = DrawColorTransform{};
    maskContext.mode = StencilMode::MaskWrite;
    maskContext.applyScriptMask = false;
    maskContext.drawInvisible = false;
    maskContext.ownTransform = true;

    DrawContext content = context;
    content.depth = context.depth + 1;
    content.mode = StencilMode::Content;
    content.applyScriptMask = false;

    DrawObject(maskContext);
    DrawObject(content);
    maskContext.mode = StencilMode::MaskClear;
    DrawObject(maskContext);
    return true;
}

void SwfRendererBase::DrawChildrenWithClipLayers(Gfx::CommandBuffer* commands, DisplayObjectContainer* container,
                                                 const Matrix4x4& matrix, const DrawColorTransform& transform,
                                                 int32_t depth)
{
    if (container == nullptr) return;
    TimelineListLease lease(*this);
    TimelineMaskList& open = lease.List();

    DrawContext context;
    context.commands = commands;
    context.matrix = matrix;
    context.colorTransform = transform;
    context.applyScriptMask = true;
    context.drawInvisible = false;
    context.ownTransform = true;

    // Closes the entries from the back down to `keep` entries; each clear runs at the
    // depth its mask was written at, so the stencil comes back to that level.
    auto closeDownTo = [&](size_t keep) {
        while (open.size() > keep) {
            const size_t index = open.size() - 1;
            DrawContext clear = context;
            clear.object = open[index].mask;
            clear.depth = depth + static_cast<int32_t>(index);
            clear.mode = StencilMode::MaskClear;
            open.pop_back();
            DrawObject(clear);
        }
    };

    const std::vector<DisplayObject*>& children = container->Children();
    // Indexed: the list is re-read each step in case a draw changes its storage.
    for (size_t i = 0; i < children.size(); ++i) {
        DisplayObject* child = children[i];
        if (child == nullptr) continue;

        size_t keep = 0;
        for (size_t e = open.size(); e-- > 0;) {
            if (open[e].clipDepth >= child->depth) {
                keep = e + 1;
                break;
            }
        }
        closeDownTo(keep);

        const int32_t level = depth + static_cast<int32_t>(open.size());
        DrawContext draw = context;
        draw.object = child;
        draw.depth = level;
        if (!child->IsClipLayer()) {
            draw.mode = StencilMode::Content;
            DrawObject(draw);
            continue;
        }
        if (level >= kMaxStencilDepth) {
            // The mask is left out altogether; what it would clip is drawn unclipped.
            if (diagnostics_ != nullptr)
                diagnostics_->ReportWarning(SwfDiagnostics::Category::Rendering, kTimelineNestingMessage);
            continue;
        }
        open.push_back(TimelineMaskEntry{child->clipDepth, child});
        draw.mode = StencilMode::MaskWrite;
        DrawObject(draw);
    }
    closeDownTo(0);
}

std::shared_ptr<TimelineMaskList> SwfRendererBase::AcquireTimelineMaskList()
{
    if (!timelineMaskPool_.empty()) {
        std::shared_ptr<TimelineMaskList> list = std::move(timelineMaskPool_.back());
        timelineMaskPool_.pop_back();
        return list;
    }
    auto list = std::make_shared<TimelineMaskList>();
    list->reserve(kTimelineListCapacity);
    return list;
}

void SwfRendererBase::ReleaseTimelineMaskList(std::shared_ptr<TimelineMaskList> list)
{
    if (list == nullptr) return;
    list->clear();
    timelineMaskPool_.push_back(std::move(list));
}

}  // namespace Rendering
