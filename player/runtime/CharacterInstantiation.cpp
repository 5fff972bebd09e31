// Display objects from the characters of loaded movies: import resolution, the object
// built for each character kind, the name-based entries on top of it, and the runtime's
// face towards the button builder.

#include "player/runtime/SwfRuntime.h"

#include <algorithm>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2Runtime.h"
#include "base/text/Utf.h"
#include "display/bitmap/BitmapObject.h"
#include "display/button/ButtonBuilder.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/text/StaticTextObject.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/button/SwfButtonCharacter.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/media/SwfSoundRecords.h"
#include "swf/media/SwfVideoCharacter.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"
#include "swf/text/SwfTextCharacter.h"

namespace Core {

namespace {

// The runtime as the button builder sees it. Records are instantiated from the movie
// context of the button being built (or, later, of the button switching state).
class RuntimeButtonBuildHost final : public IButtonBuildHost {
public:
    explicit RuntimeButtonBuildHost(SwfRuntime* owner) : runtime(owner) {}

    DisplayObject* InstantiateRecord(ButtonObject* button, const SwfButtonRecord& record) override {
        SwfMovieContext* context = buildingContext;
        if (!context && button) context = runtime->FindMovieContext(button->movieId);
        return runtime->InstantiateCharacter(context, record.characterId, nullptr, nullptr, button);
    }

    std::u16string NextInstanceName() override {
        return runtime->avm2 ? runtime->avm2->NextInstanceName() : runtime->NextAvm1InstanceName();
    }

    void ReportRenderingWarning(const std::string& message) override {
        runtime->diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering, message);
    }

    void BindStateTextFields(ButtonObject*, DisplayObjectContainer* state) override {
        runtime->RegisterUnboundTextVariables(state);
    }

    SwfRuntime* runtime;
    // Set while CreateButton fills the states: the button's movie id is not set yet.
    SwfMovieContext* buildingContext = nullptr;
};

// "main movie" for the root movie (whose display name is empty) and a missing context.
std::string MovieNameForMessages(const SwfMovieContext* context) {
    if (!context || context->displayName.empty()) return "main movie";
    return Utf16ToUtf8(context->displayName);
}

std::optional<SwfRect> ScalingGridOf(const SwfCharacter& character) {
    if (auto shape = dynamic_cast<const SwfShapeCharacter*>(&character)) return shape->scalingGrid;
    if (auto sprite = dynamic_cast<const SwfSpriteCharacter*>(&character)) return sprite->scalingGrid;
    if (auto button = dynamic_cast<const SwfButtonCharacter*>(&character)) return button->scalingGrid;
    return std::nullopt;
}

}  // namespace

// ---- resolution ----

bool SwfRuntime::IsImportedCharacter(const SwfMovieContext* context, uint16_t characterId) {
    if (!context) return false;
    if (context->IsImportedId(characterId)) return true;
    if (!context->movie) return false;
    for (const auto& block : context->movie->imports) {
        if (!block) continue;
        for (const auto& asset : block->assets)
            if (asset && asset->assetId == characterId) return true;
    }
    return false;
}

bool SwfRuntime::ResolveCharacter(SwfMovieContext* context, uint16_t characterId, SwfMovieContext*& holder,
                                  uint16_t& resolvedId, std::shared_ptr<SwfCharacter>& character) {
    if (!context && !movies.empty()) context = movies.front();
    holder = context;
    resolvedId = characterId;
    character.reset();

    bool leftLoop = false;
    for (int32_t step = 0; step < MaxImportLookups; ++step) {
        if (!holder) return false;
        SwfMovieContext* source = nullptr;
        uint16_t sourceId = 0;
        // The context's redirects, else the libraries the runtime has loaded by address.
        if (!holder->FindCharacter(resolvedId, source, sourceId) || !source)
            FindImportedCharacter(holder, resolvedId, source, sourceId);
        if (!source) {
            leftLoop = true;
            break;
        }
        holder = source;
        resolvedId = sourceId;
    }
    // Still redirected after the last step: a cycle or an overlong chain.
    if (!leftLoop || !holder) return false;
    if (IsImportedCharacter(holder, resolvedId)) return false;
    if (!holder->movie) return false;
    character = holder->movie->GetCharacter(resolvedId);
    return character != nullptr;
}

bool SwfRuntime::IsCharacterIdInUse(uint16_t characterId) const {
    for (const SwfMovieContext* context : movies)
        if (context && context->movie && context->movie->characters.ContainsKey(characterId)) return true;
    return false;
}

const char* SwfRuntime::CharacterKindName(const SwfCharacter& character) {
    if (dynamic_cast<const SwfShapeCharacter*>(&character)) return "SwfShapeCharacter";
    if (dynamic_cast<const SwfSpriteCharacter*>(&character)) return "SwfSpriteCharacter";
    if (dynamic_cast<const SwfBitmapCharacter*>(&character)) return "SwfBitmapCharacter";
    if (dynamic_cast<const SwfFontCharacter*>(&character)) return "SwfFontCharacter";
    if (dynamic_cast<const SwfTextCharacter*>(&character)) return "SwfTextCharacter";
    if (dynamic_cast<const SwfEditTextCharacter*>(&character)) return "SwfEditTextCharacter";
    if (dynamic_cast<const SwfButtonCharacter*>(&character)) return "SwfButtonCharacter";
    if (dynamic_cast<const SwfSoundCharacter*>(&character)) return "SwfSoundCharacter";
    if (dynamic_cast<const SwfMorphShapeCharacter*>(&character)) return "SwfMorphShapeCharacter";
    if (dynamic_cast<const SwfBinaryDataCharacter*>(&character)) return "SwfBinaryDataCharacter";
    if (dynamic_cast<const SwfVideoCharacter*>(&character)) return "SwfVideoCharacter";
    return "SwfCharacter";
}

// ---- instantiation ----

DisplayObject* SwfRuntime::InstantiateFrom(uint16_t characterId, MovieClip* parent,
                                           const std::shared_ptr<SwfPlaceCommand>& command) {
    return InstantiateCharacter(movies.empty() ? nullptr : movies.front(), characterId, parent, command, parent);
}

DisplayObject* SwfRuntime::InstantiateFrom(SwfMovieContext* context, uint16_t characterId, MovieClip* parent,
                                           const std::shared_ptr<SwfPlaceCommand>& command) {
    return InstantiateCharacter(context, characterId, parent, command, parent);
}

DisplayObject* SwfRuntime::InstantiateCharacter(SwfMovieContext* context, uint16_t characterId, MovieClip* parent,
                                                const std::shared_ptr<SwfPlaceCommand>& command,
                                                DisplayObject* container) {
    if (!context && !movies.empty()) context = movies.front();
    SwfMovieContext* holder = nullptr;
    uint16_t resolvedId = 0;
    std::shared_ptr<SwfCharacter> character;

    if (!ResolveCharacter(context, characterId, holder, resolvedId, character)) {
        // An import whose library has not arrived places nothing, quietly.
        if (context && IsImportedCharacter(context, characterId)) return nullptr;
        const std::string owner = parent ? "symbol " + std::to_string(parent->characterId) + " at frame " +
                                               std::to_string(static_cast<int64_t>(parent->currentFrame) + 1)
                                         : "unknown owner";
        const std::string depth = command ? "depth " + std::to_string(command->depth) : "unknown depth";
        diagnostics->ReportWarning(SwfDiagnostics::Category::Parser,
                                   "PlaceObject references character " + std::to_string(characterId) +
                                       ", which is not defined in " + MovieNameForMessages(context) + " (" + owner +
                                       ", " + depth + ").");
        return nullptr;
    }

    // AVM1 places nothing for a character whose definition the root has not reached yet.
    if (command && avm1 && holder == context && holder->movie && !holder->movie->isActionScript3) {
        int32_t definitionFrame = 0;
        // A root builds its first frame before its timeline raises the mark; the frame it
        // stands on counts as reached.
        const int32_t reached = std::max(holder->exportFrameMark,
                                         holder->contentClip ? holder->contentClip->currentFrame : 0);
        if (holder->movie->characterFrames.TryGetValue(resolvedId, definitionFrame) && definitionFrame > reached) {
            diagnostics->ReportInfo(SwfDiagnostics::Category::Parser,
                                    "PlaceObject references character " + std::to_string(resolvedId) +
                                        " before the root reaches its definition (frame " +
                                        std::to_string(static_cast<int64_t>(definitionFrame) + 1) +
                                        "); Flash places nothing.");
            return nullptr;
        }
    }

    if (!MayNestContainer(character, resolvedId, container)) return nullptr;
    if (instantiationFrame != frameCounter) {
        instantiationFrame = frameCounter;
        instantiationCount = 0;
    }
    if (instantiationCount >= MaxInstantiationsPerFrame) {
        diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering,
                                   "More than " + std::to_string(MaxInstantiationsPerFrame) +
                                       " objects were placed in one frame; nothing more is placed in it.");
        return nullptr;
    }

    DisplayObject* object = BuildCharacterObject(holder, character, command);
    if (!object) {
        if (unplaceableCharacterReports.Add(resolvedId)) {
            diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering,
                                       "Character " + std::to_string(resolvedId) + " is a " +
                                           CharacterKindName(*character) + ", which cannot be placed.");
        }
        return nullptr;
    }

    ++instantiationCount;
    object->characterRef = character;
    object->characterId = characterId;
    object->movieId = holder->movieId;

    MovieClip* clip = object->AsMovieClip();
    // AS3 symbols whose class is a Sprite but not a MovieClip stay on their first frame.
    if (clip && avm2 && holder->movie && holder->movie->isActionScript3 && clip->FrameCount() > 1) {
        if (const Avm2Class* cls = TimelineClassOf(clip)) {
            if (Avm2Class::IsSameOrSubclassOf(cls, u"flash.display::Sprite") &&
                !Avm2Class::IsSameOrSubclassOf(cls, u"flash.display::MovieClip")) {
                clip->playing = 0;
            }
        }
    }

    if (const std::optional<SwfRect> grid = ScalingGridOf(*character)) {
        PixelRect rect;
        rect.x = static_cast<float>(grid->xMin / 20.0);
        rect.y = static_cast<float>(grid->yMin / 20.0);
        if (grid->xMax >= grid->xMin && grid->yMax >= grid->yMin) {
            // 64-bit: the twip values span the whole 32-bit range.
            rect.width = static_cast<float>((static_cast<int64_t>(grid->xMax) - grid->xMin) / 20.0);
            rect.height = static_cast<float>((static_cast<int64_t>(grid->yMax) - grid->yMin) / 20.0);
        }
        object->SetScale9Grid(rect);
    }

    if (clip) RunInitActionsOnFirstUse(holder, resolvedId, clip);
    return object;
}

bool SwfRuntime::MayNestContainer(const std::shared_ptr<SwfCharacter>& character, uint16_t resolvedId,
                                  DisplayObject* container) {
    const bool isContainer = typeid(*character) == typeid(SwfSpriteCharacter) ||
                             dynamic_cast<const SwfButtonCharacter*>(character.get()) != nullptr;
    if (!isContainer || !container) return true;
    int32_t depth = 0;
    int32_t sameCharacter = 0;
    for (const DisplayObject* node = container; node; node = node->parent) {
        ++depth;
        if (node->characterRef == character) ++sameCharacter;
    }
    if (depth < MaxContainerNesting && sameCharacter < MaxSelfNesting) return true;
    diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering,
                               "Character " + std::to_string(resolvedId) +
                                   (sameCharacter >= MaxSelfNesting ? " is nested inside itself too often"
                                                                    : " is nested too deep") +
                                   "; nothing is placed.");
    return false;
}

DisplayObject* SwfRuntime::BuildCharacterObject(SwfMovieContext* holder, const std::shared_ptr<SwfCharacter>& character,
                                                const std::shared_ptr<SwfPlaceCommand>& command) {
    SwfCharacter* raw = character.get();
    // Shapes and sprites by exact class; a subclass falls through to the later tests.
    if (typeid(*raw) == typeid(SwfShapeCharacter)) {
        auto shape = std::static_pointer_cast<SwfShapeCharacter>(character);
        // Lets the mesh builder start on the shape before its first draw.
        if (holder) {
            holder->shapeAheadHint = shape->id;
            holder->PrepareShape(shape->id);
        }
        return GcNew<ShapeObject>(shape->GetShapeData());
    }
    if (auto morph = std::dynamic_pointer_cast<SwfMorphShapeCharacter>(character)) return GcNew<ShapeObject>(morph);
    if (typeid(*raw) == typeid(SwfSpriteCharacter)) {
        auto sprite = std::static_pointer_cast<SwfSpriteCharacter>(character);
        MovieClip* clip = holder ? holder->CreateSpriteClip(sprite->id, holder) : nullptr;
        if (!clip) {
            clip = NewMovieClip(holder, sprite->GetTimeline());
            clip->characterId = sprite->id;
        }
        return clip;
    }
    if (auto bitmap = std::dynamic_pointer_cast<SwfBitmapCharacter>(character)) {
        const bool actionScript3 = holder && holder->movie && holder->movie->isActionScript3;
        return BitmapObject::CreateForCharacter(bitmap, actionScript3);
    }
    if (auto text = std::dynamic_pointer_cast<SwfTextCharacter>(character)) {
        // The lifetime handle, not the runtime: the object may outlive it.
        std::shared_ptr<NetworkOwner> lifetime = networkOwner;
        return GcNew<Display::StaticTextObject>(
            text, [lifetime](int32_t movieId, uint16_t fontId) -> std::shared_ptr<SwfFontCharacter> {
                SwfRuntime* runtime = nullptr;
                {
                    std::lock_guard<std::mutex> hold(lifetime->lock);
                    runtime = lifetime->runtime;
                }
                return runtime ? runtime->FindFontCharacter(movieId, fontId) : nullptr;
            });
    }
    if (auto editText = std::dynamic_pointer_cast<SwfEditTextCharacter>(character))
        return CreateTextFieldFromCharacter(holder, editText);
    if (auto button = std::dynamic_pointer_cast<SwfButtonCharacter>(character))
        return CreateButton(button, holder, command && !command->hasName);
    if (auto video = std::dynamic_pointer_cast<SwfVideoCharacter>(character)) {
        VideoObject* object = VideoObject::New();
        object->videoCharacter = video;
        object->width = video->width;
        object->height = video->height;
        object->swfVersion = holder && holder->movie && holder->movie->header ? holder->movie->header->version : 10;
        std::shared_ptr<NetworkOwner> lifetime = networkOwner;
        object->qualityProvider = [lifetime]() -> std::u16string {
            std::lock_guard<std::mutex> hold(lifetime->lock);
            return lifetime->runtime ? lifetime->runtime->qualityName : u"HIGH";
        };
        object->diagnostics = diagnostics;
        return object;
    }
    return nullptr;
}

ButtonObject* SwfRuntime::CreateButton(const std::shared_ptr<SwfButtonCharacter>& character, SwfMovieContext* context,
                                       bool nameIfUnnamed) {
    if (!buttonBuildHost) buttonBuildHost = std::make_shared<RuntimeButtonBuildHost>(this);
    auto* host = static_cast<RuntimeButtonBuildHost*>(buttonBuildHost.get());
    const bool avm1Mode = avm1 && !avm2;
    SwfMovieContext* outer = host->buildingContext;
    host->buildingContext = context;
    ButtonObject* button = nullptr;
    try {
        button = ButtonBuilder::Create(character, host, !avm1Mode, nameIfUnnamed && avm2 != nullptr);
    } catch (...) {
        host->buildingContext = outer;
        throw;
    }
    host->buildingContext = outer;
    return button;
}

void SwfRuntime::ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip*,
                                  const std::shared_ptr<SwfPlaceCommand>&) {
    // Swapping content in place needs the character builders; the id change is what the
    // placement step reads back.
    if (existing) existing->characterId = characterId;
}

// ---- by name ----

bool SwfRuntime::FindSymbolClassId(const std::shared_ptr<SwfMovie>& movie, const std::u16string& name,
                                   uint16_t& characterId) {
    characterId = 0;
    if (!movie) return false;
    if (movie->classIds.TryGetValue(name, characterId)) return true;
    std::u16string dotted;
    dotted.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == u':' && i + 1 < name.size() && name[i + 1] == u':') {
            dotted.push_back(u'.');
            ++i;
        } else {
            dotted.push_back(name[i]);
        }
    }
    if (dotted != name && movie->classIds.TryGetValue(dotted, characterId)) return true;
    characterId = 0;
    return false;
}

DisplayObject* SwfRuntime::InstantiateExportedSymbol(const std::u16string&, MovieClip*,
                                                     const std::shared_ptr<SwfPlaceCommand>&) {
    return nullptr;
}

DisplayObject* SwfRuntime::InstantiateExportedSymbol(SwfMovieContext* context, const std::u16string& className,
                                                     MovieClip* parent,
                                                     const std::shared_ptr<SwfPlaceCommand>& command) {
    auto tryContext = [&](SwfMovieContext* candidate, DisplayObject*& result) {
        if (!candidate || !candidate->movie) return false;
        uint16_t id = 0;
        if (!FindSymbolClassId(candidate->movie, className, id) || id == 0 ||
            !candidate->movie->characters.ContainsKey(id))
            return false;
        result = InstantiateFrom(candidate, id, parent, command);
        return true;
    };
    DisplayObject* result = nullptr;
    if (tryContext(context, result)) return result;
    // Index loop: instantiation may load nothing, but keep clear of a list that grows.
    for (size_t i = 0; i < movies.size(); ++i) {
        if (movies[i] == context) continue;
        if (tryContext(movies[i], result)) return result;
    }
    return nullptr;
}

DisplayObject* SwfRuntime::InstantiateAvm2Symbol(const std::u16string& className) {
    if (className.empty()) return nullptr;
    const int32_t start = avm2 ? avm2->definingMovieIndex : -1;
    std::vector<size_t> order;
    order.reserve(movies.size() + 1);
    if (start >= 0 && static_cast<size_t>(start) < movies.size()) order.push_back(static_cast<size_t>(start));
    for (size_t i = 0; i < movies.size(); ++i)
        if (static_cast<int64_t>(i) != start) order.push_back(i);

    for (size_t index : order) {
        if (index >= movies.size()) continue;
        SwfMovieContext* context = movies[index];
        if (!context || !context->movie) continue;
        uint16_t id = 0;
        if (!FindSymbolClassId(context->movie, className, id)) continue;
        const std::shared_ptr<SwfCharacter> character = id != 0 ? context->movie->GetCharacter(id) : nullptr;
        if (!character) {
            // The document class (id 0) or a class without a character: the main timeline.
            MovieClip* clip = NewMovieClip(context, context->movie->mainTimeline);
            clip->movieId = context->movieId;
            clip->AdvanceFrame();
            return clip;
        }
        if (typeid(*character) == typeid(SwfShapeCharacter) || dynamic_cast<SwfEditTextCharacter*>(character.get()))
            return nullptr;
        DisplayObject* object = InstantiateFrom(context, id, nullptr, nullptr);
        if (!object) continue;
        object->movieId = context->movieId;
        if (object->AsMovieClip()) object->AdvanceFrame();
        return object;
    }
    return nullptr;
}

std::shared_ptr<SwfFontCharacter> SwfRuntime::FindFontCharacter(int32_t movieId, uint16_t fontId) {
    SwfMovieContext* context = FindMovieContext(movieId);
    if (!context && !movies.empty()) context = movies.front();
    SwfMovieContext* holder = nullptr;
    uint16_t resolvedId = 0;
    std::shared_ptr<SwfCharacter> character;
    if (!ResolveCharacter(context, fontId, holder, resolvedId, character)) return nullptr;
    return std::dynamic_pointer_cast<SwfFontCharacter>(character);
}

}  // namespace Core
