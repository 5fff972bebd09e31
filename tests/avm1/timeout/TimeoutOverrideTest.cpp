// VORBELIN_SCRIPT_TIMEOUT_SECONDS overrides every movie's script time limit.

#include <gtest/gtest.h>

#include "avm1/context/Avm1Context.h"
#include "base/gc/GcRoot.h"
#include "tests/support/fixtures/ProcessSwitch.h"

TEST(Avm1TimeoutOverride, ATrimmedPositiveNumberReplacesTheMoviesLimit) {
    if (!TestSwitch::Is("VORBELIN_SCRIPT_TIMEOUT_SECONDS", " 30 "))
        GTEST_SKIP() << TestSwitch::Needs("VORBELIN_SCRIPT_TIMEOUT_SECONDS", " 30 ");
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(8, nullptr, nullptr));
    context->scriptTimeoutSeconds = 60;
    EXPECT_EQ(Avm1Context::ReadScriptTimeoutOverride(), 30);
    EXPECT_EQ(context->GetScriptTimeoutSeconds(), 30);
}
