#pragma once
// An AS3-flagged writer-made movie loaded into a runtime with an AS3 machine, and the
// pieces of its display list the tests work on.
//
// Main timeline, frame 0 places, in this order: an unnamed square at depth 3, a square
// named "tile" at depth 1 and a two-frame sprite named "hero" (holding a disc named
// "disc") at depth 2. Frame 1 removes "hero".

#include <memory>
#include <string>
#include <vector>

#include "avm2/Avm2BitmapData.h"
#include "avm2/Avm2Class.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "base/gc/GcRoot.h"
#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace As3Test {

using TestSwf::Place;

constexpr uint16_t Square = 1;
constexpr uint16_t Disc = 2;
constexpr uint16_t Sprite = 10;

inline std::shared_ptr<SwfMovie> As3Movie(const std::vector<TestSwf::Symbol>& symbols) {
    TestSwf::SwfBuilder builder;
    builder.Version(10).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.FileAttributes(TestSwf::FileAttributeFlags::ActionScript3);
    // The machine does not read the byte code yet; the block marks the movie as AS3 code.
    const std::vector<uint8_t> abc{0x10, 0x00, 0x2E, 0x00};
    tags.Add(TestSwf::TagCode::DoAbc, abc);
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.DefineShape(Disc, {0, 100, 0, 100}, {0, 0, 255, 255});
    TestSwf::TagStream spriteBody;
    spriteBody.PlaceObject2(Place{.depth = 1, .characterId = Disc, .name = "disc"});
    spriteBody.ShowFrame().ShowFrame().End();
    tags.DefineSprite(Sprite, spriteBody);
    if (!symbols.empty()) tags.SymbolClass(symbols);
    tags.PlaceObject2(Place{.depth = 3, .characterId = Square});
    tags.PlaceObject2(Place{.depth = 1, .characterId = Square, .name = "tile"});
    tags.PlaceObject2(Place{.depth = 2, .characterId = Sprite, .name = "hero"});
    tags.ShowFrame();
    tags.RemoveObject2(2);
    tags.ShowFrame();
    tags.End();
    SwfParser parser;
    return parser.Parse(builder.Build());
}

struct Scene {
    explicit Scene(const std::vector<TestSwf::Symbol>& symbols = {})
        : diagnostics(std::make_shared<SwfDiagnostics>()),
          runtime(GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>())) {
        // Warnings are recorded only below verbosity 1.
        diagnostics->verbosity = 0;
        movie = As3Movie(symbols);
        runtime->avm2 = std::make_unique<Avm2Runtime>();
        machine = runtime->avm2.get();
        runtime->Load(movie);
        root = runtime->rootClip;
        root->ConstructFrame();
    }

    DisplayObject* Child(const char16_t* name) const {
        for (DisplayObject* child : root->Children())
            if (child && child->GetName() && *child->GetName() == name) return child;
        return nullptr;
    }
    // The square placed without a name (the AS3 timeline gives it an automatic one).
    DisplayObject* Unnamed() const { return root->GetChildAtDepth(3); }
    // Registers children for construction the way the timeline does, with the given
    // placement sequences.
    void MarkPending(DisplayObject* child, int64_t sequence) { runtime->avm2PendingConstruction.Set(child, sequence); }
    // The three children in the order frame 0 places them.
    void MarkRootChildrenPending() {
        MarkPending(Unnamed(), 1);
        MarkPending(Child(u"tile"), 2);
        MarkPending(Child(u"hero"), 3);
    }
    // A class defined in the movie's domain.
    Avm2Class* Define(const char16_t* name, bool dynamic = false, Avm2Class* base = nullptr) {
        Avm2Class* cls = Avm2Class::New(name, base, dynamic);
        machine->DefineClass(cls, 0);
        return cls;
    }
    Avm2Object* Wrapper(DisplayObject* object) const {
        Avm2Object* wrapper = nullptr;
        machine->TryGetDisplayObjectWrapper(object, wrapper);
        return wrapper;
    }
    // The root's AS3 object as an instance of `cls` (what document-class construction makes).
    Avm2Object* MakeDocument(Avm2Class* cls) { return machine->ConstructDisplayObject(cls, root, {}); }
    // Records every dispatch of `type` to the object's AS3 object as "type:name".
    void Listen(DisplayObject* object, const std::u16string& type, std::vector<std::string>& log) {
        const std::string name = object->GetName() ? std::string(object->GetName()->begin(), object->GetName()->end())
                                                   : std::string("?");
        const std::string entry = std::string(type.begin(), type.end()) + ":" + name;
        machine->AddEventListener(Wrapper(object), type, [&log, entry](Avm2Object*) { log.push_back(entry); });
    }

    std::shared_ptr<SwfDiagnostics> diagnostics;
    GcRoot<Core::SwfRuntime> runtime;
    std::shared_ptr<SwfMovie> movie;
    Avm2Runtime* machine = nullptr;
    MovieClip* root = nullptr;
};

}  // namespace As3Test
