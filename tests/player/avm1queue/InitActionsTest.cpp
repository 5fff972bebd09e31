// DoInitAction blocks: queued when their frame is reached, run at once on a sprite's first
// use, the movie-wide pass across imports, and the once-per-block-and-sprite rule.

#include <stdexcept>

#include "swf/SwfTimeline.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "tests/player/avm1queue/QueueFixture.h"

namespace Avm1QueueTest {
namespace {

std::shared_ptr<SwfInitActionBlock> InitBlock(uint16_t sprite, char tag, bool definedBefore = true,
                                              int32_t frame = 0, bool firstFrame = false) {
    auto block = std::make_shared<SwfInitActionBlock>();
    block->spriteId = sprite;
    block->actions = Block(tag);
    block->spriteKnown = definedBefore;
    block->frameIndex = frame;
    block->hoisted = firstFrame;
    return block;
}

class InitActions : public QueueFixture {
protected:
    void SetUp() override {
        QueueFixture::SetUp();
        UseInterpreter();
        root = Clip("root");
        movie = VersionedMovie(8);
        context = AddContext(movie, root);
    }

    SwfMovieContext* AddContext(const std::shared_ptr<SwfMovie>& m, MovieClip* contentClip) {
        SwfMovieContext* made = runtime->NewMovieContext(m, static_cast<int32_t>(runtime->movies.size()));
        made->contentClip = contentClip;
        runtime->movies.push_back(made);
        return made;
    }

    // Lists `block` as the movie's init actions do (and in the sprite table).
    static void List(SwfMovie& m, const std::shared_ptr<SwfInitActionBlock>& block) {
        m.initActions.push_back(block);
        if (!m.initActionsBySprite.ContainsKey(block->spriteId)) m.initActionsBySprite.Set(block->spriteId, {});
        m.initActionsBySprite.FindValue(block->spriteId)->push_back(block->actions);
    }

    MovieClip* root = nullptr;
    std::shared_ptr<SwfMovie> movie;
    SwfMovieContext* context = nullptr;
};

TEST_F(InitActions, AReachedBlockIsQueuedAsInitializeWorkOnTheMoviesRoot) {
    runtime->QueueFrameActions(root, {Block('f')});
    runtime->RunInitActions(context, InitBlock(3, 'i'));
    ASSERT_EQ(runtime->initActionQueue.size(), 1u);
    const SwfQueuedAction& record = runtime->initActionQueue.front();
    EXPECT_EQ(record.kind, K::RunActions);
    EXPECT_EQ(record.type, Type(Flags::Initialize));
    EXPECT_EQ(record.clip, root);
    EXPECT_EQ(record.target, root);
    EXPECT_TRUE(log.empty()) << "queued, not run";
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"root:i", "root:f"}));
}

TEST_F(InitActions, OnlyTheFirstBlockOfASpriteRunsAndEachBlockOnlyOnce) {
    const auto first = InitBlock(3, 'a');
    runtime->RunInitActions(context, first);
    runtime->RunInitActions(context, first);
    runtime->RunInitActions(context, InitBlock(3, 'b'));
    runtime->RunInitActions(context, InitBlock(4, 'c'));
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"root:a", "root:c"}));

    // Another movie context keeps its own record.
    MovieClip* otherRoot = Clip("other");
    SwfMovieContext* other = AddContext(VersionedMovie(8), otherRoot);
    runtime->RunInitActions(other, first);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log.back(), "other:a");
}

TEST_F(InitActions, ABlockBeforeItsSpriteWaitsForTheConstructedFrameMark) {
    movie->AddCharacter(std::make_shared<SwfSpriteCharacter>(3));
    movie->characterFrames.Set(3, 2);
    const auto early = InitBlock(3, 'e', false, 1);
    runtime->RunInitActions(context, early);
    context->initFrameMark = 1;
    runtime->RunInitActions(context, early);
    EXPECT_TRUE(runtime->initActionQueue.empty());
    context->initFrameMark = 2;
    runtime->RunInitActions(context, early);
    EXPECT_EQ(runtime->initActionQueue.size(), 1u);

    const auto unknown = InitBlock(9, 'u', false, 0);  // sprite never defined
    runtime->RunInitActions(context, unknown);
    EXPECT_EQ(runtime->initActionQueue.size(), 1u);
}

TEST_F(InitActions, NothingIsQueuedWithoutInterpreterMovieOrActions) {
    runtime->RunInitActions(nullptr, InitBlock(3, 'a'));
    auto empty = InitBlock(3, 'a');
    empty->actions = nullptr;
    runtime->RunInitActions(context, empty);
    runtime->avm1 = nullptr;
    runtime->RunInitActions(context, InitBlock(3, 'a'));
    EXPECT_TRUE(runtime->initActionQueue.empty());
}

TEST_F(InitActions, FirstUseRunsTheSpritesListedBlocksAtOnceInsideOneBoundary) {
    List(*movie, InitBlock(3, 'a'));
    List(*movie, InitBlock(4, 'x'));
    List(*movie, InitBlock(3, 'b'));
    List(*movie, InitBlock(3, 'h', true, 0, true));  // first-frame block
    MovieClip* made = Clip("made", root);
    runtime->RunInitActionsOnFirstUse(context, 3, made);
    EXPECT_EQ(log, (std::vector<std::string>{"made:a"})) << "one block per sprite; first-frame blocks wait";
    EXPECT_EQ(depths, (std::vector<int32_t>{1}));
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
    runtime->RunInitActionsOnFirstUse(context, 3, made);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(InitActions, FirstUseWaitsForAMovieWidePassAndIgnoresUnlistedSprites) {
    List(*movie, InitBlock(3, 'a'));
    MovieClip* made = Clip("made", root);
    runtime->initActionPassDepth = 1;
    runtime->RunInitActionsOnFirstUse(context, 3, made);
    runtime->initActionPassDepth = 0;
    runtime->RunInitActionsOnFirstUse(context, 5, made);
    runtime->RunInitActionsOnFirstUse(context, 3, nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(InitActions, FirstUseRunsFirstFrameBlocksWhenTheMovieImports) {
    List(*movie, InitBlock(3, 'h', true, 0, true));
    movie->imports.push_back(std::make_shared<SwfImportBlock>());
    MovieClip* made = Clip("made", root);
    runtime->RunInitActionsOnFirstUse(context, 3, made);
    EXPECT_EQ(log, (std::vector<std::string>{"made:h"}));
}

TEST_F(InitActions, AScriptErrorPassesOnAfterTheBoundaryAndDepthAreRestored) {
    List(*movie, InitBlock(3, 'a'));
    onExecute = [](const std::string&) { throw std::runtime_error("init failed"); };
    EXPECT_THROW(runtime->RunInitActionsOnFirstUse(context, 3, root), std::runtime_error);
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);

    // The failed block stays marked as run; the pass fails on the next one.
    List(*movie, InitBlock(4, 'b'));
    HashSet<int32_t> visited;
    EXPECT_THROW(runtime->RunMovieInitActions(context, root, visited, false), std::runtime_error);
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
    EXPECT_EQ(runtime->initActionPassDepth, 0);
}

TEST_F(InitActions, AMovieWidePassRunsBlocksBeforeTheImportThenTheLibraryThenTheRest) {
    // Library B exports "Lib" (id 20) and lists two blocks.
    auto library = VersionedMovie(8);
    library->exportIds.Set(u"Lib", 20);
    library->exportNames.Set(20, u"Lib");
    List(*library, InitBlock(20, 'p'));
    List(*library, InitBlock(21, 'q'));
    SwfMovieContext* libraryContext = AddContext(library, nullptr);

    // Movie A lists one block, imports "Lib" as id 30, then lists two more.
    List(*movie, InitBlock(1, 'a'));
    auto import = std::make_shared<SwfImportBlock>();
    import->url = u"lib.swf";
    import->initActionCount = 1;
    auto asset = std::make_shared<SwfImportedAsset>();
    asset->assetId = 30;
    asset->assetName = u"Lib";
    import->assets.push_back(asset);
    movie->imports.push_back(import);
    context->SetImportRedirect(30, libraryContext, 20, u"Lib");
    List(*movie, InitBlock(2, 'b'));
    List(*movie, InitBlock(5, 'c', true, 0, true));

    HashSet<int32_t> visited;
    runtime->RunMovieInitActions(context, root, visited, true);
    EXPECT_EQ(log, (std::vector<std::string>{"root:a", "root:p", "root:q", "root:b", "root:c"}));
    EXPECT_TRUE(visited.IsEmpty());
    EXPECT_EQ(runtime->initActionPassDepth, 0);
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
    for (int32_t depth : depths) EXPECT_GE(depth, 1);

    // A second pass finds every block run.
    runtime->RunMovieInitActions(context, root, visited, false);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(InitActions, AMovieWithoutImportsLeavesFirstFrameBlocksToTheirFrameWhenAsked) {
    List(*movie, InitBlock(1, 'h', true, 0, true));
    List(*movie, InitBlock(2, 'n'));
    HashSet<int32_t> visited;
    runtime->RunMovieInitActions(context, root, visited, true);
    EXPECT_EQ(log, (std::vector<std::string>{"root:n"}));
    runtime->RunMovieInitActions(context, root, visited, false);
    EXPECT_EQ(log, (std::vector<std::string>{"root:n", "root:h"}));

    // A movie already being visited is not entered again.
    visited.Add(context->movieId);
    List(*movie, InitBlock(7, 'z'));
    runtime->RunMovieInitActions(context, root, visited, false);
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace
}  // namespace Avm1QueueTest
