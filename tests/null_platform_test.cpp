// The null platform a port starts from (PORTING.md): a machine with none of its parts installed
// but a keyboard that answers the sound menu plays the whole show, headless and silent, and ends
// normally.
#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/display.h"
#include "startup/program.h"

namespace {

class NullPlatform : public MachineTest {};

TEST_F(NullPlatform, PlaysTheWholeShowHeadlessAndSilent) {
    parts = {};
    parts.keyboard = &keyboard;
    keyboard.Type("7");  // no sound: each effect shows one frame
    Reinstall();
    auto& headless = dynamic_cast<platform::HeadlessDisplay&>(platform::TheDisplay());
    const long before = headless.Frames();
    EXPECT_EQ(RunProgram({}, {.seed = 3}), 0);
    EXPECT_GE(headless.Frames() - before, 13) << "a frame from each of the thirteen effect calls";
    EXPECT_EQ(headless.Mode(), platform::VideoMode::Text) << "back in text mode for the exit screen";
}

}  // namespace
