// Construction of AS3 document classes: the root movie's and those of movies loaded into
// a running AS3 movie.

#include <exception>
#include <new>
#include <string>

#include "avm2/Avm2Class.h"
#include "base/core/DescribeException.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "avm2/Avm2Value.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfMovie.h"

namespace Core {

namespace {

using Category = SwfDiagnostics::Category;


// The error a root class that is no Sprite raises. The "$" names the class object, as
// the class's own toString does.
[[noreturn]] void ThrowNotASprite(Avm2Runtime& avm2, const Avm2Class& documentClass) {
    const std::u16string text =
        u"Error #2023: Class " + documentClass.qualifiedName + u"$ must inherit from Sprite to link to the root.";
    Avm2Object* error = nullptr;
    if (Avm2Class* typeError = avm2.FindClass(u"TypeError"))
        error = avm2.ConstructObject(typeError, {Avm2Value::FromString(text)});
    if (!error) {
        error = Avm2Object::New();
        avm2.heldObjects.push_back(error);
    }
    error->SetPublicProperty(u"__message", Avm2Value::FromString(text));
    error->SetPublicProperty(u"message", Avm2Value::FromString(text));
    throw Avm2Exception(Avm2Value::FromObject(error), Utf16ToUtf8(text));
}

}  // namespace

std::optional<std::u16string> SwfRuntime::GetDocumentClassName(const SwfMovie& movie) {
    if (movie.documentClass && !movie.documentClass->empty()) return movie.documentClass;
    for (const SwfSymbolClassEntry& entry : movie.symbolClasses) {
        if (entry.className.empty()) continue;
        if (entry.id == 0 || !movie.GetCharacter(entry.id)) return entry.className;
    }
    return std::nullopt;
}

void SwfRuntime::ConstructRootDocumentClass() {
    if (!rootMovie) return;
    const std::optional<std::u16string> name = GetDocumentClassName(*rootMovie);
    if (!name || name->empty()) return;
    rootMovie->documentClass = *name;
    const std::string nameText = Utf16ToUtf8(*name);
    SwfDiagnostics* report = diagnostics.get();

    try {
        // Without a machine no class can be found; a class-defining script that throws
        // while it is looked up is handled like a throwing constructor.
        Avm2Class* documentClass = avm2 ? avm2->FindClass(*name) : nullptr;
        if (!documentClass) {
            if (avm2 && !documentClassErrorsQuiet) {
                Avm2Object* error = avm2->NewErrorObject(u"ReferenceError", 1065, {*name});
                avm2->ReportUncaughtError(Avm2Value::FromObject(error));
            }
            if (report)
                report->ReportWarning(Category::MissingClass,
                                      "Document class '" + nameText + "' was not found; the movie will not start.");
            return;
        }

        Avm2Class* sprite = avm2->FindClass(u"flash.display::Sprite");
        if (!sprite) sprite = avm2->FindClass(u"Sprite");
        if (sprite && !Avm2Class::IsSameOrSubclassOf(documentClass, sprite)) ThrowNotASprite(*avm2, *documentClass);

        documentObject = avm2->ConstructDisplayObject(documentClass, rootClip, {});
        avm2->DispatchEventByName(rootClip, u"added", true);
        avm2->DispatchEventByName(rootClip, u"addedToStage", false);
        if (report)
            report->ReportInfo(Category::Avm2, "Document class '" + nameText + "' constructed on the root timeline.");
    } catch (const Avm2Exception& thrown) {
        if (avm2) avm2->TraceThrownError(thrown);
        const std::u16string text = avm2 ? avm2->SafeErrorText(thrown.value) : u"error";
        if (report)
            report->ReportWarning(Category::Avm2, "Document class '" + nameText +
                                                      "' threw during construction: " + Utf16ToUtf8(text));
    } catch (const std::exception& failure) {
        if (report)
            report->ReportError(Category::Avm2, "Document class '" + nameText + "' failed: " +
                                                    DescribeException(failure) + ": " + failure.what());
    }
}

bool SwfRuntime::ConstructNestedDocumentClass(const std::shared_ptr<SwfMovie>& movie,
                                              DisplayObjectContainer* container) {
    if (!movie) return true;
    const std::optional<std::u16string> name = GetDocumentClassName(*movie);
    if (!name || name->empty()) return true;
    movie->documentClass = *name;
    const std::string nameText = Utf16ToUtf8(*name);
    SwfDiagnostics* report = diagnostics.get();

    try {
        // A container-less load has no domain to look in; the global one answers then. A
        // class-defining script that throws while it is looked up counts as a throwing class.
        Avm2Class* documentClass =
            avm2 ? avm2->FindClassForMovie(container ? container->movieId : 0, *name) : nullptr;
        if (!documentClass) {
            if (report)
                report->ReportWarning(Category::MissingClass,
                                      "Nested movie's document class '" + nameText + "' was not found.");
            return true;
        }
        avm2->ConstructDisplayObject(documentClass, container, {});
    } catch (const Avm2Exception& thrown) {
        avm2->TraceThrownError(thrown);
        if (report)
            report->ReportWarning(Category::Avm2,
                                  "Nested document class threw: " + Utf16ToUtf8(avm2->SafeErrorText(thrown.value)));
        return false;
    }
    if (report) report->ReportInfo(Category::Avm2, "Nested document class '" + nameText + "' constructed.");
    return true;
}

}  // namespace Core
