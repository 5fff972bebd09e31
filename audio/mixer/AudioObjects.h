#pragma once
// The audio layer's own small object model: reference-counted named objects,
// GameObject containers of components and children, the filter interface the
// mixer calls per source, and the observer of the mixed output.
//
// Objects live behind std::shared_ptr; an object can hand out a shared reference
// to itself once a first shared owner exists (std::bad_weak_ptr before that).
// GameObject lists and links are changed by the main thread only, without a lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AudioCompat {

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Base behaviour: marks the object destroyed. Destroyed is final; memory goes
    // with the last shared reference, independently.
    virtual void Destroy();
    bool IsAlive() const { return !destroyed_.load(std::memory_order_acquire); }
    bool IsDestroyed() const { return !IsAlive(); }

    // Unique within a run, never 0.
    int32_t GetInstanceId() const { return instanceId_; }
    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

protected:
    void MarkDestroyed() { destroyed_.store(true, std::memory_order_release); }

private:
    std::string name_;
    // Read by the audio thread without the lock (filters), written by the main thread.
    std::atomic<bool> destroyed_{false};
    int32_t instanceId_;
};

}  // namespace AudioCompat

class GameObject;

class Component : public AudioCompat::Object {
public:
    // Leaves the owning GameObject (when it is alive) and marks destroyed.
    void Destroy() override;
    // Called by GameObject::AddComponent after adding; empty in every component.
    virtual void OnAttach() {}

    std::shared_ptr<GameObject> GetGameObject() const { return gameObject_.lock(); }

private:
    friend class GameObject;
    std::weak_ptr<GameObject> gameObject_;
};

class MonoBehaviour : public Component {
public:
    // Read by the mixer without the lock; written by the main thread.
    bool IsEnabled() const { return enabled_.load(std::memory_order_acquire); }
    void SetEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_release); }

private:
    std::atomic<bool> enabled_{false};
};

// A second, independent base of filter components. The mixer always passes two
// channels; the block is changed in place.
class IAudioFilter {
public:
    virtual ~IAudioFilter() = default;
    virtual void Process(float* interleaved, int32_t floatCount, int32_t channels) = 0;
};

// Observer of the mixed, limited output; called on the rendering thread under the
// mixer lock.
class AudioTap {
public:
    virtual ~AudioTap() = default;
    virtual void Receive(const float* interleavedStereo, int32_t frames, int32_t sampleRate) = 0;
};

class AudioSource;

class GameObject : public AudioCompat::Object {
public:
    // A parent that is none or destroyed makes the new object a root.
    static std::shared_ptr<GameObject> Create(std::string name,
                                              const std::shared_ptr<GameObject>& parent = nullptr);
    // Creates an AudioSource and attaches it through AddComponent.
    static std::shared_ptr<AudioSource> AddAudioSource(const std::shared_ptr<GameObject>& gameObject);

    // Throws std::bad_weak_ptr before any change when no shared owner holds this.
    void AddComponent(const std::shared_ptr<Component>& component);
    void RemoveComponent(const Component* component);
    void RefreshAudioSourceFilters();
    // Destroys children depth first, then components, then leaves the parent.
    void Destroy() override;

    const std::vector<std::shared_ptr<Component>>& GetComponents() const { return components_; }
    const std::vector<std::shared_ptr<GameObject>>& GetChildren() const { return children_; }
    std::shared_ptr<GameObject> GetParent() const { return parent_.lock(); }

protected:
    GameObject() = default;

private:
    std::vector<std::shared_ptr<Component>> components_;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::weak_ptr<GameObject> parent_;
};
