#include "library/discord/DiscordPresence.h"

std::mutex DiscordPresence::mutex;
std::condition_variable DiscordPresence::changed;
std::thread DiscordPresence::thread;
bool DiscordPresence::quit = false;
std::atomic<bool> DiscordPresence::started{false};

void DiscordPresence::Stop() {
    if (!started.load(std::memory_order_acquire)) return;
    {
        std::lock_guard<std::mutex> hold(mutex);
        quit = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
    started.store(false, std::memory_order_release);
}
