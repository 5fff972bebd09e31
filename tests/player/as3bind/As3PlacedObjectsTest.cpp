#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/as3bind/As3Scene.h"

namespace As3Test {
namespace {

TEST(TimelineClassOf, FindsTheSymbolClassAndTakesTheFirstNameGivenForAnId) {
    Scene s({{Sprite, "game::Hero"}, {Sprite, "game::Other"}, {Square, "game::Tile"}});
    Avm2Class* hero = s.Define(u"game::Hero");
    s.Define(u"game::Other");
    Avm2Class* tile = s.Define(u"game::Tile");

    EXPECT_EQ(s.runtime->TimelineClassOf(s.Child(u"hero")), hero);
    EXPECT_EQ(s.runtime->TimelineClassOf(s.Child(u"tile")), tile);
    EXPECT_EQ(s.runtime->TimelineClassOf(s.Unnamed()), tile);
}

TEST(TimelineClassOf, IsNullWithoutASymbolClassOrForTheRootAndNullObjects) {
    Scene s;
    s.Define(u"game::Hero");
    EXPECT_EQ(s.runtime->TimelineClassOf(s.Child(u"hero")), nullptr);
    EXPECT_EQ(s.runtime->TimelineClassOf(s.root), nullptr);
    EXPECT_EQ(s.runtime->TimelineClassOf(nullptr), nullptr);

    DisplayObject* hero = s.Child(u"hero");
    hero->movieId = 7;
    EXPECT_EQ(s.runtime->TimelineClassOf(hero), nullptr);
    hero->movieId = -1;
    EXPECT_EQ(s.runtime->TimelineClassOf(hero), nullptr);
}

TEST(TimelineClassOf, DoesNotRememberAMissSoALaterDefinedClassIsFound) {
    Scene s({{Sprite, "game::Hero"}});
    const int64_t before = s.runtime->timelineState.displayObjectWrapperGeneration;
    EXPECT_EQ(s.runtime->TimelineClassOf(s.Child(u"hero")), nullptr);
    EXPECT_EQ(s.runtime->timelineState.displayObjectWrapperGeneration, before + 1);

    Avm2Class* hero = s.Define(u"game::Hero");
    EXPECT_EQ(s.runtime->TimelineClassOf(s.Child(u"hero")), hero);
}

TEST(TimelineClassOf, ResolvesAgainForAnotherMachineAndWhenTheSymbolTableGrows) {
    Scene s({{Sprite, "game::Hero"}});
    Avm2Class* first = s.Define(u"game::Hero");
    ASSERT_EQ(s.runtime->TimelineClassOf(s.Child(u"hero")), first);

    s.runtime->avm2 = std::make_unique<Avm2Runtime>();
    Avm2Class* second = Avm2Class::New(u"game::Hero");
    s.runtime->avm2->DefineClass(second, 0);
    EXPECT_EQ(s.runtime->TimelineClassOf(s.Child(u"hero")), second);

    // A SymbolClass read later (a later frame) links the square too.
    Avm2Class* tile = Avm2Class::New(u"game::Tile");
    s.runtime->avm2->DefineClass(tile, 0);
    EXPECT_EQ(s.runtime->TimelineClassOf(s.Child(u"tile")), nullptr);
    s.movie->symbolClasses.push_back({1, Square, u"game::Tile"});
    EXPECT_EQ(s.runtime->TimelineClassOf(s.Child(u"tile")), tile);
    s.machine = s.runtime->avm2.get();
}

TEST(EnsureAvm2Object, MakesAnInstanceOfTheSymbolClassOnceAndDefaultObjectsOtherwise) {
    Scene s({{Sprite, "game::Hero"}});
    Avm2Class* hero = s.Define(u"game::Hero");
    int constructed = 0;
    hero->constructor = [&](Avm2Object*, std::span<const Avm2Value>) { ++constructed; };

    Avm2Object* heroObject = s.runtime->EnsureAvm2Object(s.Child(u"hero"));
    ASSERT_NE(heroObject, nullptr);
    EXPECT_EQ(heroObject->instanceClass, hero);
    EXPECT_EQ(s.runtime->EnsureAvm2Object(s.Child(u"hero")), heroObject);
    EXPECT_EQ(constructed, 1);

    Avm2Object* tileObject = s.runtime->EnsureAvm2Object(s.Child(u"tile"));
    ASSERT_NE(tileObject, nullptr);
    ASSERT_NE(tileObject->instanceClass, nullptr);
    EXPECT_EQ(tileObject->instanceClass->qualifiedName, u"flash.display::Shape");
    EXPECT_EQ(s.runtime->EnsureAvm2Object(nullptr), nullptr);
}

TEST(EnsureAvm2Object, BindsTheNamedChildrenOfADefaultClipItWraps) {
    Scene s;
    MovieClip* hero = s.Child(u"hero")->AsMovieClip();
    ASSERT_NE(hero, nullptr);
    if (!hero->constructed) hero->ConstructFrame();
    ASSERT_EQ(hero->Children().size(), 1u);
    DisplayObject* disc = hero->Children()[0];
    s.MarkPending(disc, 9);

    Avm2Object* heroObject = s.runtime->EnsureAvm2Object(hero);
    ASSERT_NE(heroObject, nullptr);
    // MovieClip is dynamic: the disc lands in a dynamic property and is constructed.
    EXPECT_EQ(heroObject->GetPublicProperty(u"disc").AsObject(), s.Wrapper(disc));
    EXPECT_NE(s.Wrapper(disc), nullptr);
    EXPECT_FALSE(s.runtime->avm2PendingConstruction.ContainsKey(disc));
    EXPECT_FALSE(s.runtime->avm2ConstructionDue.Contains(disc));
}

TEST(EnsureAvm2Object, ReportsAThrowingConstructorAndTheOtherChildrenAreStillConstructed) {
    Scene s({{Square, "game::Tile"}});
    Avm2Class* tile = s.Define(u"game::Tile");
    tile->constructor = [](Avm2Object*, std::span<const Avm2Value>) {
        throw Avm2Exception(Avm2Value::FromString(u"boom"), "bad tile");
    };
    s.MakeDocument(s.Define(u"game::Main", true));
    s.MarkRootChildrenPending();

    s.runtime->ConstructTimelineChildren(s.root);

    EXPECT_EQ(s.diagnostics->IssueCount(SwfDiagnostics::Category::Avm2,
                                        "Uncaught boom constructing a placed 'game::Tile': bad tile."),
              2);
    EXPECT_EQ(s.machine->uncaughtErrorCount, 2);
    EXPECT_NE(s.Wrapper(s.Child(u"hero")), nullptr);
    EXPECT_TRUE(s.runtime->avm2PendingConstruction.IsEmpty());
}

TEST(ConstructTimelineChildren, ConstructsInPlacementOrderWhateverTheDepths) {
    Scene s({{Square, "game::Tile"}, {Sprite, "game::Hero"}});
    std::vector<std::string> order;
    for (const char16_t* name : {u"game::Tile", u"game::Hero"}) {
        Avm2Class* cls = s.Define(name);
        const std::string label(name + 6, name + std::char_traits<char16_t>::length(name));
        cls->constructor = [&order, label](Avm2Object*, std::span<const Avm2Value>) { order.push_back(label); };
    }
    s.MakeDocument(s.Define(u"game::Main", true));
    // Depth order is tile (1), hero (2), unnamed (3); placement order is the reverse.
    s.MarkPending(s.Unnamed(), 10);
    s.MarkPending(s.Child(u"hero"), 11);
    s.MarkPending(s.Child(u"tile"), 12);

    s.runtime->ConstructTimelineChildren(s.root);
    EXPECT_EQ(order, (std::vector<std::string>{"Tile", "Hero", "Tile"}));
    EXPECT_TRUE(s.runtime->childConstructionList.empty());
    EXPECT_FALSE(s.runtime->avm2ConstructedParents.Contains(s.root));
}

TEST(ConstructTimelineChildren, SkipsChildrenReservedForTheirParentsBindingAndStaleSequences) {
    Scene s;
    s.MakeDocument(s.Define(u"game::Main", true));
    s.MarkRootChildrenPending();
    s.runtime->avm2ConstructionDue.Add(s.Child(u"tile"));

    s.runtime->ConstructTimelineChildren(s.root);
    EXPECT_EQ(s.Wrapper(s.Child(u"tile")), nullptr);
    EXPECT_TRUE(s.runtime->avm2PendingConstruction.ContainsKey(s.Child(u"tile")));
    EXPECT_NE(s.Wrapper(s.Child(u"hero")), nullptr);

    // A parent whose instance already bound its children constructs nothing here.
    Scene bound;
    Avm2Object* document = bound.MakeDocument(bound.Define(u"game::Main", true));
    bound.runtime->avm2ChildrenBound.Add(document);
    bound.MarkRootChildrenPending();
    bound.runtime->ConstructTimelineChildren(bound.root);
    EXPECT_EQ(bound.Wrapper(bound.Child(u"hero")), nullptr);
    for (DisplayObject* child : bound.root->Children())
        EXPECT_TRUE(bound.runtime->avm2PendingConstruction.ContainsKey(child));
}

TEST(ConstructTimelineChildren, SendsAddedAndAddedToStageToEveryConstructedChild) {
    Scene s;
    s.MakeDocument(s.Define(u"game::Main", true));
    s.MarkPending(s.Child(u"hero"), 1);
    std::vector<std::string> log;
    // The hero's object is made during construction; listen through the class.
    Avm2Class* heroClass = s.Define(u"game::Hero");
    s.movie->symbolClasses.push_back({0, Sprite, u"game::Hero"});
    heroClass->constructor = [&](Avm2Object* self, std::span<const Avm2Value>) {
        for (const char16_t* type : {u"added", u"addedToStage"})
            s.machine->AddEventListener(self, type, [&log, type](Avm2Object*) {
                log.emplace_back(type, type + std::char_traits<char16_t>::length(type));
            });
    };

    s.runtime->ConstructTimelineChildren(s.root);
    EXPECT_EQ(log, (std::vector<std::string>{"added", "addedToStage"}));
}

}  // namespace
}  // namespace As3Test

namespace As3Test {
namespace {

// A BitmapData symbol: the disc's id stands for the bitmap character.
struct BitmapScene : Scene {
    BitmapScene() : Scene({{Disc, "game::Pixels"}}) {
        Avm2Class* bitmapData = Define(u"flash.display::BitmapData");
        bitmapData->allocate = [] { return Avm2BitmapData::New(); };
        bitmapData->constructor = [this](Avm2Object* self, std::span<const Avm2Value> arguments) {
            constructorArguments = arguments.size();
            auto* data = static_cast<Avm2BitmapData*>(self);
            data->surface = std::make_shared<SwfBitmapSurface>(4, 3, true, 0xFF00FF00u);
            data->disposed = disposeOnConstruction;
        };
        Define(u"game::Pixels", false, bitmapData);
        bitmap = BitmapObject::Create();
        bitmap->characterRef = movie->GetCharacter(Disc);
        bitmap->characterId = Disc;
        bitmap->createdByTimeline = 1;
        root->PlaceChildAtDepth(bitmap, 20);
    }
    BitmapObject* bitmap = nullptr;
    bool disposeOnConstruction = false;
    size_t constructorArguments = 0;
};

TEST(EnsureAvm2Object, ShowsThePixelsOfAPlacedBitmapDataSymbol) {
    BitmapScene s;
    Avm2Object* object = s.runtime->EnsureAvm2Object(s.bitmap);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->instanceClass, nullptr);
    EXPECT_EQ(object->instanceClass->qualifiedName, u"flash.display::Bitmap");
    EXPECT_EQ(s.constructorArguments, 2u);
    auto* data = dynamic_cast<Avm2BitmapData*>(object->GetPublicProperty(u"__bitmapData").AsObject());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(s.bitmap->surface, data->surface);
    EXPECT_EQ(s.bitmap->PictureWidth(), 4);
    // Found again, not made again.
    EXPECT_EQ(s.runtime->EnsureAvm2Object(s.bitmap), object);
}

TEST(EnsureAvm2Object, KeepsTheCharacterImageWhenTheBitmapDataWasDisposed) {
    BitmapScene s;
    s.disposeOnConstruction = true;
    Avm2Object* object = s.runtime->EnsureAvm2Object(s.bitmap);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->GetPublicProperty(u"__bitmapData").IsNullOrUndefined());
    EXPECT_EQ(s.bitmap->surface, nullptr);
}

}  // namespace
}  // namespace As3Test
