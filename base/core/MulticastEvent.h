#pragma once
// Publish and subscribe. The subscriber list is immutable and replaced on every
// change, so Invoke walks a list that its handlers cannot pull from under it:
// a handler may add or remove subscriptions (its own included) while the event
// is raised. Not thread-safe: subscribe, unsubscribe and raise on one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <class... Args>
class MulticastEvent {
public:
    using Handler = std::function<void(Args...)>;

    struct Entry {
        int32_t id;
        Handler handler;
    };

    // Returns the subscription id (from 1 on, never reused), or 0 without
    // subscribing when the handler is empty.
    uint32_t Add(Handler handler) {
        if (!handler) return 0;
        auto list = subscribers_ ? std::make_shared<std::vector<Entry>>(*subscribers_)
                                 : std::make_shared<std::vector<Entry>>();
        const uint32_t id = nextId_;
        list->push_back(Entry{static_cast<int32_t>(id), std::move(handler)});
        // Committed only once the new list exists, so a failed copy leaves the event as it was.
        nextId_ = id + 1 == 0 ? 1 : id + 1;  // 0 means "no subscription"
        subscribers_ = std::move(list);
        return id;
    }

    // Returns whether a subscription with this id was found and removed.
    bool Remove(uint32_t id) {
        if (!subscribers_ || id == 0) return false;
        const std::vector<Entry>& current = *subscribers_;
        size_t at = 0;
        while (at < current.size() && current[at].id != static_cast<int32_t>(id)) ++at;
        if (at == current.size()) return false;
        if (current.size() == 1) {
            subscribers_.reset();
            return true;
        }
        auto list = std::make_shared<std::vector<Entry>>();
        list->reserve(current.size() - 1);
        for (size_t i = 0; i < current.size(); ++i) {
            if (i != at) list->push_back(current[i]);
        }
        subscribers_ = std::move(list);
        return true;
    }

    // Calls every handler in subscription order with the list as it was when
    // the call began: later additions wait for the next Invoke, removals of
    // handlers not yet reached do not stop them in this one.
    void Invoke(Args... args) const {
        const std::shared_ptr<const std::vector<Entry>> list = subscribers_;
        if (!list) return;
        for (const Entry& entry : *list) entry.handler(args...);
    }

    bool HasSubscribers() const noexcept { return subscribers_ != nullptr; }
    size_t SubscriberCount() const noexcept { return subscribers_ ? subscribers_->size() : 0; }

private:
    std::shared_ptr<const std::vector<Entry>> subscribers_;
    uint32_t nextId_ = 1;
};
