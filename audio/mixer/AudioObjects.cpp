#include "audio/mixer/AudioObjects.h"

#include <algorithm>

#include "audio/mixer/AudioSource.h"

namespace AudioCompat {

namespace {
std::atomic<int32_t> nextInstanceId{1};
}

Object::Object() : instanceId_(nextInstanceId.fetch_add(1, std::memory_order_relaxed)) {}

void Object::Destroy() { MarkDestroyed(); }

}  // namespace AudioCompat

void Component::Destroy() {
    if (IsDestroyed()) return;
    std::shared_ptr<AudioCompat::Object> keepAlive = weak_from_this().lock();
    MarkDestroyed();
    if (auto owner = gameObject_.lock(); owner && owner->IsAlive()) owner->RemoveComponent(this);
    gameObject_.reset();
}

std::shared_ptr<GameObject> GameObject::Create(std::string name, const std::shared_ptr<GameObject>& parent) {
    std::shared_ptr<GameObject> object(new GameObject());
    object->SetName(std::move(name));
    if (parent && parent->IsAlive()) {
        object->parent_ = parent;
        parent->children_.push_back(object);
    }
    return object;
}

std::shared_ptr<AudioSource> GameObject::AddAudioSource(const std::shared_ptr<GameObject>& gameObject) {
    auto source = std::make_shared<AudioSource>();
    gameObject->AddComponent(source);
    return source;
}

void GameObject::AddComponent(const std::shared_ptr<Component>& component) {
    // Throws std::bad_weak_ptr before anything changes.
    auto self = std::static_pointer_cast<GameObject>(shared_from_this());
    component->gameObject_ = self;
    component->SetName(GetName());
    components_.push_back(component);
    component->OnAttach();
    RefreshAudioSourceFilters();
}

void GameObject::RemoveComponent(const Component* component) {
    auto it = std::find_if(components_.begin(), components_.end(),
                           [component](const std::shared_ptr<Component>& c) { return c.get() == component; });
    if (it == components_.end()) return;
    // The list's reference is dropped only after the filter lists were rebuilt.
    std::shared_ptr<Component> removed = std::move(*it);
    components_.erase(it);
    RefreshAudioSourceFilters();
}

void GameObject::RefreshAudioSourceFilters() {
    for (const auto& component : components_) {
        if (auto* source = dynamic_cast<AudioSource*>(component.get())) source->RefreshFilters(components_);
    }
}

void GameObject::Destroy() {
    if (IsDestroyed()) return;
    std::shared_ptr<AudioCompat::Object> keepAlive = weak_from_this().lock();
    MarkDestroyed();
    std::vector<std::shared_ptr<GameObject>> children = std::move(children_);
    children_.clear();
    for (const auto& child : children) {
        child->parent_.reset();
        child->Destroy();
    }
    std::vector<std::shared_ptr<Component>> components = std::move(components_);
    components_.clear();
    for (const auto& component : components) {
        component->gameObject_.reset();
        component->Destroy();
    }
    if (auto parent = parent_.lock(); parent && parent->IsAlive()) {
        auto it = std::find_if(parent->children_.begin(), parent->children_.end(),
                               [this](const std::shared_ptr<GameObject>& c) { return c.get() == this; });
        if (it != parent->children_.end()) parent->children_.erase(it);
    }
    parent_.reset();
}
