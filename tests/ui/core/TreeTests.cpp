#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/UiToolkit.h"

using namespace UI;

namespace {

std::shared_ptr<VisualElement> Named(const std::string& name) {
    auto e = MakeVisualElement();
    e->SetName(name);
    return e;
}

std::string ChildNames(VisualElement& parent) {
    std::string out;
    for (auto& c : parent.HierarchyChildren()) out += c->Name();
    return out;
}

// Records the attach and detach events an element's own handlers see.
void Track(const std::shared_ptr<VisualElement>& e, std::vector<std::string>& log) {
    VisualElement* raw = e.get();
    e->RegisterCallback<AttachToPanelEvent>([&log, raw](AttachToPanelEvent&) { log.push_back("+" + raw->Name()); });
    e->RegisterCallback<DetachFromPanelEvent>(
        [&log, raw](DetachFromPanelEvent&) { log.push_back("-" + raw->Name()); });
}

}  // namespace

TEST(VisualElementTree, InsertFollowsTheIndexRulesIncludingMovesWithinTheSameParent) {
    auto parent = Named("P");
    auto a = Named("A"), b = Named("B"), c = Named("C"), d = Named("D");
    parent->Add(a);
    parent->Add(b);
    parent->Add(c);
    parent->Insert(3, a);
    EXPECT_EQ(ChildNames(*parent), "BCA");
    parent->Insert(0, c);
    EXPECT_EQ(ChildNames(*parent), "CBA");
    parent->Insert(-5, d);
    EXPECT_EQ(ChildNames(*parent), "DCBA");
    auto e = Named("E");
    parent->Insert(99, e);
    EXPECT_EQ(ChildNames(*parent), "DCBAE");
}

TEST(VisualElementTree, AddingItselfOrNullChangesNothing) {
    auto parent = Named("P");
    parent->Add(parent);
    parent->Add(nullptr);
    EXPECT_EQ(parent->ChildCount(), 0);
    EXPECT_EQ(parent->Parent(), nullptr);
}

TEST(VisualElementTree, AddingAChildElsewhereDetachesItFromItsPreviousParent) {
    auto first = Named("F"), second = Named("S"), child = Named("X");
    first->Add(child);
    second->Add(child);
    EXPECT_EQ(first->ChildCount(), 0);
    EXPECT_EQ(second->ChildCount(), 1);
    EXPECT_EQ(child->Parent(), second.get());
    child->RemoveFromHierarchy();
    EXPECT_EQ(second->ChildCount(), 0);
    EXPECT_EQ(child->Parent(), nullptr);
}

TEST(VisualElementTree, RemovingANonChildLeavesTheTreeAlone) {
    auto parent = Named("P"), other = Named("O"), child = Named("X");
    other->Add(child);
    parent->Remove(child);
    EXPECT_EQ(child->Parent(), other.get());
    parent->RemoveAt(7);
    EXPECT_EQ(parent->ChildAt(0), nullptr);
}

TEST(VisualElementTree, DestroyingAParentLeavesSurvivingChildrenParentless) {
    auto child = Named("X");
    {
        auto parent = Named("P");
        parent->Add(child);
    }
    EXPECT_EQ(child->Parent(), nullptr);
}

TEST(VisualElementTree, AttachReachesChildrenFirstAndDetachReachesTheParentFirst) {
    std::vector<std::string> log;  // outlives the panel, whose end detaches the tree
    auto settings = PanelSettings::Create();
    auto a = Named("A"), b = Named("B"), c = Named("C");
    a->Add(b);
    b->Add(c);
    for (auto& e : {a, b, c}) Track(e, log);

    settings->GetPanel()->GetRoot()->Add(a);
    EXPECT_EQ(log, (std::vector<std::string>{"+C", "+B", "+A"}));
    EXPECT_EQ(c->GetPanel(), settings->GetPanel());

    log.clear();
    a->RemoveFromHierarchy();
    EXPECT_EQ(log, (std::vector<std::string>{"-A", "-B", "-C"}));
    EXPECT_EQ(c->GetPanel(), nullptr);
}

TEST(VisualElementTree, ReparentingBetweenPanelsDetachesFromTheOldAndAttachesToTheNew) {
    std::vector<std::string> log;
    auto one = PanelSettings::Create(), two = PanelSettings::Create();
    auto a = Named("A");
    Track(a, log);
    one->GetPanel()->GetRoot()->Add(a);
    two->GetPanel()->GetRoot()->Add(a);
    EXPECT_EQ(log, (std::vector<std::string>{"+A", "-A", "+A"}));
    EXPECT_EQ(a->GetPanel(), two->GetPanel());
    EXPECT_EQ(one->GetPanel()->GetRoot()->ChildCount(), 0);
}

TEST(VisualElementQuery, WalksDepthFirstInDocumentOrderIncludingTheStart) {
    // R(A(A1, A2), B(B1)) with classes on some.
    auto r = Named("R"), a = Named("A"), a1 = Named("A1"), a2 = Named("A2"), b = Named("B"), b1 = Named("B1");
    r->Add(a);
    a->Add(a1);
    a->Add(a2);
    r->Add(b);
    b->Add(b1);
    a2->AddClass("hit");
    b1->AddClass("hit");

    std::string order;
    r->QueryEach({}, {}, [&](VisualElement& e) {
        order += e.Name() + " ";
        return false;
    });
    EXPECT_EQ(order, "R A A1 A2 B B1 ");

    EXPECT_EQ(r->Q(), r);
    EXPECT_EQ(r->Q("B1"), b1);
    EXPECT_EQ(r->Q({}, "hit"), a2);
    EXPECT_EQ(r->Q("nothing"), nullptr);
    EXPECT_EQ(r->QueryAll({}, "hit").size(), 2u);

    int visited = 0;
    r->QueryEach({}, {}, [&](VisualElement&) { return ++visited == 2; });
    EXPECT_EQ(visited, 2);
}

TEST(VisualElementQuery, TypedQuerySkipsOtherTypesButSearchesTheirChildren) {
    auto root = Named("root");
    auto plain = Named("frame");  // carries the name but is no Image
    auto image = std::make_shared<Image>();
    image->SetName("frame");
    root->Add(plain);
    plain->Add(image);

    EXPECT_EQ(root->Q("frame"), plain);
    std::shared_ptr<Image> typed = root->Q<Image>("frame");
    ASSERT_EQ(typed, image);
    typed->SetScaleMode(ScaleMode::StretchToFill);
    EXPECT_EQ(image->GetScaleMode(), ScaleMode::StretchToFill);
    EXPECT_EQ(root->Q<Image>("other"), nullptr);
    EXPECT_EQ(root->QueryAll<Image>().size(), 1u);
}

TEST(VisualElementClasses, EmptyOrDuplicateClassesChangeNothing) {
    auto e = Named("E");
    e->AddClass("a");
    e->AddClass("a");
    e->AddClass("");
    EXPECT_EQ(e->ClassList(), (std::vector<std::string>{"a"}));
    e->RemoveClass("a");
    EXPECT_FALSE(e->HasClass("a"));
}

TEST(VisualElementEnabled, DisablingAnAncestorMarksTheSubtreeAndEnablingClearsIt) {
    auto a = Named("A"), b = Named("B");
    a->Add(b);
    a->SetEnabled(false);
    EXPECT_TRUE(b->PseudoStateBits() & PseudoStates::Disabled);
    EXPECT_TRUE(a->HasClass("dodad-disabled"));
    EXPECT_FALSE(b->IsEnabledInHierarchy());
    a->SetEnabled(true);
    EXPECT_FALSE(b->PseudoStateBits() & PseudoStates::Disabled);
    EXPECT_TRUE(b->IsEnabledInHierarchy());
}
