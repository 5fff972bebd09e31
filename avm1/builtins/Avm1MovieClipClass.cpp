// The MovieClip class: its constructor, and the members of MovieClip.prototype that move
// the timeline, change depths, remove clips, test hits, drag, report loading progress and
// attach bitmaps. The members that create clips and convert coordinates come with
// Avm1MovieClipCreation.cpp; the drawing members, the text-field and network members are
// installed by their own installers onto the same prototype.
//
// Every member answers undefined (false for hitTest) and changes nothing when the receiver
// is not a clip's script object or its arguments name nothing usable: scripts call these
// on anything.

#include <cmath>
#include <limits>
#include <optional>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1BitmapDataObject.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "swf/SwfTimeline.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;
using ClipBody = std::function<Avm1Value(MovieClip* clip, Avm1Context* context, const Arguments& arguments)>;

// Stored depths that attach, duplicate and swap accept: 0 up to this.
constexpr uint32_t MaxStoredDepth = 2130706428;
// The stored depth of a clip that an AVM2 movie loaded: its script depth reads -77824.
constexpr int32_t HostedRootStoredDepth = -61440;
// Stored depths that script may take clips away from (16384 up to these, exclusive).
constexpr int32_t EndOfRemovableDepthsBefore7 = 1064960;
constexpr int32_t EndOfRemovableDepths = 2130706416;

int32_t ToScriptDepth(int32_t storedDepth) {
    return static_cast<int32_t>(static_cast<uint32_t>(storedDepth) - static_cast<uint32_t>(DisplayObject::ScriptDepthOffset));
}

Avm1Value ArgumentAt(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

MovieClip* ClipOfReceiver(const Avm1Value& self) {
    auto* object = dynamic_cast<Avm1MovieClipObject*>(self.AsObject());
    return object ? object->ResolveClip() : nullptr;
}

// A clip's object gives the clip it stands for now; a button's, text field's or other
// wrapper's its display object.
DisplayObject* DisplayOfReceiver(const Avm1Value& self) {
    Avm1Object* object = self.AsObject();
    if (auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(object)) return clipObject->ResolveClip();
    if (auto* wrapper = dynamic_cast<Avm1DisplayObjectWrapper*>(object)) return wrapper->GetDisplayObject();
    return nullptr;
}

int32_t RunningVersion(Avm1Context* context) { return context->GetSwfVersion(); }

DisplayPoint PointerPosition(Avm1Context* context) {
    return context->getPointerPosition ? context->getPointerPosition() : DisplayPoint{};
}

// "+12", "-3", "7": an optional sign and one or more decimal digits, nothing else.
bool IsFrameNumberText(const std::u16string& text) {
    size_t at = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (at >= text.size()) return false;
    for (; at < text.size(); ++at)
        if (text[at] < u'0' || text[at] > u'9') return false;
    return true;
}

double ParseFrameNumberText(const std::u16string& text) {
    double value = 0;
    for (size_t at = text[0] == u'+' || text[0] == u'-' ? 1 : 0; at < text.size(); ++at)
        value = value * 10 + (text[at] - u'0');
    return text[0] == u'-' ? -value : value;
}

// The 1-based frame that a goto argument names, with the clip it names it on; 0 when it
// names none.
int32_t ResolveGotoFrame(MovieClip*& clip, Avm1Context* context, const Avm1Value& frame) {
    if (frame.IsNumber() && std::isfinite(frame.GetNumber()) && frame.GetNumber() == std::trunc(frame.GetNumber()))
        return Avm1Value::ToInt32(frame, context);

    const std::u16string text = Avm1Value::ToString(frame, context);
    size_t split = text.rfind(u':');
    if (RunningVersion(context) >= 5) {
        const size_t point = text.rfind(u'.');
        if (point != std::u16string::npos && (split == std::u16string::npos || point > split)) split = point;
    }
    std::u16string label = text;
    if (split != std::u16string::npos) {
        const std::u16string path = text.substr(0, split);
        label = text.substr(split + 1);
        DisplayObject* found = nullptr;
        if (Avm1Interpreter* interpreter = context->interpreter) {
            const Avm1Value pathValue = Avm1Value::FromString(path);
            found = interpreter->HasCurrentFrame() ? interpreter->ResolveTargetOrSelf(pathValue)
                                                   : interpreter->ResolveTarget(pathValue, clip, true);
        }
        if (MovieClip* named = found ? found->AsMovieClip() : nullptr) {
            clip = named;
        } else {
            if (path.empty()) return 0;
            label = text;
        }
    }
    if (IsFrameNumberText(label)) {
        const double number = ParseFrameNumberText(label);
        if (std::isfinite(number)) return Avm1Value::DoubleToInt32(number);
    }
    const std::shared_ptr<SwfTimeline>& timeline = clip->GetTimeline();
    const int32_t index = timeline && !label.empty() ? timeline->FindLabelFrame(label) : -1;
    return index < 0 ? 0 : index + 1;
}

Avm1Value Goto(MovieClip* clip, Avm1Context* context, const Arguments& arguments, bool stop) {
    MovieClip* target = clip;
    const int32_t number = ResolveGotoFrame(target, context, ArgumentAt(arguments, 0));
    // Frame numbers are 16 bits wide: 65537 is frame 1, 65536 none.
    const int32_t frame = number < 1 ? 0 : (number & 0xFFFF);
    if (frame > 0) target->GotoFrame(frame - 1, stop);
    return Avm1Value::Undefined();
}

Avm1Value SwapDepths(MovieClip* clip, Avm1Context* context, const Arguments& arguments) {
    DisplayObjectContainer* parent = clip->GetParent();
    if (!parent) return Avm1Value::Undefined();
    const Avm1Value target = ArgumentAt(arguments, 0);
    int32_t depth = 0;
    if (target.IsNumber()) {
        depth = FromScriptDepth(Avm1Value::ToInt32(target, context));
    } else {
        DisplayObject* other = nullptr;
        if (auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(target.AsObject()))
            other = clipObject->ResolveClip();
        else if (!target.IsUndefined() && context->interpreter)
            other = context->interpreter->ResolveTarget(target, clip, true);
        if (!other || other->GetParent() != parent) return Avm1Value::Undefined();
        if (MovieClip* otherClip = other->AsMovieClip(); otherClip && otherClip->unloaded) return Avm1Value::Undefined();
        depth = other->depth;
    }
    if (!IsDepthInRange(depth) || !IsDepthInRange(clip->depth)) return Avm1Value::Undefined();
    // A loaded level keeps its place above the others.
    if (clip->movieRoot && parent->isStage && clip->depth > 16383) return Avm1Value::Undefined();
    DisplayObject* displaced = parent->GetChildAtDepth(depth);
    if (displaced == clip) return Avm1Value::Undefined();
    parent->MoveChildToDepth(clip, depth);
    // The timeline that placed a clip leaves it alone from now on.
    clip->swappedByScript = clip->createdByTimeline;
    if (displaced) displaced->swappedByScript = displaced->createdByTimeline;
    return Avm1Value::Undefined();
}

bool Touches(const DisplayRect& a, const DisplayRect& b) {
    return b.xMax >= a.xMin && a.xMax >= b.xMin && b.yMax >= a.yMin && a.yMax >= b.yMin;
}

Avm1Value HitTest(MovieClip* clip, Avm1Context* context, const Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::FromBoolean(false);
    if (arguments.size() == 1) {
        const Avm1Value target = arguments[0];
        if (target.IsString() && Avm1Value::ToString(target, context).empty()) return Avm1Value::FromBoolean(false);
        DisplayObject* other = context->interpreter ? context->interpreter->ResolveTarget(target, clip, false) : nullptr;
        if (!other) return Avm1Value::FromBoolean(false);
        const DisplayRect a = clip->GetBoundsIn(nullptr);
        const DisplayRect b = other->GetBoundsIn(nullptr);
        return Avm1Value::FromBoolean(!a.IsEmpty() && !b.IsEmpty() && Touches(a, b));
    }
    const double x = Avm1Value::ToNumber(arguments[0], context);
    const double y = Avm1Value::ToNumber(arguments[1], context);
    if (!std::isfinite(x) || !std::isfinite(y)) return Avm1Value::FromBoolean(false);
    const bool shapeFlag = arguments.size() > 2 && Avm1Value::ToBoolean(arguments[2], RunningVersion(context));
    // The point is in the space of the clip's movie root, in single-precision twips.
    const float twipsX = static_cast<float>(x) * 20.0f;
    const float twipsY = static_cast<float>(y) * 20.0f;
    MovieClip* root = context->FindLevelRoot(clip);
    DisplayPoint point = root ? root->LocalToGlobal({twipsX, twipsY}) : DisplayPoint{twipsX, twipsY};
    point = {std::nearbyint(point.x), std::nearbyint(point.y)};
    if (shapeFlag) return Avm1Value::FromBoolean(clip->HitTestPointerGuarded(point, true));
    const DisplayRect bounds = clip->GetBoundsIn(nullptr);
    return Avm1Value::FromBoolean(!bounds.IsEmpty() && point.x >= bounds.xMin && point.x <= bounds.xMax &&
                                  point.y >= bounds.yMin && point.y <= bounds.yMax);
}

// The pixels of a live BitmapData (or of a script subclass instance carrying one); none for
// anything else or a disposed one.
std::shared_ptr<SwfBitmapSurface> LiveSurfaceOf(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    auto* bitmapData = dynamic_cast<Avm1BitmapDataObject*>(object);
    if (!bitmapData && object) bitmapData = dynamic_cast<Avm1BitmapDataObject*>(object->GetNativePayload());
    if (!bitmapData || bitmapData->disposed || !bitmapData->surface || bitmapData->surface->IsDisposed()) return nullptr;
    return bitmapData->surface;
}

Avm1Value AttachBitmap(MovieClip* clip, Avm1Context* context, const Arguments& arguments) {
    std::shared_ptr<SwfBitmapSurface> surface = LiveSurfaceOf(ArgumentAt(arguments, 0));
    if (!surface) return Avm1Value::Undefined();
    const int32_t depth = FromScriptDepth(Avm1Value::ToInt32(ArgumentAt(arguments, 1), context));
    if (!IsDepthInRange(depth)) return Avm1Value::Undefined();
    std::optional<std::u16string> snapping;
    if (arguments.size() >= 3) snapping = Avm1Value::ToString(arguments[2], context);
    std::optional<bool> smoothing;
    if (arguments.size() >= 4) smoothing = Avm1Value::ToBoolean(arguments[3], RunningVersion(context));
    BitmapObject* bitmap = BitmapObject::Create();
    bitmap->AttachBitmap(std::move(surface), snapping ? std::optional<std::u16string_view>(*snapping) : std::nullopt,
                         smoothing);
    bitmap->movieId = clip->movieId;
    clip->PlaceChildAtDepth(bitmap, depth);
    return Avm1Value::Undefined();
}

Avm1Value StartDrag(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    DisplayObject* dragged = ClipOfReceiver(self);
    if (!dragged && !dynamic_cast<Avm1MovieClipObject*>(self.AsObject())) {
        DisplayObject* object = Avm1DisplayObjectWrapper::DisplayObjectOf(self.AsObject());
        if (dynamic_cast<TextFieldObject*>(object)) dragged = object;
    }
    if (!dragged || !context->stage) return Avm1Value::Undefined();
    const bool lockCenter = Avm1Value::ToBoolean(ArgumentAt(arguments, 0), RunningVersion(context));
    const bool bounded = arguments.size() >= 5;
    DisplayRect bounds{0, 0, 0, 0};
    if (bounded) {
        const int32_t left = DragBoundTwips(Avm1Value::ToNumber(arguments[1], context));
        const int32_t top = DragBoundTwips(Avm1Value::ToNumber(arguments[2], context));
        const int32_t right = DragBoundTwips(Avm1Value::ToNumber(arguments[3], context));
        const int32_t bottom = DragBoundTwips(Avm1Value::ToNumber(arguments[4], context));
        bounds = DisplayRect{std::min(left, right), std::max(left, right), std::min(top, bottom), std::max(top, bottom)};
    }
    context->stage->StartDrag(dragged, lockCenter, bounded, bounds, PointerPosition(context));
    return Avm1Value::Undefined();
}

// Bytes of the clip's movie: -1 after a failed load, else the runtime's figure, else 1 for
// a movie root and 0 for any other clip.
double BytesTotal(MovieClip* clip, Avm1Context* context) {
    const uint32_t total = context->getClipBytesTotal ? context->getClipBytesTotal(clip) : 0;
    if (total != 0) return total;
    return clip->movieRoot ? 1 : 0;
}

Avm1Value GetDepth(Avm1Context*, const Avm1Value& self, const Arguments&) {
    DisplayObject* object = DisplayOfReceiver(self);
    if (!object) return Avm1Value::Undefined();
    MovieClip* clip = object->AsMovieClip();
    const int32_t stored = clip && clip->avm1RootInAvm2Loader ? HostedRootStoredDepth : object->depth;
    return Avm1Value::FromNumber(ToScriptDepth(stored));
}

// opaqueBackground as 0xRRGGBB, or undefined without one.
Avm1Value GetOpaqueBackground(Avm1Context*, const Avm1Value& self, const Arguments&) {
    DisplayObject* object = DisplayOfReceiver(self);
    if (!object || !object->hasOpaqueBackground) return Avm1Value::Undefined();
    return Avm1Value::FromNumber(object->opaqueBackground & 0xFFFFFF);
}

Avm1Value SetOpaqueBackground(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    DisplayObject* object = DisplayOfReceiver(self);
    if (!object) return Avm1Value::Undefined();
    const Avm1Value value = ArgumentAt(arguments, 0);
    if (value.IsUndefinedOrNull()) {
        object->SetOpaqueBackground(std::nullopt);
    } else {
        const uint32_t rgb = static_cast<uint32_t>(Avm1Value::ToInt32(value, context)) & 0xFFFFFF;
        object->SetOpaqueBackground(0xFF000000u | rgb);
    }
    return Avm1Value::Undefined();
}

// The class function: a plain call on an object gives it MovieClip.prototype; otherwise a
// new object that inherits the members but stands for no clip.
Avm1Value MovieClipFunction(Avm1Context* context, const Avm1Value& self, const Arguments&) {
    Avm1Object* object = self.AsObject();
    Avm1Object* made = object ? object : Avm1Object::Create();
    if (!made->GetPrototype()) made->SetPrototype(context->GetMovieClipPrototype());
    return object ? Avm1Value::Undefined() : Avm1Value::FromObject(made);
}

}  // namespace

int32_t FromScriptDepth(int32_t scriptDepth) {
    return static_cast<int32_t>(static_cast<uint32_t>(scriptDepth) + static_cast<uint32_t>(DisplayObject::ScriptDepthOffset));
}

bool IsDepthInRange(int32_t storedDepth) { return static_cast<uint32_t>(storedDepth) <= MaxStoredDepth; }

int32_t DragBoundTwips(double number) {
    const float pixels = static_cast<float>(number);
    const double twips = static_cast<double>(pixels * 20.0f);
    if (twips > -2147483649.0 && twips < 2147483648.0) return static_cast<int32_t>(std::trunc(twips));
    return std::numeric_limits<int32_t>::min();
}

bool CanRemoveAtDepth(DisplayObject* object, int32_t swfVersion) {
    if (!object || !object->GetParent()) return false;
    const int32_t end = swfVersion < 7 ? EndOfRemovableDepthsBefore7 : EndOfRemovableDepths;
    return object->depth >= DisplayObject::ScriptDepthOffset && object->depth < end;
}

void RemoveByScript(DisplayObject* object, int32_t swfVersion) {
    if (!CanRemoveAtDepth(object, swfVersion)) return;
    // Nothing leaves a clip that is itself going away.
    for (DisplayObject* at = object->GetParent(); at; at = at->GetParent()) {
        MovieClip* ancestor = at->AsMovieClip();
        if (ancestor && (ancestor->unloaded || ancestor->removed)) return;
    }
    MovieClip* clip = object->AsMovieClip();
    if (clip && clip->TryDeferRemoval(false)) return;
    if (object->IsUsedAsMask()) object->GetMaskee()->SetMask(nullptr);
    DisplayObjectContainer* parent = object->GetParent();
    object->OnRemoved();
    parent->RemoveChild(object);
}

void InstallMovieClip(Avm1Context* context) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!global) return;
    // The master installer made the prototype before any installer ran.
    Avm1Object* prototype = context->GetMovieClipPrototype();
    if (!prototype) {
        prototype = Avm1Object::Create();
        if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);
        context->SetMovieClipPrototype(prototype);
    }

    Avm1Function* backgroundGetter = CreateNativeFunction(context, u"opaqueBackground", GetOpaqueBackground);
    Avm1Function* backgroundSetter = CreateNativeFunction(context, u"opaqueBackground", SetOpaqueBackground);
    prototype->DefineAccessor(u"opaqueBackground", backgroundGetter, backgroundSetter, context);
    prototype->MarkDontEnum(u"opaqueBackground", context);
    prototype->SetMemberMinVersion(u"opaqueBackground", 8, context);

    AddClipMethod(prototype, u"play", [](MovieClip* clip, Avm1Context*, const Arguments&) {
        clip->Play();
        return Avm1Value::Undefined();
    }, context, 0);
    AddClipMethod(prototype, u"stop", [](MovieClip* clip, Avm1Context*, const Arguments&) {
        clip->Stop();
        return Avm1Value::Undefined();
    }, context, 0);
    AddClipMethod(prototype, u"nextFrame", [](MovieClip* clip, Avm1Context*, const Arguments&) {
        clip->NextFrame();
        return Avm1Value::Undefined();
    }, context, 0);
    AddClipMethod(prototype, u"prevFrame", [](MovieClip* clip, Avm1Context*, const Arguments&) {
        clip->PrevFrame();
        return Avm1Value::Undefined();
    }, context, 0);
    AddClipMethod(prototype, u"gotoAndPlay", [](MovieClip* clip, Avm1Context* ctx, const Arguments& arguments) {
        return Goto(clip, ctx, arguments, false);
    }, context, 0);
    AddClipMethod(prototype, u"gotoAndStop", [](MovieClip* clip, Avm1Context* ctx, const Arguments& arguments) {
        return Goto(clip, ctx, arguments, true);
    }, context, 0);
    AddMethod(prototype, u"getDepth", GetDepth, context, 6);
    AddClipMethod(prototype, u"swapDepths", SwapDepths, context, 0);
    AddMethod(prototype, u"removeMovieClip", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        RemoveByScript(DisplayOfReceiver(self), RunningVersion(ctx));
        return Avm1Value::Undefined();
    }, context, 0);
    AddClipMethod(prototype, u"hitTest", HitTest, context, 0);
    AddClipMethod(prototype, u"attachBitmap", AttachBitmap, context, 8);
    AddMethod(prototype, u"startDrag", StartDrag, context, 0);
    AddClipMethod(prototype, u"stopDrag", [](MovieClip*, Avm1Context* ctx, const Arguments&) {
        if (Stage* stage = ctx->stage) {
            stage->UpdateDrag(PointerPosition(ctx));
            stage->StopDrag();
        }
        return Avm1Value::Undefined();
    }, context, 0);
    AddClipMethod(prototype, u"getBytesTotal", [](MovieClip* clip, Avm1Context* ctx, const Arguments&) {
        if (clip->failedLoadUrl) return Avm1Value::FromNumber(-1);
        return Avm1Value::FromNumber(BytesTotal(clip, ctx));
    }, context, 0);
    AddClipMethod(prototype, u"getBytesLoaded", [](MovieClip* clip, Avm1Context* ctx, const Arguments&) {
        if (clip->failedLoadUrl) return Avm1Value::FromNumber(0);
        const double total = BytesTotal(clip, ctx);
        const uint32_t loaded = ctx->getClipBytesLoaded ? ctx->getClipBytesLoaded(clip) : 0;
        return Avm1Value::FromNumber(loaded != 0 && loaded < total ? loaded : total);
    }, context, 0);
    AddMethod(prototype, u"beginMeshFill", [](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::Undefined();
    }, context, 8);

    Avm1Function* movieClip = CreateNativeFunction(context, u"MovieClip", MovieClipFunction);
    movieClip->name = u"MovieClip";
    movieClip->retained.push_back(prototype);
    movieClip->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(movieClip), context);
    prototype->MarkDontEnum(u"constructor", context);
    global->SetOwnMember(u"MovieClip", Avm1Value::FromObject(movieClip), context);
    global->MarkDontEnum(u"MovieClip", context);

}

}  // namespace Avm1Builtins
