#include <gtest/gtest.h>

#include "audio/SwfAudioManager.h"

namespace {

TEST(SoundTraceSwitch, OnlyTheSingleCharacterOneTurnsTheTraceOn) {
    EXPECT_TRUE(SwfAudioManager::AudioTraceSwitchOn("1"));
    for (const char* value : {"1 ", "11", "true", "", " 1", "0"}) EXPECT_FALSE(SwfAudioManager::AudioTraceSwitchOn(value)) << value;
    EXPECT_FALSE(SwfAudioManager::AudioTraceSwitchOn(nullptr));
}

}  // namespace
